#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/EngineTypes.h"
#include "UObject/Object.h"
#include "ActorComponent.generated.h"

class AActor;
class UWorld;

enum ELevelTick
{
	LEVELTICK_TimeOnly = 0,
	LEVELTICK_ViewportsOnly = 1,
	LEVELTICK_All = 2,
	LEVELTICK_PauseTick = 3
};

// A part of an actor with behaviour of its own. It belongs to the actor that is its outer;
// while registered it follows the actor's play.
UCLASS(Abstract, Blueprintable, BlueprintType)
class ENGINE_API UActorComponent : public UObject
{
	GENERATED_BODY()

public:
	UActorComponent();

	FActorComponentTickFunction PrimaryComponentTick;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tags")
	TArray<FName> ComponentTags;

	// How the component came to its actor (native, construction script, instance).
	UPROPERTY()
	EComponentCreationMethod CreationMethod = EComponentCreationMethod::Native;

	AActor* GetOwner() const;
	template <typename T>
	T* GetOwner() const
	{
		return Cast<T>(GetOwner());
	}
	UWorld* GetWorld() const override;
	ENetMode GetNetMode() const;

	// Registration: a registered component of an actor at play begins play at once.
	void RegisterComponent();
	void UnregisterComponent();
	bool IsRegistered() const { return bRegistered; }
	virtual void OnRegister() {}
	virtual void OnUnregister() {}

	virtual void BeginPlay();
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason);
	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction);
	bool HasBegunPlay() const { return bHasBegunPlay; }
	void SetComponentTickEnabled(bool bEnabled) { PrimaryComponentTick.SetTickFunctionEnable(bEnabled); }
	bool IsComponentTickEnabled() const { return PrimaryComponentTick.IsTickFunctionEnabled(); }

	// Ends the component's play (Destroyed), unregisters it, removes it from its actor and marks it
	// as garbage. Scene components: children are detached, or attached to this component's parent
	// with bPromoteChildren.
	virtual void DestroyComponent(bool bPromoteChildren = false);
	bool IsBeingDestroyed() const { return bIsBeingDestroyed; }
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy) { (void)bDestroyingHierarchy; }

	void Activate(bool bReset = false);
	void Deactivate();
	bool IsActive() const { return bIsActive; }
	void SetIsReplicated(bool bShouldReplicate) { bReplicates = bShouldReplicate; }
	bool GetIsReplicated() const { return bReplicates; }
	bool IsEditorOnly() const override { return bIsEditorOnly; }
	bool ComponentHasTag(FName Tag) const { return ComponentTags.Contains(Tag); }

	void PostInitProperties() override;

	UPROPERTY()
	bool bIsEditorOnly = false;
	UPROPERTY()
	bool bAutoActivate = true;

protected:
	UPROPERTY()
	bool bReplicates = false;

private:
	friend class AActor;
	// Begin and end play as the owner's play goes (once each).
	void DispatchBeginPlay();
	void RouteEndPlay(const EEndPlayReason::Type EndPlayReason);

	bool bRegistered = false;
	bool bHasBegunPlay = false;
	bool bHasEndedPlay = false;
	bool bIsBeingDestroyed = false;
	bool bIsActive = false;
};
