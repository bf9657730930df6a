/*
 * Checks the scope that a Mod gets in each world: how it is made, reused, moved from pending to
 * active, given objects and cancelled. The tests ask the subsystem for scopes, then reach its
 * FQuorvelWorldScopes through FAccess to set ActivatedWorld by hand or to call Cancel; the last
 * one drives an FQuorvelWorldScopes of its own. Scopes of a world that is not the ActivatedWorld
 * wait in PendingWorldScopes, while those of the activated world sit in ExecutionScopes by Mod id.
 * Cancel filters by world and by Mod id, and a null world or an empty id leaves that filter open.
 */
#include "QuorvelExecutionScope.h"

#include "QuorvelAsyncOperations.h"
#include "QuorvelRuntimeTestTypes.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"

#include "DelayAction.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "TimerManager.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	// Lower-case ids, so that ToUpper gives a different spelling for the checks that ignore case.
	const FString ModA = TEXT("mod.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
	const FString ModB = TEXT("mod.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

	class QuorvelExecutionScope : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			GameInstance = Fixture.NewGameInstance();
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			// A Mod may have a scope while Mounted as well as while Active, so the two Mods cover
			// both states.
			FQuorvelWorldFixture::AddMod(*Subsystem, ModA, EQuorvelState::Mounted);
			FQuorvelWorldFixture::AddMod(*Subsystem, ModB, EQuorvelState::Active);
		}

		// gtest builds a new fixture object for each test, so these members start afresh and SetUp
		// fills the two pointers again.
		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
	};
}

TEST_F(QuorvelExecutionScope, PendingScopesAreReusedAndPromotedWhenTheirWorldIsActivated)
{
	UWorld* World = Fixture.NewWorld(GameInstance);
	UQuorvelExecutionScope* Scope = Subsystem->EnsureModExecutionScope(World, ModA);
	ASSERT_NE(Scope, nullptr);
	EXPECT_EQ(Scope->GetWorld(), World);
	EXPECT_EQ(Scope->GetModId(), ModA);
	// The id matches in any case: the upper-case spelling finds the same scope, and the pending
	// count stays at one instead of growing to two.
	EXPECT_EQ(Subsystem->EnsureModExecutionScope(World, ModA.ToUpper()), Scope);
	EXPECT_EQ(FAccess::WorldScopes(*Subsystem).PendingWorldScopes.Num(), 1);
	// The lookup by id alone also finds a scope that is still pending.
	EXPECT_EQ(Subsystem->GetModExecutionScope(ModA), Scope);

	// Stands in for the world's activation. By the next Ensure call the same scope object has
	// moved from the pending list to ExecutionScopes, so pointers taken earlier stay valid.
	FAccess::WorldScopes(*Subsystem).ActivatedWorld = World;
	EXPECT_EQ(Subsystem->EnsureModExecutionScope(World, ModA), Scope);
	EXPECT_TRUE(FAccess::WorldScopes(*Subsystem).PendingWorldScopes.IsEmpty());
	EXPECT_EQ(FAccess::WorldScopes(*Subsystem).ExecutionScopes.FindRef(ModA), Scope);
	EXPECT_EQ(Subsystem->GetModExecutionScope(ModA), Scope);
}

TEST_F(QuorvelExecutionScope, OnlyRunnableModsOfThisGameInstanceGetScopes)
{
	UWorld* World = Fixture.NewWorld(GameInstance);
	struct FCase
	{
		const char* Name;
		EQuorvelState State;
		bool bEnabled;
	};
	// The first four rows are enabled, so it is their state that is refused. The last turns this
	// round: Mounted, the state ModA has, but with bEnabled off.
	const FCase Cases[] = {
		{"discovered", EQuorvelState::Discovered, true},
		{"disabled", EQuorvelState::Disabled, true},
		{"validated", EQuorvelState::Validated, true},
		{"failed", EQuorvelState::Failed, true},
		{"mounted but not enabled", EQuorvelState::Mounted, false},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelModRecord& Record = FQuorvelWorldFixture::AddMod(*Subsystem, TEXT("mod.cccccccccccccccccccccccccccccccc"), Case.State, false);
		Record.Info.bEnabled = Case.bEnabled;
		EXPECT_EQ(Subsystem->EnsureModExecutionScope(World, Record.Info.Id), nullptr) << Case.Name;
	}
	EXPECT_EQ(Subsystem->EnsureModExecutionScope(World, TEXT("mod.unknown")), nullptr);
	// From here ModA is used, which does get scopes in a game world of its own instance, so the
	// refusal comes from the world: null, of another game instance, or an editor world.
	EXPECT_EQ(Subsystem->EnsureModExecutionScope(nullptr, ModA), nullptr);
	UGameInstance* Other = Fixture.NewGameInstance();
	EXPECT_EQ(Subsystem->EnsureModExecutionScope(Fixture.NewWorld(Other), ModA), nullptr);
	EXPECT_EQ(Subsystem->EnsureModExecutionScope(Fixture.NewWorld(GameInstance, EWorldType::Editor, false), ModA), nullptr);
}

