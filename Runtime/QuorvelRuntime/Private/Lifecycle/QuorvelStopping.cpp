#include "QuorvelSubsystem.h"

#include "Lifecycle/QuorvelPakBackend.h"
#include "Lifecycle/QuorvelStopping.h"
#include "Patches/QuorvelContentPatchOwner.h"

#include "EngineUtils.h"
#include "Engine/World.h"
#include "Misc/CoreMisc.h"
#include "UObject/GarbageCollection.h"

// Stopping Mods while the game runs. Entries hear the stop before anything they use goes; the
// table and named removals run after a collection has let go of the Mods' objects; Paks are
// unmounted only after a second collection, and only for Mods whose removals were complete.

namespace
{
	// A full collection that keeps nothing by flag, so that unreferenced Mod objects go too.
	void CollectEverythingUnreferenced()
	{
		CollectGarbage(RF_NoFlags, true);
	}

	void DestroyModActors(UWorld* World, const FString& PluginName)
	{
		if (World == nullptr || PluginName.IsEmpty())
		{
			return;
		}
		const FString Prefix = TEXT("/") + PluginName + TEXT("/");
		// A world holds many actors of few classes: each class's path is read once.
		TMap<const UClass*, bool> IsModClass;
		for (TActorIterator<AActor> It(World); It; ++It)
		{
			const UClass* Class = It->GetClass();
			const bool* Known = IsModClass.Find(Class);
			const bool bModClass = Known ? *Known : IsModClass.Add(Class, Class->GetPathName().StartsWith(Prefix, ESearchCase::IgnoreCase));
			if (bModClass)
			{
				It->Destroy(false, true);
			}
		}
	}
}

bool FQuorvelStopping::StopMods(const TArray<FString>& ModIds, TMap<FString, FString>& OutErrors)
{
	checkf(IsInGameThread(), TEXT("StopMods may only be called on the game thread"));
	OutErrors.Empty();
	bool bAllClean = true;
	TArray<FString> Handled;

	for (const FString& Id : ModIds)
	{
		FQuorvelModRecord* Record = Registry.Records.Find(Id);
		if (Record == nullptr)
		{
			OutErrors.Add(Id, QuorvelStopMessages::NotFound);
			bAllClean = false;
			continue;
		}
		if (Handled.Contains(Id))
		{
			continue;
		}
		Handled.Add(Id);
		if (const TObjectPtr<UQuorvelEntry>* Entry = WorldScopes.Entries.Find(Id); Entry != nullptr && *Entry != nullptr && IsValid(*Entry))
		{
			UQuorvelEntry* Live = *Entry;
			Live->OnModStop();
		}
		WorldScopes.Entries.Remove(Id);
		CancelModScopes(Id);
		ContentPatches.RemoveScriptContributions(Id);
		// The stop event may have changed the registry: the record is looked up again.
		Record = Registry.Records.Find(Id);
		const FString PluginName = Record ? Record->Manifest.PluginName : FString();
		if (Record != nullptr)
		{
			Record->Translations.Empty();
		}
		DestroyModActors(GetWorld(), PluginName);
		Mounted.Remove(Id);
	}
	if (Handled.Num() == 0)
	{
		return bAllClean;
	}

	ExposedObjects.Empty();
	CollectEverythingUnreferenced();

	const TSet<FString> Held = ContentPatches.RemoveHeldContributions(Handled, RecordManifestLookup(Registry.Records));
	CollectEverythingUnreferenced();

	for (const FString& Id : Handled)
	{
		FQuorvelModRecord* Record = Registry.Records.Find(Id);
		if (Record == nullptr)
		{
			OutErrors.Add(Id, QuorvelStopMessages::NotFound);
			bAllClean = false;
			continue;
		}
		Record->Info.State = EQuorvelState::Disabled;
		if (Held.Contains(Id))
		{
			Record->Info.bRestartRequired = true;
			OutErrors.Add(Id, QuorvelStopMessages::StillReferenced);
			bAllClean = false;
			continue;
		}
		FString UnmountError;
		const bool bUnmounted = Record->Manifest.bTranslationOnly
			|| (UnmountOverridePaks(Record->Manifest.PluginName, Record->Manifest.OverridePackages, UnmountError)
				&& UnmountModContent(Record->Manifest.PluginName, UnmountError));
		if (!bUnmounted)
		{
			Record->Info.bRestartRequired = true;
			OutErrors.Add(Id, UnmountError);
			bAllClean = false;
			continue;
		}
		Mounted.ReleaseMaps(Id);
		Record->Info.bRestartRequired = ContentPatches.Named.SlotPatchMods.Contains(Id);
		OutErrors.Add(Id, FString());
	}
	return bAllClean;
}

bool FQuorvelStopping::StopOneMod(const FString& ModId, FString& OutError)
{
	TMap<FString, FString> Errors;
	const bool bStopped = StopMods({ModId}, Errors);
	const FString* Error = Errors.Find(ModId);
	OutError = Error ? *Error : FString();
	return bStopped;
}
