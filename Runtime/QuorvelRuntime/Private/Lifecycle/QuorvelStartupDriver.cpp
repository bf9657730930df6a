/*
 * Takes the Mods from finished preparation to ready, a step per tick. Tick waits for the
 * preparation, moves its packages into the registry once, mounts one Mod per tick and, in a later
 * tick, runs the patch passes and announces readiness. LoadSelectedMods resolves the order and
 * claims the process profile before it hands a Mod to LoadMod, which checks it and loads it as
 * translations, source folder or runtime Paks. A Mod that fails is marked in its record and takes
 * its dependents down with it, while the loop goes on with the others.
 */
#include "Lifecycle/QuorvelStartupDriver.h"
#include "Lifecycle/QuorvelStartupDriverState.h"
#include "QuorvelSubsystemStatus.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "QuorvelArchive.h"
#include "QuorvelContract.h"
#include "QuorvelLog.h"
#include "Packages/QuorvelDependencies.h"
#include "Lifecycle/QuorvelMapOverrides.h"
#include "Patches/QuorvelContentPatchOwner.h"
#include "Lifecycle/QuorvelPakBackend.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

namespace Messages = QuorvelStartupMessages;
namespace Limits = QuorvelStartupLimits;

namespace
{
	bool IsLoaded(EQuorvelState State)
	{
		return State == EQuorvelState::Mounted || State == EQuorvelState::Active;
	}

	int32 IndexIgnoringCase(const TArray<FString>& Ids, const FString& Id)
	{
		return Ids.IndexOfByPredicate([&Id](const FString& Candidate) { return Candidate.Equals(Id, ESearchCase::IgnoreCase); });
	}

	// The pointer leads into Manifest.Files and is valid only while that array is unchanged.
	const FQuorvelPayload* FindPayload(const FQuorvelManifest& Manifest, const TCHAR* Path)
	{
		return Manifest.Files.FindByPredicate([Path](const FQuorvelPayload& Payload) { return Payload.Path.Equals(Path, ESearchCase::IgnoreCase); });
	}

	// Every listed authored asset of a workspace folder, named as in a source package: "Content/"
	// plus its path below the folder.
	TArray<FString> ListAuthoredAssets(const FString& ContentFolder)
	{
		TArray<FString> Files;
		IFileManager::Get().FindFilesRecursive(Files, *ContentFolder, TEXT("*.uasset"), true, false);
		// Sorted so that the classes are registered in the same order whatever order the file
		// system lists them in.
		Files.Sort();
		FString Base = ContentFolder.Replace(TEXT("\\"), TEXT("/"));
		if (!Base.EndsWith(TEXT("/")))
		{
			Base += TEXT("/");
		}
		TArray<FString> Names;
		for (const FString& File : Files)
		{
			// Both sides use "/" before they are compared. With the folder "D:\M\Content", the
			// file "D:\M\Content\UI\W.uasset" becomes "UI/W.uasset" and is returned as
			// "Content/UI/W.uasset".
			FString Relative = File.Replace(TEXT("\\"), TEXT("/"));
			if (Relative.StartsWith(Base))
			{
				Relative.RightChopInline(Base.Len());
			}
			Names.Add(TEXT("Content/") + Relative);
		}
		return Names;
	}

