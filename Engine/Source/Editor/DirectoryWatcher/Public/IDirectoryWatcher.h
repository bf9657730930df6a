#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"

// One change in a watched folder.
struct FFileChangeData
{
	enum EFileChangeAction : uint8
	{
		FCA_Unknown,
		FCA_Added,
		FCA_Modified,
		FCA_Removed,
		FCA_RescanRequired
	};

	FFileChangeData() = default;
	FFileChangeData(const FString& InFilename, EFileChangeAction InAction)
		: Filename(InFilename), Action(InAction)
	{
	}

	FString Filename;
	EFileChangeAction Action = FCA_Unknown;
};

// Tells callbacks about changes below the folders they watch. The operating system is not asked:
// changes are injected (tests, or a tool that knows what it wrote) and delivered by the test-pump
// step DeliveryOrder, each callback receiving the changes of one delivery in injection order.
class IDirectoryWatcher
{
public:
	static constexpr int32 DeliveryOrder = 250;

	struct WatchOptions
	{
		enum Type : uint32
		{
			// Changes of folders themselves are reported too (files only otherwise).
			IncludeDirectoryChanges = 1 << 0,
			// Only the folder's direct children are reported.
			IgnoreChangesInSubtree = 1 << 1,
		};
	};

	DECLARE_DELEGATE_OneParam(FDirectoryChanged, const TArray<FFileChangeData>&);

	virtual ~IDirectoryWatcher() = default;

	// Watches Directory (compared ignoring case, "\" read as "/"). False for an empty folder name.
	virtual bool RegisterDirectoryChangedCallback_Handle(const FString& Directory, const FDirectoryChanged& InDelegate, FDelegateHandle& OutHandle,
		uint32 Flags = 0) = 0;
	virtual bool UnregisterDirectoryChangedCallback_Handle(const FString& Directory, FDelegateHandle InHandle) = 0;
	// Registrations alive (tests assert that a shut-down left none).
	virtual int32 NumRegistrations() const = 0;

	// Queues a change for the next delivery.
	virtual void InjectChange(const FFileChangeData& Change, bool bIsDirectory = false) = 0;
	// Delivers the queued changes now (the pump step calls it).
	virtual void Tick(float DeltaSeconds) = 0;
};
