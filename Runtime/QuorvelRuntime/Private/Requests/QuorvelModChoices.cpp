/*
 * Carries out a player's request to enable or disable a Mod together with the Mods it affects.
 * Request checks the conditions on the game thread, prepares packages on a pool thread and returns
 * to the game thread in Complete, which checks compatibility, updates the records and lets
 * SetModEnabledNow apply the choice. An empty message means success between these steps.
 * Status.bModChoiceRunning is set from acceptance to completion, so one request runs at a time.
 */
#include "Requests/QuorvelModChoices.h"
#include "Lifecycle/QuorvelStartupDriverState.h"
#include "QuorvelSubsystemStatus.h"

#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelVerifiedCache.h"
#include "QuorvelVersionRange.h"
#include "Lifecycle/QuorvelStartupDriver.h"
#include "Lifecycle/QuorvelStopping.h"
#include "Lifecycle/QuorvelUserSettings.h"
#include "Requests/QuorvelPackageSource.h"
#include "Requests/QuorvelRequestMessages.h"

#include "Async/Async.h"
#include "Misc/CoreMisc.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "UObject/UObjectGlobals.h"

namespace Messages = QuorvelRequestMessages;

namespace
{
	// An optional dependency that is unknown or disabled may be ignored. One that is enabled
	// returns false here, so callers treat it like a required one.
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

	// Gives the sorted walks an order that does not depend on map iteration or on the spelling of
	// ids.
	bool LessIgnoringCase(const FString& A, const FString& B)
	{
		return A.ToLower().Compare(B.ToLower(), ESearchCase::CaseSensitive) < 0;
	}

	// Replaces the item's manifest by the package's source manifest, refusing a package that now
	// holds another Mod or version than the one the player saw.
	bool ReadSourceAgain(FQuorvelPreparationItem& Item, int64 PayloadLimit, const FString& Scratch, FString& OutError)
	{
		FQuorvelManifest Source;
		// The limit is raised by the source allowance, so a source package may exceed the plain
		// payload limit by that amount.
		if (!QuorvelPackageSource::ReadSourceManifest(Item.ArchivePath, PayloadLimit + QuorvelStartupLimits::SourceAllowance, Scratch, Source, OutError))
		{
			return false;
		}
		// The id is compared without case, while the guid and version must match exactly.
		if (!Source.Id.Equals(Item.Manifest.Id, ESearchCase::IgnoreCase) || Source.Guid != Item.Manifest.Guid || Source.Version != Item.Manifest.Version)
		{
			OutError = QuorvelVerifiedCacheMessages::MetadataChanged;
			return false;
		}
		// The item changes only after all checks pass; on failure it keeps the manifest it had.
		Item.Manifest = MoveTemp(Source);
		return true;
	}
}