	// Turns the Blueprint classes among a source Mod's authored assets into catalog types, for the
	// classes whose first ancestor outside the Mod the Contract opens to Mod descendants.
	void RegisterSourceClasses(const FString& ModId, const FString& PluginName, const TArray<FString>& EntryNames, const UQuorvelContract& Contract,
		TArray<FQuorvelTypeInfo>& OutTypes)
	{
		const IAssetRegistry& Registry = IAssetRegistry::Get();
		const FString Root = TEXT("/") + PluginName + TEXT("/");
		for (const FString& Name : EntryNames)
		{
			if (!Name.StartsWith(TEXT("Content/"), ESearchCase::IgnoreCase) || !Name.EndsWith(TEXT(".uasset"), ESearchCase::IgnoreCase))
			{
				continue;
			}
			// 8 is the length of "Content/" and 7 that of ".uasset". For the plugin MyMod,
			// "Content/UI/W_Menu.uasset" has 24 characters, so Mid(8, 9) gives "UI/W_Menu" and the
			// package is "/MyMod/UI/W_Menu".
			const FString PackagePath = Root + Name.Mid(8, Name.Len() - 8 - 7);
			const FString ObjectPath = PackagePath + TEXT(".") + FPaths::GetBaseFilename(Name);
			const FAssetData Asset = Registry.GetAssetByObjectPath(FName(*ObjectPath));
			FString GeneratedClass;
			// Assets without a GeneratedClass tag, such as textures, are passed over without a log
			// line.
			if (!Asset.IsValid() || !Asset.GetTagValue(TEXT("GeneratedClass"), GeneratedClass) || GeneratedClass.Len() < 2)
			{
				continue;
			}
			const FString ClassPath = FPackageName::ExportTextPathToObjectPath(GeneratedClass);
			// A class outside the Mod's own root is not registered on the Mod's behalf.
			if (!ClassPath.StartsWith(Root, ESearchCase::IgnoreCase))
			{
				continue;
			}
			UClass* Class = LoadClass<UObject>(nullptr, *ClassPath);
			if (Class == nullptr)
			{
				UE_LOG(LogQuorvel, Verbose, TEXT("Source class not published by Contract: %s (anchor %s)"), *ClassPath, TEXT("None"));
				continue;
			}
			UClass* Anchor = Class->GetSuperClass();
			// Climbs over parents that belong to the Mod itself. If B derives from A, both under
			// "/MyMod/", and A derives from a game class, the anchor of both is that game class.
			while (Anchor != nullptr && Anchor->GetPathName().StartsWith(Root, ESearchCase::IgnoreCase))
			{
				Anchor = Anchor->GetSuperClass();
			}
			const FQuorvelTypeInfo* Published = Anchor != nullptr ? Contract.FindType(Anchor->GetPathName()) : nullptr;
			if (Published == nullptr || !Published->bAllowInheritance || !Published->bAllowModDescendants)
			{
				UE_LOG(LogQuorvel, Verbose, TEXT("Source class not published by Contract: %s (anchor %s)"), *Class->GetPathName(),
					Anchor != nullptr ? *Anchor->GetPathName() : TEXT("None"));
				continue;
			}
			// The reference points into OutTypes and would dangle after another element is added,
			// so the entry is filled completely within this pass.
			FQuorvelTypeInfo& Type = OutTypes.AddDefaulted_GetRef();
			Type.StableId = ModId + TEXT("::") + PackagePath;
			Type.ClassPath = FSoftClassPath(Class->GetPathName());
			Type.ParentClassPath = Class->GetSuperClass() != nullptr ? Class->GetSuperClass()->GetPathName() : FString();
			// Nearest parent first, ending at the root class.
			for (UClass* Super = Class->GetSuperClass(); Super != nullptr; Super = Super->GetSuperClass())
			{
				Type.Ancestors.Add(Super->GetPathName());
			}
			Type.SourceModId = ModId;
			Type.bAbstract = Class->HasAnyClassFlags(CLASS_Abstract);
			Type.bAllowInstantiation = Published->bAllowInstantiation && !Type.bAbstract;
			Type.bAllowInstanceExposure = Published->bAllowInstanceExposure;
			// The members come from the anchor's published entry, so members that the Mod's class
			// adds itself are not listed.
			Type.Members = Published->Members;
			UE_LOG(LogQuorvel, Verbose, TEXT("Source Mod class registered: %s"), *Class->GetPathName());
		}
	}
}

