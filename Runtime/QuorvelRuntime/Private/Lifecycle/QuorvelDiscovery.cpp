/*
 * Finds the installed Mods, fills the registry and starts preparing the enabled ones. Metadata
 * discovery reads either the workspace project named on the command line or the packages in the
 * Mods folder, then merges in the records of Mods that are still mounted or active. DiscoverMods
 * enables required dependencies, resolves the load order and gives a thread pool task copies of
 * what it has to prepare, while a ticker drives the start-up. Discovery runs on the game thread;
 * the task and the start-up share only the preparation state.
 */
#include "Lifecycle/QuorvelDiscovery.h"
#include "Lifecycle/QuorvelStartupDriverState.h"
#include "QuorvelSubsystemStatus.h"
#include "Lifecycle/QuorvelStartup.h"
#include "Lifecycle/QuorvelStartupDriver.h"

#include "Async/Async.h"
#include "Async/ParallelFor.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreMisc.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "UObject/UObjectGlobals.h"
#include "QuorvelArchive.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelVerifiedCache.h"
#include "QuorvelVersionRange.h"

namespace
{
	constexpr int64 OneMiB = 1024 * 1024;
	constexpr float StartupTickSeconds = 0.05f;

	bool IsLive(const FQuorvelModRecord& Record)
	{
		return Record.Info.State == EQuorvelState::Mounted || Record.Info.State == EQuorvelState::Active;
	}

	// Discovery reads packages under the same limits as start-up.
	int64 PayloadLimitOf(const UQuorvelSettings& Settings)
	{
		return QuorvelStartupLimits::PayloadLimit(Settings.MaxPayloadMiB);
	}

	const FQuorvelArchiveEntry* FindEntry(const TArray<FQuorvelArchiveEntry>& Entries, const TCHAR* Name)
	{
		return Entries.FindByPredicate([Name](const FQuorvelArchiveEntry& Entry) { return Entry.Name.Equals(Name, ESearchCase::IgnoreCase); });
	}

	// The type is tested first because TryGetStringField also converts numbers and booleans: an
	// "id" of 5 is refused here, not read as "5".
	bool TryGetString(const FJsonObject& Object, const TCHAR* Key, FString& Out)
	{
		return Object.HasTypedField<EJson::String>(Key) && Object.TryGetStringField(Key, Out);
	}

	// The workspace Mod named by "QuorvelProject=": its identity comes from the workspace files and
	// its game identity from the Contract, so it always matches the running game.
	bool ReadWorkspaceMod(const FString& ProjectFile, const UQuorvelContract& Contract, FQuorvelModRecord& OutRecord, FString& OutError)
	{
		const FString ProjectDir = FPaths::GetPath(ProjectFile);
		TSharedPtr<FJsonObject> Project;
		TSharedPtr<FJsonObject> Template;
		if (!QuorvelFiles::ReadJson(ProjectFile, OneMiB, Project, OutError)
			|| !QuorvelFiles::ReadJson(ProjectDir / TEXT("manifest.template.json"), OneMiB, Template, OutError))
		{
			return false;
		}
		FQuorvelManifest& Manifest = OutRecord.Manifest;
		if (!FQuorvelManifest::ReadLocalizationMetadata(Project, Manifest, OutError))
		{
			return false;
		}
		// A translation-only Mod needs no entryClass, but its template file must still exist and
		// parse, as it was read above.
		const bool bHasStrings = TryGetString(*Project, TEXT("id"), Manifest.Id) && TryGetString(*Project, TEXT("pluginName"), Manifest.PluginName)
			&& TryGetString(*Project, TEXT("name"), Manifest.Name)
			&& (Manifest.bTranslationOnly || TryGetString(*Template, TEXT("entryClass"), Manifest.EntryClass));
		if (!bHasStrings || !QuorvelFiles::IsId(Manifest.Id) || !QuorvelFiles::IsPluginName(Manifest.PluginName))
		{
			OutError = QuorvelDiscoveryMessages::InvalidWorkspace;
			return false;
		}
		FGuid Guid;
		// The GUID is the plugin name without its first three characters. If that part does not
		// parse, Guid keeps its earlier value and the Mod is still accepted.
		if (FGuid::Parse(Manifest.PluginName.Mid(3), Guid))
		{
			Manifest.Guid = Guid;
		}
		Manifest.GameId = Contract.GameId;
		Manifest.ApiVersion = Contract.ApiVersion;
		Manifest.EngineVersion = Contract.EngineVersion;
		Manifest.CookProfile = Contract.CookProfile;
		Manifest.HostContract = Contract.ContractId;

		OutRecord.ContentDir = ProjectDir;
		OutRecord.bWorkspaceMod = true;
		FQuorvelInfo& Info = OutRecord.Info;
		Info.Id = Manifest.Id;
		Info.Guid = Manifest.Guid;
		Info.Name = Manifest.Name;
		Info.PluginName = Manifest.PluginName;
		Info.FileName = FPaths::GetCleanFilename(ProjectFile);
		Info.State = EQuorvelState::Discovered;
		// A workspace Mod is enabled whatever the registry's enabled and disabled sets say; they
		// are not consulted on this path.
		Info.bEnabled = true;
		Info.bHasSourceProject = true;
		Info.bUsingSourceProject = true;
		Info.bEditableSource = true;
		return true;
	}

