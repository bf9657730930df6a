/*
 * Implements an actor's life from spawn to destruction, along with its owner links, component
 * lists, transform and attachments. Spawning runs PostSpawnInitialize, FinishSpawning and
 * PostActorConstruction in that order, and the last starts play if the world is already playing.
 * Flags for construction, play begun and play ended make each stage run once. The actor keeps no
 * transform of its own: getters and setters go through RootComponent, so without a root they
 * return identity values or do nothing. Loops that call into components walk a copy of
 * OwnedComponents, because those calls can add or remove entries.
 */
#include "GameFramework/Actor.h"

#include "Engine/BlueprintGeneratedClass.h"
#include "Components/ActorComponent.h"
#include "Components/SceneComponent.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "TimerManager.h"
#include "UObject/UObjectGlobals.h"

AActor::AActor()
{
	// Ticking is off unless a subclass turns this on.
	PrimaryActorTick.bCanEverTick = false;
}

void AActor::PostInitProperties()
{
	Super::PostInitProperties();
	// The component lists come from this actor's own components, never from its template's.
	OwnedComponents.Reset();
	InstanceComponents.Reset();
	// The final false limits the search to direct subobjects, so objects nested inside a component
	// are not picked up.
	ForEachObjectWithOuter(
		this,
		[this](UObject* Object)
		{
			if (UActorComponent* Component = Cast<UActorComponent>(Object); Component && !Component->IsGarbage())
			{
				OwnedComponents.AddUnique(Component);
			}
		},
		false);
}

// Keeps Owner and the owner's Children list in step: the actor leaves the old list before it joins
// the new one. A null owner just unlinks it.
void AActor::SetOwner(AActor* NewOwner)
{
	if (NewOwner == Owner)
	{
		return;
	}
	if (Owner)
	{
		Owner->Children.RemoveSingleSwap(this);
	}
	Owner = NewOwner;
	if (Owner)
	{
		Owner->Children.Add(this);
	}
}

// Sets up a new actor: owner first, then components, root transform and registration. With
// bDeferConstruction set, the actor stays under construction until the caller runs FinishSpawning.
void AActor::PostSpawnInitialize(const FTransform* SpawnTransform, AActor* InOwner, bool bDeferConstruction)
{
	SetOwner(InOwner);
	bActorIsBeingConstructed = true;
	// A Blueprint class's actor gets its own components from the class's construction scripts.
	UBlueprintGeneratedClass::CreateComponentsForActor(GetClass(), this);
	// The root is placed before registration, so OnRegister already sees the spawn position.
	if (SpawnTransform && RootComponent)
	{
		RootComponent->SetWorldTransform(*SpawnTransform);
	}
	for (UActorComponent* Component : TArray<UActorComponent*>(OwnedComponents))
	{
		if (IsValid(Component) && !Component->IsRegistered())
		{
			Component->RegisterComponent();
		}
	}
	PostActorCreated();
	if (!bDeferConstruction)
	{
		// Without a spawn transform, the second argument is true, which makes FinishSpawning leave
		// the root where its component defaults put it instead of moving it to identity.
		FinishSpawning(SpawnTransform ? *SpawnTransform : FTransform::Identity, SpawnTransform == nullptr);
	}
}

void AActor::FinishSpawning(const FTransform& Transform, bool bIsDefaultTransform)
{
	// Only an actor still under construction passes, so a second call does nothing.
	// PostActorCreated may also have destroyed the actor by now.
	if (!bActorIsBeingConstructed || IsActorBeingDestroyed())
	{
		return;
	}
	if (!bIsDefaultTransform && RootComponent)
	{
		RootComponent->SetWorldTransform(Transform);
	}
	// OnConstruction gets the transform read back from the root, and runs while
	// bActorIsBeingConstructed is still set.
	OnConstruction(GetActorTransform());
	bActorIsBeingConstructed = false;
	PostActorConstruction();
}