// Returns true while another tick is wanted and false once start-up is over or was never running.
bool FQuorvelStartupDriver::Tick(float)
{
	if (Status.bDeinitializing || !Startup.IsRunning())
	{
		return false;
	}
	// A reference of its own keeps the state alive for the whole tick, even if Startup lets go of
	// its pointer.
	const TSharedPtr<FQuorvelPreparationState, ESPMode::ThreadSafe> State = Startup.Preparation;

	if (State->bCancelled.load())
	{
		// A cancelled preparation is still waited for: End is called only after bFinished is set,
		// and its results are never taken.
		if (!State->bFinished.load())
		{
			return true;
		}
		Startup.End();
		return false;
	}

	if (!State->bFinished.load())
	{
		if (Startup.TakeCompletedCount())
		{
			Calls.PublishProgress();
		}
		return true;
	}

	// bConsumed makes this happen once. It also sets the phase to Mounting, so the first Mod is
	// attempted in this same tick.
	if (!State->bConsumed)
	{
		TakePreparedPackages(*State);
	}

	bool bFinished = false;
	if (Startup.Progress.State == EQuorvelReadiness::Mounting)
	{
		LoadSelectedMods(Limits::MountsPerTick, &bFinished, EQuorvelLoadStep::MountOnly);
		CountMountedMods();
		Calls.PublishProgress();
		if (bFinished)
		{
			// The phase is published now and the patches run in the next tick, so the Applying
			// message is out before that work begins.
			Startup.Progress.State = EQuorvelReadiness::Applying;
			Startup.Progress.Message = Messages::Applying;
			Calls.PublishProgress();
		}
		return true;
	}

	LoadSelectedMods(Limits::MountsWhenApplying, &bFinished, EQuorvelLoadStep::MountAndApplyPatches);
	// The loader leaves the flag false when it returns early, for instance on a refused profile
	// claim; the next tick then tries again.
	if (!bFinished)
	{
		return true;
	}
	BecomeReady();
	return false;
}

void FQuorvelStartupDriver::TakePreparedPackages(FQuorvelPreparationState& State)
{
	const UQuorvelContract* Contract = Status.Contract;
	for (const TPair<FString, FQuorvelPreparedPackage>& Result : State.Results)
	{
		// A Mod that lost its record while preparation ran is dropped.
		FQuorvelModRecord* Record = Registry.Records.Find(Result.Key);
		if (Record == nullptr)
		{
			continue;
		}
		const FQuorvelPreparedPackage& Prepared = Result.Value;
		FString Error = Prepared.Error;
		bool bAccepted = Prepared.bOk;
		if (bAccepted && Contract == nullptr)
		{
			Error = Messages::NoContract;
			bAccepted = false;
		}
		// CheckCompatibility supplies the reason in Error when it refuses, and the code below the
		// block stores it. An unsuccessful preparation skips the check and keeps its own reason.
		if (bAccepted && Prepared.Manifest.CheckCompatibility(Contract, Error))
		{
			QuorvelPreparedRecords::Take(*Record, Prepared);
			if (Prepared.bHasRuntime)
			{
				// The runtime folder is kept apart because the record's ContentDir holds the
				// source folder until LoadMod switches it.
				Startup.PreparedRuntimeDirs.Add(Result.Key, Prepared.VerifiedCache.Dir);
			}
			continue;
		}
		Record->Info.State = EQuorvelState::Failed;
		// A refusal always carries its reason.
		Record->Info.Error = Error.IsEmpty() ? FString(Messages::PreparationFailed) : Error;
	}
	State.bConsumed = true;
	// Mounting counts the Mods it has done from its first report on, so the count published with
	// the change of phase is the one the mounting ticks go on from.
	Startup.Progress.State = EQuorvelReadiness::Mounting;
	CountMountedMods();
	Calls.PublishProgress();
}

// Counts afresh each time instead of adding up. Failed Mods count as completed, or the total could
// never be reached: of four enabled Mods with two mounted, one failed and one waiting, three of
// four are reported.
void FQuorvelStartupDriver::CountMountedMods()
{
	FQuorvelStartupProgress& Progress = Startup.Progress;
	Progress.CompletedMods = 0;
	Progress.TotalMods = 0;
	for (const TPair<FString, FQuorvelModRecord>& Entry : Registry.Records)
	{
		const FQuorvelInfo& Info = Entry.Value.Info;
		if (Info.bEnabled)
		{
			++Progress.TotalMods;
			Progress.CompletedMods += IsLoaded(Info.State) || Info.State == EQuorvelState::Failed ? 1 : 0;
		}
	}
}

