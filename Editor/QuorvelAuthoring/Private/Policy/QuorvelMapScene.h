#pragma once

#include "CoreMinimal.h"

class AActor;
class ULevel;
class UObject;
class UWorld;

// A host map's scene in one text: one line per captured actor with its class, its root
// component's identity, class, relative transform and attachment, the actor it is attached to and
// its editable property values. Lines are sorted ignoring case (ties by code unit, so two loads of
// one map give one text) and joined with line feeds. Game thread only.
//
// Scenes are published as the current version. Version 3 writes the root's relative location,
// rotation and scale as the exact texts of their numbers, and its records have exact companions;
// version 2 wrote the relative transform with six decimals, version 1 the world transform. A
// baseline of an older version is compared with a text of its own version, so it stays valid (with
// that version's precision) until the SDK is exported again.
namespace QuorvelMapScene
{
	inline constexpr const TCHAR* SignatureV3 = TEXT("QuorvelMapScene.v3");
	inline constexpr const TCHAR* SignatureV2 = TEXT("QuorvelMapScene.v2");
	inline constexpr const TCHAR* SignatureV1 = TEXT("QuorvelMapScene.v1");
	inline constexpr const TCHAR* CurrentSignature = SignatureV3;

	// The world's levels, then its persistent level when the list lacks it.
	TArray<ULevel*> CollectLevels(UWorld* World);
	// Each actor of each level, in list order, that is not null, not transient and not its level's
	// level script actor.
	TArray<AActor*> CollectCapturedActors(UWorld* World);
	// "none", "world:" + the path below the world, or "external:" + the full path name.
	FString ObjectIdentity(const UObject* Object, const UWorld* World);
	// The actor's path name below the world, "|", its class path, "|": where its line begins.
	FString ActorLinePrefix(const AActor* Actor, const UWorld* World);

	// The text of the current version.
	FString BuildSceneText(UWorld* World);
	FString BuildSceneTextV2(UWorld* World);
	FString BuildLegacySceneText(UWorld* World);
	// Whether a signature names a version (compared ignoring case).
	bool IsKnownSignature(const FString& Signature);
	// The text of the version a signature names; false for an unknown one.
	bool BuildSceneTextOfVersion(UWorld* World, const FString& Signature, FString& OutText);
	// "firstTcharDifference=%d expected{...} current{...}", comparing with regard to case.
	FString DescribeDifference(const FString& Expected, const FString& Current);
	FString DescribeTextPosition(int32 Index, const FString& Text);
}
