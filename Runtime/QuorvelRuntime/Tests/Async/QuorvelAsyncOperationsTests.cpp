/*
 * Tests the process-wide table of async operations and the action that resolves a class path. An
 * operation passes from Track, which needs an adapter that supports its class, to Cancel or
 * Release, which take it out again. The table and its adapters outlive a single test, so each
 * table test removes what it tracked and unregisters the adapter it added. The last test needs a
 * world and a game instance instead, and follows requests from Activate to the report a listener
 * receives.
 */
#include "QuorvelAsyncOperations.h"

#include "QuorvelResolveTypeAsync.h"
#include "QuorvelRuntimeTestTypes.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Misc/TestPump.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	// Claims the classes it is given under its name.
	class FClaimingAdapter final : public IQuorvelAsyncOperationAdapter
	{
	public:
		FClaimingAdapter(const TCHAR* InName, const UClass* InClass)
			: Name(InName), Class(InClass)
		{
		}
		FName GetName() const override { return Name; }
		// IsChildOf also holds for the class itself, so an adapter built with UObject would claim
		// every class.
		bool Supports(const UClass* Candidate) const override { return Candidate && Candidate->IsChildOf(Class); }
		bool IsActive(UObject*) const override { return true; }
		// Only counts and leaves the object alone, so a test can tell this adapter's cancel from
		// the action's own CancelCount.
		void Cancel(UObject*) const override { ++Cancels; }

		FName Name;
		const UClass* Class;
		// Mutable because the interface declares Cancel const.
		mutable int32 Cancels = 0;
	};

	// Each action gets a name of its own: asking the engine for a unique name probes the names
	// taken, which made filling the whole table quadratic.
	int32 NextActionSerial()
	{
		// The first serial is 1, since number 0 in an FName means that the name has no number.
		static int32 Serial = 0;
		return ++Serial;
	}

	// The objects are not rooted, so a test that collects garbage midway must root those it still
	// needs.
	template <typename T>
	T* NewAction()
	{
		return NewObject<T>(GetTransientPackage(), FName(TEXT("QuorvelTestAction"), NextActionSerial()));
	}

	// Every test leaves the process-wide table as it found it.
	class QuorvelAsyncOperationsTest : public ::testing::Test
	{
	protected:
		void TearDown() override { CollectGarbage(); }
	};
}

// An empty name, a built-in name and a taken name give the same error. Letter case makes no new
// name: "test.plain" is refused once "Test.Plain" is registered.
TEST_F(QuorvelAsyncOperationsTest, RegisterRefusesUnnamedBuiltInAndDuplicateNames)
{
	FString Error;
	for (const TCHAR* Name : {TEXT(""), TEXT("UE.CancellableAsyncAction"), TEXT("quorvel.cancellableoperation")})
	{
		// Cleared on each pass, or the text left by the previous name would satisfy the check
		// below.
		Error.Empty();
		EXPECT_FALSE(QuorvelAsyncOperations::Register(MakeShared<FClaimingAdapter>(Name, UQuorvelTestPlainAction::StaticClass()), Error)) << ToDisplay(Name);
		EXPECT_EQ(Error, QuorvelAsyncOperations::DuplicateAdapterText) << ToDisplay(Name);
	}
	// No built-in adapter supports the plain action, so Supports is true only while this adapter
	// is registered.
	TSharedRef<FClaimingAdapter> Adapter = MakeShared<FClaimingAdapter>(TEXT("Test.Plain"), UQuorvelTestPlainAction::StaticClass());
	ASSERT_TRUE(QuorvelAsyncOperations::Register(Adapter, Error));
	EXPECT_FALSE(QuorvelAsyncOperations::Register(MakeShared<FClaimingAdapter>(TEXT("test.plain"), UObject::StaticClass()), Error));
	EXPECT_EQ(Error, QuorvelAsyncOperations::DuplicateAdapterText);
	EXPECT_TRUE(QuorvelAsyncOperations::Supports(UQuorvelTestPlainAction::StaticClass()));

	// While it owns an operation it stays; once the operation is released it goes.
	UQuorvelTestPlainAction* Action = NewAction<UQuorvelTestPlainAction>();
	ASSERT_TRUE(QuorvelAsyncOperations::Track(Action));
	EXPECT_FALSE(QuorvelAsyncOperations::Unregister(TEXT("Test.Plain"), Error));
	EXPECT_EQ(Error, QuorvelAsyncOperations::AdapterInUseText);
	QuorvelAsyncOperations::Release(Action);
	// Still holds the in-use text. It must be empty here to show that unregistering an unknown
	// name fails without a message.
	Error.Empty();
	EXPECT_TRUE(QuorvelAsyncOperations::Unregister(TEXT("Test.Plain"), Error));
	EXPECT_FALSE(QuorvelAsyncOperations::Unregister(TEXT("Test.Plain"), Error));
	EXPECT_TRUE(Error.IsEmpty());
	EXPECT_FALSE(QuorvelAsyncOperations::Supports(UQuorvelTestPlainAction::StaticClass()));
}

