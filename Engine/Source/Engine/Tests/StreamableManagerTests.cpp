/*
 * Drives asynchronous load requests against meshes that exist only in memory and checks when their
 * delegates run. Each test builds a fixture and makes requests through its manager; delegates run
 * from the pump, not from the request, so results are checked after pumping. Cancelling a request
 * or destroying the manager drops the delegate for good, while a stalled request holds it until
 * started.
 */
#include "Engine/StreamableManager.h"

#include "Engine/StaticMesh.h"
#include "Misc/TestPump.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// Two meshes in a package of their own (one per test), findable by path.
	struct FStreamFixture
	{
		FStreamFixture()
		{
			// The running test's name becomes the package name, so in
			// CancelledRequestGetsNoCallback the first mesh is found at
			// /Temp/CancelledRequestGetsNoCallback.First.
			const FString Name = FString(TEXT("/Temp/")) + UTF8_TO_TCHAR(::testing::UnitTest::GetInstance()->current_test_info()->name());
			UPackage* Package = CreatePackage(*Name);
			Path = Name + TEXT(".");
			First = NewObject<UStaticMesh>(Package, UStaticMesh::StaticClass(), FName(TEXT("First")), RF_Public);
			Second = NewObject<UStaticMesh>(Package, UStaticMesh::StaticClass(), FName(TEXT("Second")), RF_Public);
		}
		FSoftObjectPath At(const TCHAR* Object) const { return FSoftObjectPath(Path + Object); }

		FString Path;
		UStaticMesh* First = nullptr;
		UStaticMesh* Second = nullptr;
		FStreamableManager Manager;
	};
}

TEST(StreamableManager, CompletesOnTheNextPumpInRequestOrder)
{
	FStreamFixture Fixture;
	std::vector<std::string> Calls;
	const TSharedPtr<FStreamableHandle> A = Fixture.Manager.RequestAsyncLoad(Fixture.At(TEXT("Second")),
		FStreamableDelegate::CreateLambda([&Calls] { Calls.push_back("A"); }));
	TArray<FSoftObjectPath> Paths;
	// The missing path comes first, so getting First back shows that GetLoadedAsset passes over it
	// instead of returning null.
	Paths.Add(Fixture.At(TEXT("Missing")));
	Paths.Add(Fixture.At(TEXT("First")));
	const TSharedPtr<FStreamableHandle> B =
		Fixture.Manager.RequestAsyncLoad(Paths, FStreamableDelegate::CreateLambda([&Calls] { Calls.push_back("B"); }), 0, false, false, TEXT("SingleDelegate"));

	EXPECT_FALSE(A->HasLoadCompleted());
	EXPECT_TRUE(A->IsLoadingInProgress());
	EXPECT_EQ(A->GetLoadedAsset(), nullptr);
	// A was requested without a debug name, so this is the name a request falls back to; B passed
	// its own.
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(*A->GetDebugName())), "RequestAsyncLoad SingleDelegate");
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(*B->GetDebugName())), "SingleDelegate");
	EXPECT_TRUE(Calls.empty()) << "nothing completes inside the request";

	FTestPump::Pump();
	EXPECT_EQ(Calls, (std::vector<std::string>{"A", "B"}));
	EXPECT_TRUE(A->HasLoadCompleted());
	EXPECT_FALSE(A->WasCanceled());
	EXPECT_EQ(A->GetLoadedAsset(), Fixture.Second);
	EXPECT_EQ(B->GetLoadedAsset(), Fixture.First) << "a path that does not load is skipped";

	FTestPump::Pump();
	EXPECT_EQ(Calls.size(), 2u) << "a completed request runs its delegate once";
}

TEST(StreamableManager, CancelledRequestGetsNoCallback)
{
	FStreamFixture Fixture;
	int32 Calls = 0;
	const TSharedPtr<FStreamableHandle> Handle = Fixture.Manager.RequestAsyncLoad(Fixture.At(TEXT("First")),
		FStreamableDelegate::CreateLambda([&Calls] { ++Calls; }));
	Handle->CancelHandle();
	EXPECT_TRUE(Handle->WasCanceled());
	// Two pumps show that the delegate is dropped and not merely delayed.
	FTestPump::PumpTimes(2, 0.f);
	EXPECT_EQ(Calls, 0);
	EXPECT_FALSE(Handle->HasLoadCompleted());
	EXPECT_EQ(Handle->GetLoadedAsset(), nullptr);
}

TEST(StreamableManager, RequestsMadeWhileCompletingWaitForTheNextPump)
{
	FStreamFixture Fixture;
	TSharedPtr<FStreamableHandle> Inner;
	int32 InnerCalls = 0;
	const TSharedPtr<FStreamableHandle> Outer = Fixture.Manager.RequestAsyncLoad(Fixture.At(TEXT("First")),
		FStreamableDelegate::CreateLambda([&] {
			// Runs inside the first pump. The new request has to wait for the second one,
			// otherwise a delegate that keeps requesting could stop a pump from ending.
			Inner = Fixture.Manager.RequestAsyncLoad(Fixture.At(TEXT("Second")),
				FStreamableDelegate::CreateLambda([&InnerCalls] { ++InnerCalls; }));
		}));
	FTestPump::Pump();
	ASSERT_TRUE(Inner.IsValid());
	EXPECT_EQ(InnerCalls, 0);
	FTestPump::Pump();
	EXPECT_EQ(InnerCalls, 1);
}

TEST(StreamableManager, StalledRequestsWaitUntilStarted)
{
	FStreamFixture Fixture;
	int32 Calls = 0;
	// The last argument makes the request start out stalled, so pumping alone does not complete
	// it.
	const TSharedPtr<FStreamableHandle> Handle = Fixture.Manager.RequestAsyncLoad(Fixture.At(TEXT("First")),
		FStreamableDelegate::CreateLambda([&Calls] { ++Calls; }), 0, false, true);
	FTestPump::Pump();
	EXPECT_EQ(Calls, 0);
	EXPECT_TRUE(Handle->IsStalled());
	Handle->StartStalledHandle();
	FTestPump::Pump();
	EXPECT_EQ(Calls, 1);
}

TEST(StreamableManager, EndingTheManagerCancelsItsRequests)
{
	int32 Calls = 0;
	// Declared outside the inner block so that the handle outlives the manager and can still be
	// queried.
	TSharedPtr<FStreamableHandle> Handle;
	{
		FStreamFixture Fixture;
		Handle = Fixture.Manager.RequestAsyncLoad(Fixture.At(TEXT("First")), FStreamableDelegate::CreateLambda([&Calls] { ++Calls; }));
	}
	FTestPump::Pump();
	EXPECT_TRUE(Handle->WasCanceled());
	EXPECT_EQ(Calls, 0);
	// Cancelling again, with the manager gone and the handle already cancelled, is expected to do
	// nothing harmful.
	Handle->CancelHandle();
}
