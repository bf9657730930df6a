/*
 * Implements the life cycle of components and the attachment tree of scene components. A component
 * joins its owner's list on creation, and is then registered, begins play, ends play and is
 * unregistered. Scene components store only relative values; world transforms are worked out
 * through the parent chain on each request, so moving a parent moves its children without further
 * updates. AttachParent and the parent's AttachChildren must always change together.
 */
#include "Components/ActorComponent.h"
#include "Components/MeshComponent.h"
#include "Components/PrimitiveComponent.h"
#include "Components/SceneComponent.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"

UActorComponent::UActorComponent()
{
	PrimaryComponentTick.bCanEverTick = false;
}

void UActorComponent::PostInitProperties()
{
	Super::PostInitProperties();
	// The owner is simply the outer actor. Templates stay out of the list because they only supply
	// defaults.
	if (AActor* Owner = GetOwner(); Owner && !IsTemplate())
	{
		Owner->AddOwnedComponent(this);
	}
}

AActor* UActorComponent::GetOwner() const
{
	return Cast<AActor>(GetOuter());
}

UWorld* UActorComponent::GetWorld() const
{
	AActor* Owner = GetOwner();
	return Owner ? Owner->GetWorld() : nullptr;
}

ENetMode UActorComponent::GetNetMode() const
{
	UWorld* World = GetWorld();
	return World ? World->GetNetMode() : NM_Standalone;
}

// Does nothing for templates and for components that are already registered or being destroyed.
void UActorComponent::RegisterComponent()
{
	if (bRegistered || bIsBeingDestroyed || IsTemplate())
	{
		return;
	}
	bRegistered = true;
	if (bAutoActivate)
	{
		bIsActive = true;
	}
	OnRegister();
	AActor* Owner = GetOwner();
	// A component registered after its owner began play has missed the owner's loop over
	// components, so it starts play here.
	if (Owner && Owner->HasActorBegunPlay() && !Owner->IsActorBeingDestroyed())
	{
		DispatchBeginPlay();
	}
}

void UActorComponent::UnregisterComponent()
{
	if (!bRegistered)
	{
		return;
	}
	// OnUnregister runs while bRegistered is still true.
	OnUnregister();
	bRegistered = false;
}

void UActorComponent::DispatchBeginPlay()
{
	if (bHasBegunPlay || bIsBeingDestroyed)
	{
		return;
	}
	// Set before the call so that BeginPlay cannot be entered twice.
	bHasBegunPlay = true;
	BeginPlay();
}

void UActorComponent::RouteEndPlay(const EEndPlayReason::Type EndPlayReason)
{
	// EndPlay is paired with BeginPlay: a component that never began play is not told that it
	// ended.
	if (!bHasBegunPlay || bHasEndedPlay)
	{
		return;
	}
	bHasEndedPlay = true;
	EndPlay(EndPlayReason);
}

void UActorComponent::BeginPlay()
{
}

void UActorComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	(void)EndPlayReason;
}

void UActorComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	(void)DeltaTime;
	(void)TickType;
	(void)ThisTickFunction;
}

void UActorComponent::DestroyComponent(bool bPromoteChildren)
{
	(void)bPromoteChildren;
	if (bIsBeingDestroyed)
	{
		return;
	}
	// Set first, so nested calls return early and the component can no longer register or begin
	// play during teardown.
	bIsBeingDestroyed = true;
	RouteEndPlay(EEndPlayReason::Destroyed);
	UnregisterComponent();
	OnComponentDestroyed(false);
	if (AActor* Owner = GetOwner())
	{
		// Also clears the owner's RootComponent if it is this component.
		Owner->RemoveOwnedComponent(this);
	}
	MarkAsGarbage();
}

void UActorComponent::Activate(bool bReset)
{
	(void)bReset;
	bIsActive = true;
}

void UActorComponent::Deactivate()
{
	bIsActive = false;
}

USceneComponent::USceneComponent() = default;

bool USceneComponent::CanAttachTo(const USceneComponent* Parent) const
{
	// Refusing itself and its own descendants keeps the tree free of cycles, which would make the
	// walks up the parent chain endless.
	return Parent && Parent != this && !Parent->IsAttachedTo(this);
}

bool USceneComponent::IsAttachedTo(const USceneComponent* Other) const
{
	for (const USceneComponent* Parent = AttachParent; Parent; Parent = Parent->AttachParent)
	{
		if (Parent == Other)
		{
			return true;
		}
	}
	return false;
}

bool USceneComponent::AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName)
{
	if (!CanAttachTo(Parent))
	{
		return false;
	}
	// Taken before the parent changes, since afterwards the same relative values would give a
	// different world position.
	const FTransform WorldTransform = GetComponentTransform();
	if (AttachParent)
	{
		AttachParent->AttachChildren.Remove(this);
	}
	AttachParent = Parent;
	AttachSocketName = SocketName;
	Parent->AttachChildren.AddUnique(this);
	if (AttachmentRules.LocationRule == EAttachmentRule::KeepWorld)
	{
		// Works out new relative values under the new parent, so the component stays where it was
		// in the world.
		SetWorldTransform(WorldTransform);
	}
	else if (AttachmentRules.LocationRule == EAttachmentRule::SnapToTarget)
	{
		RelativeLocation = FVector::ZeroVector;
		RelativeRotation = FRotator::ZeroRotator;
		if (AttachmentRules.ScaleRule == EAttachmentRule::SnapToTarget)
		{
			RelativeScale3D = FVector::OneVector;
		}
	}
	return true;
}