void AActor::PostActorConstruction()
{
	// This second pass registers components that OnConstruction added; those from the first pass
	// are skipped.
	for (UActorComponent* Component : TArray<UActorComponent*>(OwnedComponents))
	{
		if (IsValid(Component) && !Component->IsRegistered())
		{
			Component->RegisterComponent();
		}
	}
	PostInitializeComponents();
	bActorInitialized = true;
	UWorld* World = GetWorld();
	// An actor spawned into a running world starts play here. Before the world has begun play,
	// this step is left out and DispatchBeginPlay has to be called later.
	if (World && World->HasBegunPlay() && !IsActorBeingDestroyed() && !HasActorBegunPlay())
	{
		DispatchBeginPlay();
	}
}

void AActor::DispatchBeginPlay(bool bFromLevelStreaming)
{
	(void)bFromLevelStreaming;
	if (bHasBegunPlay || bIsBeginningPlay || IsActorBeingDestroyed() || !GetWorld())
	{
		return;
	}
	// This flag blocks a nested dispatch while BeginPlay runs. It also lets RouteEndPlay see that
	// play had started if BeginPlay destroys the actor.
	bIsBeginningPlay = true;
	BeginPlay();
	bIsBeginningPlay = false;
	bHasBegunPlay = true;
}

void AActor::BeginPlay()
{
	// Starts the lifespan timer from the stored value; zero or less clears it.
	SetLifeSpan(InitialLifeSpan);
	// Components begin play before ReceiveBeginPlay, so that event can rely on them. Unregistered
	// ones are skipped and get their turn in RegisterComponent.
	for (UActorComponent* Component : TArray<UActorComponent*>(OwnedComponents))
	{
		if (IsValid(Component) && Component->IsRegistered())
		{
			Component->DispatchBeginPlay();
		}
	}
	ReceiveBeginPlay();
}

void AActor::RouteEndPlay(const EEndPlayReason::Type EndPlayReason)
{
	if (bHasEndedPlay)
	{
		return;
	}
	// Set before EndPlay so that a nested call returns early. An actor that never began play is
	// marked as ended too, but gets no EndPlay call.
	bHasEndedPlay = true;
	if (bHasBegunPlay || bIsBeginningPlay)
	{
		EndPlay(EndPlayReason);
	}
}

void AActor::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	if (UWorld* World = GetWorld())
	{
		// Stops the lifespan timer from calling Destroy on an actor whose play has ended.
		World->GetTimerManager().ClearTimer(TimerHandle_LifeSpanExpired);
	}
	OnEndPlay.Broadcast(this, EndPlayReason);
	for (UActorComponent* Component : TArray<UActorComponent*>(OwnedComponents))
	{
		if (IsValid(Component))
		{
			Component->RouteEndPlay(EndPlayReason);
		}
	}
}

void AActor::Tick(float DeltaSeconds)
{
	(void)DeltaSeconds;
}

// Ends play before telling OnDestroyed listeners. If play has already ended, RouteEndPlay does
// nothing and only the broadcast runs.
void AActor::Destroyed()
{
	RouteEndPlay(EEndPlayReason::Destroyed);
	OnDestroyed.Broadcast(this);
}

// Returns true at once for an actor already on its way out, so repeated calls are harmless.
// Otherwise the world does the work and its result is returned.
bool AActor::Destroy(bool bNetForce, bool bShouldModifyLevel)
{
	if (IsActorBeingDestroyed() || IsGarbage())
	{
		return true;
	}
	UWorld* World = GetWorld();
	if (!World)
	{
		// An actor outside any world is only marked.
		bActorIsBeingDestroyed = true;
		MarkAsGarbage();
		return true;
	}
	return World->DestroyActor(this, bNetForce, bShouldModifyLevel);
}

// Stores the value and restarts the timer: 5.0 destroys the actor after five seconds, while 0 or a
// negative value cancels a pending expiry. Outside a world nothing is stored.
void AActor::SetLifeSpan(float InLifespan)
{
	UWorld* World = GetWorld();
	if (!World)
	{
		return;
	}
	// BeginPlay passes InitialLifeSpan back in, so a value set before play begins is kept instead
	// of being overwritten.
	InitialLifeSpan = InLifespan;
	if (InLifespan > 0.0f)
	{
		World->GetTimerManager().SetTimer(TimerHandle_LifeSpanExpired, this, &AActor::LifeSpanExpired, InLifespan);
	}
	else
	{
		World->GetTimerManager().ClearTimer(TimerHandle_LifeSpanExpired);
	}
}