	// Reads what discovery needs of one package: its directory, "project.json" (checked against the
	// Contract) and its cover, both written into the package's metadata folder.
	bool ReadPackageMetadata(const FString& PackagePath, const FString& MetadataDir, int64 PayloadLimit, const UQuorvelContract& Contract,
		FQuorvelManifest& OutManifest, FString& OutCoverPath, FString& OutError)
	{
		TArray<FQuorvelArchiveEntry> Entries;
		// The package is inspected in its source layout, so the limit is the payload limit plus an
		// allowance for the sources.
		if (!InspectModArchive(PackagePath, PayloadLimit + QuorvelStartupLimits::SourceAllowance, Entries, OutError, EQuorvelArchiveLayout::Source))
		{
			return false;
		}
		const FQuorvelArchiveEntry* Project = FindEntry(Entries, TEXT("project.json"));
		if (!Project)
		{
			OutError = QuorvelDiscoveryMessages::OldFormat;
			return false;
		}
		IFileManager::Get().MakeDirectory(*MetadataDir, true);
		const FString ProjectPath = MetadataDir / TEXT("project.json");
		// The steps depend on each other: extract, parse, then compare with the Contract. A
		// package refused by the last step has already filled OutManifest, which lets
		// ScanModsFolder show its id and name among the rejected ones.
		if (!ExtractModArchiveEntry(PackagePath, *Project, &ProjectPath, OutError) || !FQuorvelManifest::ReadSource(ProjectPath, OutManifest, OutError)
			|| !OutManifest.CheckCompatibility(&Contract, OutError))
		{
			return false;
		}
		// The cover is optional. Its extraction has an error string of its own, so a bad cover
		// leaves OutError untouched and the package accepted, with OutCoverPath unchanged.
		if (const FQuorvelArchiveEntry* Cover = FindEntry(Entries, TEXT("cover.png")))
		{
			const FString CoverPath = MetadataDir / TEXT("cover.png");
			FString CoverError;
			if (ExtractModArchiveEntry(PackagePath, *Cover, &CoverPath, CoverError))
			{
				OutCoverPath = CoverPath;
			}
			else
			{
				UE_LOG(LogQuorvel, Warning, TEXT("Mod cover ignored: %s"), *CoverError);
			}
		}
		return true;
	}

	// Holds references to the registry's sets, not copies, so a value must not outlive them.
	struct FFolderChoices
	{
		const TSet<FString>& Enabled;
		const TSet<FString>& Disabled;
		const TSet<FString>& PendingRemoval;
	};

	enum class EFolderScan : uint8
	{
		AllAccepted,
		SomeRefused,
		// The folder itself could not be used; nothing was read.
		Unusable,
	};