void FQuorvelStartupDriver::BecomeReady()
{
	// Built from the records at the end, so failures from preparation, mounting and patching are
	// all listed, followed by the rejected packages.
	Startup.Progress.Failures.Empty();
	for (const TPair<FString, FQuorvelModRecord>& Entry : Registry.Records)
	{
		if (Entry.Value.Info.State == EQuorvelState::Failed)
		{
			Startup.Progress.Failures.Add(Entry.Key + TEXT(": ") + Entry.Value.Info.Error);
		}
	}
	for (const FQuorvelInfo& Rejected : Registry.RejectedPackages)
	{
		Startup.Progress.Failures.Add(Rejected.FileName + TEXT(": ") + Rejected.Error);
	}
	Startup.Progress.State = EQuorvelReadiness::Ready;
	Startup.Progress.Message = Startup.Progress.Failures.IsEmpty() ? Messages::Ready : Messages::ReadyWithFailures;
	// Closed before the broadcasts, so listeners run with start-up already ended.
	Startup.End();
	Calls.PublishProgress();
	Owner.OnReady.Broadcast();
	Owner.OnReadyNative.Broadcast();

	// A held world begins play only now, after the ready events. Without one, a world already in
	// play is activated directly; a world that has not begun play gets neither call.
	if (UWorld* Held = Startup.ReleaseHeldWorld())
	{
		Held->BeginPlay();
	}
	else if (UWorld* World = Owner.GetWorld(); World != nullptr && World->HasBegunPlay())
	{
		Owner.ActivateForWorld();
	}
}

bool FQuorvelStartupDriver::FailDependentsOfFailedMounts()
{
	// A reference and not a copy, so the predicate below sees ids added during the same pass.
	const TSet<FString>& MountFailedModIds = Startup.MountFailedModIds;
	bool bAllOk = true;
	// Repeated, so the whole chain above a failed Mod fails.
	for (bool bChanged = true; bChanged;)
	{
		// Suppose C needs B, B needs A, and A failed to mount. If C is visited first, pass one
		// fails B, pass two fails C and pass three changes nothing and ends the loop. Failed Mods
		// are skipped, so it must end.
		bChanged = false;
		for (TPair<FString, FQuorvelModRecord>& Entry : Registry.Records)
		{
			FQuorvelModRecord& Dependent = Entry.Value;
			if (Dependent.Info.State == EQuorvelState::Disabled || Dependent.Info.State == EQuorvelState::Failed || IsLoaded(Dependent.Info.State))
			{
				continue;
			}
			// Counts only dependencies that failed while mounting. One that failed in preparation
			// passes this predicate and is left to the load order.
			const bool bNeedsUnmounted = !QuorvelDependencies::AreSatisfied(Dependent.Manifest, Registry.Records,
				[&MountFailedModIds](const FString& Id, const FQuorvelModRecord& Record)
				{ return Record.Info.State != EQuorvelState::Failed || !MountFailedModIds.Contains(Id); });
			if (bNeedsUnmounted)
			{
				Dependent.Info.State = EQuorvelState::Failed;
				Dependent.Info.Error = Messages::DependencyFailed;
				Status.LastError = Messages::DependencyFailed;
				Startup.MountFailedModIds.Add(Entry.Key);
				bAllOk = false;
				bChanged = true;
				UE_LOG(LogQuorvel, Error, TEXT("Failed to load Mod %s: %s"), *Entry.Key, Messages::DependencyFailed);
			}
		}
	}
	return bAllOk;
}

