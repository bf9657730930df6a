#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Math/Transform.h"
#include "UObject/MathStructs.h"
#include "SceneComponent.generated.h"

// A component with a place: a transform relative to the component it is attached to (or to the
// world when it has no parent), and a socket name on that parent.
UCLASS(Blueprintable, BlueprintType)
class ENGINE_API USceneComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	USceneComponent();

	// Attaches to Parent at SocketName. False when Parent is null, this component, or attached
	// below this component (a cycle).
	bool AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName = NAME_None);
	// Sets the parent before registration (constructors); same refusals as AttachToComponent.
	void SetupAttachment(USceneComponent* InParent, FName InSocketName = NAME_None);
	void DetachFromComponent(const FDetachmentTransformRules& DetachmentRules);
	// AttachToComponent for graphs, with a rule for each part of the transform.
	UFUNCTION(BlueprintCallable, Category = "Transformation", meta = (DisplayName = "AttachComponentToComponent"))
	bool K2_AttachToComponent(USceneComponent* Parent, FName SocketName, EAttachmentRule LocationRule, EAttachmentRule RotationRule, EAttachmentRule ScaleRule, bool bWeldSimulatedBodies);
	UFUNCTION(BlueprintPure, Category = "Transformation")
	USceneComponent* GetAttachParent() const { return AttachParent; }
	UFUNCTION(BlueprintPure, Category = "Transformation")
	FName GetAttachSocketName() const { return AttachSocketName; }
	const TArray<USceneComponent*>& GetAttachChildren() const { return AttachChildren; }
	AActor* GetAttachmentRootActor() const;
	bool IsAttachedTo(const USceneComponent* Other) const;

	FVector GetRelativeLocation() const { return RelativeLocation; }
	FRotator GetRelativeRotation() const { return RelativeRotation; }
	FVector GetRelativeScale3D() const { return RelativeScale3D; }
	void SetRelativeLocation(const FVector& NewLocation) { RelativeLocation = NewLocation; }
	void SetRelativeRotation(const FRotator& NewRotation) { RelativeRotation = NewRotation; }
	void SetRelativeScale3D(const FVector& NewScale3D) { RelativeScale3D = NewScale3D; }
	FTransform GetRelativeTransform() const;
	void SetRelativeTransform(const FTransform& NewTransform);
	// The transform in the world: the relative transform composed with the parent's (a part
	// marked absolute is taken as it stands).
	FTransform GetComponentTransform() const;
	FVector GetComponentLocation() const { return GetComponentTransform().GetLocation(); }
	void SetWorldTransform(const FTransform& NewTransform);

	bool IsUsingAbsoluteLocation() const { return bAbsoluteLocation; }
	bool IsUsingAbsoluteRotation() const { return bAbsoluteRotation; }
	bool IsUsingAbsoluteScale() const { return bAbsoluteScale; }
	void SetAbsolute(bool bNewAbsoluteLocation = false, bool bNewAbsoluteRotation = false, bool bNewAbsoluteScale = false);

	void SetHiddenInGame(bool bNewHidden) { bHiddenInGame = bNewHidden; }
	bool IsVisible() const { return bVisible; }
	void SetVisibility(bool bNewVisibility) { bVisible = bNewVisibility; }

	void DestroyComponent(bool bPromoteChildren = false) override;

	UPROPERTY()
	bool bHiddenInGame = false;
	UPROPERTY()
	bool bVisible = true;

private:
	bool CanAttachTo(const USceneComponent* Parent) const;

	UPROPERTY()
	USceneComponent* AttachParent = nullptr;
	UPROPERTY()
	FName AttachSocketName;
	UPROPERTY()
	TArray<USceneComponent*> AttachChildren;
	UPROPERTY()
	bool bAbsoluteLocation = false;
	UPROPERTY()
	bool bAbsoluteRotation = false;
	UPROPERTY()
	bool bAbsoluteScale = false;

	UPROPERTY(EditAnywhere, Category = "Transform")
	FVector RelativeLocation;
	UPROPERTY(EditAnywhere, Category = "Transform")
	FRotator RelativeRotation;
	UPROPERTY(EditAnywhere, Category = "Transform")
	FVector RelativeScale3D = FVector(1.0, 1.0, 1.0);
};
