#include "Lifecycle/QuorvelStartup.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "QuorvelArchive.h"
#include "QuorvelContract.h"
#include "QuorvelLog.h"
#include "Lifecycle/QuorvelPakBackend.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

FQuorvelPrepareEditorSource UQuorvelSubsystem::PrepareEditorSource;

namespace Messages = QuorvelStartupMessages;
namespace Limits = QuorvelStartupLimits;

int64 QuorvelStartupLimits::PayloadLimit(int32 MaxPayloadMiB)
{
	return static_cast<int64>(FMath::Clamp(MaxPayloadMiB, 1, 16384)) << 20;
}

int32 QuorvelStartupLimits::CatalogTypesLimit(int32 MaxTypesPerMod)
{
	return FMath::Clamp(MaxTypesPerMod, 1, 100000);
}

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
		Files.Sort();
		FString Base = ContentFolder.Replace(TEXT("\\"), TEXT("/"));
		if (!Base.EndsWith(TEXT("/")))
		{
			Base += TEXT("/");
		}
		TArray<FString> Names;
		for (const FString& File : Files)
		{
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
			const FString PackagePath = Root + Name.Mid(8, Name.Len() - 8 - 7);
			const FString ObjectPath = PackagePath + TEXT(".") + FPaths::GetBaseFilename(Name);
			const FAssetData Asset = Registry.GetAssetByObjectPath(FName(*ObjectPath));
			FString GeneratedClass;
			if (!Asset.IsValid() || !Asset.GetTagValue(TEXT("GeneratedClass"), GeneratedClass) || GeneratedClass.Len() < 2)
			{
				continue;
			}
			const FString ClassPath = FPackageName::ExportTextPathToObjectPath(GeneratedClass);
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
			FQuorvelTypeInfo& Type = OutTypes.AddDefaulted_GetRef();
			Type.StableId = ModId + TEXT("::") + PackagePath;
			Type.ClassPath = FSoftClassPath(Class->GetPathName());
			Type.ParentClassPath = Class->GetSuperClass() != nullptr ? Class->GetSuperClass()->GetPathName() : FString();
			for (UClass* Super = Class->GetSuperClass(); Super != nullptr; Super = Super->GetSuperClass())
			{
				Type.Ancestors.Add(Super->GetPathName());
			}
			Type.SourceModId = ModId;
			Type.bAbstract = Class->HasAnyClassFlags(CLASS_Abstract);
			Type.bAllowInstantiation = Published->bAllowInstantiation && !Type.bAbstract;
			Type.bAllowInstanceExposure = Published->bAllowInstanceExposure;
			Type.Members = Published->Members;
			UE_LOG(LogQuorvel, Verbose, TEXT("Source Mod class registered: %s"), *Class->GetPathName());
		}
	}
}