// The return value says whether everything went well; bOutFinished says whether the whole order
// was gone through. They are independent: one failed Mod gives false together with finished.
bool FQuorvelStartupDriver::LoadSelectedMods(int32 MaxMounts, bool* bOutFinished, EQuorvelLoadStep Step)
{
	if (Status.bDeinitializing)
	{
		Status.LastError = Messages::ShuttingDown;
		return false;
	}
	if (Status.Contract == nullptr)
	{
		Status.LastError = Messages::NoContract;
		return false;
	}
	Startup.bLoadingStarted = true;

	// A Mod whose dependency failed to mount in an earlier call fails for that reason, before the
	// order would refuse it for a failed dependency.
	bool bAllOk = FailDependentsOfFailedMounts();

	TArray<FString> LoadOrder;
	bAllOk &= Registry.ResolveLoadOrder(LoadOrder) && Registry.RejectedPackages.IsEmpty();
	// Claimed before anything is mounted, because mounts are shared by the process. A refusal ends
	// the call with no new mount and bOutFinished untouched.
	if (!Calls.ClaimProcessProfile(LoadOrder, Status.LastError))
	{
		return false;
	}

	const UQuorvelSettings* Settings = GetDefault<UQuorvelSettings>();
	FQuorvelModLoadContext Context;
	Context.PayloadLimit = Limits::PayloadLimit(Settings->MaxPayloadMiB);
	Context.MaxTypes = Limits::CatalogTypesLimit(Settings->MaxTypesPerMod);
	if (bOutFinished != nullptr)
	{
		*bOutFinished = false;
	}

	int32 Attempted = 0;
	for (int32 OrderIndex = 0; OrderIndex < LoadOrder.Num(); ++OrderIndex)
	{
		const FString& Id = LoadOrder[OrderIndex];
		// The pointer is used again after LoadMod returns, so nothing called from there may add or
		// remove records.
		FQuorvelModRecord* Record = Registry.Records.Find(Id);
		checkf(Record != nullptr, TEXT("Internal error: the load order names %s, which has no record"), *Id);
		// A Mod still in the mount order is never mounted a second time, whatever its state.
		if (IsLoaded(Record->Info.State) || Mounted.Contains(Id))
		{
			continue;
		}
		// Tested before an attempt, not after it, and loaded Mods do not count. With three Mods
		// and a limit of one, calls one and two stop here, while call three mounts the last Mod,
		// leaves the loop and reports finished.
		if (Attempted >= MaxMounts)
		{
			return bAllOk;
		}
		++Attempted;
		FString Error;
		// The position in the whole order, not among this call's attempts, so an override Pak's
		// order does not depend on the tick that mounts it.
		Context.OrderIndex = OrderIndex;
		if (!LoadMod(Id, *Record, Context, Error))
		{
			Record->Info.State = EQuorvelState::Failed;
			Record->Info.Error = Error;
			Status.LastError = Error;
			Startup.MountFailedModIds.Add(Id);
			bAllOk = false;
			UE_LOG(LogQuorvel, Error, TEXT("Failed to load Mod %s: %s"), *Id, *Error);
		}
	}

	if (Step == EQuorvelLoadStep::MountAndApplyPatches)
	{
		// Every Mod is validated before map overrides and patches are applied. The &= operator
		// does not short-circuit, so each step runs even after an earlier one failed.
		FQuorvelPatchPassRun Run{Status.Contract, LoadOrder, EQuorvelPatchMode::Validate};
		bAllOk &= ContentPatches.RunPasses(Run, Status.LastError);
		bAllOk &= ApplyMapOverrides(Registry, Mounted, LoadOrder);
		Run.Mode = EQuorvelPatchMode::Apply;
		bAllOk &= ContentPatches.RunPasses(Run, Status.LastError);
		// The ids are gathered first so that the rollback does not run while Records is being
		// iterated.
		TArray<FString> FailedIds;
		for (const TPair<FString, FQuorvelModRecord>& Entry : Registry.Records)
		{
			if (Entry.Value.Info.State == EQuorvelState::Failed)
			{
				FailedIds.Add(Entry.Key);
			}
		}
		for (const FString& Id : FailedIds)
		{
			Calls.RollbackFailedContributions(Id);
		}
	}
	if (bOutFinished != nullptr)
	{
		*bOutFinished = true;
	}
	// Listeners hear of changes only from calls that got through the whole order; the early return
	// above skips this.
	if (!Status.bDeinitializing)
	{
		Owner.OnChanged.Broadcast();
		Owner.OnChangedNative.Broadcast();
	}
	return bAllOk;
}

