/*
 * Ties the Mod system to a game instance: it owns the shared state and the collaborators that work
 * on it, and holds worlds back until start-up is Ready. Initialize loads the Contract and the user
 * settings before it discovers Mods or chooses another readiness, and Deinitialize stops and
 * releases everything in a fixed order. Collaborators reach back through the callbacks handed over
 * in the constructor, while queries read the shared Status, Startup, Registry and Mounted state
 * directly. Once bDeinitializing is set, Notify and PublishStartupProgress stay silent.
 */
#include "QuorvelSubsystem.h"
#include "Lifecycle/QuorvelStartupDriverState.h"
#include "QuorvelSubsystemStatus.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "Lifecycle/QuorvelDiscovery.h"
#include "Lifecycle/QuorvelProcessProfile.h"
#include "Lifecycle/QuorvelStartupDriver.h"
#include "Lifecycle/QuorvelStopping.h"
#include "Lifecycle/QuorvelUserSettings.h"
#include "Patches/QuorvelContentPatchOwner.h"
#include "Requests/QuorvelModChoices.h"
#include "QuorvelSessionTypes.h"
#include "QuorvelSettings.h"
#include "QuorvelVerifiedCache.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreMisc.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// True when the world's package, without its play-in-editor prefix, is the map the setting names.
	// An empty setting never matches.
	bool IsConfiguredMap(const UWorld* World, const FSoftObjectPath& Map)
	{
		if (World == nullptr)
		{
			return false;
		}
		const FString MapPackage = Map.GetLongPackageName();
		if (MapPackage.IsEmpty())
		{
			return false;
		}
		// For the setting /Game/Quorvel/Menu.Menu the package is /Game/Quorvel/Menu; a
		// play-in-editor world named /Game/Quorvel/UEDPIE_0_Menu loses its prefix and matches.
		return UWorld::RemovePIEPrefix(World->GetOutermostPackageName()).Equals(MapPackage, ESearchCase::IgnoreCase);
	}
}

FQuorvelPrepareEditorSource UQuorvelSubsystem::PrepareEditorSource;

// Members are initialized in the order the class declares them, not the order written here, so
// Status has to be declared before UserSettings, which receives its LastError.
UQuorvelSubsystem::UQuorvelSubsystem()
	: Status(MakeUnique<FQuorvelSubsystemStatus>())
	, UserSettings(MakeUnique<FQuorvelUserSettings>(Registry, SessionProfile, Status->LastError))
	, Startup(MakeUnique<FQuorvelStartupDriverState>())
	, ContentPatches(MakeUnique<FQuorvelContentPatches>(*this, Registry, Mounted))
{
	// Each collaborator gets the state it works on and the calls it makes back; the ones it uses
	// are made first.
	Discovery = MakeUnique<FQuorvelDiscovery>(*Status, Registry, [this]() { Notify(); });
	StartupDriver = MakeUnique<FQuorvelStartupDriver>(*this, *Startup, *Status, Registry, Mounted, *ContentPatches,
		FQuorvelStartupCalls{
			[this]() { PublishStartupProgress(); },
			[this](const FString& ModId) { RollbackFailedContributions(ModId); },
			[this](const TArray<FString>& LoadOrder, FString& OutError) { return ClaimProcessProfile(LoadOrder, OutError); },
		});
	Stopping = MakeUnique<FQuorvelStopping>(Registry, WorldScopes, Mounted, ExposedObjects, *ContentPatches, [this]() { return GetWorld(); },
		[this](const FString& ModId) { CancelExecutionScopes(nullptr, ModId); });
	// Made last because it takes references to the stopping and start-up collaborators created
	// above.
	ModChoices = MakeUnique<FQuorvelModChoices>(*this, *Status, Registry, *Startup, Mounted, *UserSettings, *Stopping, *StartupDriver,
		FQuorvelModChoiceCalls{[this]() { Notify(); }, [this]() { return IsSafeMenuWorld(); }});
}

UQuorvelSubsystem::~UQuorvelSubsystem() = default;

UWorld* UQuorvelSubsystem::GetWorld() const
{
	// The class default object belongs to no game instance, so it has no world to offer.
	if (HasAnyFlags(RF_ClassDefaultObject))
	{
		return nullptr;
	}
	const UGameInstance* GameInstance = Cast<UGameInstance>(GetOuter());
	return GameInstance ? GameInstance->GetWorld() : nullptr;
}

void UQuorvelSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	Super::Initialize(Collection);

	const UQuorvelSettings* Settings = GetDefault<UQuorvelSettings>();
	// The Contract comes first because the type table below is reset from it; it may be null here,
	// and LastError then says so.
	Status->LoadContract(Settings->ContractAsset);
	Mounted.ResetTypes(Status->Contract);

	// Saved choices and pending removals are dealt with before discovery can start further down.
	UserSettings->Load();
	UserSettings->ProcessPendingRemovals();

	// The readiness set here is published by nobody: listeners bind after Initialize.
	FString SessionProfile;
	// A session profile on the command line takes precedence over discovery on start-up, even when
	// that setting is on.
	if (FParse::Value(FCommandLine::Get(), TEXT("QuorvelSessionProfile="), SessionProfile) && !SessionProfile.IsEmpty())
	{
		// The session layer prepares and applies the profile later.
		Startup->Progress.State = EQuorvelReadiness::Idle;
	}
	else if (Settings->bDiscoverOnStartup)
	{
		DiscoverMods();
	}
	else
	{
		// With discovery off there is nothing to wait for; any other state would make
		// CanBeginWorld hold every world except the loading map.
		Startup->Progress.State = EQuorvelReadiness::Ready;
	}
}

void UQuorvelSubsystem::Deinitialize()
{
	// From here on nothing is broadcast or published, so listeners never see a half torn-down
	// subsystem.
	Status->bDeinitializing = true;
	// Must follow the flag above, which makes the cancel use Release and keeps its progress update
	// from being broadcast.
	CancelStartup();

	// Listeners are dropped before any entry stops, so the stop events below cannot reach them
	// through these delegates.
	OnReadyNative.Clear();
	OnReady.Clear();
	OnStartupProgress.Clear();

	// Entries stop in reverse mount order; a stop event may re-enter, so ids are walked on a copy
	// and each entry is looked up again.
	const TArray<FString> StopOrder = Mounted.MountedModIds;
	// Mods mounted as A, B, C stop as C, B, A, so a later Mod stops while the earlier ones are
	// still present.
	for (int32 Index = StopOrder.Num() - 1; Index >= 0; --Index)
	{
		const TObjectPtr<UQuorvelEntry>* Entry = WorldScopes.Entries.Find(StopOrder[Index]);
		if (Entry && *Entry && IsValid(*Entry))
		{
			UQuorvelEntry* Live = *Entry;
			Live->OnModStop();
		}
	}

	// The Mods' names leave the process-wide registry with the subsystem that registered them.
	ContentPatches->UnregisterNames();
	// Scopes are cancelled before the patches and entries they may still refer to are removed.
	CancelExecutionScopes(nullptr, FString());
	ContentPatches->RemoveAll();
	WorldScopes.Entries.Empty();
	ExposedObjects.Empty();
	Mounted.PublicTypes.Empty();
	Registry.Records.Empty();
	OnChangedNative.Clear();
	OnChanged.Clear();
	// From here HasContract is false and GetContract returns null.
	Status->Contract = nullptr;

	// Takes this subsystem out of the process-wide profile registry while the pointer is still
	// valid.
	QuorvelProcessProfiles::Remove(this);

	Super::Deinitialize();
}

void UQuorvelSubsystem::CancelStartup()
{
	// Teardown releases at once; an ordinary cancel uses the mode that waits for the task to stop.
	Startup->Cancel(Status->bDeinitializing ? EQuorvelStartupCancel::Release : EQuorvelStartupCancel::WhenTaskStops);
	// A start-up that already reached Ready stays Ready, so cancelling late does not close the
	// world gate again.
	if (Startup->Progress.State != EQuorvelReadiness::Ready)
	{
		Startup->Progress.State = EQuorvelReadiness::Cancelled;
		PublishStartupProgress();
	}
}

bool UQuorvelSubsystem::RetryStartup()
{
	// Refused while a start-up is still running or once teardown began; in both cases the last
	// error is left as it was.
	if (Startup->IsRunning() || Status->bDeinitializing)
	{
		return false;
	}
	Status->LastError.Empty();
	return DiscoverMods();
}

FString UQuorvelSubsystem::GetLastError() const
{
	return Status->LastError;
}

FString UQuorvelSubsystem::GetModsDirectory() const
{
	return QuorvelFiles::ResolveModsDirectory(FPaths::ProjectDir(), FPaths::ProjectSavedDir(), GIsEditor, GetDefault<UQuorvelSettings>()->ModsSubdirectory);
}