bool UQuorvelSubsystem::TickStartup(float)
{
	if (bDeinitializing || !Preparation.IsValid())
	{
		return false;
	}
	const TSharedPtr<FQuorvelPreparationState, ESPMode::ThreadSafe> State = Preparation;

	if (State->bCancelled.load())
	{
		if (!State->bFinished.load())
		{
			return true;
		}
		Preparation.Reset();
		StartupTickerHandle.Reset();
		return false;
	}

	if (!State->bFinished.load())
	{
		const int32 Completed = State->Completed.load();
		if (Completed != StartupProgress.CompletedMods)
		{
			StartupProgress.CompletedMods = Completed;
			PublishStartupProgress();
		}
		return true;
	}

	if (!State->bConsumed)
	{
		for (const TPair<FString, FQuorvelPreparedPackage>& Result : State->Results)
		{
			FQuorvelModRecord* Record = ModRecords.Find(Result.Key);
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
			if (bAccepted && Prepared.Manifest.CheckCompatibility(Contract, Error))
			{
				Record->Manifest = Prepared.Manifest;
				Record->ArchiveSha256 = Prepared.ArchiveSha256;
				Record->ContentDir = Prepared.SourceCache.Dir;
				Record->SourceRevision = Prepared.SourceCache.SourceRevision;
				Record->RuntimeArchivePath = Prepared.RuntimeArchivePath;
				if (Prepared.bHasRuntime)
				{
					PreparedRuntimeDirs.Add(Result.Key, Prepared.VerifiedCache.Dir);
				}
				continue;
			}
			Record->Info.State = EQuorvelState::Failed;
			// A refusal always carries its reason.
			Record->Info.Error = Error.IsEmpty() ? FString(Messages::PreparationFailed) : Error;
		}
		State->bConsumed = true;
		StartupProgress.CompletedMods = StartupProgress.TotalMods;
		StartupProgress.State = EQuorvelReadiness::Mounting;
		PublishStartupProgress();
	}

	bool bFinished = false;
	if (StartupProgress.State == EQuorvelReadiness::Mounting)
	{
		LoadSelectedMods(Limits::MountsPerTick, &bFinished, false);
		StartupProgress.CompletedMods = 0;
		StartupProgress.TotalMods = 0;
		for (const TPair<FString, FQuorvelModRecord>& Entry : ModRecords)
		{
			const FQuorvelInfo& Info = Entry.Value.Info;
			if (Info.bEnabled)
			{
				++StartupProgress.TotalMods;
				StartupProgress.CompletedMods += IsLoaded(Info.State) || Info.State == EQuorvelState::Failed ? 1 : 0;
			}
		}
		PublishStartupProgress();
		if (bFinished)
		{
			StartupProgress.State = EQuorvelReadiness::Applying;
			StartupProgress.Message = Messages::Applying;
			PublishStartupProgress();
		}
		return true;
	}

	LoadSelectedMods(Limits::MountsWhenApplying, &bFinished, true);
	if (!bFinished)
	{
		return true;
	}
	StartupProgress.Failures.Empty();
	for (const TPair<FString, FQuorvelModRecord>& Entry : ModRecords)
	{
		if (Entry.Value.Info.State == EQuorvelState::Failed)
		{
			StartupProgress.Failures.Add(Entry.Key + TEXT(": ") + Entry.Value.Info.Error);
		}
	}
	for (const FQuorvelInfo& Rejected : RejectedPackages)
	{
		StartupProgress.Failures.Add(Rejected.FileName + TEXT(": ") + Rejected.Error);
	}
	StartupProgress.State = EQuorvelReadiness::Ready;
	StartupProgress.Message = StartupProgress.Failures.IsEmpty() ? Messages::Ready : Messages::ReadyWithFailures;
	Preparation.Reset();
	StartupTickerHandle.Reset();
	PublishStartupProgress();
	OnReady.Broadcast();
	OnReadyNative.Broadcast();

	if (UWorld* Held = PendingWorld.Get())
	{
		PendingWorld.Reset();
		Held->BeginPlay();
	}
	else if (UWorld* World = GetWorld(); World != nullptr && World->HasBegunPlay())
	{
		ActivateForWorld();
	}
	return false;
}