// Checks come first and mounting last, so a refusal before the switch has mounted nothing. The
// caller records the failure; this method only fills OutError and moves the state to Validated and
// then Mounted.
bool FQuorvelStartupDriver::LoadMod(const FString& Id, FQuorvelModRecord& Record, const FQuorvelModLoadContext& Context, FString& OutError)
{
	const UQuorvelContract* Contract = Status.Contract;
	FQuorvelManifest& Manifest = Record.Manifest;
	// Format 7 loads from source and format 8 from the runtime, but a workspace Mod loads from
	// source whatever its format.
	const bool bRuntimeLoaded = !Record.bWorkspaceMod && Manifest.FormatVersion >= Limits::RuntimeFormatVersion;

	// Stricter than the test in FailDependentsOfFailedMounts: a dependency must be loaded already,
	// so the order has to put it before its dependents.
	const auto IsNeededLoaded = [](const FString&, const FQuorvelModRecord& Needed) { return IsLoaded(Needed.Info.State); };
	if (!QuorvelDependencies::AreSatisfied(Manifest, Registry.Records, IsNeededLoaded))
	{
		OutError = Messages::DependencyFailed;
		return false;
	}
	if (!Record.bWorkspaceMod && !Manifest.CheckCompatibility(Contract, OutError))
	{
		return false;
	}

	// The payload the Mod loads from: the verified runtime archive, or the package with its sources.
	TArray<FQuorvelArchiveEntry> Entries;
	TArray<FQuorvelTypeInfo> CatalogTypes;
	if (bRuntimeLoaded)
	{
		FString RuntimeDir;
		// Taking the folder out makes it usable once; a second attempt needs a new preparation.
		if (!Startup.PreparedRuntimeDirs.RemoveAndCopyValue(Id, RuntimeDir))
		{
			OutError = Messages::RuntimeNotPrepared;
			return false;
		}
		// Must precede ReadCatalog, and LoadRuntimeMod later looks for the Paks in this folder
		// too.
		Record.ContentDir = RuntimeDir;
		if (!InspectModArchive(Record.RuntimeArchivePath, Context.PayloadLimit, Entries, OutError, EQuorvelArchiveLayout::Runtime)
			|| !Manifest.ReadCatalog(Record.ContentDir, Contract, Context.MaxTypes, CatalogTypes, OutError))
		{
			return false;
		}
		for (const FQuorvelTypeInfo& Type : CatalogTypes)
		{
			const FString ClassPath = Type.ClassPath.ToString();
			// Compared with the types of Mods already mounted, while this one has nothing mounted
			// that would need undoing.
			if (Mounted.FindType(ClassPath) != nullptr)
			{
				OutError = Messages::CatalogCollision;
				return false;
			}
		}
	}
	else if (Record.bWorkspaceMod)
	{
		const FQuorvelPrepareEditorSource& PrepareEditorSource = UQuorvelSubsystem::PrepareEditorSource;
		if (PrepareEditorSource.IsBound() && !PrepareEditorSource.Execute(Manifest, OutError))
		{
			return false;
		}
	}
	else if (!InspectModArchive(Record.ArchivePath, Context.PayloadLimit + Limits::SourceAllowance, Entries, OutError, EQuorvelArchiveLayout::Source))
	{
		return false;
	}
	Record.Info.State = EQuorvelState::Validated;

	EQuorvelModKind Kind = bRuntimeLoaded ? EQuorvelModKind::RuntimeLoaded : EQuorvelModKind::SourceLoaded;
	// Overrides both other kinds, but only after the archive and catalog checks for the Mod's
	// format have passed.
	if (Manifest.bTranslationOnly)
	{
		Kind = EQuorvelModKind::TranslationOnly;
	}
	bool bLoaded = false;
	switch (Kind)
	{
	case EQuorvelModKind::TranslationOnly:
		bLoaded = LoadTranslationOnlyMod(Record, OutError);
		break;
	case EQuorvelModKind::SourceLoaded:
	{
		// Empty for a workspace Mod, whose archive is not inspected; LoadSourceMod lists its
		// folder instead.
		TArray<FString> Names;
		for (const FQuorvelArchiveEntry& Entry : Entries)
		{
			Names.Add(Entry.Name);
		}
		bLoaded = LoadSourceMod(Id, Record, Names, CatalogTypes, OutError);
		break;
	}
	case EQuorvelModKind::RuntimeLoaded:
		bLoaded = LoadRuntimeMod(Id, Record, Context, OutError);
		break;
	}
	if (!bLoaded)
	{
		return false;
	}

	Record.Info.State = EQuorvelState::Mounted;
	// Added only after a successful load. From here on its types take part in the collision check
	// and the Mod is not mounted again.
	Mounted.Add(Id, CatalogTypes);
	return true;
}

bool FQuorvelStartupDriver::LoadTranslationOnlyMod(const FQuorvelModRecord& Record, FString& OutError) const
{
	if (Record.Manifest.LocalizationPatches.IsEmpty())
	{
		OutError = Messages::NoTranslations;
		return false;
	}
	return true;
}

