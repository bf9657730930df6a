/*
 * Runs events on behalf of a host object while the host, the execution scope and the world all
 * last. InitializeExecution binds the three; from then on ProcessEvent and Tick ask
 * IsExecutionActive before going on. RegisterAsyncOperation adds operations to a list that Tick
 * prunes as they finish. Tick, HostEnded and EndPlay all end in CancelModOperation_Implementation,
 * which stops the outstanding work and clears the binding.
 */
#include "QuorvelEventExecutor.h"

#include "QuorvelAsyncOperations.h"
#include "QuorvelExecutionScope.h"

#include "Components/TimelineComponent.h"
#include "Engine/World.h"
#include "Misc/CoreMisc.h"
#include "Templates/Casts.h"
#include "TimerManager.h"
#include "UObject/Class.h"

namespace
{
	bool IsLive(const UObject* Object)
	{
		return Object != nullptr && IsValid(Object);
	}

	// Latent actions and timers are held by the world's managers, not by the object, so they have
	// to be removed there.
	void StopWorldWork(UWorld& World, UObject* Object)
	{
		World.GetLatentActionManager().RemoveActionsForObject(Object);
		World.GetTimerManager().ClearAllTimersForObject(Object);
	}
}

AQuorvelEventExecutor::AQuorvelEventExecutor()
{
	// Tick is what notices a cancelled scope or a lost host, and it also prunes finished
	// operations.
	PrimaryActorTick.bCanEverTick = true;
	SetActorEnableCollision(false);
	SetActorHiddenInGame(true);
	SetReplicates(false);
}

bool AQuorvelEventExecutor::InitializeExecution(UObject* Host, UQuorvelExecutionScope* Scope)
{
	checkf(IsInGameThread(), TEXT("InitializeExecution may only be called on the game thread"));
	if (bExecutionInitialized || !IsLive(Host) || Scope == nullptr || Scope->IsCancelled() || Scope->GetWorld() != GetWorld())
	{
		return false;
	}
	ExecutionHost = Host;
	ExecutionScope = Scope;
	bExecutionInitialized = true;
	if (!Scope->RegisterOwnedObject(this))
	{
		// The binding is undone in full, so that a later call can try again.
		ExecutionHost.Reset();
		ExecutionScope.Reset();
		bExecutionInitialized = false;
		return false;
	}
	// Only actors announce their end; the loss of any other host is noticed by the next Tick.
	if (AActor* HostActor = Cast<AActor>(Host))
	{
		HostActor->OnEndPlay.AddUniqueDynamic(this, &AQuorvelEventExecutor::HostEnded);
	}
	return true;
}

bool AQuorvelEventExecutor::IsExecutionActive() const
{
	const UQuorvelExecutionScope* Scope = ExecutionScope.Get();
	const UObject* Host = ExecutionHost.Get();
	const UWorld* World = GetWorld();
	if (!bExecutionInitialized || Scope == nullptr || Scope->IsCancelled() || !IsLive(Host) || IsActorBeingDestroyed() || World == nullptr
		|| Scope->GetWorld() != World)
	{
		return false;
	}
	const UWorld* HostWorld = Host->GetWorld();
	// A host without a world is accepted; one that belongs to another world is not.
	return HostWorld == nullptr || HostWorld == World;
}

UObject* AQuorvelEventExecutor::GetExecutionHost() const
{
	return IsExecutionActive() ? ExecutionHost.Get() : nullptr;
}

bool AQuorvelEventExecutor::RegisterAsyncOperation(UObject* Operation)
{
	if (Operation == nullptr)
	{
		return true;
	}
	UQuorvelExecutionScope* Scope = ExecutionScope.Get();
	if (!IsExecutionActive() || Scope == nullptr || !QuorvelAsyncOperations::Track(Operation))
	{
		return false;
	}
	if (!Scope->RegisterOwnedObject(Operation))
	{
		// Tracking has already begun, so an operation the scope refuses is cancelled rather than
		// left running without an owner.
		QuorvelAsyncOperations::Cancel(Operation);
		return false;
	}
	if (!AsyncOperations.Contains(Operation))
	{
		AsyncOperations.Add(Operation);
	}
	return true;
}

