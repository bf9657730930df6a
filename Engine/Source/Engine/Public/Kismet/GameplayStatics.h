#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Engine/EngineTypes.h"
#include "Math/Transform.h"
#include "UObject/MathStructs.h"
#include "Templates/SubclassOf.h"
#include "GameplayStatics.generated.h"

class AActor;
class UAudioComponent;
class UBlueprint;
class UGameInstance;
class USceneComponent;
class USoundBase;

// Gameplay helpers of the engine.
UCLASS()
class ENGINE_API UGameplayStatics : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// The game instance of the context object's world; null when none.
	UFUNCTION(BlueprintPure, Category = "Game", meta = (WorldContext = "WorldContextObject"))
	static UGameInstance* GetGameInstance(const UObject* WorldContextObject);

	// A new object of ObjectClass inside Outer; null when the class is missing or abstract, or the
	// outer is missing.
	UFUNCTION(BlueprintCallable, Category = "Spawning")
	static UObject* SpawnObject(TSubclassOf<UObject> ObjectClass, UObject* Outer);

	// An actor of ActorClass spawned in the context object's world with its construction left to
	// FinishSpawningActor; null when there is no world or the class is missing or abstract.
	UFUNCTION(BlueprintCallable, Category = "Spawning", meta = (WorldContext = "WorldContextObject", BlueprintInternalUseOnly = "true"))
	static AActor* BeginDeferredActorSpawnFromClass(const UObject* WorldContextObject, TSubclassOf<AActor> ActorClass, const FTransform& SpawnTransform,
		ESpawnActorCollisionHandlingMethod CollisionHandlingOverride, AActor* Owner);
	// An actor of Blueprint's generated class spawned in the context object's world with its
	// construction left to FinishSpawningActor; null when there is no world, or the Blueprint is
	// missing or has no actor class that can be made. bNoCollisionFail spawns always; without it
	// the actor is spawned with DontSpawnIfColliding, which the collision-free world keeps on it.
	UFUNCTION(BlueprintCallable, Category = "Spawning", meta = (WorldContext = "WorldContextObject", BlueprintInternalUseOnly = "true"))
	static AActor* BeginSpawningActorFromBlueprint(const UObject* WorldContextObject, const UBlueprint* Blueprint, const FTransform& SpawnTransform, bool bNoCollisionFail);
	// Completes the construction of an actor from BeginDeferredActorSpawnFromClass; the actor.
	UFUNCTION(BlueprintCallable, Category = "Spawning", meta = (BlueprintInternalUseOnly = "true"))
	static AActor* FinishSpawningActor(AActor* Actor, const FTransform& SpawnTransform);

	// A component playing Sound, attached to AttachToComponent at its socket or bone
	// AttachPointName and owned by that component's actor; null without a sound or a component
	// that has an owner.
	UFUNCTION(BlueprintCallable, Category = "Audio")
	static UAudioComponent* SpawnSoundAttached(USoundBase* Sound, USceneComponent* AttachToComponent, FName AttachPointName);

	// Options text "?Key=Value?Flag...": the value of the first option whose key is Key
	// (ignoring case); empty when there is none or it has no value.
	UFUNCTION(BlueprintPure, Category = "Game Options")
	static FString ParseOption(FString Options, const FString& Key);
	// True when an option has the key (with or without a value).
	UFUNCTION(BlueprintPure, Category = "Game Options")
	static bool HasOption(FString Options, const FString& InKey);
	UFUNCTION(BlueprintPure, Category = "Game Options")
	static int32 GetIntOption(const FString& Options, const FString& Key, int32 DefaultValue);
	// Splits one "Key=Value" pair; a pair without '=' is a key with an empty value.
	static void GetKeyValue(const FString& Pair, FString& Key, FString& Value);
};

// Complete types for the reflected references above.
#include "Components/AudioComponent.h"
#include "Engine/Blueprint.h"
#include "Engine/GameInstance.h"
#include "GameFramework/Actor.h"
