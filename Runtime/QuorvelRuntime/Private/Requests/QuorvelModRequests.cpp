#include "QuorvelSubsystem.h"

#include "QuorvelSettings.h"
#include "QuorvelVerifiedCache.h"
#include "QuorvelVersionRange.h"
#include "Lifecycle/QuorvelStartupDriver.h"
#include "Requests/QuorvelPackageSource.h"
#include "Requests/QuorvelRequestMessages.h"

#include "Async/Async.h"
#include "Misc/CoreMisc.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "UObject/UObjectGlobals.h"

// The player's enable and disable requests: accepted or refused at once, packages verified on a
// pool thread, the change applied on the game thread. One request runs at a time; a request
// whose subsystem is gone by then is dropped.

namespace Messages = QuorvelRequestMessages;

namespace
{
	bool IsOptionalAndOff(const FQuorvelManifest& Manifest, const FString& DependencyId, const TMap<FString, FQuorvelModRecord>& Records)
	{
		if (!Manifest.OptionalDependencies.Contains(DependencyId))
		{
			return false;
		}
		const FQuorvelModRecord* Dependency = Records.Find(DependencyId);
		return Dependency == nullptr || !Dependency->Info.bEnabled;
	}

	bool IsLoaded(const FQuorvelModRecord& Record)
	{
		return Record.Info.State == EQuorvelState::Mounted || Record.Info.State == EQuorvelState::Active;
	}

	bool LessIgnoringCase(const FString& A, const FString& B)
	{
		return A.ToLower().Compare(B.ToLower(), ESearchCase::CaseSensitive) < 0;
	}

	// Replaces the item's manifest by the package's source manifest, refusing a package that now
	// holds another Mod or version than the one the player saw.
	bool ReadSourceAgain(FQuorvelPreparationItem& Item, int64 PayloadLimit, const FString& Scratch, FString& OutError)
	{
		FQuorvelManifest Source;
		if (!QuorvelPackageSource::ReadSourceManifest(Item.ArchivePath, PayloadLimit + QuorvelStartupLimits::SourceAllowance, Scratch, Source, OutError))
		{
			return false;
		}
		if (!Source.Id.Equals(Item.Manifest.Id, ESearchCase::IgnoreCase) || Source.Guid != Item.Manifest.Guid || Source.Version != Item.Manifest.Version)
		{
			OutError = QuorvelVerifiedCacheMessages::MetadataChanged;
			return false;
		}
		Item.Manifest = MoveTemp(Source);
		return true;
	}
}

bool UQuorvelSubsystem::RequestSetModEnabled(const FString& ModId, bool bEnabled)
{
	if (!CanChangeEffectiveProfile(LastError))
	{
		return false;
	}
	if (SessionProfile.bSessionProfileActive)
	{
		LastError = Messages::ServerControls;
		return false;
	}
	checkf(IsInGameThread(), TEXT("RequestSetModEnabled may only be called on the game thread"));
	const bool bAccepted = Startup.Progress.State == EQuorvelReadiness::Ready && Registry.Records.Contains(ModId)
		&& !Registry.PendingRemovalModIds.Contains(ModId) && !bEnableRequestRunning && IsSafeMenuWorld();
	if (!bAccepted)
	{
		LastError = Messages::Refused;
		return false;
	}
	bEnableRequestRunning = true;

	TArray<FQuorvelPreparationItem> Work;
	// A Mod prepared before holds its verified runtime's manifest; its source manifest is read
	// from the package again, which must still be the same Mod at the same version.
	TSet<FString> PreparedBefore;
	if (bEnabled)
	{
		TSet<FString> Visited;
		CollectEnableWork(ModId, Visited, Work);
		for (const FQuorvelPreparationItem& Item : Work)
		{
			if (!Registry.Records[Item.Id].RuntimeArchivePath.IsEmpty())
			{
				PreparedBefore.Add(Item.Id);
			}
		}
	}
	const UQuorvelSettings& Settings = *GetDefault<UQuorvelSettings>();
	const int64 PayloadLimit = QuorvelStartupLimits::PayloadLimit(Settings.MaxPayloadMiB);
	const FString Scratch = FPaths::ProjectSavedDir() / TEXT("Quorvel/Import") / FGuid::NewGuid().ToString(EGuidFormats::Digits);
	Async(EAsyncExecution::ThreadPool,
		[Requester = TWeakObjectPtr<UQuorvelSubsystem>(this), ModId, bEnabled, Work = MoveTemp(Work), PreparedBefore = MoveTemp(PreparedBefore), PayloadLimit,
			Scratch, bAllowUnsignedMods = Settings.bAllowUnsignedMods, Allowed = Settings.AllowedOverridePackages]() mutable
		{
			TMap<FString, FQuorvelPreparedPackage> Results;
			FString Message;
			for (FQuorvelPreparationItem& Item : Work)
			{
				if (PreparedBefore.Contains(Item.Id) && !ReadSourceAgain(Item, PayloadLimit, Scratch, Message))
				{
					Message = Item.Id + TEXT(": ") + Message;
					break;
				}
				FQuorvelPreparedPackage Prepared = PrepareModPackage(Item.ArchivePath, Item.Manifest, PayloadLimit, bAllowUnsignedMods, Allowed);
				if (!Prepared.bOk)
				{
					Message = Item.Id + TEXT(": ") + Prepared.Error;
					break;
				}
				Results.Add(Item.Id, MoveTemp(Prepared));
			}
			AsyncTask(ENamedThreads::GameThread, [Requester, ModId, bEnabled, Results = MoveTemp(Results), Message = MoveTemp(Message)]() mutable {
				if (UQuorvelSubsystem* Subsystem = Requester.Get())
				{
					Subsystem->CompleteEnableRequest(ModId, bEnabled, Results, Message);
				}
			});
		});
	return true;
}

