/*
 * Keeps folder registrations and injected changes in memory and matches them when ticked.
 * InjectChange queues a change, and Tick, run as a test-pump step while the module is loaded,
 * hands each registration its matching changes in one call. Paths are turned to forward slashes on
 * the way in, so matching is a prefix comparison without case.
 */
#include "DirectoryWatcherModule.h"

#include "Misc/TestPump.h"
#include "Modules/ModuleManager.h"

namespace
{
	// Trailing slashes go so that Matches can append exactly one: "\Work\Sdk\" becomes
	// "/Work/Sdk". A path of slashes alone ends up empty, which registration refuses.
	FString NormalizeFolder(const FString& Path)
	{
		FString Result = Path.Replace(TEXT("\\"), TEXT("/"));
		while (Result.EndsWith(TEXT("/")))
		{
			Result.LeftChopInline(1);
		}
		return Result;
	}

	class FDirectoryWatcher : public IDirectoryWatcher
	{
	public:
		bool RegisterDirectoryChangedCallback_Handle(const FString& Directory, const FDirectoryChanged& InDelegate, FDelegateHandle& OutHandle,
			uint32 Flags) override
		{
			const FString Folder = NormalizeFolder(Directory);
			if (Folder.IsEmpty())
			{
				return false;
			}
			OutHandle = FDelegateHandle(FDelegateHandle::GenerateNewHandle);
			Registrations.Add(FRegistration{Folder, InDelegate, OutHandle, Flags});
			return true;
		}

		bool UnregisterDirectoryChangedCallback_Handle(const FString& Directory, FDelegateHandle InHandle) override
		{
			const FString Folder = NormalizeFolder(Directory);
			// Handle and folder must both match; the right handle with a different folder removes
			// nothing and gives false.
			return Registrations.RemoveAll([&](const FRegistration& Entry) { return Entry.Handle == InHandle && Entry.Folder.Equals(Folder, ESearchCase::IgnoreCase); }) > 0;
		}

		int32 NumRegistrations() const override { return Registrations.Num(); }

		void InjectChange(const FFileChangeData& Change, bool bIsDirectory) override
		{
			Pending.Add(FPendingChange{FFileChangeData(Change.Filename.Replace(TEXT("\\"), TEXT("/")), Change.Action), bIsDirectory});
		}

		void Tick(float DeltaSeconds) override
		{
			(void)DeltaSeconds;
			if (Pending.IsEmpty())
			{
				return;
			}
			// The queue is emptied before any callback runs, so a change injected by a callback
			// waits for the next Tick.
			const TArray<FPendingChange> Changes = MoveTemp(Pending);
			Pending.Empty();
			// Callbacks may unregister themselves; the registrations of this delivery are fixed first.
			const TArray<FRegistration> Current = Registrations;
			// The loop walks the copy: a watcher removed during this delivery is still called if
			// it has matches, and one added during it starts with the next.
			for (const FRegistration& Entry : Current)
			{
				TArray<FFileChangeData> Matching;
				for (const FPendingChange& Change : Changes)
				{
					if (Matches(Entry, Change))
					{
						Matching.Add(Change.Data);
					}
				}
				if (Matching.Num() > 0 && Entry.Callback.IsBound())
				{
					Entry.Callback.Execute(Matching);
				}
			}
		}

	private:
		struct FRegistration
		{
			FString Folder;
			FDirectoryChanged Callback;
			FDelegateHandle Handle;
			uint32 Flags = 0;
		};
		struct FPendingChange
		{
			FFileChangeData Data;
			bool bIsDirectory = false;
		};

		static bool Matches(const FRegistration& Entry, const FPendingChange& Change)
		{
			if (Change.bIsDirectory && !(Entry.Flags & WatchOptions::IncludeDirectoryChanges))
			{
				return false;
			}
			// The added slash keeps out siblings that begin alike: "/Work/Sdk" does not match
			// "/Work/Sdk2/A.uasset". The length check below drops a name with nothing after the
			// slash.
			const FString Prefix = Entry.Folder + TEXT("/");
			if (!Change.Data.Filename.StartsWith(Prefix, ESearchCase::IgnoreCase) || Change.Data.Filename.Len() == Prefix.Len())
			{
				return false;
			}
			int32 Slash = INDEX_NONE;
			const bool bNested = Change.Data.Filename.Mid(Prefix.Len()).FindChar(TEXT('/'), Slash);
			// A slash in the part after the prefix means a deeper level: below
			// "/Work/Sdk/Content", "Deep/B.uasset" is nested and "A.uasset" is not.
			return !(bNested && (Entry.Flags & WatchOptions::IgnoreChangesInSubtree));
		}

		TArray<FRegistration> Registrations;
		TArray<FPendingChange> Pending;
	};
}

void FDirectoryWatcherModule::StartupModule()
{
	Watcher = MakeUnique<FDirectoryWatcher>();
	PumpStep = FTestPump::AddStep(TEXT("DirectoryWatcher"), IDirectoryWatcher::DeliveryOrder, [this](float DeltaSeconds)
	{
		if (Watcher)
		{
			Watcher->Tick(DeltaSeconds);
		}
	});
}

void FDirectoryWatcherModule::ShutdownModule()
{
	// The step's lambda captures this module, so it is removed before the watcher goes and must
	// not outlive the module.
	FTestPump::RemoveStep(PumpStep);
	Watcher.Reset();
}

IMPLEMENT_MODULE(FDirectoryWatcherModule, DirectoryWatcher)
