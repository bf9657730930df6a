#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Level.generated.h"

class AActor;
class ALevelScriptActor;
class ULevelScriptBlueprint;
class AWorldSettings;
class UModel;
class UPackage;
class UWorld;

// A level: the actors of one map in a world, in spawn order. A destroyed actor's slot becomes
// null, as the engine's own list does, so that taking an actor out costs the same however many
// actors the level holds; readers skip null slots. The list is compacted, keeping the order, once
// it is mostly gaps.
UCLASS()
class ENGINE_API ULevel : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TArray<AActor*> Actors;

	// Appends Actor to the spawn order.
	void AddActor(AActor* Actor);
	// Takes Actor out of the list; false when it is not in it.
	bool RemoveActor(AActor* Actor);
	// Empties the list.
	void ClearActors();
	UPROPERTY()
	ALevelScriptActor* LevelScriptActor = nullptr;
	UPROPERTY()
	UWorld* OwningWorld = nullptr;
	// The level's brush geometry; a new world's persistent level gets one ("Model_0").
	UPROPERTY()
	UModel* Model = nullptr;

	AWorldSettings* GetWorldSettings(bool bChecked = true) const;
	void SetWorldSettings(AWorldSettings* NewWorldSettings) { WorldSettings = NewWorldSettings; }
	ALevelScriptActor* GetLevelScriptActor() const { return LevelScriptActor; }
	// The level's script Blueprint, named after the map; made when missing unless bDontCreate.
	ULevelScriptBlueprint* GetLevelScriptBlueprint(bool bDontCreate = false);

	// The folders of a map's actors and objects saved in packages of their own: the map's mount
	// root + "__ExternalActors__/" (or "__ExternalObjects__/") + the rest of its package path. A
	// short name replaces the map's own name at the end.
	static FString GetExternalActorsPath(const FString& InLevelPackageName, const FString& InPackageShortName = FString());
	static TArray<FString> GetExternalObjectsPaths(const FString& InLevelPackageName, const FString& InPackageShortName = FString());
	// The package of an actor saved apart from its level: the level's external actors folder, then
	// "/" + one hexadecimal digit + "/" + two + "/" + the rest of the first 32 hexadecimal digits of
	// the SHA-1 of the actor's path name in upper case, so that names spread over folders and a path
	// always gives the same package. Choice of the stand-in: the engine spreads names with another
	// hash in base 36.
	static FString GetActorPackageName(UPackage* InLevelPackage, const FString& InActorPath);
	// Creates (or finds) that package.
	static UPackage* CreateActorPackage(UPackage* InLevelPackage, const FString& InActorPath);
	// A level whose actors are saved in packages of their own (World Partition maps): actors
	// spawned into it get one.
	bool IsUsingExternalActors() const { return bUseExternalActors; }
	void SetUseExternalActors(bool bEnable) { bUseExternalActors = bEnable; }
	bool IsPersistentLevel() const;
	UWorld* GetWorld() const override { return OwningWorld; }

private:
	void CompactActors();

	UPROPERTY()
	AWorldSettings* WorldSettings = nullptr;
	UPROPERTY()
	ULevelScriptBlueprint* LevelScriptBlueprint = nullptr;
	UPROPERTY()
	bool bUseExternalActors = false;
	// Null slots of Actors.
	int32 NumActorGaps = 0;
};

// Complete types for the reflected references above.
#include "GameFramework/Actor.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "Engine/LevelScriptBlueprint.h"
#include "Engine/Model.h"