	// The package files discovery reads, by name, in name order.
	TArray<FString> ListPackageNames(const FString& ModsDir)
	{
		TArray<FString> Names;
		IFileManager::Get().FindFiles(Names, *(ModsDir / TEXT("*.umod")), true, false);
		// IsFolderAsRead lists the folder through this function too, so the scan and the later
		// comparison skip the same dot files.
		Names.RemoveAll([](const FString& Name) { return Name.StartsWith(TEXT("."), ESearchCase::CaseSensitive); });
		// The order decides which duplicate wins: if "a.umod" and "b.umod" carry the same Mod id,
		// "a.umod" is kept.
		Names.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
		return Names;
	}

	FString ModsFolderOf(const UQuorvelSettings& Settings)
	{
		return QuorvelFiles::ResolveModsDirectory(FPaths::ProjectDir(), FPaths::ProjectSavedDir(), GIsEditor, Settings.ModsSubdirectory);
	}

	// The workspace project named on the command line; false when none names an existing file.
	bool FindWorkspaceProject(FString& OutProjectFile)
	{
		return FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), OutProjectFile) && !OutProjectFile.IsEmpty()
			&& IFileManager::Get().FileExists(*OutProjectFile);
	}

	EFolderScan ScanModsFolder(const FString& ModsDir, const UQuorvelContract& Contract, const UQuorvelSettings& Settings, const FFolderChoices& Choices,
		TMap<FString, FQuorvelModRecord>& OutRegistry, TArray<FQuorvelInfo>& OutRejected, FString& LastError)
	{
		uint32 AttributeError = 0;
		const uint32 Attributes = FPlatformFile::GetFileAttributes(*ModsDir, AttributeError);
		// A missing folder is accepted, as it is created below. Any other failure to read the
		// attributes counts as unsafe, and so does a reparse point such as a junction or symbolic
		// link, which can lead outside the expected place.
		const bool bUnsafe = Attributes == INVALID_FILE_ATTRIBUTES ? !FPlatformFile::IsMissingError(AttributeError)
																	: (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
		if (bUnsafe || !IFileManager::Get().MakeDirectory(*ModsDir, true))
		{
			LastError = QuorvelDiscoveryMessages::UnsafeModsDirectory + ModsDir;
			UE_LOG(LogQuorvel, Error, TEXT("%s"), *LastError);
			return EFolderScan::Unusable;
		}

		TArray<FString> Names = ListPackageNames(ModsDir);

		EFolderScan Result = EFolderScan::AllAccepted;
		// Counts package files, not enabled Mods, and allows twice the clamped setting: a MaxMods
		// of 0 gives 2, and 1000 gives 1024. Names past the limit are cut from the end of the name
		// order without an entry in OutRejected.
		const int32 Limit = 2 * FMath::Clamp(Settings.MaxMods, 1, 512);
		if (Names.Num() > Limit)
		{
			LastError = QuorvelDiscoveryMessages::TooManyMods;
			Names.SetNum(Limit);
			Result = EFolderScan::SomeRefused;
		}

		const int64 PayloadLimit = PayloadLimitOf(Settings);
		const FString MetadataRoot = FPaths::ProjectSavedDir() / TEXT("Quorvel/Metadata");
		// Candidates by Mod id, each group in file order.
		TMap<FString, TArray<FQuorvelModRecord>> Candidates;
		for (const FString& Name : Names)
		{
			const FString PackagePath = ModsDir / Name;
			// Hashing the package path gives each file its own folder, so two packages with the
			// same Mod id do not overwrite each other's project.json and cover.
			const FString MetadataDir = MetadataRoot / QuorvelFiles::Sha256Text(PackagePath);
			FQuorvelManifest Manifest;
			FString CoverPath;
			FString Error;
			if (!ReadPackageMetadata(PackagePath, MetadataDir, PayloadLimit, Contract, Manifest, CoverPath, Error))
			{
				FQuorvelInfo& Info = OutRejected.AddDefaulted_GetRef();
				Info.Id = Manifest.Id;
				Info.Guid = Manifest.Guid;
				// A package refused before its manifest was read has no name, so "Forest.umod" is
				// listed as "Forest". Its id can be empty for the same reason, which
				// KeepLiveRecords allows for.
				Info.Name = Manifest.Name.IsEmpty() ? FPaths::GetBaseFilename(Name) : Manifest.Name;
				Info.FileName = Name;
				Info.State = EQuorvelState::Failed;
				Info.Error = Error.IsEmpty() ? FString(QuorvelDiscoveryMessages::InvalidArchive) : Error;
				Result = EFolderScan::SomeRefused;
				continue;
			}
			FQuorvelModRecord Record;
			Record.ContentDir = MetadataDir;
			Record.ArchivePath = PackagePath;
			FQuorvelInfo& Info = Record.Info;
			Info.Id = Manifest.Id;
			Info.Guid = Manifest.Guid;
			Info.Name = Manifest.Name;
			Info.AuthorName = Manifest.AuthorName;
			Info.Version = Manifest.Version;
			Info.PluginName = Manifest.PluginName;
			Info.CoverPath = CoverPath;
			Info.FileName = Name;
			// Moved only after Info has copied its fields from it.
			Record.Manifest = MoveTemp(Manifest);
			// Info refers into Record, which is moved inside Add, after FindOrAdd has used the id.
			// FString map keys ignore case, so "Abc" and "abc" fall into one group.
			Candidates.FindOrAdd(Info.Id).Add(MoveTemp(Record));
		}

		for (TPair<FString, TArray<FQuorvelModRecord>>& Group : Candidates)
		{
			// Starts at 1 because entry 0 is the one kept; of three packages with one id, the
			// second and third are rejected.
			for (int32 Index = 1; Index < Group.Value.Num(); ++Index)
			{
				FQuorvelInfo& Info = OutRejected.Add_GetRef(Group.Value[Index].Info);
				Info.State = EQuorvelState::Failed;
				Info.Error = QuorvelDiscoveryMessages::Duplicate;
				Result = EFolderScan::SomeRefused;
			}
			FQuorvelModRecord& Kept = Group.Value[0];
			FQuorvelInfo& Info = Kept.Info;
			Info.bHasSourceProject = true;
			Info.bUsingSourceProject = true;
			Info.bEditableSource = true;
			// An id in both sets counts as enabled. The default for new Mods applies only to ids
			// in neither set.
			Info.bEnabled = Choices.Enabled.Contains(Info.Id) || (!Choices.Disabled.Contains(Info.Id) && Settings.bEnableNewModsByDefault);
			Info.bPendingRemoval = Choices.PendingRemoval.Contains(Info.Id);
			Info.bRestartRequired = Info.bPendingRemoval;
			Info.State = Info.bEnabled ? EQuorvelState::Discovered : EQuorvelState::Disabled;
			// Copied because the next statement moves the record that owns Info.
			const FString Id = Info.Id;
			OutRegistry.Add(Id, MoveTemp(Kept));
		}
		return Result;
	}

	// A Mounted or Active Mod is never replaced by a re-read package, and never dropped: the running
	// game still holds its mounts and contributions, which stopping and unmounting find through its
	// record. When its package is gone or now refused, the record stays, marked for a restart.
	void KeepLiveRecords(TMap<FString, FQuorvelModRecord>& Registry, TMap<FString, FQuorvelModRecord>& Previous, const TArray<FQuorvelInfo>& Rejected)
	{
		for (TPair<FString, FQuorvelModRecord>& Old : Previous)
		{
			if (!IsLive(Old.Value))
			{
				continue;
			}
			FQuorvelModRecord& Record = Old.Value;
			if (FQuorvelModRecord* Fresh = Registry.Find(Old.Key))
			{
				// Only the two user choices come from the fresh read. The state, manifest and
				// paths stay those of the running Mod, even if the package on disk now has another
				// version.
				Record.Info.bEnabled = Fresh->Info.bEnabled;
				Record.Info.bPendingRemoval = Fresh->Info.bPendingRemoval;
				*Fresh = MoveTemp(Record);
				continue;
			}
			const FString FileName = FPaths::GetCleanFilename(Record.ArchivePath);
			// A refused package may have no readable id, so it is also matched by file name. Empty
			// values are excluded, since a live workspace Mod has no ArchivePath and its empty
			// name must not match anything.
			const FQuorvelInfo* Refusal = Rejected.FindByPredicate([&](const FQuorvelInfo& Info)
				{ return (!Info.Id.IsEmpty() && Info.Id.Equals(Old.Key, ESearchCase::IgnoreCase)) || (!FileName.IsEmpty() && Info.FileName.Equals(FileName, ESearchCase::IgnoreCase)); });
			Record.Info.bRestartRequired = true;
			Record.Info.Error = Refusal ? Refusal->Error : FString(QuorvelDiscoveryMessages::MountedPackageMissing);
			Registry.Add(Old.Key, MoveTemp(Record));
		}
	}
}

