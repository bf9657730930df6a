#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/EngineTypes.h"
#include "Math/Transform.h"
#include "Misc/Guid.h"
#include "Templates/SubclassOf.h"
#include "TimerManager.h"
#include "UObject/Object.h"
#include "Actor.generated.h"

class AActor;
class UActorComponent;
class ULevel;
class USceneComponent;
class UWorld;

DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FActorEndPlaySignature, AActor*, Actor, EEndPlayReason::Type, EndPlayReason);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FActorDestroyedSignature, AActor*, DestroyedActor);

// Something placed in a level: its components (the root component gives it a place), its play
// (begin, tick, end) and its destruction.
//
// Components: every component whose outer is the actor belongs to it, in creation order;
// components made at run time become the actor's when they are created and are listed as
// instance components once AddInstanceComponent is called. The actor itself makes no root
// component; classes that want one create a scene component in their constructor and make it
// the root.
UCLASS(Blueprintable, BlueprintType)
class ENGINE_API AActor : public UObject
{
	GENERATED_BODY()

public:
	AActor();

	// Tick switches: nothing ticks unless bCanEverTick is set.
	FActorTickFunction PrimaryActorTick;

	// Seconds until the actor destroys itself after begin play; 0 lives for ever.
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Actor")
	float InitialLifeSpan = 0.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Actor")
	TArray<FName> Tags;

	UPROPERTY(EditDefaultsOnly, Category = "Spawn")
	ESpawnActorCollisionHandlingMethod SpawnCollisionHandlingMethod = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;

	UPROPERTY(BlueprintAssignable, Category = "Game")
	FActorEndPlaySignature OnEndPlay;

	UPROPERTY(BlueprintAssignable, Category = "Game")
	FActorDestroyedSignature OnDestroyed;

