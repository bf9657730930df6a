#pragma once

#include "CoreMinimal.h"

// Texts of stopping Mods, per Mod in the result of StopMods.
namespace QuorvelStopMessages
{
	inline constexpr const TCHAR* NotFound = TEXT("Mod not found");
	inline constexpr const TCHAR* StillReferenced = TEXT("Mod disabled; named definitions or added table row storage remain referenced; restart required");
}

class UQuorvelSubsystem;

// Stops a subsystem's Mods while the game runs: each listed Mod's entry hears the stop, its actors,
// types, scopes and content patches go, and it becomes Disabled; its Paks are unmounted once
// nothing of it stays. Works on the subsystem's registry, entries, mounts and content patches.
// Game thread only.
class FQuorvelStopping
{
public:
	explicit FQuorvelStopping(UQuorvelSubsystem& InOwner)
		: Owner(InOwner)
	{
	}

	// OutErrors gets one text per listed Mod, empty when it stopped cleanly (NotFound for an
	// unknown id); true when every Mod did and none needs a restart.
	bool StopMods(const TArray<FString>& ModIds, TMap<FString, FString>& OutErrors);
	// The same for one Mod, with its text in OutError.
	bool StopOneMod(const FString& ModId, FString& OutError);

private:
	UQuorvelSubsystem& Owner;
};