bool FQuorvelDiscovery::DiscoverMetadata()
{
	checkf(IsInGameThread(), TEXT("DiscoverMetadata may only be called on the game thread"));
	if (Status.Contract == nullptr)
	{
		Status.LastError = QuorvelDiscoveryMessages::NoContract;
		return false;
	}
	// The old records are moved aside so that KeepLiveRecords can put the live ones back. Each
	// path from here on must call it before returning, failures included, or the running Mods lose
	// their records.
	TMap<FString, FQuorvelModRecord> Previous = MoveTemp(Registry.Records);
	Registry.Records.Reset();
	Registry.RejectedPackages.Reset();

	FString ProjectFile;
	// A workspace project replaces the Mods folder entirely: the folder is not scanned, even when
	// the project cannot be read.
	if (FindWorkspaceProject(ProjectFile))
	{
		FQuorvelModRecord Workspace;
		FString Error;
		const bool bRead = ReadWorkspaceMod(FPaths::ConvertRelativePathToFull(ProjectFile), *Status.Contract, Workspace, Error);
		if (bRead)
		{
			const FString Id = Workspace.Info.Id;
			Registry.Records.Add(Id, MoveTemp(Workspace));
		}
		else
		{
			Status.LastError = Error;
		}
		KeepLiveRecords(Registry.Records, Previous, Registry.RejectedPackages);
		if (bRead)
		{
			Notify();
		}
		return bRead;
	}

	const UQuorvelSettings& Settings = *GetDefault<UQuorvelSettings>();
	const FString ModsDir = ModsFolderOf(Settings);
	const FFolderChoices Choices{Registry.EnabledModIds, Registry.DisabledModIds, Registry.PendingRemovalModIds};
	const EFolderScan Scan = ScanModsFolder(ModsDir, *Status.Contract, Settings, Choices, Registry.Records, Registry.RejectedPackages, Status.LastError);
	KeepLiveRecords(Registry.Records, Previous, Registry.RejectedPackages);
	if (Scan == EFolderScan::Unusable)
	{
		return false;
	}
	Notify();
	// False here can still mean a filled registry, for example when one of five packages was
	// refused. Callers must look at the registry before they treat it as a failure.
	return Scan == EFolderScan::AllAccepted;
}