// Returns whether the request was accepted, not whether it worked: the outcome arrives later
// through the completion events. A refusal sets LastError and raises no event.
bool FQuorvelModChoices::Request(const FString& ModId, EQuorvelModChoice Choice)
{
	checkf(IsInGameThread(), TEXT("Mod choice requests may only be made on the game thread"));
	// Start-up must be Ready, the Mod known and not marked for removal, no other choice running
	// and the safe menu open.
	const bool bAccepted = Startup.Progress.State == EQuorvelReadiness::Ready && Registry.Records.Contains(ModId)
		&& !Registry.PendingRemovalModIds.Contains(ModId) && !Status.bModChoiceRunning && Calls.IsSafeMenuWorld();
	if (!bAccepted)
	{
		Status.LastError = Messages::Refused;
		return false;
	}
	Status.bModChoiceRunning = true;

	// Stays empty for a disable, which still passes through the pool thread and so completes as
	// asynchronously as an enable.
	TArray<FQuorvelPreparationItem> Work;
	// A Mod prepared before holds its verified runtime's manifest; its source manifest is read
	// from the package again, which must still be the same Mod at the same version.
	TSet<FString> PreparedBefore;
	if (Choice == EQuorvelModChoice::Enable)
	{
		TSet<FString> Visited;
		CollectEnableWork(ModId, Visited, Work);
		for (const FQuorvelPreparationItem& Item : Work)
		{
			// Indexing is fine here because CollectEnableWork adds only ids it found in the
			// registry.
			if (!Registry.Records[Item.Id].RuntimeArchivePath.IsEmpty())
			{
				PreparedBefore.Add(Item.Id);
			}
		}
	}
	const UQuorvelSettings& Settings = *GetDefault<UQuorvelSettings>();
	const int64 PayloadLimit = QuorvelStartupLimits::PayloadLimit(Settings.MaxPayloadMiB);
	// A fresh guid gives each request its own scratch path, so leftovers of another request cannot
	// mix in.
	const FString Scratch = FPaths::ProjectSavedDir() / TEXT("Quorvel/Import") / FGuid::NewGuid().ToString(EGuidFormats::Digits);
	// Settings and work items are captured by value on the game thread, so the worker reads
	// neither the settings object nor the registry.
	Async(EAsyncExecution::ThreadPool,
		[Requester = TWeakObjectPtr<UQuorvelSubsystem>(&Owner), Choices = this, ModId, Choice, Work = MoveTemp(Work), PreparedBefore = MoveTemp(PreparedBefore), PayloadLimit,
			Scratch, bAllowUnsignedMods = Settings.bAllowUnsignedMods, Allowed = Settings.AllowedOverridePackages]() mutable
		{
			TMap<FString, FQuorvelPreparedPackage> Results;
			FString Message;
			// Stops at the first failure. Results of earlier items are still passed on, but
			// Complete ignores them once a message is set.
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
					// The id prefix keeps the message from being empty even if the error text is,
					// so Complete cannot take this failure for success.
					Message = Item.Id + TEXT(": ") + Prepared.Error;
					break;
				}
				Results.Add(Item.Id, MoveTemp(Prepared));
			}
			// Records, the subsystem and its events belong to the game thread, so the results are
			// moved back there.
			AsyncTask(ENamedThreads::GameThread, [Requester, Choices, ModId, Choice, Results = MoveTemp(Results), Message = MoveTemp(Message)]() mutable {
				// The subsystem owns its choices: while it lives, so do they.
				if (Requester.Get() != nullptr)
				{
					Choices->Complete(ModId, Choice, Results, Message);
				}
			});
		});
	return true;
}

// Walks dependencies first, so if B needs A the work list is A, then B, and a failing dependency
// ends the preparation before its dependents.
void FQuorvelModChoices::CollectEnableWork(const FString& ModId, TSet<FString>& Visited, TArray<FQuorvelPreparationItem>& OutWork) const
{
	if (Visited.Contains(ModId))
	{
		return;
	}
	// Marked before descending, which ends the recursion when Mods depend on each other in a
	// circle.
	Visited.Add(ModId);
	const FQuorvelModRecord* Record = Registry.Records.Find(ModId);
	if (Record == nullptr)
	{
		// An unknown dependency is passed over here; CollectAffectedMods refuses it later with a
		// message.
		return;
	}
	for (const TPair<FString, FString>& Dependency : Record->Manifest.Dependencies)
	{
		if (!IsOptionalAndOff(Record->Manifest, Dependency.Key, Registry.Records))
		{
			CollectEnableWork(Dependency.Key, Visited, OutWork);
		}
	}
	// Workspace Mods and loaded Mods need no package preparation, though their dependencies were
	// still walked.
	if (!Record->bWorkspaceMod && !IsLoaded(*Record))
	{
		OutWork.Add(FQuorvelPreparationItem{ModId, Record->ArchivePath, Record->Manifest});
	}
}

