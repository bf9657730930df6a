#pragma once

#include "CoreMinimal.h"

// Discovery of the installed Mod packages and the start of the Mod start-up.
//
// Choices fixed here:
// - Package files whose names begin with "." are left out before the archive limit is counted:
//   they are never read, so they neither use up the limit nor raise the limit's error.
// - A Mods folder whose attributes cannot be read for a reason other than "missing" counts as
//   unsafe, like a link.
// - Re-discovery never drops the record of a Mod that is Mounted or Active. When its package is
//   gone, or is now refused, the old record stays in the registry with bRestartRequired set and
//   Info.Error telling why (the refusal text, or MountedPackageMissing); a refused package is also
//   listed among the rejected packages. Stopping and unmounting still find the Mod. This holds on
//   every path of a discovery, its failures and the workspace mode included.
namespace QuorvelDiscoveryMessages
{
	inline constexpr const TCHAR* NoContract = TEXT("QV1400: no compiled host contract");
	inline constexpr const TCHAR* TooManyMods = TEXT("QV1403: mod count exceeds configured limit");
	inline constexpr const TCHAR* InvalidArchive = TEXT("QV1404: invalid Mod archive");
	inline constexpr const TCHAR* Duplicate = TEXT("QV1405: duplicate Mod GUID and package type");
	inline constexpr const TCHAR* MountedPackageMissing = TEXT("QV1406: package of a running Mod is gone; restart the game to unload it");
	inline constexpr const TCHAR* InvalidWorkspace = TEXT("QV1410: invalid active Mod workspace descriptor");
	inline constexpr const TCHAR* OldFormat = TEXT("QV1007: old Mod format; recreate and export this Mod");
	// Followed by the folder.
	inline constexpr const TCHAR* UnsafeModsDirectory = TEXT("QV3470: Mods directory is unsafe or not writable: ");
}

class FQuorvelSubsystemStatus;
struct FQuorvelInfo;
struct FQuorvelModRecord;
struct FQuorvelModRegistry;

// Metadata discovery of one Mod subsystem: reads the installed packages (or the workspace Mod
// named on the command line) into its registry, checked against its Contract, and keeps the
// records of Mods that run. Notify tells the subsystem's listeners that the registry changed.
// Game thread only.
class FQuorvelDiscovery
{
public:
	FQuorvelDiscovery(FQuorvelSubsystemStatus& InStatus, FQuorvelModRegistry& InRegistry, TFunction<void()> InNotify)
		: Status(InStatus)
		, Registry(InRegistry)
		, Notify(MoveTemp(InNotify))
	{
	}

	// Replaces the registry's records and refused packages with what the Mods folder (or the
	// workspace) holds now and, once it was read, notifies the subsystem's listeners. False with the
	// text in the last error when there is no Contract, the workspace is refused or the folder cannot
	// be used, and when any package was refused (each refused one is listed with its text).
	bool DiscoverMetadata();
	// True when the Mods folder holds exactly the packages that Records (those read from a package)
	// and Rejected were read from, by file name: a discovery now would read the same packages.
	// Always false for a workspace run, which reads no folder.
	bool IsFolderAsRead(const TMap<FString, FQuorvelModRecord>& Records, const TArray<FQuorvelInfo>& Rejected) const;

private:
	FQuorvelSubsystemStatus& Status;
	FQuorvelModRegistry& Registry;
	TFunction<void()> Notify;
};
