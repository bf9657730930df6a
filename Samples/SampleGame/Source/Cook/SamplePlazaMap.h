#pragma once

#include "CoreMinimal.h"

class UQuorvelContract;
class UWorld;

// The game's published map "/Game/Maps/Plaza", made as the game's editor builds it:
//
//   Sign    a text render actor showing "Welcome to the plaza"
//   Crate   a static mesh actor with the game's crate, which a Mod may move
//   the Level Blueprint: its event OpenGate sets the Level variable bGateOpen
//   World Settings: the game's own mode as the map's GameMode override
//
// The Contract publishes the map (PublicMapPaths names it) with its scene policy, public and
// editable: the transforms of its actors and the Level Blueprint's event are open to Mods, every
// other member of the scene keeps its baseline.
struct FSamplePlazaMap
{
	static constexpr const TCHAR* Package = TEXT("/Game/Maps/Plaza");
	static constexpr const TCHAR* File = TEXT("Maps/Plaza.umap");

	// Makes the map; the crate mesh must be loaded. False with the reason when it cannot be made.
	bool Make(FString& OutError);
	// The map's scene policy in the Contract.
	void Publish(UQuorvelContract& Contract) const;
	// Writes the map's editor form (Level Blueprint graphs kept) below EditorContent and then its
	// game form below CookedContent.
	bool Save(const FString& CookedContent, const FString& EditorContent, FString& OutError) const;

	UWorld* World = nullptr;
};
