#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UBlueprintGeneratedClass;
class UQuorvelContract;

// The game's Blueprint API for Mods, made as the game's editor compiles it, published in the
// game's Contract and shipped cooked with the game:
//
//   Blueprints/BP_ArenaRules (Object)              RoundLimit = 3, which Mods read but never change;
//                                                  Mods derive their own rules from it
//   Blueprints/BFL_Arena (Blueprint function library)
//                                                  AddScore(ref Score): Score + 1, open to Mods
//                                                  ResetArena(Code), closed to Mods
//                                                  Announce(Message): logs "Arena announcement: "
//                                                  and the text in the player's language, open to
//                                                  Mods (how a Mod's own text reaches the players)
//
// The Contract also opens the lifecycle events of the entry class, which every Mod overrides.
struct SAMPLEGAME_API FSampleArenaContent
{
	// Makes the content in packages below Root ("/Game/" for the game).
	explicit FSampleArenaContent(const FString& InRoot);

	// Writes each package as the package writer saves it, below ContentFolder, the folder of Root.
	bool Save(const FString& ContentFolder, FString& OutError) const;

	// Publishes both types with their members, and the entry class's OnModStart and OnModStop as
	// events Mods override, on the entry type the Contract already lists (added when missing).
	void Publish(UQuorvelContract& Contract) const;

	// The packages Save writes, relative to the content folder.
	static TArray<FString> Files();

	FString Root;
	UBlueprint* RulesBlueprint = nullptr;
	UBlueprintGeneratedClass* Rules = nullptr;
	UBlueprint* LibraryBlueprint = nullptr;
	UBlueprintGeneratedClass* Library = nullptr;
};