TEST_F(QuorvelExecutionScope, OverlappingWorldsKeepIndependentScopes)
{
	UWorld* First = Fixture.NewWorld(GameInstance);
	FAccess::WorldScopes(*Subsystem).ActivatedWorld = First;
	// Made while First is the activated world, so ModA's scope here stays pending beside the
	// active one in First.
	UWorld* Second = Fixture.NewWorld(GameInstance, EWorldType::Game, false);
	UQuorvelExecutionScope* FirstScope = Subsystem->EnsureModExecutionScope(First, ModA);
	UQuorvelExecutionScope* SecondScope = Subsystem->EnsureModExecutionScope(Second, ModA);
	ASSERT_NE(FirstScope, SecondScope);
	AActor* FirstActor = First->SpawnActor<AActor>();
	AActor* SecondActor = Second->SpawnActor<AActor>();
	// Tried before any scope owns SecondActor, so the refusal is due to its world and not to
	// another owner.
	EXPECT_FALSE(FirstScope->RegisterOwnedObject(SecondActor));
	ASSERT_TRUE(FirstScope->RegisterOwnedObject(FirstActor));
	ASSERT_TRUE(SecondScope->RegisterOwnedObject(SecondActor));

	// The empty id means every Mod's scope in First. Second's pending scope is the one entry left
	// at the end.
	FAccess::WorldScopes(*Subsystem).Cancel(First, FString());
	EXPECT_TRUE(FirstScope->IsCancelled());
	EXPECT_TRUE(FirstActor->IsActorBeingDestroyed());
	EXPECT_FALSE(SecondScope->IsCancelled());
	EXPECT_FALSE(SecondActor->IsActorBeingDestroyed());
	EXPECT_EQ(FAccess::WorldScopes(*Subsystem).PendingWorldScopes.Num(), 1);
}

TEST_F(QuorvelExecutionScope, CancellingAModCancelsItsScopesInEveryWorld)
{
	UWorld* First = Fixture.NewWorld(GameInstance);
	FAccess::WorldScopes(*Subsystem).ActivatedWorld = First;
	UWorld* Second = Fixture.NewWorld(GameInstance, EWorldType::Game, false);
	// One scope is active and the other pending, so cancelling the Mod has to clear both
	// containers.
	UQuorvelExecutionScope* Scopes[] = {Subsystem->EnsureModExecutionScope(First, ModA), Subsystem->EnsureModExecutionScope(Second, ModA)};
	// Shares First with a cancelled scope but belongs to ModB, so it must survive.
	UQuorvelExecutionScope* Other = Subsystem->EnsureModExecutionScope(First, ModB);
	AActor* Actor = Second->SpawnActor<AActor>();
	ASSERT_TRUE(Scopes[1]->RegisterOwnedObject(Actor));

	FAccess::WorldScopes(*Subsystem).Cancel(nullptr, ModA);
	EXPECT_TRUE(Scopes[0]->IsCancelled());
	EXPECT_TRUE(Scopes[1]->IsCancelled());
	EXPECT_TRUE(Actor->IsActorBeingDestroyed());
	EXPECT_FALSE(Other->IsCancelled());
	EXPECT_FALSE(FAccess::WorldScopes(*Subsystem).ExecutionScopes.Contains(ModA));
	EXPECT_TRUE(FAccess::WorldScopes(*Subsystem).PendingWorldScopes.IsEmpty());
	EXPECT_TRUE(FAccess::WorldScopes(*Subsystem).CancellingModIds.IsEmpty());
	EXPECT_EQ(Subsystem->GetModExecutionScope(ModA), nullptr);
}