void FQuorvelModChoices::Complete(const FString& ModId, EQuorvelModChoice Choice, const TMap<FString, FQuorvelPreparedPackage>& Results, FString Message)
{
	// During teardown the records and listeners are being released, so the result is dropped
	// without an event.
	if (Status.bDeinitializing)
	{
		return;
	}
	const bool bEnabled = Choice == EQuorvelModChoice::Enable;
	bool bSucceeded = Message.IsEmpty();
	for (const TPair<FString, FQuorvelPreparedPackage>& Result : Results)
	{
		// The check runs against the current Contract for every result before any record changes,
		// so one incompatible Mod leaves all records as they were.
		if (bSucceeded && !Result.Value.Manifest.CheckCompatibility(Status.Contract, Message))
		{
			bSucceeded = false;
		}
	}
	if (bSucceeded)
	{
		for (const TPair<FString, FQuorvelPreparedPackage>& Result : Results)
		{
			// Looked up again because the record may have gone while the worker ran.
			if (FQuorvelModRecord* Record = Registry.Records.Find(Result.Key))
			{
				QuorvelPreparedRecords::Take(*Record, Result.Value);
				if (Result.Value.bHasRuntime)
				{
					// These directories are there for the load pass inside SetModEnabledNow and
					// are emptied right after it, whether it succeeded or not.
					Startup.PreparedRuntimeDirs.Add(Result.Key, Result.Value.VerifiedCache.Dir);
				}
			}
		}
		bSucceeded = SetModEnabledNow(ModId, Choice, Message);
		Startup.PreparedRuntimeDirs.Empty();
	}
	// Cleared before the notifications, so a listener may start the next request from within them.
	Status.bModChoiceRunning = false;
	Calls.Notify();
	Owner.OnEnableRequestCompleted.Broadcast(ModId, bEnabled, bSucceeded, Message);
	Owner.OnEnableRequestCompletedNative.Broadcast(ModId, bEnabled, bSucceeded, Message);
}

// Lists the Mods a choice touches, in the order to apply it. With B requiring A, enabling B gives
// A, B, while disabling A gives B, A, so dependents stop before what they rely on.
bool FQuorvelModChoices::CollectAffectedMods(const FString& ModId, EQuorvelModChoice Choice, TSet<FString>& Visited, TArray<FString>& OutAffected, FString& OutMessage) const
{
	if (Visited.Contains(ModId))
	{
		// A Mod already seen counts as handled, which ends circular dependencies without an error.
		return true;
	}
	Visited.Add(ModId);
	const FQuorvelModRecord* Record = Registry.Records.Find(ModId);
	if (Record == nullptr)
	{
		OutMessage = Messages::MissingDependency + ModId;
		return false;
	}
	if (Choice == EQuorvelModChoice::Enable)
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
			// The dependency must exist, fit the version range this Mod asks for and be able to
			// resolve its own dependencies in turn.
			if (Required == nullptr || !QuorvelVersions::Matches(Required->Manifest.Version, Record->Manifest.Dependencies[Dependency])
				|| !CollectAffectedMods(Dependency, Choice, Visited, OutAffected, OutMessage))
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
			// Only enabled Mods that strictly require this one are taken along; a Mod that lists
			// it as optional stays enabled.
			if (Entry.Value.Info.bEnabled && Manifest.Dependencies.Contains(ModId) && !Manifest.OptionalDependencies.Contains(ModId))
			{
				Dependents.Add(Entry.Key);
			}
		}
		Dependents.Sort(LessIgnoringCase);
		for (const FString& Dependent : Dependents)
		{
			if (!CollectAffectedMods(Dependent, Choice, Visited, OutAffected, OutMessage))
			{
				return false;
			}
		}
	}
	// Added after the recursion, which is what places the related Mods before this one.
	OutAffected.Add(ModId);
	return true;
}