float AActor::GetLifeSpan() const
{
	UWorld* World = GetWorld();
	// The timer manager reports -1 when no such timer is active, so no world and no timer both
	// come out as 0.
	const float Remaining = World ? World->GetTimerManager().GetTimerRemaining(TimerHandle_LifeSpanExpired) : -1.0f;
	return Remaining >= 0.0f ? Remaining : 0.0f;
}

void AActor::LifeSpanExpired()
{
	Destroy();
}

ULevel* AActor::GetLevel() const
{
	// The level is the actor's outer; with any other outer, both this and GetWorld return null.
	return Cast<ULevel>(GetOuter());
}

UWorld* AActor::GetWorld() const
{
	ULevel* Level = GetLevel();
	return Level ? Level->OwningWorld : nullptr;
}

ENetMode AActor::GetNetMode() const
{
	UWorld* World = GetWorld();
	return World ? World->GetNetMode() : NM_Standalone;
}

// Accepts null, which clears the root, but refuses a component that belongs to another actor.
// Nothing is attached or moved here.
bool AActor::SetRootComponent(USceneComponent* NewRootComponent)
{
	if (NewRootComponent && NewRootComponent->GetOwner() != this)
	{
		return false;
	}
	RootComponent = NewRootComponent;
	return true;
}

FTransform AActor::GetActorTransform() const
{
	return RootComponent ? RootComponent->GetComponentTransform() : FTransform::Identity;
}

FVector AActor::GetActorLocation() const
{
	return GetActorTransform().GetLocation();
}

FRotator AActor::GetActorRotation() const
{
	return GetActorTransform().Rotator();
}

FVector AActor::GetActorScale3D() const
{
	return GetActorTransform().GetScale3D();
}

bool AActor::SetActorLocation(const FVector& NewLocation)
{
	if (!RootComponent)
	{
		return false;
	}
	// Starting from the current world transform keeps rotation and scale unchanged when only the
	// location is replaced.
	FTransform Transform = RootComponent->GetComponentTransform();
	Transform.SetLocation(NewLocation);
	RootComponent->SetWorldTransform(Transform);
	return true;
}

bool AActor::SetActorRotation(const FRotator& NewRotation)
{
	if (!RootComponent)
	{
		return false;
	}
	FTransform Transform = RootComponent->GetComponentTransform();
	Transform.SetRotation(FQuat(NewRotation));
	RootComponent->SetWorldTransform(Transform);
	return true;
}

bool AActor::SetActorTransform(const FTransform& NewTransform)
{
	if (!RootComponent)
	{
		return false;
	}
	RootComponent->SetWorldTransform(NewTransform);
	return true;
}

void AActor::SetActorScale3D(const FVector& NewScale3D)
{
	if (RootComponent)
	{
		FTransform Transform = RootComponent->GetComponentTransform();
		Transform.SetScale3D(NewScale3D);
		RootComponent->SetWorldTransform(Transform);
	}
}

AActor* AActor::GetAttachParentActor() const
{
	USceneComponent* Parent = RootComponent ? RootComponent->GetAttachParent() : nullptr;
	return Parent ? Parent->GetOwner() : nullptr;
}

FName AActor::GetAttachParentSocketName() const
{
	return RootComponent ? RootComponent->GetAttachSocketName() : NAME_None;
}

// Collects actors attached directly to this one by walking its component tree with a stack. If a
// crate hangs on this actor and a lamp hangs on the crate, only the crate is returned.
void AActor::GetAttachedActors(TArray<AActor*>& OutActors, bool bResetArray) const
{
	if (bResetArray)
	{
		OutActors.Reset();
	}
	TArray<USceneComponent*> Pending;
	if (RootComponent)
	{
		Pending.Add(RootComponent);
	}
	while (Pending.Num() > 0)
	{
		USceneComponent* Component = Pending.Pop();
		for (USceneComponent* Child : Component->GetAttachChildren())
		{
			if (!Child)
			{
				continue;
			}
			AActor* ChildOwner = Child->GetOwner();
			// Another actor's component ends the walk on that branch. Own components, and those
			// without an owner, are searched further. AddUnique lists an actor once even if
			// several of its components are attached.
			if (ChildOwner && ChildOwner != this)
			{
				OutActors.AddUnique(ChildOwner);
			}
			else
			{
				Pending.Add(Child);
			}
		}
	}
}