// Tells whether the folder still holds the same package names as the last read. Contents are not
// compared, so a package replaced under its old name still counts as read. With a workspace
// project the answer is false.
bool FQuorvelDiscovery::IsFolderAsRead(const TMap<FString, FQuorvelModRecord>& Records, const TArray<FQuorvelInfo>& Rejected) const
{
	FString ProjectFile;
	if (FindWorkspaceProject(ProjectFile))
	{
		return false;
	}
	TSet<FString> Read;
	for (const TPair<FString, FQuorvelModRecord>& Entry : Records)
	{
		// Records without an archive come from a workspace project and have no file in the folder.
		if (!Entry.Value.ArchivePath.IsEmpty())
		{
			Read.Add(Entry.Value.Info.FileName.ToLower());
		}
	}
	for (const FQuorvelInfo& Info : Rejected)
	{
		Read.Add(Info.FileName.ToLower());
	}
	const TArray<FString> Names = ListPackageNames(ModsFolderOf(*GetDefault<UQuorvelSettings>()));
	// With equal counts, checking one direction is enough. If "a" and "b" were read and only "a"
	// remains, the loop alone would find nothing wrong; the count does.
	if (Names.Num() != Read.Num())
	{
		return false;
	}
	for (const FString& Name : Names)
	{
		if (!Read.Contains(Name.ToLower()))
		{
			return false;
		}
	}
	return true;
}

