/*
 * Tests an executor actor that is tied to a host actor and to a mod's execution scope in one
 * world. The tests follow it from initialization, which checks host and scope, to its end, which
 * comes with the host's destruction or at a tick after the scope is cancelled. Operations
 * registered with it are dropped once finished and cancelled when the host ends. The last test
 * checks the library call that puts a created object under the mod's scope, or destroys it when
 * the mod is disabled.
 */
#include "QuorvelEventExecutor.h"
#include "World/QuorvelWorldMessages.h"

#include "QuorvelAsyncOperations.h"
#include "QuorvelExecutionScope.h"
#include "QuorvelLifetimeLibrary.h"
#include "QuorvelRuntimeTestTypes.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Logging/LogCapture.h"
#include "TimerManager.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	const FString ModA = TEXT("mod.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");

	class QuorvelEventExecutor : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			GameInstance = Fixture.NewGameInstance();
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			// Without an entry, so that begin play activates it without touching its scope.
			FQuorvelModRecord& Record = FQuorvelWorldFixture::AddMod(*Subsystem, ModA, EQuorvelState::Mounted);
			Record.Info.Guid = FGuid(1, 2, 3, 4);
			Record.Manifest.bTranslationOnly = true;
			World = Fixture.NewWorld(GameInstance);
			// Created before BeginPlay and still in use afterwards: the tracking test finds its
			// object in this same scope.
			Scope = Subsystem->EnsureModExecutionScope(World, ModA);
			World->BeginPlay();
			Host = World->SpawnActor<AActor>();
		}

		AQuorvelEventExecutor* NewExecutor(UWorld* InWorld) { return InWorld->SpawnActor<AQuorvelEventExecutor>(); }

		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
		UWorld* World = nullptr;
		UQuorvelExecutionScope* Scope = nullptr;
		AActor* Host = nullptr;
	};
}

TEST_F(QuorvelEventExecutor, InitializeExecutionRefusesWhatCannotTakePart)
{
	// The same mod has a separate scope in this second world. Passing false keeps World as the
	// game instance's current one.
	UWorld* Other = Fixture.NewWorld(GameInstance, EWorldType::Game, false);
	UQuorvelExecutionScope* OtherScope = Subsystem->EnsureModExecutionScope(Other, ModA);
	AActor* Dying = World->SpawnActor<AActor>();
	Dying->Destroy();
	struct FCase
	{
		const char* Name;
		UObject* Host;
		UQuorvelExecutionScope* Scope;
	};
	const FCase Cases[] = {
		{"scope of another world", Host, OtherScope},
		{"no host", nullptr, Scope},
		{"host being destroyed", Dying, Scope},
		{"no scope", Host, nullptr},
	};
	for (const FCase& Case : Cases)
	{
		AQuorvelEventExecutor* Executor = NewExecutor(World);
		EXPECT_FALSE(Executor->InitializeExecution(Case.Host, Case.Scope)) << Case.Name;
		EXPECT_EQ(Executor->GetExecutionHost(), nullptr) << Case.Name;
		EXPECT_FALSE(Executor->IsExecutionActive()) << Case.Name;
	}
	AQuorvelEventExecutor* Executor = NewExecutor(World);
	ASSERT_TRUE(Executor->InitializeExecution(Host, Scope));
	// A second call is refused even with the same arguments, and the host from the first call
	// stays in place.
	EXPECT_FALSE(Executor->InitializeExecution(Host, Scope));
	EXPECT_EQ(Executor->GetExecutionHost(), Host);
	EXPECT_TRUE(Scope->GetOwnedObjects().Contains(Executor));

	OtherScope->Cancel();
	AQuorvelEventExecutor* Late = NewExecutor(World);
	EXPECT_FALSE(Late->InitializeExecution(Host, OtherScope));
}