bool AActor::AttachToActor(AActor* ParentActor, const FAttachmentTransformRules& AttachmentRules, FName SocketName)
{
	return ParentActor && ParentActor->RootComponent && AttachToComponent(ParentActor->RootComponent, AttachmentRules, SocketName);
}

bool AActor::AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName)
{
	return RootComponent && RootComponent->AttachToComponent(Parent, AttachmentRules, SocketName);
}

bool AActor::K2_AttachToComponent(USceneComponent* Parent, FName SocketName, EAttachmentRule LocationRule, EAttachmentRule RotationRule, EAttachmentRule ScaleRule, bool bWeldSimulatedBodies)
{
	return AttachToComponent(Parent, FAttachmentTransformRules(LocationRule, RotationRule, ScaleRule, bWeldSimulatedBodies), SocketName);
}

bool AActor::K2_AttachToActor(AActor* ParentActor, FName SocketName, EAttachmentRule LocationRule, EAttachmentRule RotationRule, EAttachmentRule ScaleRule, bool bWeldSimulatedBodies)
{
	return AttachToActor(ParentActor, FAttachmentTransformRules(LocationRule, RotationRule, ScaleRule, bWeldSimulatedBodies), SocketName);
}

void AActor::DetachFromActor(const FDetachmentTransformRules& DetachmentRules)
{
	if (RootComponent)
	{
		RootComponent->DetachFromComponent(DetachmentRules);
	}
}

// Returns the first live component, in OwnedComponents order, that is of the class or derived from
// it; null if there is none or the class is null.
UActorComponent* AActor::FindComponentByClass(const TSubclassOf<UActorComponent> ComponentClass) const
{
	UClass* Class = ComponentClass.Get();
	if (!Class)
	{
		return nullptr;
	}
	for (UActorComponent* Component : OwnedComponents)
	{
		if (IsValid(Component) && Component->IsA(Class))
		{
			return Component;
		}
	}
	return nullptr;
}

void AActor::GetComponents(TArray<UActorComponent*>& OutComponents, bool bIncludeFromChildActors) const
{
	(void)bIncludeFromChildActors;
	OutComponents.Reset();
	for (UActorComponent* Component : OwnedComponents)
	{
		if (IsValid(Component))
		{
			OutComponents.Add(Component);
		}
	}
}

void AActor::GetComponentsOfClass(UClass* ComponentClass, TArray<UActorComponent*>& OutComponents) const
{
	OutComponents.Reset();
	for (UActorComponent* Component : OwnedComponents)
	{
		if (IsValid(Component) && Component->IsA(ComponentClass))
		{
			OutComponents.Add(Component);
		}
	}
}

void AActor::AddOwnedComponent(UActorComponent* Component)
{
	if (Component)
	{
		// A component gets here from its own PostInitProperties and again through
		// AddInstanceComponent, so duplicates must be ignored.
		OwnedComponents.AddUnique(Component);
	}
}

void AActor::RemoveOwnedComponent(UActorComponent* Component)
{
	OwnedComponents.Remove(Component);
	InstanceComponents.Remove(Component);
	// Clearing the root keeps it from pointing at a component the actor no longer owns.
	if (RootComponent == Component)
	{
		RootComponent = nullptr;
	}
}

void AActor::AddInstanceComponent(UActorComponent* Component)
{
	if (!Component)
	{
		return;
	}
	Component->CreationMethod = EComponentCreationMethod::Instance;
	InstanceComponents.AddUnique(Component);
	AddOwnedComponent(Component);
}

// Returns null for a null or abstract class. With bDeferredFinish set, the component is neither
// attached nor registered until the caller runs FinishAddComponent.
UActorComponent* AActor::AddComponentByClass(TSubclassOf<UActorComponent> Class, bool bManualAttachment, const FTransform& RelativeTransform, bool bDeferredFinish)
{
	UClass* ComponentClass = Class.Get();
	if (!ComponentClass || ComponentClass->HasAnyClassFlags(CLASS_Abstract))
	{
		return nullptr;
	}
	UActorComponent* Component = NewObject<UActorComponent>(this, ComponentClass);
	if (!bDeferredFinish)
	{
		FinishAddComponent(Component, bManualAttachment, RelativeTransform);
	}
	return Component;
}