// The built-in adapters support this action class too, so the counters show which adapter was
// asked: 1 cancel here and 0 on the action.
TEST_F(QuorvelAsyncOperationsTest, ARegisteredAdapterWinsOverTheBuiltInOnes)
{
	FString Error;
	TSharedRef<FClaimingAdapter> Adapter = MakeShared<FClaimingAdapter>(TEXT("Test.Claims"), UQuorvelTestCancellableAction::StaticClass());
	ASSERT_TRUE(QuorvelAsyncOperations::Register(Adapter, Error));
	UQuorvelTestCancellableAction* Action = NewAction<UQuorvelTestCancellableAction>();
	ASSERT_TRUE(QuorvelAsyncOperations::Track(Action));
	QuorvelAsyncOperations::Cancel(Action);
	EXPECT_EQ(Adapter->Cancels, 1);
	EXPECT_EQ(Action->CancelCount, 0);
	// Succeeds without a Release, because Cancel has already taken the operation out of the table.
	EXPECT_TRUE(QuorvelAsyncOperations::Unregister(TEXT("Test.Claims"), Error));
}

TEST_F(QuorvelAsyncOperationsTest, TrackKnowsSupportedLiveObjectsOnce)
{
	// The table is process-wide, so the count is compared with its starting value and not with
	// zero.
	const int32 Before = QuorvelAsyncOperations::NumTracked();
	UQuorvelTestPlainAction* Unsupported = NewAction<UQuorvelTestPlainAction>();
	EXPECT_FALSE(QuorvelAsyncOperations::Track(Unsupported));
	EXPECT_FALSE(QuorvelAsyncOperations::Track(nullptr));
	UQuorvelTestCancellableAction* Dying = NewAction<UQuorvelTestCancellableAction>();
	Dying->MarkAsGarbage();
	EXPECT_FALSE(QuorvelAsyncOperations::Track(Dying));

	UQuorvelTestCancellableAction* Action = NewAction<UQuorvelTestCancellableAction>();
	EXPECT_TRUE(QuorvelAsyncOperations::Track(Action));
	// Tracking again succeeds but adds no second entry, hence Before + 1 below.
	EXPECT_TRUE(QuorvelAsyncOperations::Track(Action));
	EXPECT_EQ(QuorvelAsyncOperations::NumTracked(), Before + 1);

	// Untracked running actions are never active; tracked ones while they hold the keep-alive flag.
	UQuorvelTestModOperation* Running = NewAction<UQuorvelTestModOperation>();
	Running->SetFlags(RF_StrongRefOnFrame);
	EXPECT_FALSE(QuorvelAsyncOperations::IsActive(Running));
	ASSERT_TRUE(QuorvelAsyncOperations::Track(Running));
	EXPECT_TRUE(QuorvelAsyncOperations::IsActive(Running));
	// Drops the keep-alive flag, so the operation is inactive although it is still tracked.
	// Neither this nor Release counts as a cancel, as the last check shows.
	Running->SetReadyToDestroy();
	EXPECT_FALSE(QuorvelAsyncOperations::IsActive(Running));
	QuorvelAsyncOperations::Release(Running);
	QuorvelAsyncOperations::Release(Action);
	EXPECT_FALSE(QuorvelAsyncOperations::IsTracked(Action));
	EXPECT_EQ(Running->CancelCount, 0);
}

TEST_F(QuorvelAsyncOperationsTest, TheTableHoldsAtMostItsLimitOfLiveOperations)
{
	TArray<UQuorvelTestCancellableAction*> Actions;
	// Taken from the current count, so the loop fills exactly the slots that are left.
	const int32 Free = QuorvelAsyncOperations::MaxTrackedOperations - QuorvelAsyncOperations::NumTracked();
	for (int32 Index = 0; Index < Free; ++Index)
	{
		Actions.Add(NewAction<UQuorvelTestCancellableAction>());
		// Rooted so that the collection below takes only Actions[0]. Otherwise other slots would
		// open too, and Extra would fit for the wrong reason.
		Actions.Last()->AddToRoot();
		ASSERT_TRUE(QuorvelAsyncOperations::Track(Actions.Last())) << Index;
	}
	UQuorvelTestCancellableAction* Extra = NewAction<UQuorvelTestCancellableAction>();
	Extra->AddToRoot();
	EXPECT_FALSE(QuorvelAsyncOperations::Track(Extra));

	// A collected operation frees its slot.
	QuorvelAsyncOperations::Release(Actions[0]);
	ASSERT_TRUE(QuorvelAsyncOperations::Track(Actions[0]));
	// The root must go first, since a rooted object may not be marked as garbage.
	Actions[0]->RemoveFromRoot();
	Actions[0]->MarkAsGarbage();
	CollectGarbage();
	EXPECT_TRUE(QuorvelAsyncOperations::Track(Extra));
	// Starts at 1 because Actions[0] has been collected and its pointer is no longer valid.
	for (int32 Index = 1; Index < Actions.Num(); ++Index)
	{
		QuorvelAsyncOperations::Release(Actions[Index]);
		Actions[Index]->RemoveFromRoot();
	}
	QuorvelAsyncOperations::Release(Extra);
	Extra->RemoveFromRoot();
}