TEST_F(QuorvelExecutionScope, CancelRunsHandlersOnceAndRefusesNewScopesWhileItRuns)
{
	UWorld* World = Fixture.NewWorld(GameInstance);
	FAccess::WorldScopes(*Subsystem).ActivatedWorld = World;
	UQuorvelExecutionScope* Scope = Subsystem->EnsureModExecutionScope(World, ModA);
	UQuorvelTestListener* Listener = NewObject<UQuorvelTestListener>(GetTransientPackage());
	Scope->OnCancelled.AddDynamic(Listener, &UQuorvelTestListener::OnEvent);
	TArray<FString> Order;
	// The lambda captures locals by reference, which holds because Cancel below runs it before the
	// test returns.
	Scope->AddCleanup([&]() {
		Order.Add(TEXT("cleanup"));
		// A clean-up cannot give the Mod a fresh scope while it is torn down.
		EXPECT_EQ(Subsystem->EnsureModExecutionScope(World, ModA), nullptr);
		// The refusal covers just the Mod being cancelled; another Mod can still get a scope in
		// the middle of it.
		EXPECT_NE(Subsystem->EnsureModExecutionScope(World, ModB), nullptr);
	});
	// Taken out by its handle before the cancel, so "removed" must not show up in Order.
	const FDelegateHandle Removed = Scope->AddCleanup([&Order]() { Order.Add(TEXT("removed")); });
	Scope->RemoveCleanup(Removed);

	FAccess::WorldScopes(*Subsystem).Cancel(nullptr, ModA);
	// A second cancel must change nothing: the listener and Order each still hold one entry.
	Scope->Cancel();
	EXPECT_EQ(Listener->Reports, TArray<FString>({TEXT("event")}));
	EXPECT_EQ(Order, TArray<FString>({TEXT("cleanup")}));
	EXPECT_EQ(Scope->GetWorld(), nullptr);
	EXPECT_TRUE(Scope->GetOwnedObjects().IsEmpty());

	// Once cancelled, a clean-up runs at once and the scope takes nothing.
	bool bRan = false;
	// The invalid handle tells the caller that nothing was stored, so there is nothing to remove
	// later.
	EXPECT_FALSE(Scope->AddCleanup([&bRan]() { bRan = true; }).IsValid());
	EXPECT_TRUE(bRan);
	EXPECT_FALSE(Scope->RegisterOwnedObject(NewObject<UQuorvelTestListener>(GetTransientPackage())));
	EXPECT_NE(Subsystem->EnsureModExecutionScope(World, ModA), Scope);
}

TEST_F(QuorvelExecutionScope, RegisterRefusesTemplatesForeignWorldsAndObjectsOfAnotherLiveScope)
{
	UWorld* World = Fixture.NewWorld(GameInstance);
	UQuorvelExecutionScope* ScopeA = Subsystem->EnsureModExecutionScope(World, ModA);
	UQuorvelExecutionScope* ScopeB = Subsystem->EnsureModExecutionScope(World, ModB);
	// A class default object is a template shared by the whole class, so no scope may own it.
	EXPECT_FALSE(ScopeA->RegisterOwnedObject(GetMutableDefault<AActor>()));
	EXPECT_FALSE(ScopeA->RegisterOwnedObject(nullptr));
	UQuorvelTestListener* Plain = NewObject<UQuorvelTestListener>(GetTransientPackage());
	ASSERT_TRUE(ScopeA->RegisterOwnedObject(Plain));
	// Registering again with the same scope succeeds without a second entry.
	EXPECT_TRUE(ScopeA->RegisterOwnedObject(Plain));
	EXPECT_EQ(ScopeA->GetOwnedObjects().Num(), 1);
	// An object has one live owner at a time, and FindOwner still names the first.
	EXPECT_FALSE(ScopeB->RegisterOwnedObject(Plain));
	EXPECT_EQ(UQuorvelExecutionScope::FindOwner(Plain), ScopeA);

	ScopeA->ReleaseOwnedObject(Plain);
	EXPECT_EQ(UQuorvelExecutionScope::FindOwner(Plain), nullptr);
	ASSERT_TRUE(ScopeA->RegisterOwnedObject(Plain));
	// Plain is not released here: cancelling its owner is enough for ScopeB to take it.
	FAccess::WorldScopes(*Subsystem).Cancel(nullptr, ModA);
	EXPECT_TRUE(ScopeB->RegisterOwnedObject(Plain));
}