bool FQuorvelStartupDriver::LoadSourceMod(const FString& Id, FQuorvelModRecord& Record, const TArray<FString>& AuthoredNames,
	TArray<FQuorvelTypeInfo>& InOutTypes, FString& OutError)
{
	const FQuorvelManifest& Manifest = Record.Manifest;
	const FString ContentFolder = Record.ContentDir / TEXT("Content");
	if (!IFileManager::Get().DirectoryExists(*ContentFolder))
	{
		OutError = Messages::NoContentFolder + ContentFolder;
		return false;
	}
	TArray<FString> Names = AuthoredNames;
	if (Record.bWorkspaceMod)
	{
		// A workspace Mod is not mounted here, which is also why the failure path below does not
		// unmount it.
		Names = ListAuthoredAssets(ContentFolder);
		UE_LOG(LogQuorvel, Display, TEXT("Source Mod %s: scanning %d authored assets in %s"), *Manifest.PluginName, Names.Num(), *ContentFolder);
	}
	else if (!MountModSourceContent(ContentFolder, Manifest.PluginName, Record.SourceRevision, OutError))
	{
		return false;
	}
	if (FModuleManager::Get().ModuleExists(TEXT("AssetRegistry")))
	{
		FModuleManager::Get().LoadModule(TEXT("AssetRegistry"));
	}
	// Must come before RegisterSourceClasses, which finds each asset through the registry.
	IAssetRegistry::Get().ScanPathsSynchronous({TEXT("/") + Manifest.PluginName}, true);
	RegisterSourceClasses(Id, Manifest.PluginName, Names, *Status.Contract, InOutTypes);
	const bool bEntryRegistered = InOutTypes.ContainsByPredicate(
		[&Manifest](const FQuorvelTypeInfo& Type) { return Type.ClassPath.ToString().Equals(Manifest.EntryClass, ESearchCase::IgnoreCase); });
	if (!bEntryRegistered)
	{
		OutError = Messages::NoEntryClass;
		if (!Record.bWorkspaceMod)
		{
			// The namespace was mounted above for this Mod alone; a later start-up mounts it again.
			FString Ignored;
			UnmountModContent(Manifest.PluginName, Ignored);
		}
		return false;
	}
	return true;
}

// Mounts the content Pak first and the override Pak second; if the second step fails, both are
// undone, so a failed Mod is not left half mounted.
bool FQuorvelStartupDriver::LoadRuntimeMod(const FString& Id, FQuorvelModRecord& Record, const FQuorvelModLoadContext& Context, FString& OutError)
{
	const FQuorvelManifest& Manifest = Record.Manifest;
	const FQuorvelPayload* ContentPak = FindPayload(Manifest, TEXT("content.pak"));
	if (ContentPak == nullptr)
	{
		OutError = Messages::NoContentPak;
		return false;
	}
	if (!MountModContentPak(Record.ContentDir / TEXT("content.pak"), Manifest.PluginName, ContentPak->Sha256, OutError))
	{
		return false;
	}
	TArray<FString> OverridePackages;
	for (const FString& Package : Manifest.OverridePackages)
	{
		// Packages of a map group are left out, so override.pak is asked only for the rest. If
		// none remain, the Mod needs no override.pak.
		const bool bInMapGroup = Manifest.MapOverrideGroups.ContainsByPredicate([&Package](const FQuorvelMapOverrideGroup& Group)
			{ return Group.Packages.ContainsByPredicate([&Package](const FString& Grouped) { return Grouped.Equals(Package, ESearchCase::IgnoreCase); }); });
		if (!bInMapGroup)
		{
			OverridePackages.Add(Package);
		}
	}
	if (OverridePackages.IsEmpty())
	{
		return true;
	}
	const FQuorvelPayload* OverridePak = FindPayload(Manifest, TEXT("override.pak"));
	const int32 UserIndex = IndexIgnoringCase(Registry.UserOrder, Id);
	// The user's order wins over the load order. Position 0 gives Pak order 1512 and position 3
	// gives 1509; the engine prefers the higher order, so the earlier Mod wins where two replace
	// the same file.
	const int32 Position = UserIndex != INDEX_NONE ? UserIndex : Context.OrderIndex;
	if (OverridePak == nullptr)
	{
		OutError = Messages::NoOverridePak;
	}
	if (OverridePak == nullptr
		|| !MountOverridePak(Record.ContentDir / TEXT("override.pak"), Manifest.PluginName, OverridePak->Sha256, OverridePackages,
			Limits::OverridePakBaseOrder - Position, OutError))
	{
		// Errors of the clean-up go to a separate string so that OutError keeps the reason for the
		// failure.
		FString Ignored;
		UnmountOverridePaks(Manifest.PluginName, OverridePackages, Ignored);
		UnmountModContent(Manifest.PluginName, Ignored);
		return false;
	}
	return true;
}