	// Play. BeginPlay begins the components' play, then runs the class's Blueprint BeginPlay event.
	virtual void BeginPlay();
	// The Blueprint BeginPlay event of the actor's class.
	UFUNCTION(BlueprintImplementableEvent, Category = "Actor")
	void ReceiveBeginPlay();
	// Ends the components' play, then broadcasts OnEndPlay.
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason);
	virtual void Tick(float DeltaSeconds);
	// Called on destruction after the end of play.
	virtual void Destroyed();
	virtual void PostActorCreated() {}
	virtual void OnConstruction(const FTransform& Transform) { (void)Transform; }
	virtual void PostInitializeComponents() {}
	// Begins play once (the world calls it; also used after spawning into a world at play).
	void DispatchBeginPlay(bool bFromLevelStreaming = false);
	// Ends play once with Reason, when play had begun.
	void RouteEndPlay(const EEndPlayReason::Type EndPlayReason);
	bool HasActorBegunPlay() const { return bHasBegunPlay; }
	bool IsActorBeginningPlay() const { return bIsBeginningPlay; }
	bool IsActorInitialized() const { return bActorInitialized; }
	// Completes a deferred spawn.
	void FinishSpawning(const FTransform& Transform, bool bIsDefaultTransform = false);
	bool IsActorBeingConstructed() const { return bActorIsBeingConstructed; }

	// Destruction through the world. True when the actor is destroyed or already being destroyed.
	bool Destroy(bool bNetForce = false, bool bShouldModifyLevel = true);
	bool IsActorBeingDestroyed() const { return bActorIsBeingDestroyed; }
	void SetLifeSpan(float InLifespan);
	float GetLifeSpan() const;

	// Place.
	ULevel* GetLevel() const;
	UWorld* GetWorld() const override;
	ENetMode GetNetMode() const;
	AActor* GetOwner() const { return Owner; }
	void SetOwner(AActor* NewOwner);
	// The actors this actor owns, in no particular order.
	const TArray<AActor*>& GetChildren() const { return Children; }
	USceneComponent* GetRootComponent() const { return RootComponent; }
	bool SetRootComponent(USceneComponent* NewRootComponent);
	FTransform GetActorTransform() const;
	FVector GetActorLocation() const;
	FRotator GetActorRotation() const;
	FVector GetActorScale3D() const;
	bool SetActorLocation(const FVector& NewLocation);
	bool SetActorRotation(const FRotator& NewRotation);
	bool SetActorTransform(const FTransform& NewTransform);
	void SetActorScale3D(const FVector& NewScale3D);

	// Attachment (through the root components).
	AActor* GetAttachParentActor() const;
	UFUNCTION(BlueprintPure, Category = "Transformation")
	FName GetAttachParentSocketName() const;
	void GetAttachedActors(TArray<AActor*>& OutActors, bool bResetArray = true) const;
	bool AttachToActor(AActor* ParentActor, const FAttachmentTransformRules& AttachmentRules, FName SocketName = NAME_None);
	bool AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName = NAME_None);
	void DetachFromActor(const FDetachmentTransformRules& DetachmentRules);
	// AttachToComponent and AttachToActor for graphs, with a rule for each part of the transform.
	UFUNCTION(BlueprintCallable, Category = "Transformation", meta = (DisplayName = "AttachActorToComponent"))
	bool K2_AttachToComponent(USceneComponent* Parent, FName SocketName, EAttachmentRule LocationRule, EAttachmentRule RotationRule, EAttachmentRule ScaleRule, bool bWeldSimulatedBodies);
	UFUNCTION(BlueprintCallable, Category = "Transformation", meta = (DisplayName = "AttachActorToActor"))
	bool K2_AttachToActor(AActor* ParentActor, FName SocketName, EAttachmentRule LocationRule, EAttachmentRule RotationRule, EAttachmentRule ScaleRule, bool bWeldSimulatedBodies);

	// Components.
	UActorComponent* FindComponentByClass(const TSubclassOf<UActorComponent> ComponentClass) const;
	template <typename T>
	T* FindComponentByClass() const
	{
		return static_cast<T*>(FindComponentByClass(T::StaticClass()));
	}
	void GetComponents(TArray<UActorComponent*>& OutComponents, bool bIncludeFromChildActors = false) const;
	template <typename T>
	void GetComponents(TArray<T*>& OutComponents, bool bIncludeFromChildActors = false) const
	{
		(void)bIncludeFromChildActors;
		TArray<UActorComponent*> Found;
		GetComponentsOfClass(T::StaticClass(), Found);
		OutComponents.Reset();
		for (UActorComponent* Component : Found)
		{
			OutComponents.Add(reinterpret_cast<T*>(Component));
		}
	}
	// The live owned components that are of the class, in order.
	void GetComponentsOfClass(UClass* ComponentClass, TArray<UActorComponent*>& OutComponents) const;
	const TArray<UActorComponent*>& GetOwnedComponents() const { return OwnedComponents; }
	void AddOwnedComponent(UActorComponent* Component);
	void RemoveOwnedComponent(UActorComponent* Component);
	void AddInstanceComponent(UActorComponent* Component);
	void RemoveInstanceComponent(UActorComponent* Component);
	const TArray<UActorComponent*>& GetInstanceComponents() const { return InstanceComponents; }
	// Makes a component of Class for this actor (null for no class or an abstract one). Unless
	// bDeferredFinish, FinishAddComponent follows at once; the caller finishes a deferred one.
	UFUNCTION(BlueprintCallable, Category = "Components", meta = (BlueprintInternalUseOnly = "true"))
	UActorComponent* AddComponentByClass(TSubclassOf<UActorComponent> Class, bool bManualAttachment, const FTransform& RelativeTransform, bool bDeferredFinish);
	// Makes a component from the component template named TemplateName that the Blueprint class
	// ComponentTemplateContext (this actor's class when null), or a class it derives from, holds;
	// null when there is no such template. Finished as AddComponentByClass finishes its component.
	UFUNCTION(BlueprintCallable, Category = "Components", meta = (BlueprintInternalUseOnly = "true"))
	UActorComponent* AddComponent(FName TemplateName, bool bManualAttachment, const FTransform& RelativeTransform, const UObject* ComponentTemplateContext, bool bDeferredFinish = false);
	// Makes Component an instance component and registers it. A scene component becomes the root
	// when the actor has none, else is attached to the root unless bManualAttachment; either way
	// it takes RelativeTransform.
	UFUNCTION(BlueprintCallable, Category = "Components", meta = (BlueprintInternalUseOnly = "true"))
	void FinishAddComponent(UActorComponent* Component, bool bManualAttachment, const FTransform& RelativeTransform);
	void ClearInstanceComponents(bool bDestroyComponents);

	// Switches.
	void SetActorTickEnabled(bool bEnabled);
	bool IsActorTickEnabled() const;
	void SetActorEnableCollision(bool bNewActorEnableCollision);
	bool GetActorEnableCollision() const { return bActorEnableCollision; }
	void SetActorHiddenInGame(bool bNewHidden);
	bool IsHidden() const { return bHidden; }
	void SetReplicates(bool bInReplicates);
	bool GetIsReplicated() const { return bReplicates; }
	bool ActorHasTag(FName Tag) const { return Tags.Contains(Tag); }