bool USceneComponent::K2_AttachToComponent(USceneComponent* Parent, FName SocketName, EAttachmentRule LocationRule, EAttachmentRule RotationRule, EAttachmentRule ScaleRule, bool bWeldSimulatedBodies)
{
	return AttachToComponent(Parent, FAttachmentTransformRules(LocationRule, RotationRule, ScaleRule, bWeldSimulatedBodies), SocketName);
}

// Links to the parent without touching the relative values, so they are now read against the new
// parent. A refused parent leaves everything as it was.
void USceneComponent::SetupAttachment(USceneComponent* InParent, FName InSocketName)
{
	if (!CanAttachTo(InParent))
	{
		return;
	}
	if (AttachParent)
	{
		AttachParent->AttachChildren.Remove(this);
	}
	AttachParent = InParent;
	AttachSocketName = InSocketName;
	InParent->AttachChildren.AddUnique(this);
}

void USceneComponent::DetachFromComponent(const FDetachmentTransformRules& DetachmentRules)
{
	if (!AttachParent)
	{
		return;
	}
	const FTransform WorldTransform = GetComponentTransform();
	AttachParent->AttachChildren.Remove(this);
	AttachParent = nullptr;
	AttachSocketName = NAME_None;
	if (DetachmentRules.LocationRule == EDetachmentRule::KeepWorld)
	{
		// With no parent left, relative and world values are the same, so the saved world
		// transform can be stored directly.
		SetRelativeTransform(WorldTransform);
	}
}

AActor* USceneComponent::GetAttachmentRootActor() const
{
	const USceneComponent* Top = this;
	while (Top->AttachParent)
	{
		Top = Top->AttachParent;
	}
	return Top->GetOwner();
}

FTransform USceneComponent::GetRelativeTransform() const
{
	return FTransform(RelativeRotation, RelativeLocation, RelativeScale3D);
}

void USceneComponent::SetRelativeTransform(const FTransform& NewTransform)
{
	RelativeLocation = NewTransform.GetLocation();
	RelativeRotation = NewTransform.Rotator();
	RelativeScale3D = NewTransform.GetScale3D();
}

FTransform USceneComponent::GetComponentTransform() const
{
	const FTransform Relative = GetRelativeTransform();
	if (!AttachParent)
	{
		return Relative;
	}
	const FTransform ParentTransform = AttachParent->GetComponentTransform();
	// The left transform is applied first: the relative one, then the parent's. Each absolute flag
	// below then replaces its part with the component's own value, ignoring the parent.
	FTransform Result = Relative * ParentTransform;
	if (bAbsoluteLocation)
	{
		Result.SetLocation(RelativeLocation);
	}
	if (bAbsoluteRotation)
	{
		Result.SetRotation(FQuat(RelativeRotation));
	}
	if (bAbsoluteScale)
	{
		Result.SetScale3D(RelativeScale3D);
	}
	return Result;
}

// The reverse of GetComponentTransform: finds the relative values that give the wanted world
// transform. With an unrotated parent at X 10 and scale 2, world X 30 gives an offset of 20 and a
// relative X of 10.
void USceneComponent::SetWorldTransform(const FTransform& NewTransform)
{
	if (!AttachParent)
	{
		SetRelativeTransform(NewTransform);
		return;
	}
	// Relative = World * inverse(Parent), for rotation and translation; scale divides.
	const FTransform ParentTransform = AttachParent->GetComponentTransform();
	const FQuat ParentInverse = ParentTransform.GetRotation().Inverse();
	const FVector ParentScale = ParentTransform.GetScale3D();
	const FVector Offset = NewTransform.GetLocation() - ParentTransform.GetLocation();
	const FVector Unrotated = ParentInverse.RotateVector(Offset);
	// A parent scale of zero cannot be undone, so that axis becomes 0 instead of infinity.
	auto SafeDivide = [](double A, double B) { return B != 0.0 ? A / B : 0.0; };
	RelativeLocation = bAbsoluteLocation ? NewTransform.GetLocation()
										 : FVector(SafeDivide(Unrotated.X, ParentScale.X), SafeDivide(Unrotated.Y, ParentScale.Y), SafeDivide(Unrotated.Z, ParentScale.Z));
	RelativeRotation = bAbsoluteRotation ? NewTransform.Rotator() : (ParentInverse * NewTransform.GetRotation()).Rotator();
	const FVector Scale = NewTransform.GetScale3D();
	RelativeScale3D = bAbsoluteScale ? Scale : FVector(SafeDivide(Scale.X, ParentScale.X), SafeDivide(Scale.Y, ParentScale.Y), SafeDivide(Scale.Z, ParentScale.Z));
}

void USceneComponent::SetAbsolute(bool bNewAbsoluteLocation, bool bNewAbsoluteRotation, bool bNewAbsoluteScale)
{
	bAbsoluteLocation = bNewAbsoluteLocation;
	bAbsoluteRotation = bNewAbsoluteRotation;
	bAbsoluteScale = bNewAbsoluteScale;
}

void USceneComponent::DestroyComponent(bool bPromoteChildren)
{
	if (IsBeingDestroyed())
	{
		return;
	}
	USceneComponent* Parent = AttachParent;
	// Detaching a child removes it from AttachChildren, so the loop needs a copy.
	const TArray<USceneComponent*> Children = AttachChildren;
	for (USceneComponent* Child : Children)
	{
		if (!Child)
		{
			continue;
		}
		// Children keep their world position, whether they are then handed to the parent or left
		// without one.
		Child->DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform);
		if (bPromoteChildren && Parent)
		{
			Child->AttachToComponent(Parent, FAttachmentTransformRules::KeepWorldTransform, AttachSocketName);
		}
	}
	// Done after the children are moved, because it clears AttachSocketName, which they need to
	// attach at the same socket.
	DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform);
	Super::DestroyComponent(bPromoteChildren);
}