// Creates a component from a named template held by a Blueprint class. The context may be a class
// or an object, whose class is then used; null means this actor's own class.
UActorComponent* AActor::AddComponent(FName TemplateName, bool bManualAttachment, const FTransform& RelativeTransform, const UObject* ComponentTemplateContext, bool bDeferredFinish)
{
	const UClass* ContextClass = Cast<UClass>(ComponentTemplateContext);
	if (!ContextClass)
	{
		ContextClass = ComponentTemplateContext ? ComponentTemplateContext->GetClass() : GetClass();
	}
	UActorComponent* Template = nullptr;
	// The search climbs from the most derived class, so a subclass's template wins over one of the
	// same name in a parent class.
	for (const UClass* Class = ContextClass; Class && !Template; Class = Class->GetSuperClass())
	{
		if (const UBlueprintGeneratedClass* Generated = Cast<UBlueprintGeneratedClass>(Class))
		{
			Template = Generated->FindComponentTemplateByName(TemplateName);
		}
	}
	if (!Template)
	{
		return nullptr;
	}
	// Passing the template makes the new component start with its property values.
	UActorComponent* Component = NewObject<UActorComponent>(this, Template->GetClass(), NAME_None, RF_NoFlags, Template);
	if (!bDeferredFinish)
	{
		FinishAddComponent(Component, bManualAttachment, RelativeTransform);
	}
	return Component;
}

void AActor::FinishAddComponent(UActorComponent* Component, bool bManualAttachment, const FTransform& RelativeTransform)
{
	if (!Component || Component->GetOwner() != this)
	{
		return;
	}
	if (USceneComponent* Scene = Cast<USceneComponent>(Component))
	{
		// The first scene component becomes the root of a rootless actor, even with
		// bManualAttachment set. Later ones attach to the root unless the caller wants to attach
		// them itself.
		if (!RootComponent)
		{
			SetRootComponent(Scene);
		}
		else if (!bManualAttachment && Scene != RootComponent)
		{
			Scene->SetupAttachment(RootComponent);
		}
		// Applied after the attachment is made, so the values are relative to the root, or to the
		// world for a component that has no parent.
		Scene->SetRelativeTransform(RelativeTransform);
	}
	AddInstanceComponent(Component);
	// Registration comes last so that OnRegister, and BeginPlay in a playing actor, see the final
	// parent and transform.
	Component->RegisterComponent();
}

void AActor::RemoveInstanceComponent(UActorComponent* Component)
{
	InstanceComponents.Remove(Component);
}

void AActor::ClearInstanceComponents(bool bDestroyComponents)
{
	// The copy is needed because DestroyComponent calls back into RemoveOwnedComponent, which
	// edits InstanceComponents.
	const TArray<UActorComponent*> Components = InstanceComponents;
	InstanceComponents.Empty();
	if (bDestroyComponents)
	{
		for (UActorComponent* Component : Components)
		{
			if (IsValid(Component))
			{
				Component->DestroyComponent();
			}
		}
	}
}

void AActor::SetActorTickEnabled(bool bEnabled)
{
	PrimaryActorTick.SetTickFunctionEnable(bEnabled);
}

bool AActor::IsActorTickEnabled() const
{
	return PrimaryActorTick.IsTickFunctionEnabled();
}

void AActor::SetActorEnableCollision(bool bNewActorEnableCollision)
{
	bActorEnableCollision = bNewActorEnableCollision;
}

void AActor::SetActorHiddenInGame(bool bNewHidden)
{
	bHidden = bNewHidden;
}

void AActor::SetReplicates(bool bInReplicates)
{
	bReplicates = bInReplicates;
}

#if WITH_EDITOR
FString AActor::GetActorLabel() const
{
	// An actor without a label shows its object name.
	return ActorLabel.IsEmpty() ? GetName() : ActorLabel;
}
#endif