// Enables what ModId requires, directly and through further dependencies. The caller passes the
// same Visited set for all its starting Mods, so a shared dependency is walked once.
void FQuorvelModRegistry::EnableRequiredDependencies(const FString& ModId, TSet<FString>& Visited)
{
	if (Visited.Contains(ModId))
	{
		return;
	}
	// Marked before the walk, so a cycle such as A needs B and B needs A ends when A comes up
	// again.
	Visited.Add(ModId);
	const FQuorvelModRecord* Record = Records.Find(ModId);
	if (!Record)
	{
		return;
	}
	// Copied: the walk below goes on from each dependency.
	const TMap<FString, FString> Dependencies = Record->Manifest.Dependencies;
	const TSet<FString> Optional = Record->Manifest.OptionalDependencies;
	for (const TPair<FString, FString>& Dependency : Dependencies)
	{
		if (Optional.Contains(Dependency.Key))
		{
			continue;
		}
		FQuorvelModRecord* Required = Records.Find(Dependency.Key);
		// A dependency that is missing, failed or outside the required version range is passed
		// over without an error, and its own dependencies are not walked from here.
		if (!Required || Required->Info.State == EQuorvelState::Failed || !QuorvelVersions::Matches(Required->Manifest.Version, Dependency.Value))
		{
			continue;
		}
		Required->Info.bEnabled = true;
		// Only a disabled Mod goes back to Discovered; a mounted or active one must keep its
		// state, because IsLive depends on it.
		if (Required->Info.State == EQuorvelState::Disabled)
		{
			Required->Info.State = EQuorvelState::Discovered;
		}
		EnableRequiredDependencies(Dependency.Key, Visited);
	}
}

