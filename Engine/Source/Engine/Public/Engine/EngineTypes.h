#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "UObject/Class.h"
#include "EngineTypes.generated.h"

// A file chosen in the editor, kept as its path text.
USTRUCT(BlueprintType)
struct FFilePath
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "FilePath")
	FString FilePath;
};

// A folder chosen in the editor, kept as its path text.
USTRUCT(BlueprintType)
struct FDirectoryPath
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Path")
	FString Path;
};

// Why an actor's or component's play ends. Values are the engine's.
namespace EEndPlayReason
{
	enum Type : int
	{
		// Destroyed explicitly (AActor::Destroy, UWorld::DestroyActor).
		Destroyed,
		// The world ends for a map change.
		LevelTransition,
		// A play-in-editor session ends.
		EndPlayInEditor,
		// The actor's level was removed from the world.
		RemovedFromWorld,
		// The game instance shuts down.
		Quit
	};
}
// Reflected by hand (the header tool reads no namespaced enums) as "EEndPlayReason".
template <>
ENGINE_API UEnum* StaticEnum<EEndPlayReason::Type>();

// The kind of a world. Values are the engine's.
namespace EWorldType
{
	enum Type
	{
		None = 0,
		Game = 1,
		Editor = 2,
		PIE = 3,
		EditorPreview = 4,
		GamePreview = 5,
		GameRPC = 6,
		Inactive = 7
	};
}

// What spawning does when the new actor would overlap others. No collision is modelled: every
// method spawns the actor where it was asked; the method is kept on the actor.
UENUM(BlueprintType)
enum class ESpawnActorCollisionHandlingMethod : uint8
{
	Undefined,
	AlwaysSpawn,
	AdjustIfPossibleButAlwaysSpawn,
	AdjustIfPossibleButDontSpawnIfColliding,
	DontSpawnIfColliding
};

// How a component keeps its place when attached.
UENUM(BlueprintType)
enum class EAttachmentRule : uint8
{
	KeepRelative,
	KeepWorld,
	SnapToTarget
};

struct FAttachmentTransformRules
{
	EAttachmentRule LocationRule = EAttachmentRule::KeepRelative;
	EAttachmentRule RotationRule = EAttachmentRule::KeepRelative;
	EAttachmentRule ScaleRule = EAttachmentRule::KeepRelative;
	bool bWeldSimulatedBodies = false;

	FAttachmentTransformRules() = default;
	FAttachmentTransformRules(EAttachmentRule InRule, bool bInWeldSimulatedBodies)
		: LocationRule(InRule), RotationRule(InRule), ScaleRule(InRule), bWeldSimulatedBodies(bInWeldSimulatedBodies)
	{
	}
	FAttachmentTransformRules(EAttachmentRule InLocationRule, EAttachmentRule InRotationRule, EAttachmentRule InScaleRule, bool bInWeldSimulatedBodies)
		: LocationRule(InLocationRule), RotationRule(InRotationRule), ScaleRule(InScaleRule), bWeldSimulatedBodies(bInWeldSimulatedBodies)
	{
	}

	ENGINE_API static const FAttachmentTransformRules KeepRelativeTransform;
	ENGINE_API static const FAttachmentTransformRules KeepWorldTransform;
	ENGINE_API static const FAttachmentTransformRules SnapToTargetNotIncludingScale;
	ENGINE_API static const FAttachmentTransformRules SnapToTargetIncludingScale;
};

enum class EDetachmentRule : uint8
{
	KeepRelative,
	KeepWorld
};

struct FDetachmentTransformRules
{
	EDetachmentRule LocationRule = EDetachmentRule::KeepRelative;
	EDetachmentRule RotationRule = EDetachmentRule::KeepRelative;
	EDetachmentRule ScaleRule = EDetachmentRule::KeepRelative;
	bool bCallModify = true;

	FDetachmentTransformRules() = default;
	FDetachmentTransformRules(EDetachmentRule InRule, bool bInCallModify)
		: LocationRule(InRule), RotationRule(InRule), ScaleRule(InRule), bCallModify(bInCallModify)
	{
	}

	ENGINE_API static const FDetachmentTransformRules KeepRelativeTransform;
	ENGINE_API static const FDetachmentTransformRules KeepWorldTransform;
};

// How a component came to its actor.
UENUM(BlueprintType)
enum class EComponentCreationMethod : uint8
{
	Native,
	SimpleConstructionScript,
	UserConstructionScript,
	Instance
};