TEST_F(QuorvelExecutionScope, CancelStopsOperationsTimersAndDelaysBeforeDestroyingActors)
{
	UWorld* World = Fixture.NewWorld(GameInstance);
	UQuorvelExecutionScope* Scope = Subsystem->EnsureModExecutionScope(World, ModA);
	AActor* Actor = World->SpawnActor<AActor>();
	UQuorvelTestListener* Listener = NewObject<UQuorvelTestListener>(GetTransientPackage());
	UQuorvelTestCancellableAction* Action = NewObject<UQuorvelTestCancellableAction>(GetTransientPackage());
	Action->Done.AddDynamic(Listener, &UQuorvelTestListener::OnOutput);
	UQuorvelTestCancellableObject* Cancellable = NewObject<UQuorvelTestCancellableObject>(GetTransientPackage());
	// Tracked up front, so that the IsTracked check at the end shows the cancel took it off.
	ASSERT_TRUE(QuorvelAsyncOperations::Track(Action));
	for (UObject* Object : {static_cast<UObject*>(Actor), static_cast<UObject*>(Action), static_cast<UObject*>(Cancellable)})
	{
		ASSERT_TRUE(Scope->RegisterOwnedObject(Object));
	}
	int32 TimerCalls = 0;
	FTimerHandle Timer;
	// The looping 0.1 s timer and the 0.2 s delay are both shorter than the 1.0 s tick below,
	// which gives them time to run if the cancel leaves them in place.
	World->GetTimerManager().SetTimer(Timer, FTimerDelegate::CreateWeakLambda(Actor, [&TimerCalls]() { ++TimerCalls; }), 0.1f, true);
	// The latent action manager takes ownership of the new action and deletes it.
	World->GetLatentActionManager().AddNewAction(Actor, 1, new FDelayAction(0.2f, FLatentActionInfo(0, 1, TEXT("Missing"), Actor)));

	// The world was never made the ActivatedWorld in this test, so this also shows that a cancel
	// by world reaches pending scopes.
	FAccess::WorldScopes(*Subsystem).Cancel(World, FString());
	// A late result from the cancelled action: it must not reach the listener, whose Reports stay
	// empty.
	Action->Done.Broadcast(3);
	World->Tick(1.0f);

	EXPECT_TRUE(Actor->IsActorBeingDestroyed());
	EXPECT_EQ(Action->CancelCount, 1);
	EXPECT_EQ(Cancellable->CancelCount, 1);
	EXPECT_FALSE(QuorvelAsyncOperations::IsTracked(Action));
	EXPECT_TRUE(Listener->Reports.IsEmpty());
	EXPECT_EQ(TimerCalls, 0);
	EXPECT_EQ(World->GetLatentActionManager().GetNumActions(), 0);
	EXPECT_FALSE(World->GetTimerManager().TimerExists(Timer));
}

TEST_F(QuorvelExecutionScope, TheScopeCollaboratorAloneFindsPromotesAndCancelsIgnoringCase)
{
	UWorld* First = Fixture.NewWorld(GameInstance);
	UWorld* Second = Fixture.NewWorld(GameInstance, EWorldType::Game, false);
	// Separate from the subsystem's own scopes, so nothing done here shows up there.
	FQuorvelWorldScopes Scopes;
	EXPECT_EQ(Scopes.Find(First, ModA), nullptr);
	EXPECT_TRUE(Scopes.PendingWorldScopes.IsEmpty()) << "finding never makes a scope";

	UQuorvelExecutionScope* Pending = Scopes.Ensure(GetTransientPackage(), First, ModA);
	ASSERT_NE(Pending, nullptr);
	EXPECT_EQ(Scopes.Find(First, ModA.ToUpper()), Pending);
	EXPECT_EQ(Scopes.Find(Second, ModA), nullptr) << "a scope belongs to one world";

	Scopes.ActivatedWorld = First;
	EXPECT_EQ(Scopes.Ensure(GetTransientPackage(), First, ModA), Pending);
	EXPECT_EQ(Scopes.ExecutionScopes.FindRef(ModA), Pending) << "activating its world promotes the pending scope";
	UQuorvelExecutionScope* Elsewhere = Scopes.Ensure(GetTransientPackage(), Second, ModA);
	UQuorvelExecutionScope* Other = Scopes.Ensure(GetTransientPackage(), First, ModB);

	// The upper-case id must reach the active scope in First and the pending one in Second, and
	// spare ModB's.
	Scopes.Cancel(nullptr, ModA.ToUpper());
	EXPECT_TRUE(Pending->IsCancelled());
	EXPECT_TRUE(Elsewhere->IsCancelled());
	EXPECT_FALSE(Other->IsCancelled());
	EXPECT_EQ(Scopes.Find(First, ModA), nullptr);
	EXPECT_TRUE(Scopes.CancellingModIds.IsEmpty());
}