// Builds one row per overridden package, then keeps the contested ones. If A and B are mounted in
// that order and both override /Game/X, the row lists A and B with A as winner; a package that A
// alone overrides is dropped.
TArray<FQuorvelConflictInfo> UQuorvelSubsystem::GetModConflicts() const
{
	// Asset overrides: a package several loaded Mods override goes to the first in mount order.
	TArray<FQuorvelConflictInfo> Rows;
	for (const FString& Id : Mounted.MountedModIds)
	{
		const FQuorvelModRecord* Record = Registry.Records.Find(Id);
		// A Mod counts only while it is enabled and its content is loaded, so a failed or merely
		// discovered one causes no conflict.
		if (Record == nullptr || !Record->Info.bEnabled || (Record->Info.State != EQuorvelState::Mounted && Record->Info.State != EQuorvelState::Active))
		{
			continue;
		}
		for (const FString& Package : Record->Manifest.OverridePackages)
		{
			// Package paths are compared without case, so two spellings share a row. The row
			// pointer is looked up anew for each package because adding a row may move the array.
			FQuorvelConflictInfo* Row = Rows.FindByPredicate([&Package](const FQuorvelConflictInfo& Candidate) { return Candidate.PackagePath.Equals(Package, ESearchCase::IgnoreCase); });
			if (Row == nullptr)
			{
				Row = &Rows.AddDefaulted_GetRef();
				Row->PackagePath = Package;
			}
			Row->ModIds.Add(Id);
			// Mods are walked in mount order, so the first to claim the row stays the winner.
			if (Row->WinningModId.IsEmpty())
			{
				Row->WinningModId = Id;
			}
			Row->Description = QuorvelConflictTexts::AssetOverride;
		}
	}
	Rows.RemoveAll([](const FQuorvelConflictInfo& Row) { return Row.ModIds.Num() < 2; });
	// Appended after the filter, so these rows are kept whatever number of Mods they name.
	Rows.Append(ContentPatches->AllConflicts());
	return Rows;
}

FQuorvelStartupProgress UQuorvelSubsystem::GetStartupProgress() const
{
	return Startup->Progress;
}

bool UQuorvelSubsystem::HasContract() const
{
	return Status->Contract != nullptr;
}

bool UQuorvelSubsystem::IsReady() const
{
	return Startup->Progress.State == EQuorvelReadiness::Ready;
}

const UQuorvelContract* UQuorvelSubsystem::GetContract() const
{
	return Status->Contract;
}

bool UQuorvelSubsystem::PrepareNetworkArchive(const FString& ArchivePath, int64 PayloadLimit, const TArray<FString>& AllowedOverridePackages,
	FQuorvelPreparedSessionMod& OutMod, FString& OutError)
{
	return QuorvelVerifiedCache::PrepareNetworkArchive(ArchivePath, PayloadLimit, AllowedOverridePackages, OutMod, OutError);
}

void UQuorvelSubsystem::Notify()
{
	// Teardown clears the registry step by step; a broadcast in between would show listeners a
	// partial state.
	if (Status->bDeinitializing)
	{
		return;
	}
	OnChanged.Broadcast();
	OnChangedNative.Broadcast();
}

void UQuorvelSubsystem::PublishStartupProgress()
{
	if (Status->bDeinitializing)
	{
		return;
	}
	OnStartupProgress.Broadcast(Startup->Progress);
	UE_LOG(LogQuorvel, Display, TEXT("Startup state=%d completed=%d/%d %s"), static_cast<int32>(Startup->Progress.State), Startup->Progress.CompletedMods,
		Startup->Progress.TotalMods, *Startup->Progress.Message);
}

// World gate and activation.

bool UQuorvelSubsystem::IsStartupLoadingWorld(const UWorld* World) const
{
	return IsConfiguredMap(World, GetDefault<UQuorvelSettings>()->StartupLoadingMap);
}

bool UQuorvelSubsystem::IsSafeMenuWorld() const
{
	return IsConfiguredMap(GetWorld(), GetDefault<UQuorvelSettings>()->SafeMenuMap);
}

// Reached through the module's world gate. Every state other than Ready holds the world, including
// Idle and Cancelled, while the loading map may begin at any time so that it can run during
// start-up.
bool UQuorvelSubsystem::CanBeginWorld(UWorld* World)
{
	if (World == nullptr || Startup->Progress.State == EQuorvelReadiness::Ready || IsStartupLoadingWorld(World))
	{
		return true;
	}
	// Only the latest held world is remembered; the start-up driver resumes it at Ready.
	Startup->Hold(World);
	return false;
}
