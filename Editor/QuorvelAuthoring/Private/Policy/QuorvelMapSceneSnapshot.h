#pragma once

#include "CoreMinimal.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelTypes.h"

class AActor;
class UActorComponent;
class UObject;
class UWorld;

// The published scene of a host map: the "$MapScene" record (the scene identity text), one
// "$MapActor." record per editable property of every captured actor and component, the records
// and events of each level's Level Blueprint under "$LevelScript.", and the map's package family.
// A scene grant makes only transforms editable; a World Settings record becomes editable only
// through a field rule of its own path. A read-only "$MapActor." record whose value holds the
// numbers of a math structure is followed by its exact companion ("$Exact." + its path).
namespace QuorvelAssetPolicy
{
	inline constexpr const TCHAR* MapScenePath = TEXT("$MapScene");
	inline constexpr const TCHAR* MapActorPrefix = TEXT("$MapActor.");
	inline constexpr const TCHAR* MapActorExactPrefix = TEXT("$Exact.$MapActor.");
	inline constexpr const TCHAR* LevelScriptPrefix = TEXT("$LevelScript.");

	// A "$MapActor." record or its exact companion, which only the map's scene check judges.
	inline bool IsMapActorRecordPath(FStringView Path)
	{
		return Path.StartsWith(MapActorPrefix, ESearchCase::IgnoreCase) || Path.StartsWith(MapActorExactPrefix, ESearchCase::IgnoreCase);
	}

	void SnapshotMapScene(UWorld* World, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& Info, ESceneText SceneText = ESceneText::Build);
	void AddSceneObjectFields(UObject* Object, const FString& Prefix, const FQuorvelAssetRule& Rule, TArray<FQuorvelAssetFieldInfo>& Fields);
	// Editor-only components a native actor class makes in its constructor are not captured.
	bool IsCapturedSceneComponent(const UActorComponent* Component, const AActor* Actor);
	// The key of an actor's records: its path below the world.
	FString MapActorKey(const AActor* Actor, const UWorld* World);
}