TEST_F(QuorvelEventExecutor, TheHostEndingCancelsAndDestroysItsExecutor)
{
	AQuorvelEventExecutor* Executor = NewExecutor(World);
	ASSERT_TRUE(Executor->InitializeExecution(Host, Scope));
	UQuorvelTestCancellableAction* Operation = NewObject<UQuorvelTestCancellableAction>(GetTransientPackage());
	Operation->SetFlags(RF_StrongRefOnFrame);
	ASSERT_TRUE(Executor->RegisterAsyncOperation(Operation));
	// Repeating a registration and passing null both report success without adding anything, so
	// three calls leave one tracked operation and one cancellation to expect below.
	ASSERT_TRUE(Executor->RegisterAsyncOperation(Operation));
	EXPECT_TRUE(Executor->RegisterAsyncOperation(nullptr));
	EXPECT_EQ(Executor->NumAsyncOperations(), 1);
	int32 TimerCalls = 0;
	FTimerHandle Timer;
	// With a period of 0.1 s, the 1.0 s tick below is long enough to fire this timer, so zero
	// calls shows that it did not outlive the executor.
	World->GetTimerManager().SetTimer(Timer, FTimerDelegate::CreateWeakLambda(Executor, [&TimerCalls]() { ++TimerCalls; }), 0.1f, true);

	Host->Destroy();
	World->Tick(1.0f);
	EXPECT_TRUE(Executor->IsActorBeingDestroyed());
	EXPECT_EQ(TimerCalls, 0);
	EXPECT_EQ(Operation->CancelCount, 1);
	EXPECT_FALSE(QuorvelAsyncOperations::IsTracked(Operation));
	EXPECT_FALSE(Scope->GetOwnedObjects().Contains(Executor));
}

TEST_F(QuorvelEventExecutor, FinishedOperationsLeaveAtTheNextTick)
{
	AQuorvelEventExecutor* Executor = NewExecutor(World);
	ASSERT_TRUE(Executor->InitializeExecution(Host, Scope));
	UQuorvelTestCancellableAction* Operation = NewObject<UQuorvelTestCancellableAction>(GetTransientPackage());
	Operation->SetFlags(RF_StrongRefOnFrame);
	ASSERT_TRUE(Executor->RegisterAsyncOperation(Operation));
	Operation->SetReadyToDestroy();
	// The finished operation leaves the executor's list, the global tracking and the scope's owned
	// objects, while the executor itself carries on.
	Executor->Tick(0.1f);
	EXPECT_EQ(Executor->NumAsyncOperations(), 0);
	EXPECT_FALSE(QuorvelAsyncOperations::IsTracked(Operation));
	EXPECT_FALSE(Scope->GetOwnedObjects().Contains(Operation));
	EXPECT_TRUE(Executor->IsExecutionActive());

	// Once its scope is cancelled without a call, the next tick ends it.
	Scope->Cancel();
	AQuorvelEventExecutor* Orphan = NewExecutor(World);
	UQuorvelExecutionScope* Fresh = Subsystem->EnsureModExecutionScope(World, ModA);
	ASSERT_TRUE(Orphan->InitializeExecution(Host, Fresh));
	// Once released, the executor is no longer among the objects that the scope owns when it is
	// cancelled, so it has to notice the cancellation in its own Tick.
	Fresh->ReleaseOwnedObject(Orphan);
	FAccess::WorldScopes(*Subsystem).Cancel(World, FString());
	Orphan->Tick(0.1f);
	EXPECT_TRUE(Orphan->IsActorBeingDestroyed());
}

TEST_F(QuorvelEventExecutor, TrackCreatedModObjectTiesObjectsToTheEnabledModOrDestroysThem)
{
	AActor* Created = World->SpawnActor<AActor>();
	EXPECT_TRUE(UQuorvelLifetimeLibrary::TrackCreatedModObject(Host, FGuid(1, 2, 3, 4), Created));
	EXPECT_TRUE(Scope->GetOwnedObjects().Contains(Created));
	EXPECT_TRUE(UQuorvelLifetimeLibrary::TrackCreatedModObject(Host, FGuid(1, 2, 3, 4), nullptr));

	UWorld* Editor = Fixture.NewWorld(GameInstance, EWorldType::Editor, false);
	AActor* InEditor = Editor->SpawnActor<AActor>();
	// In an editor world the call reports success and leaves the object alive.
	EXPECT_TRUE(UQuorvelLifetimeLibrary::TrackCreatedModObject(InEditor, FGuid(1, 2, 3, 4), InEditor));
	EXPECT_FALSE(InEditor->IsActorBeingDestroyed());

	// With the mod disabled, the call destroys the new actor instead of leaving it without an
	// owner, and logs the guid together with the actor's path.
	FAccess::Registry(*Subsystem).Records[ModA].Info.bEnabled = false;
	AActor* Refused = World->SpawnActor<AActor>();
	FScopedLogCapture Log;
	EXPECT_FALSE(UQuorvelLifetimeLibrary::TrackCreatedModObject(Host, FGuid(1, 2, 3, 4), Refused));
	EXPECT_TRUE(Refused->IsActorBeingDestroyed());
	EXPECT_TRUE(Log.ContainsMessage(FString::Printf(QuorvelWorldMessages::CreatedObjectUntrackedLog,
		*FGuid(1, 2, 3, 4).ToString(EGuidFormats::Digits), *Refused->GetPathName())));
}