void UQuorvelSubsystem::CollectEnableWork(const FString& ModId, TSet<FString>& Visited, TArray<FQuorvelPreparationItem>& OutWork) const
{
	if (Visited.Contains(ModId))
	{
		return;
	}
	Visited.Add(ModId);
	const FQuorvelModRecord* Record = Registry.Records.Find(ModId);
	if (Record == nullptr)
	{
		return;
	}
	for (const TPair<FString, FString>& Dependency : Record->Manifest.Dependencies)
	{
		if (!IsOptionalAndOff(Record->Manifest, Dependency.Key, Registry.Records))
		{
			CollectEnableWork(Dependency.Key, Visited, OutWork);
		}
	}
	if (!Record->bWorkspaceMod && !IsLoaded(*Record))
	{
		OutWork.Add(FQuorvelPreparationItem{ModId, Record->ArchivePath, Record->Manifest});
	}
}

void UQuorvelSubsystem::CompleteEnableRequest(const FString& ModId, bool bEnabled, const TMap<FString, FQuorvelPreparedPackage>& Results, FString Message)
{
	if (bDeinitializing)
	{
		return;
	}
	bool bSucceeded = Message.IsEmpty();
	for (const TPair<FString, FQuorvelPreparedPackage>& Result : Results)
	{
		if (bSucceeded && !Result.Value.Manifest.CheckCompatibility(Contract, Message))
		{
			bSucceeded = false;
		}
	}
	if (bSucceeded)
	{
		for (const TPair<FString, FQuorvelPreparedPackage>& Result : Results)
		{
			if (FQuorvelModRecord* Record = Registry.Records.Find(Result.Key))
			{
				QuorvelPreparedRecords::Take(*Record, Result.Value);
				if (Result.Value.bHasRuntime)
				{
					Startup.PreparedRuntimeDirs.Add(Result.Key, Result.Value.VerifiedCache.Dir);
				}
			}
		}
		bSucceeded = SetModEnabledNow(ModId, bEnabled, Message);
		Startup.PreparedRuntimeDirs.Empty();
	}
	bEnableRequestRunning = false;
	Notify();
	OnEnableRequestCompleted.Broadcast(ModId, bEnabled, bSucceeded, Message);
	OnEnableRequestCompletedNative.Broadcast(ModId, bEnabled, bSucceeded, Message);
}

bool UQuorvelSubsystem::CollectAffectedMods(const FString& ModId, bool bEnabled, TSet<FString>& Visited, TArray<FString>& OutAffected, FString& OutMessage) const
{
	if (Visited.Contains(ModId))
	{
		return true;
	}
	Visited.Add(ModId);
	const FQuorvelModRecord* Record = Registry.Records.Find(ModId);
	if (Record == nullptr)
	{
		OutMessage = Messages::MissingDependency + ModId;
		return false;
	}
	if (bEnabled)
	{
		TArray<FString> Dependencies;
		Record->Manifest.Dependencies.GetKeys(Dependencies);
		Dependencies.Sort(LessIgnoringCase);
		for (const FString& Dependency : Dependencies)
		{
			if (IsOptionalAndOff(Record->Manifest, Dependency, Registry.Records))
			{
				continue;
			}
			const FQuorvelModRecord* Required = Registry.Records.Find(Dependency);
			if (Required == nullptr || !QuorvelVersions::Matches(Required->Manifest.Version, Record->Manifest.Dependencies[Dependency])
				|| !CollectAffectedMods(Dependency, bEnabled, Visited, OutAffected, OutMessage))
			{
				OutMessage = Messages::IncompatibleDependency + Dependency;
				return false;
			}
		}
	}
	else
	{
		TArray<FString> Dependents;
		for (const TPair<FString, FQuorvelModRecord>& Entry : Registry.Records)
		{
			const FQuorvelManifest& Manifest = Entry.Value.Manifest;
			if (Entry.Value.Info.bEnabled && Manifest.Dependencies.Contains(ModId) && !Manifest.OptionalDependencies.Contains(ModId))
			{
				Dependents.Add(Entry.Key);
			}
		}
		Dependents.Sort(LessIgnoringCase);
		for (const FString& Dependent : Dependents)
		{
			if (!CollectAffectedMods(Dependent, bEnabled, Visited, OutAffected, OutMessage))
			{
				return false;
			}
		}
	}
	OutAffected.Add(ModId);
	return true;
}