bool UQuorvelSubsystem::DiscoverMods()
{
	checkf(IsInGameThread(), TEXT("DiscoverMods may only be called on the game thread"));
	// Discovery rebuilds the registry, so it is refused before anything changes while a start-up
	// or Mod choice is running, a session profile is active or the subsystem is shutting down.
	if (Status->bDeinitializing || Status->bModChoiceRunning || Startup->IsRunning() || SessionProfile.bSessionProfileActive)
	{
		return false;
	}

	// In a running game only the metadata is refreshed: nothing is prepared or mounted outside the
	// safe menu.
	if (Startup->Progress.State == EQuorvelReadiness::Ready && !IsSafeMenuWorld())
	{
		const bool bDiscovered = Discovery->DiscoverMetadata();
		for (TPair<FString, FQuorvelModRecord>& Entry : Registry.Records)
		{
			// Nothing is mounted on this path, so an enabled Mod that is not live yet has to wait
			// for a restart.
			if (Entry.Value.Info.bEnabled && !IsLive(Entry.Value))
			{
				Entry.Value.Info.bRestartRequired = true;
			}
		}
		Notify();
		return bDiscovered;
	}

	Startup->Progress = FQuorvelStartupProgress();
	Startup->Progress.State = EQuorvelReadiness::Discovering;
	Startup->MountFailedModIds.Empty();
	PublishStartupProgress();

	const bool bDiscovered = Discovery->DiscoverMetadata();
	// A false result alone does not stop the start-up, since it may only mean that some packages
	// were refused. It fails without a Contract, or when discovery left no records, no rejected
	// packages and an error text.
	if (!HasContract() || (!bDiscovered && Registry.Records.IsEmpty() && Registry.RejectedPackages.IsEmpty() && !Status->LastError.IsEmpty()))
	{
		Startup->Progress.State = EQuorvelReadiness::Failed;
		Startup->Progress.Message = Status->LastError;
		PublishStartupProgress();
		return false;
	}

	// The ids are collected first because the dependency walk changes bEnabled in the same
	// records. Mods enabled by the walk need no entry here, as the recursion visits them itself.
	TArray<FString> EnabledIds;
	for (const TPair<FString, FQuorvelModRecord>& Entry : Registry.Records)
	{
		if (Entry.Value.Info.bEnabled)
		{
			EnabledIds.Add(Entry.Key);
		}
	}
	TSet<FString> Visited;
	for (const FString& Id : EnabledIds)
	{
		Registry.EnableRequiredDependencies(Id, Visited);
	}

	TArray<FString> LoadOrder;
	Registry.ResolveLoadOrder(LoadOrder);

	TArray<FQuorvelPreparationItem> Items;
	for (const TPair<FString, FQuorvelModRecord>& Entry : Registry.Records)
	{
		const FQuorvelModRecord& Record = Entry.Value;
		// A workspace Mod has no package to prepare, and a live one is already mounted.
		if (!Record.bWorkspaceMod && Record.Info.bEnabled && !IsLive(Record) && Record.Info.State != EQuorvelState::Failed)
		{
			Items.Add(FQuorvelPreparationItem{Entry.Key, Record.ArchivePath, Record.Manifest});
		}
	}
	// Sorted by id so that the order of the items does not depend on the map's order.
	Items.Sort([](const FQuorvelPreparationItem& A, const FQuorvelPreparationItem& B) { return A.Id.Compare(B.Id, ESearchCase::IgnoreCase) < 0; });

	const UQuorvelSettings& Settings = *GetDefault<UQuorvelSettings>();
	const int64 PayloadLimit = PayloadLimitOf(Settings);
	const bool bAllowUnsignedMods = Settings.bAllowUnsignedMods;
	// Copied here so that the task does not read the settings object from another thread; the copy
	// is then moved into the task.
	TArray<FString> AllowedOverridePackages = Settings.AllowedOverridePackages;

	// Begin must get the item count before Items is moved into the task below. The weak lambda
	// keeps the ticker from calling into a subsystem that has been destroyed.
	const TSharedRef<FQuorvelPreparationState, ESPMode::ThreadSafe> Preparation =
		Startup->Begin(Items.Num(), FTickerDelegate::CreateWeakLambda(this, [this](float DeltaTime) { return StartupDriver->Tick(DeltaTime); }), StartupTickSeconds);
	PublishStartupProgress();

	// The task works on copies only; the game thread reads Results once it has seen bFinished. The
	// packages are prepared at once, one per processor (preparations of different packages share
	// nothing but the preparation locks), and their results go into Results in the items' order,
	// whatever order they finish in. Items not begun when the start-up is cancelled are skipped.
	Async(EAsyncExecution::ThreadPool,
		[State = Preparation, Items = MoveTemp(Items), PayloadLimit, bAllowUnsignedMods, Allowed = MoveTemp(AllowedOverridePackages)]()
		{
			// One slot per item, sized in advance, lets each worker write to its own index without
			// a lock. A slot left unset marks a skipped item.
			TArray<TOptional<FQuorvelPreparedPackage>> Prepared;
			Prepared.SetNum(Items.Num());
			ParallelFor(TEXT("QuorvelPreparation"), Items.Num(), 1, [&](int32 Index)
				{
					// Tested once per item: a package already being prepared runs to its end,
					// since PrepareModPackage is not given the state.
					if (State->bCancelled.load())
					{
						return;
					}
					const FQuorvelPreparationItem& Item = Items[Index];
					Prepared[Index].Emplace(PrepareModPackage(Item.ArchivePath, Item.Manifest, PayloadLimit, bAllowUnsignedMods, Allowed));
					State->Completed.fetch_add(1);
				});
			// ParallelFor has returned by now, so a single thread fills Results and the map needs
			// no lock.
			for (int32 Index = 0; Index < Items.Num(); ++Index)
			{
				if (Prepared[Index].IsSet())
				{
					State->Results.Add(Items[Index].Id, MoveTemp(Prepared[Index].GetValue()));
				}
			}
			// Must come last: a thread that reads true here also sees the Results written before
			// it.
			State->bFinished.exchange(true);
		});
	// True means that preparation has begun, not that it succeeded. With no items the task still
	// runs and just sets bFinished.
	return true;
}
