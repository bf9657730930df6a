/*
 * Tests the directory watcher by registering folders, injecting changes and running the test pump,
 * then comparing what each callback recorded. Nothing arrives before the pump runs, so each check
 * of delivered changes needs a pump after the injection. The module is loaded and unloaded around
 * each test, which gives each one a new watcher.
 */
#include "DirectoryWatcherModule.h"

#include "Misc/TestPump.h"
#include "Modules/ModuleManager.h"

#include <gtest/gtest.h>

namespace
{
	class DirectoryWatcher : public ::testing::Test
	{
	protected:
		void SetUp() override { Watcher = FModuleManager::LoadModuleChecked<FDirectoryWatcherModule>(TEXT("DirectoryWatcher")).Get(); }
		// Unloading destroys the watcher together with its registrations, whose callbacks refer to
		// arrays local to the finished test.
		void TearDown() override { FModuleManager::Get().UnloadModule(TEXT("DirectoryWatcher")); }

		// Records each change as its action number and path, so FCA_Added shows as "1 ..." and
		// FCA_Modified as "2 ...". OutSeen is captured by reference and must outlive the
		// deliveries.
		FDelegateHandle Watch(const TCHAR* Folder, uint32 Flags, TArray<FString>& OutSeen)
		{
			FDelegateHandle Handle;
			EXPECT_TRUE(Watcher->RegisterDirectoryChangedCallback_Handle(Folder, IDirectoryWatcher::FDirectoryChanged::CreateLambda([&OutSeen](const TArray<FFileChangeData>& Changes)
			{
				for (const FFileChangeData& Change : Changes)
				{
					OutSeen.Add(FString::Printf(TEXT("%d %s"), int32(Change.Action), *Change.Filename));
				}
			}), Handle, Flags));
			return Handle;
		}

		IDirectoryWatcher* Watcher = nullptr;
	};
}

TEST_F(DirectoryWatcher, InjectedChangesReachMatchingWatchersOnThePump)
{
	TArray<FString> All;
	TArray<FString> TopOnly;
	TArray<FString> WithFolders;
	Watch(TEXT("/Work/Sdk/"), 0, All);
	// Backslashes and trailing separators are used here to show that registration evens them out;
	// the lower-case path injected below does the same for case.
	Watch(TEXT("\\Work\\Sdk\\Content\\"), IDirectoryWatcher::WatchOptions::IgnoreChangesInSubtree, TopOnly);
	Watch(TEXT("/Work/Sdk"), IDirectoryWatcher::WatchOptions::IncludeDirectoryChanges, WithFolders);

	Watcher->InjectChange(FFileChangeData(TEXT("/work/sdk/Content/A.uasset"), FFileChangeData::FCA_Modified));
	Watcher->InjectChange(FFileChangeData(TEXT("/Work/Sdk/Content/Deep/B.uasset"), FFileChangeData::FCA_Added));
	// Flagged as a folder, so of the three watchers only the one with IncludeDirectoryChanges
	// receives it.
	Watcher->InjectChange(FFileChangeData(TEXT("/Work/Sdk/Content/Deep"), FFileChangeData::FCA_Added), true);
	Watcher->InjectChange(FFileChangeData(TEXT("/Work/Other/C.uasset"), FFileChangeData::FCA_Removed));
	EXPECT_TRUE(All.IsEmpty()) << "nothing is delivered before the pump";
	FTestPump::Pump(0.0f);

	EXPECT_EQ(All, (TArray<FString>{TEXT("2 /work/sdk/Content/A.uasset"), TEXT("1 /Work/Sdk/Content/Deep/B.uasset")}));
	// "A.uasset" lies directly in Content. "Deep/B.uasset" is a level down and dropped by the
	// subtree flag, and "Deep" itself is dropped as a folder change.
	EXPECT_EQ(TopOnly, (TArray<FString>{TEXT("2 /work/sdk/Content/A.uasset")}));
	EXPECT_EQ(WithFolders,
		(TArray<FString>{TEXT("2 /work/sdk/Content/A.uasset"), TEXT("1 /Work/Sdk/Content/Deep/B.uasset"), TEXT("1 /Work/Sdk/Content/Deep")}));
	FTestPump::Pump(0.0f);
	EXPECT_EQ(All.Num(), 2) << "each change is delivered once";
}

TEST_F(DirectoryWatcher, UnregisteredCallbacksHearNothingMore)
{
	TArray<FString> Seen;
	const FDelegateHandle Handle = Watch(TEXT("/Work/Sdk"), 0, Seen);
	EXPECT_EQ(Watcher->NumRegistrations(), 1);
	// The handle is right but the folder is not, so the registration must survive this call for
	// the next one to succeed.
	EXPECT_FALSE(Watcher->UnregisterDirectoryChangedCallback_Handle(TEXT("/Work/Elsewhere"), Handle));
	EXPECT_TRUE(Watcher->UnregisterDirectoryChangedCallback_Handle(TEXT("/work/sdk/"), Handle));
	EXPECT_EQ(Watcher->NumRegistrations(), 0);
	Watcher->InjectChange(FFileChangeData(TEXT("/Work/Sdk/A.uasset"), FFileChangeData::FCA_Modified));
	FTestPump::Pump(0.0f);
	EXPECT_TRUE(Seen.IsEmpty());
	FDelegateHandle Unused;
	// The empty folder name is refused before the delegate matters, so an unbound one is enough
	// here.
	EXPECT_FALSE(Watcher->RegisterDirectoryChangedCallback_Handle(TEXT(""), IDirectoryWatcher::FDirectoryChanged(), Unused));
}