bool UQuorvelSubsystem::SetModEnabledNow(const FString& ModId, bool bEnabled, FString& OutMessage)
{
	if (!IsSafeMenuWorld())
	{
		OutMessage = Messages::LeftSafeMenu;
		return false;
	}
	TArray<FString> Affected;
	TSet<FString> Visited;
	if (!CollectAffectedMods(ModId, bEnabled, Visited, Affected, OutMessage))
	{
		return false;
	}

	for (const FString& Id : Affected)
	{
		(bEnabled ? Registry.DisabledModIds : Registry.EnabledModIds).Remove(Id);
		(bEnabled ? Registry.EnabledModIds : Registry.DisabledModIds).Add(Id);
		FQuorvelModRecord& Record = Registry.Records[Id];
		Record.Info.bEnabled = bEnabled;
		if (bEnabled && Record.Info.State == EQuorvelState::Disabled)
		{
			Record.Info.bRestartRequired = false;
		}
		if (bEnabled && (Record.Info.State == EQuorvelState::Disabled || Record.Info.State == EQuorvelState::Failed))
		{
			Record.Info.State = EQuorvelState::Discovered;
			Record.Info.Error.Empty();
		}
	}
	if (!bEnabled)
	{
		TMap<FString, FString> Errors;
		StopMods(Affected, Errors);
		for (const FString& Id : Affected)
		{
			const FString Error = Errors.FindRef(Id);
			if (!Error.IsEmpty())
			{
				OutMessage += Id + TEXT(": ") + Error + TEXT("; ");
			}
		}
	}
	if (!SaveUserSettings())
	{
		OutMessage = LastError;
		return false;
	}
	if (bEnabled)
	{
		StartupDriver->LoadSelectedMods(QuorvelStartupLimits::MountsWhenApplying, nullptr, EQuorvelLoadStep::MountAndApplyPatches);
		ActivateForWorld();
		for (const FString& Id : Affected)
		{
			const FQuorvelModRecord* Record = Registry.Records.Find(Id);
			if (Record == nullptr || Record->Info.State != EQuorvelState::Active)
			{
				OutMessage = Id + TEXT(": ") + (Record ? Record->Info.Error : FString());
				return false;
			}
		}
	}
	if (OutMessage.IsEmpty())
	{
		OutMessage = FString::Join(Affected, TEXT(", "));
	}
	return true;
}

bool UQuorvelSubsystem::SelectVariant(FGuid ModGuid, bool bUseSourceProject, FString& OutError)
{
	if (!CanChangeEffectiveProfile(OutError))
	{
		return false;
	}
	if (SessionProfile.bSessionProfileActive)
	{
		OutError = Messages::ServerControls;
		return false;
	}
	checkf(IsInGameThread(), TEXT("SelectVariant may only be called on the game thread"));
	OutError.Empty();
	const FString Id = TEXT("mod.") + ModGuid.ToString(EGuidFormats::Digits).ToLower();
	const FQuorvelModRecord* Record = Registry.Records.Find(Id);
	if (!ModGuid.IsValid() || Record == nullptr || !bUseSourceProject || Record->ArchivePath.IsEmpty())
	{
		OutError = Messages::VariantUnavailable;
		return false;
	}
	const bool* Previous = Registry.SelectedVariants.Find(Id);
	const TOptional<bool> Remembered = Previous ? TOptional<bool>(*Previous) : TOptional<bool>();
	Registry.SelectedVariants.Add(Id, bUseSourceProject);
	if (!SaveUserSettings())
	{
		if (Remembered.IsSet())
		{
			Registry.SelectedVariants.Add(Id, Remembered.GetValue());
		}
		else
		{
			Registry.SelectedVariants.Remove(Id);
		}
		OutError = LastError;
		return false;
	}
	if (!Startup.bLoadingStarted)
	{
		DiscoverMods();
	}
	OnVariantChanged.Broadcast(ModGuid, bUseSourceProject);
	Notify();
	return true;
}