#if WITH_EDITOR
	// Saving the actor in a package of its own beside its level's (an external actor) or back in
	// the level's package. Making it external gives it an editor identity when it has none.
	void SetPackageExternal(bool bExternal, bool bShouldDirty = true);
	// Whether the actor may be saved in a package of its own (a level's script actor stays in the level).
	virtual bool SupportsExternalPackaging() const { return true; }
	bool IsPackageExternal() const { return GetExternalPackage() != nullptr; }
	const FGuid& GetActorGuid() const { return ActorGuid; }
	void SetActorGuid(const FGuid& InGuid) { ActorGuid = InGuid; }
	// The label shown in the editor; the object name when none was set.
	FString GetActorLabel() const;
	void SetActorLabel(const FString& NewActorLabel) { ActorLabel = NewActorLabel; }
#endif

	void PostInitProperties() override;
	// A loaded external actor joins its level's actor list.
	void PostLoad() override;
	// An external actor is the asset of its package; its tags describe it to World Partition
	// without loading it ("ActorMetaDataClass": the first native class's path, "ActorMetaData":
	// the editor identity in 32 hexadecimal digits; names of the engine, values the stand-in's).
	bool IsAsset() const override;
	void GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const override;

protected:
	UPROPERTY(BlueprintReadOnly, Category = "Actor")
	USceneComponent* RootComponent = nullptr;

	UPROPERTY()
	bool bReplicates = false;
	UPROPERTY()
	bool bHidden = false;
	UPROPERTY()
	bool bActorEnableCollision = true;

private:
	friend class UWorld;
	friend class ULevel;

	UPROPERTY()
	AActor* Owner = nullptr;
	// Actors whose Owner is this actor, kept by SetOwner.
	UPROPERTY(Transient)
	TArray<AActor*> Children;
	// This actor's slot in its level's list, so that leaving the level needs no search.
	int32 LevelActorIndex = INDEX_NONE;
	UPROPERTY(Transient)
	TArray<UActorComponent*> OwnedComponents;
	UPROPERTY()
	TArray<UActorComponent*> InstanceComponents;

#if WITH_EDITORONLY_DATA
	UPROPERTY(NonTransactional, TextExportTransient, NonPIEDuplicateTransient)
	FGuid ActorGuid; // The editor identity; the stand-in records these flags and applies none.
	UPROPERTY()
	FString ActorLabel;
#endif

	// World-side steps of spawning.
	void PostSpawnInitialize(const FTransform* SpawnTransform, AActor* InOwner, bool bDeferConstruction);
	void PostActorConstruction();
	void LifeSpanExpired();

	FTimerHandle TimerHandle_LifeSpanExpired;
	bool bHasBegunPlay = false;
	bool bIsBeginningPlay = false;
	bool bHasEndedPlay = false;
	bool bActorInitialized = false;
	bool bActorIsBeingDestroyed = false;
	bool bActorIsBeingConstructed = false;
};

// Complete types for the reflected references above.
#include "Components/ActorComponent.h"
#include "Components/SceneComponent.h"