// Clears failed Mods that are still mounted before they are loaded anew, and returns the ids whose
// content could not be stopped.
TSet<FString> FQuorvelModChoices::StopFailedMounts(const TArray<FString>& Affected)
{
	TArray<FString> FailedMounts;
	for (const FString& Id : Affected)
	{
		if (Registry.Records[Id].Info.State == EQuorvelState::Failed && Mounted.Contains(Id))
		{
			FailedMounts.Add(Id);
		}
	}
	TSet<FString> StillHeld;
	if (FailedMounts.IsEmpty())
	{
		return StillHeld;
	}
	TMap<FString, FString> Errors;
	Stopping.StopMods(FailedMounts, Errors);
	for (const FString& Id : FailedMounts)
	{
		// A missing key yields an empty string, so a Mod without an entry counts as stopped.
		const FString Error = Errors.FindRef(Id);
		if (Error.IsEmpty())
		{
			continue;
		}
		// Its content stays until a restart: it stays Failed, with the reason.
		FQuorvelModRecord& Record = Registry.Records[Id];
		Record.Info.State = EQuorvelState::Failed;
		Record.Info.Error = Error;
		StillHeld.Add(Id);
	}
	return StillHeld;
}

bool FQuorvelModChoices::SetModEnabledNow(const FString& ModId, EQuorvelModChoice Choice, FString& OutMessage)
{
	// Checked again because the player may have left the menu while packages were prepared in the
	// background.
	if (!Calls.IsSafeMenuWorld())
	{
		OutMessage = Messages::LeftSafeMenu;
		return false;
	}
	TArray<FString> Affected;
	TSet<FString> Visited;
	if (!CollectAffectedMods(ModId, Choice, Visited, Affected, OutMessage))
	{
		return false;
	}

	const bool bEnabled = Choice == EQuorvelModChoice::Enable;
	// Needed for an enable only; a disable stops all affected Mods further down.
	const TSet<FString> StillHeld = bEnabled ? StopFailedMounts(Affected) : TSet<FString>();

	// Each id is moved from one list to the other, so it is not left in both, and the lists are
	// what Save is meant to keep.
	for (const FString& Id : Affected)
	{
		(bEnabled ? Registry.DisabledModIds : Registry.EnabledModIds).Remove(Id);
		(bEnabled ? Registry.EnabledModIds : Registry.DisabledModIds).Add(Id);
		FQuorvelModRecord& Record = Registry.Records[Id];
		Record.Info.bEnabled = bEnabled;
		if (StillHeld.Contains(Id))
		{
			// Skips the reset below, so the Mod keeps the Failed state and the reason
			// StopFailedMounts gave it.
			continue;
		}
		if (bEnabled && Record.Info.State == EQuorvelState::Disabled)
		{
			Record.Info.bRestartRequired = false;
		}
		// Disabled and failed Mods go back to Discovered with a clean error so the load pass can
		// pick them up; a mounted or active one keeps its state.
		if (bEnabled && (Record.Info.State == EQuorvelState::Disabled || Record.Info.State == EQuorvelState::Failed))
		{
			Record.Info.State = EQuorvelState::Discovered;
			Record.Info.Error.Empty();
		}
	}
	if (!bEnabled)
	{
		TMap<FString, FString> Errors;
		Stopping.StopMods(Affected, Errors);
		for (const FString& Id : Affected)
		{
			const FString Error = Errors.FindRef(Id);
			if (!Error.IsEmpty())
			{
				// A stop error does not fail the disable: with a successful save the request still
				// succeeds and the message carries the text, such as A: reason; for a Mod named A.
				OutMessage += Id + TEXT(": ") + Error + TEXT("; ");
			}
		}
	}
	if (!UserSettings.Save())
	{
		OutMessage = Status.LastError;
		return false;
	}
	if (bEnabled)
	{
		// Runs after the save, and while the prepared directories that Complete stored are still
		// available.
		StartupDriver.LoadSelectedMods(QuorvelStartupLimits::MountsWhenApplying, nullptr, EQuorvelLoadStep::MountAndApplyPatches);
		Owner.ActivateForWorld();
		// Every affected Mod has to be Active, dependencies included. The first that is not fails
		// the request, with its id and recorded error as the message.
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
		// Without any stop errors the success message lists the affected Mods, for example A, B.
		OutMessage = FString::Join(Affected, TEXT(", "));
	}
	return true;
}
