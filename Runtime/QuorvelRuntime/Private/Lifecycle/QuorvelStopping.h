#pragma once

#include "CoreMinimal.h"

// Texts of stopping Mods, per Mod in the result of StopMods.
namespace QuorvelStopMessages
{
	inline constexpr const TCHAR* NotFound = TEXT("Mod not found");
	inline constexpr const TCHAR* StillReferenced = TEXT("Mod disabled; named definitions or added table row storage remain referenced; restart required");
}

class FQuorvelContentPatches;
class UWorld;
struct FQuorvelExposedObjects;
struct FQuorvelModRegistry;
struct FQuorvelMountedMods;
struct FQuorvelWorldScopes;

// Stops a subsystem's Mods while the game runs: each listed Mod's entry hears the stop, its actors,
// types, scopes and content patches go, and it becomes Disabled; its Paks are unmounted once
// nothing of it stays. Works on the subsystem's registry, entries, mounts, exposed objects and
// content patches; asks the subsystem for its world (GetWorld) and to cancel a Mod's execution
// scopes in every world (CancelModScopes). Game thread only.
class FQuorvelStopping
{
public:
	FQuorvelStopping(FQuorvelModRegistry& InRegistry, FQuorvelWorldScopes& InWorldScopes, FQuorvelMountedMods& InMounted,
		FQuorvelExposedObjects& InExposedObjects, FQuorvelContentPatches& InContentPatches, TFunction<UWorld*()> InGetWorld,
		TFunction<void(const FString& ModId)> InCancelModScopes)
		: Registry(InRegistry)
		, WorldScopes(InWorldScopes)
		, Mounted(InMounted)
		, ExposedObjects(InExposedObjects)
		, ContentPatches(InContentPatches)
		, GetWorld(MoveTemp(InGetWorld))
		, CancelModScopes(MoveTemp(InCancelModScopes))
	{
	}

	// OutErrors gets one text per listed Mod, empty when it stopped cleanly (NotFound for an
	// unknown id); true when every Mod did and none needs a restart.
	bool StopMods(const TArray<FString>& ModIds, TMap<FString, FString>& OutErrors);
	// The same for one Mod, with its text in OutError.
	bool StopOneMod(const FString& ModId, FString& OutError);

private:
	FQuorvelModRegistry& Registry;
	FQuorvelWorldScopes& WorldScopes;
	FQuorvelMountedMods& Mounted;
	FQuorvelExposedObjects& ExposedObjects;
	FQuorvelContentPatches& ContentPatches;
	TFunction<UWorld*()> GetWorld;
	TFunction<void(const FString& ModId)> CancelModScopes;
};