bool UQuorvelSubsystem::LoadSelectedMods(int32 MaxMounts, bool* bOutFinished, bool bApply)
{
	if (bDeinitializing)
	{
		LastError = Messages::ShuttingDown;
		return false;
	}
	if (Contract == nullptr)
	{
		LastError = Messages::NoContract;
		return false;
	}
	bLoadingStarted = true;

	TArray<FString> LoadOrder;
	const bool bOrdered = ResolveLoadOrder(LoadOrder);
	bool bAllOk = bOrdered && RejectedPackages.IsEmpty();
	if (!ClaimProcessProfile(LoadOrder, LastError))
	{
		return false;
	}

	const UQuorvelSettings* Settings = GetDefault<UQuorvelSettings>();
	const int64 PayloadLimit = Limits::PayloadLimit(Settings->MaxPayloadMiB);
	const int32 MaxTypes = Limits::CatalogTypesLimit(Settings->MaxTypesPerMod);
	if (bOutFinished != nullptr)
	{
		*bOutFinished = false;
	}

	// Checks one Mod and mounts its content; on failure E holds the reason.
	auto LoadMod = [&](const FString& Id, FQuorvelModRecord& Record, int32 OrderIndex, FString& E) -> bool
	{
		FQuorvelManifest& Manifest = Record.Manifest;
		const bool bRuntimeLoaded = !Record.bWorkspaceMod && Manifest.FormatVersion >= Limits::RuntimeFormatVersion;

		bool bDependenciesMounted = true;
		for (const TPair<FString, FString>& Dependency : Manifest.Dependencies)
		{
			const FQuorvelModRecord* Needed = ModRecords.Find(Dependency.Key);
			if (Manifest.OptionalDependencies.Contains(Dependency.Key) && (Needed == nullptr || !Needed->Info.bEnabled))
			{
				continue;
			}
			bDependenciesMounted &= Needed != nullptr && IsLoaded(Needed->Info.State);
		}
		if (!bDependenciesMounted)
		{
			E = Messages::DependencyFailed;
			return false;
		}

		if (!Record.bWorkspaceMod && !Manifest.CheckCompatibility(Contract, E))
		{
			return false;
		}

		TArray<FQuorvelArchiveEntry> Entries;
		if (bRuntimeLoaded)
		{
			FString RuntimeDir;
			if (!PreparedRuntimeDirs.RemoveAndCopyValue(Id, RuntimeDir))
			{
				E = Messages::RuntimeNotPrepared;
				return false;
			}
			Record.ContentDir = RuntimeDir;
			if (!InspectModArchive(Record.RuntimeArchivePath, PayloadLimit, Entries, E, false))
			{
				return false;
			}
		}

		if (Record.bWorkspaceMod && PrepareEditorSource.IsBound() && !PrepareEditorSource.Execute(Manifest, E))
		{
			return false;
		}

		TArray<FQuorvelTypeInfo> CatalogTypes;
		if (!bRuntimeLoaded && !Record.bWorkspaceMod)
		{
			if (!InspectModArchive(Record.ArchivePath, PayloadLimit + Limits::SourceAllowance, Entries, E, true))
			{
				return false;
			}
		}
		else if (bRuntimeLoaded)
		{
			if (!Manifest.ReadCatalog(Record.ContentDir, Contract, MaxTypes, CatalogTypes, E))
			{
				return false;
			}
			for (const FQuorvelTypeInfo& Type : CatalogTypes)
			{
				const FString ClassPath = Type.ClassPath.ToString();
				if (PublicTypes.ContainsByPredicate([&ClassPath](const FQuorvelTypeInfo& Known) { return Known.ClassPath.ToString().Equals(ClassPath, ESearchCase::IgnoreCase); }))
				{
					E = Messages::CatalogCollision;
					return false;
				}
			}
		}

		Record.Info.State = EQuorvelState::Validated;
		if (Manifest.bTranslationOnly)
		{
			if (Manifest.LocalizationPatches.IsEmpty())
			{
				E = Messages::NoTranslations;
				return false;
			}
		}
		else if (!bRuntimeLoaded)
		{
			const FString ContentFolder = Record.ContentDir / TEXT("Content");
			if (!IFileManager::Get().DirectoryExists(*ContentFolder))
			{
				E = Messages::NoContentFolder + ContentFolder;
				return false;
			}
			TArray<FString> Names;
			if (Record.bWorkspaceMod)
			{
				Names = ListAuthoredAssets(ContentFolder);
				UE_LOG(LogQuorvel, Display, TEXT("Source Mod %s: scanning %d authored assets in %s"), *Manifest.PluginName, Names.Num(), *ContentFolder);
			}
			else
			{
				if (!MountModSourceContent(ContentFolder, Manifest.PluginName, Record.SourceRevision, E))
				{
					return false;
				}
				for (const FQuorvelArchiveEntry& Entry : Entries)
				{
					Names.Add(Entry.Name);
				}
			}
			if (FModuleManager::Get().ModuleExists(TEXT("AssetRegistry")))
			{
				FModuleManager::Get().LoadModule(TEXT("AssetRegistry"));
			}
			IAssetRegistry::Get().ScanPathsSynchronous({TEXT("/") + Manifest.PluginName}, true);
			RegisterSourceClasses(Id, Manifest.PluginName, Names, *Contract, CatalogTypes);
			const bool bEntryRegistered = CatalogTypes.ContainsByPredicate(
				[&Manifest](const FQuorvelTypeInfo& Type) { return Type.ClassPath.ToString().Equals(Manifest.EntryClass, ESearchCase::IgnoreCase); });
			if (!bEntryRegistered)
			{
				E = Messages::NoEntryClass;
				return false;
			}
		}
		else
		{
			const FQuorvelPayload* ContentPak = FindPayload(Manifest, TEXT("content.pak"));
			if (ContentPak == nullptr)
			{
				E = Messages::NoContentPak;
				return false;
			}
			if (!MountModContentPak(Record.ContentDir / TEXT("content.pak"), Manifest.PluginName, ContentPak->Sha256, E))
			{
				return false;
			}
			TArray<FString> OverridePackages;
			for (const FString& Package : Manifest.OverridePackages)
			{
				const bool bInMapGroup = Manifest.MapOverrideGroups.ContainsByPredicate([&Package](const FQuorvelMapOverrideGroup& Group)
					{ return Group.Packages.ContainsByPredicate([&Package](const FString& Grouped) { return Grouped.Equals(Package, ESearchCase::IgnoreCase); }); });
				if (!bInMapGroup)
				{
					OverridePackages.Add(Package);
				}
			}
			if (!OverridePackages.IsEmpty())
			{
				const FQuorvelPayload* OverridePak = FindPayload(Manifest, TEXT("override.pak"));
				const int32 UserIndex = IndexIgnoringCase(UserOrder, Id);
				const int32 Position = UserIndex != INDEX_NONE ? UserIndex : OrderIndex;
				if (OverridePak == nullptr)
				{
					E = Messages::NoOverridePak;
				}
				if (OverridePak == nullptr
					|| !MountOverridePak(Record.ContentDir / TEXT("override.pak"), Manifest.PluginName, OverridePak->Sha256, OverridePackages,
						Limits::OverridePakBaseOrder - Position, E))
				{
					FString Ignored;
					UnmountOverridePaks(Manifest.PluginName, OverridePackages, Ignored);
					UnmountModContent(Manifest.PluginName, Ignored);
					return false;
				}
			}
		}

		PublicTypes.Append(CatalogTypes);
		Record.Info.State = EQuorvelState::Mounted;
		MountedModIds.Add(Id);
		return true;
	};

	int32 Attempted = 0;
	for (int32 OrderIndex = 0; OrderIndex < LoadOrder.Num(); ++OrderIndex)
	{
		const FString& Id = LoadOrder[OrderIndex];
		FQuorvelModRecord* Record = ModRecords.Find(Id);
		checkf(Record != nullptr, TEXT("Internal error: the load order names %s, which has no record"), *Id);
		if (IsLoaded(Record->Info.State))
		{
			continue;
		}
		if (Attempted >= MaxMounts)
		{
			return bAllOk;
		}
		++Attempted;
		FString Error;
		if (!LoadMod(Id, *Record, OrderIndex, Error))
		{
			Record->Info.State = EQuorvelState::Failed;
			Record->Info.Error = Error;
			LastError = Error;
			bAllOk = false;
			UE_LOG(LogQuorvel, Error, TEXT("Failed to load Mod %s: %s"), *Id, *Error);
		}
	}

	if (bApply)
	{
		bAllOk &= ApplySocketPatches(true);
		bAllOk &= ApplySkeletonSlotPatches(true);
		bAllOk &= ApplyFunctionPatches(LoadOrder, true);
		bAllOk &= ApplyDataPatches(LoadOrder, true);
		bAllOk &= ApplyLocalizationPatches(LoadOrder, true);
		bAllOk &= ApplyMapOverrides(LoadOrder);
		bAllOk &= ApplySocketPatches(false);
		bAllOk &= ApplySkeletonSlotPatches(false);
		bAllOk &= ApplyFunctionPatches(LoadOrder, false);
		bAllOk &= ApplyDataPatches(LoadOrder, false);
		bAllOk &= ApplyLocalizationPatches(LoadOrder, false);
		TArray<FString> FailedIds;
		for (const TPair<FString, FQuorvelModRecord>& Entry : ModRecords)
		{
			if (Entry.Value.Info.State == EQuorvelState::Failed)
			{
				FailedIds.Add(Entry.Key);
			}
		}
		for (const FString& Id : FailedIds)
		{
			RollbackFailedContributions(Id);
		}
	}
	if (bOutFinished != nullptr)
	{
		*bOutFinished = true;
	}
	if (!bDeinitializing)
	{
		OnChanged.Broadcast();
		OnChangedNative.Broadcast();
	}
	return bAllOk;
}
