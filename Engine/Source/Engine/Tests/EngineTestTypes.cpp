/*
 * Supplies the behaviour of the test subsystems, actor and component, which write what was called
 * into the shared EngineTestLog or their own arrays so that tests can compare calls and order.
 */
#include "Reflected/EngineTestTypes.h"

void UTestOrderFirstSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	(void)Collection;
	EngineTestLog().Add(TEXT("First.Initialize"));
}

void UTestOrderDependentSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	// The dependency is requested before the log line, so anything it logs while initializing
	// comes first.
	Dependency = Collection.InitializeDependency<UTestOrderLaterSubsystem>();
	EngineTestLog().Add(TEXT("Dependent.Initialize"));
}

void UTestCycleASubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	// CycleA and CycleB request each other, so one is asked for again while its own Initialize is
	// still running.
	Dependency = Collection.InitializeDependency<UTestCycleBSubsystem>();
	EngineTestLog().Add(TEXT("CycleA.Initialize"));
}

void UTestCycleBSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	Dependency = Collection.InitializeDependency<UTestCycleASubsystem>();
	EngineTestLog().Add(TEXT("CycleB.Initialize"));
}

ATestActor::ATestActor()
{
	PrimaryActorTick.bCanEverTick = true;
}

void ATestActor::BeginPlay()
{
	Super::BeginPlay();
	EngineTestLog().Add(TEXT("Actor.BeginPlay ") + GetName());
}

void ATestActor::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	// Logged before Super, with the reason as a number after the name.
	EngineTestLog().Add(FString::Printf(TEXT("Actor.EndPlay %s %d"), *GetName(), static_cast<int32>(EndPlayReason)));
	Super::EndPlay(EndPlayReason);
}

void ATestActor::OnLatentDone(int32 Linkage)
{
	LatentLinks.Add(Linkage);
}

void ATestActor::OnOtherEnded(AActor* Actor, EEndPlayReason::Type Reason)
{
	// A null actor is recorded as None.
	EndedOthers.Add(FString::Printf(TEXT("%s %d"), Actor ? *Actor->GetName() : TEXT("None"), static_cast<int32>(Reason)));
}

void UTestNoteComponent::ClientNote_Implementation(const FString& Text, int32 Number)
{
	Notes.Add(FString::Printf(TEXT("%s %d"), *Text, Number));
}