void AQuorvelEventExecutor::ProcessEvent(UFunction* Function, void* Parameters)
{
	const UClass* Owner = Function ? Function->GetOwnerClass() : nullptr;
	// Functions declared by native classes pass even when execution has ended, so engine events
	// still arrive. Others, such as those of Blueprint classes, are then dropped silently.
	if (Function == nullptr || (Owner != nullptr && Owner->HasAnyClassFlags(CLASS_Native)) || IsExecutionActive())
	{
		Super::ProcessEvent(Function, Parameters);
	}
}

void AQuorvelEventExecutor::Tick(float DeltaSeconds)
{
	// An executor that was never initialized is not destroyed here.
	if (bExecutionInitialized && !IsExecutionActive())
	{
		CancelModOperation_Implementation();
		Destroy();
		return;
	}
	UQuorvelExecutionScope* Scope = ExecutionScope.Get();
	for (int32 Index = 0; Index < AsyncOperations.Num();)
	{
		UObject* Operation = AsyncOperations[Index].Get();
		if (Operation != nullptr && QuorvelAsyncOperations::IsActive(Operation))
		{
			++Index;
			continue;
		}
		// Index stays put, because the next entry moves into this place.
		AsyncOperations.RemoveAt(Index);
		if (Operation != nullptr)
		{
			QuorvelAsyncOperations::Release(Operation);
			if (Scope != nullptr)
			{
				Scope->ReleaseOwnedObject(Operation);
			}
		}
	}
	Super::Tick(DeltaSeconds);
}

void AQuorvelEventExecutor::CancelModOperation_Implementation()
{
	// Cleared first, so that IsExecutionActive is already false for any code that the steps below
	// set off.
	bExecutionInitialized = false;
	// The list is taken out before the loop, so a callback from a cancelled operation cannot
	// change the array being walked.
	const TArray<TWeakObjectPtr<UObject>> Operations = MoveTemp(AsyncOperations);
	AsyncOperations.Empty();
	UWorld* World = GetWorld();
	UQuorvelExecutionScope* Scope = ExecutionScope.Get();
	for (const TWeakObjectPtr<UObject>& Weak : Operations)
	{
		UObject* Operation = Weak.Get();
		if (Operation == nullptr)
		{
			continue;
		}
		QuorvelAsyncOperations::Cancel(Operation);
		if (World != nullptr)
		{
			StopWorldWork(*World, Operation);
		}
		if (Scope != nullptr)
		{
			Scope->ReleaseOwnedObject(Operation);
		}
	}
	if (AActor* HostActor = Cast<AActor>(ExecutionHost.Get()))
	{
		HostActor->OnEndPlay.RemoveDynamic(this, &AQuorvelEventExecutor::HostEnded);
	}
	if (World != nullptr)
	{
		StopWorldWork(*World, this);
	}
	TArray<UTimelineComponent*> Timelines;
	GetComponents<UTimelineComponent>(Timelines);
	for (UTimelineComponent* Timeline : Timelines)
	{
		Timeline->Stop();
	}
	if (Scope != nullptr)
	{
		Scope->ReleaseOwnedObject(this);
	}
	// Reset last, since the steps above need both. When Destroy leads to EndPlay and a second
	// call, no operations, host or scope remain, and only the world and timeline steps repeat.
	ExecutionHost.Reset();
	ExecutionScope.Reset();
}

void AQuorvelEventExecutor::HostEnded(AActor* Actor, EEndPlayReason::Type Reason)
{
	(void)Actor;
	(void)Reason;
	CancelModOperation_Implementation();
	Destroy();
}

void AQuorvelEventExecutor::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	// Covers ends that come from neither Tick nor HostEnded, such as the level being unloaded.
	CancelModOperation_Implementation();
	Super::EndPlay(EndPlayReason);
}