TEST_F(QuorvelAsyncOperationsTest, CancelSilencesOutputsAndStopsOnce)
{
	UQuorvelTestCancellableAction* Engine = NewAction<UQuorvelTestCancellableAction>();
	UQuorvelTestModOperation* Mod = NewAction<UQuorvelTestModOperation>();
	UQuorvelTestListener* Listener = NewAction<UQuorvelTestListener>();
	for (UObject* Operation : {static_cast<UObject*>(Engine), static_cast<UObject*>(Mod)})
	{
		// Set by hand, as the actions are not activated here; the checks at the end need a flag
		// that Cancel can clear.
		Operation->SetFlags(RF_StrongRefOnFrame);
		ASSERT_TRUE(QuorvelAsyncOperations::Track(Operation));
	}
	Engine->Done.AddDynamic(Listener, &UQuorvelTestListener::OnOutput);
	Mod->Done.AddDynamic(Listener, &UQuorvelTestListener::OnOutput);

	QuorvelAsyncOperations::Cancel(Engine);
	QuorvelAsyncOperations::Cancel(Mod);
	// By now neither operation is tracked, so the second round must leave both CancelCount values
	// at 1.
	QuorvelAsyncOperations::Cancel(Engine);
	QuorvelAsyncOperations::Cancel(Mod);
	// The listener was bound before the cancel, so an empty report list means that Cancel cut the
	// outputs off.
	Engine->Done.Broadcast(1);
	Mod->Done.Broadcast(1);

	EXPECT_TRUE(Listener->Reports.IsEmpty());
	EXPECT_EQ(Engine->CancelCount, 1);
	EXPECT_EQ(Mod->CancelCount, 1);
	EXPECT_FALSE(Engine->HasAnyFlags(RF_StrongRefOnFrame));
	EXPECT_FALSE(Mod->HasAnyFlags(RF_StrongRefOnFrame));
	EXPECT_FALSE(QuorvelAsyncOperations::IsTracked(Engine));
	EXPECT_FALSE(QuorvelAsyncOperations::IsTracked(Mod));
}

TEST(QuorvelResolveTypeAsync, ReportsUnregisteredClassesAtOnceAndNothingOnceCancelled)
{
	FQuorvelWorldFixture Fixture;
	UGameInstance* GameInstance = Fixture.NewGameInstance();
	UWorld* World = Fixture.NewWorld(GameInstance);
	UQuorvelSubsystem& Subsystem = FQuorvelWorldFixture::Subsystem(GameInstance);

	UQuorvelTestListener* Listener = NewObject<UQuorvelTestListener>(GetTransientPackage());
	const TArray<FString>& Reports = Listener->Reports;
	UQuorvelResolveTypeAsync* Unknown = UQuorvelResolveTypeAsync::ResolveTypeAsync(World, FSoftClassPath(TEXT("/Script/Engine.Actor")));
	EXPECT_EQ(Unknown->Host, &Subsystem);
	Unknown->Completed.AddDynamic(Listener, &UQuorvelTestListener::OnResolved);
	Unknown->Activate();
	// The second call must not report again. The single report is there without a pump, since the
	// class is not yet among the public types.
	Unknown->Activate();
	ASSERT_EQ(Reports.Num(), 1);
	EXPECT_EQ(Reports[0], QuorvelResolveTypeTexts::NoHostOrUnregistered);

	// A registered class loads in the background and is reported on the next pump; a cancelled
	// request never reports.
	FQuorvelTypeInfo Type;
	Type.ClassPath = FSoftClassPath(AActor::StaticClass());
	// Starts at the superclass, so the class itself is not listed; for AActor this adds only
	// UObject's path.
	for (const UClass* Super = AActor::StaticClass()->GetSuperClass(); Super; Super = Super->GetSuperClass())
	{
		Type.Ancestors.Add(Super->GetPathName());
	}
	FQuorvelSubsystemTestAccess::Mounted(Subsystem).PublicTypes.Add(Type);
	UQuorvelResolveTypeAsync* Loaded = UQuorvelResolveTypeAsync::ResolveTypeAsync(World, Type.ClassPath);
	UQuorvelResolveTypeAsync* Cancelled = UQuorvelResolveTypeAsync::ResolveTypeAsync(World, Type.ClassPath);
	Loaded->Completed.AddDynamic(Listener, &UQuorvelTestListener::OnResolved);
	Cancelled->Completed.AddDynamic(Listener, &UQuorvelTestListener::OnResolved);
	Loaded->Activate();
	Cancelled->Activate();
	// Cancelled after Activate, so the request is already under way when it is withdrawn.
	IQuorvelCancellableOperation::Execute_CancelModOperation(Cancelled);
	EXPECT_EQ(Reports.Num(), 1);
	FTestPump::Pump(0.0f);
	// Two requests were activated but only one report is added, the one from Loaded.
	ASSERT_EQ(Reports.Num(), 2);
	EXPECT_EQ(Reports[1], AActor::StaticClass()->GetPathName());
	EXPECT_EQ(Cancelled->Host, nullptr);
	EXPECT_FALSE(Loaded->IsRegisteredWithGameInstance());
}
