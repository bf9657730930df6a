/*
 * Lets go of the Mod content mounted for play-in-editor, so the next session can load updated
 * content. When a session is about to end, cleanup states are captured from its subsystems; when
 * it ends, a ticker waits until the play worlds are gone and then starts the release. The release
 * runs the cleanup states, unloads the packages of mounts not in use and unmounts them, with
 * garbage collections in between. It is also tried just before a new session begins. Handles,
 * pending states and the re-entry flag live in one file-wide state.
 */
#include "Editor/QuorvelPIEMounts.h"

#include "QuorvelLog.h"
#include "QuorvelPIECleanupState.h"
#include "QuorvelSubsystem.h"

#include "Containers/Ticker.h"
#include "Editor.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "PackageTools.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

namespace
{
	struct FMountsState
	{
		QuorvelPIEMounts::FCleanupStates CleanupStates;
		FDelegateHandle SessionEndingHandle;
		FDelegateHandle SessionEndedHandle;
		FDelegateHandle SessionStartingHandle;
		FTSTicker::FDelegateHandle ReleaseTicker;
		// True while ReleaseMounts works, so a call arriving from inside it returns at once.
		bool bReleasingMounts = false;
	};
	FMountsState GMounts;

	void CollectEditorGarbage()
	{
		// The second argument asks for a full purge, so unreachable objects are destroyed before
		// the call returns.
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS, true);
	}

	bool BelongsToMount(const FString& PackageName, const FString& Namespace, const TArray<FString>& OverridePackages)
	{
		// The closing slash keeps similar names apart: for the namespace "Foo", "/foo/Maps/A"
		// belongs and "/FooBar/A" does not. Override packages lie outside that root and must match
		// by whole name.
		return PackageName.StartsWith(TEXT("/") + Namespace + TEXT("/"), ESearchCase::IgnoreCase)
			|| OverridePackages.ContainsByPredicate([&PackageName](const FString& Override) { return Override.Equals(PackageName, ESearchCase::IgnoreCase); });
	}

	// A modified package, the editor's current map, a package holding a live world, or one that
	// holds an asset open in an asset editor.
	bool IsPackageInUse(UPackage* Package, const TSet<UObject*>& EditedAssets)
	{
		if (Package->IsDirty())
		{
			return true;
		}
		const UWorld* EditorWorld = GEditor->GetEditorWorld();
		if (EditorWorld != nullptr && EditorWorld->GetOutermost() == Package)
		{
			return true;
		}
		TArray<UObject*> Inner;
		// False limits the search to objects directly inside the package.
		GetObjectsWithOuter(Package, Inner, false);
		for (UObject* Object : Inner)
		{
			const UWorld* World = Cast<UWorld>(Object);
			// A world merely loaded as an asset has the type None or Inactive and does not hold
			// the package.
			if (World != nullptr && World->WorldType != EWorldType::None && World->WorldType != EWorldType::Inactive)
			{
				return true;
			}
		}
		return Inner.ContainsByPredicate([&EditedAssets](UObject* Object) { return EditedAssets.Contains(Object); });
	}

	TSet<UObject*> EditedAssets()
	{
		TSet<UObject*> Assets;
		if (UAssetEditorSubsystem* Editors = GEditor->GetEditorSubsystem<UAssetEditorSubsystem>())
		{
			Assets.Append(Editors->GetAllEditedAssets());
		}
		return Assets;
	}

	void RestoreSelection(FEditorSelection& Selection, const TArray<TWeakObjectPtr<UObject>>& Remembered)
	{
		Selection.BeginBatchSelectOperation();
		for (const TWeakObjectPtr<UObject>& Object : Remembered)
		{
			// An object destroyed since it was remembered is skipped. The batch around the loop
			// makes this one selection change, not one per object.
			if (Object.IsValid())
			{
				Selection.Select(Object.Get());
			}
		}
		Selection.EndBatchSelectOperation(true);
	}

	TArray<TWeakObjectPtr<UObject>> Remember(const FEditorSelection& Selection)
	{
		TArray<TWeakObjectPtr<UObject>> Remembered;
		for (UObject* Object : Selection.GetSelectedObjects())
		{
			// Held weakly, so remembering the selection does not keep its objects alive through
			// the collections.
			Remembered.Emplace(Object);
		}
		return Remembered;
	}
}

void QuorvelPIEMounts::Register()
{
	// This one handle stands for all three bindings, here and in IsRegistered, so a second call
	// binds nothing twice.
	if (GMounts.SessionEndingHandle.IsValid())
	{
		return;
	}
	GMounts.SessionEndingHandle = FEditorDelegates::PrePIEEnded.AddStatic(&CaptureCleanupStates);
	GMounts.SessionEndedHandle = FEditorDelegates::EndPIE.AddStatic(&ScheduleRelease);
	// Catches a release whose ticker has not fired yet, or a mount that was in use last time.
	GMounts.SessionStartingHandle = FEditorDelegates::PreBeginPIE.AddLambda([](bool) { ReleaseMounts(); });
}

void QuorvelPIEMounts::Unregister()
{
	if (GMounts.SessionEndingHandle.IsValid())
	{
		FEditorDelegates::PrePIEEnded.Remove(GMounts.SessionEndingHandle);
	}
	if (GMounts.SessionEndedHandle.IsValid())
	{
		FEditorDelegates::EndPIE.Remove(GMounts.SessionEndedHandle);
	}
	if (GMounts.SessionStartingHandle.IsValid())
	{
		FEditorDelegates::PreBeginPIE.Remove(GMounts.SessionStartingHandle);
	}
	// A release still waiting is cancelled, not carried out.
	if (GMounts.ReleaseTicker.IsValid())
	{
		FTSTicker::RemoveTicker(GMounts.ReleaseTicker);
	}
	GMounts.SessionEndingHandle.Reset();
	GMounts.SessionEndedHandle.Reset();
	GMounts.SessionStartingHandle.Reset();
	GMounts.ReleaseTicker.Reset();
	GMounts.CleanupStates.Empty();
}

bool QuorvelPIEMounts::IsRegistered()
{
	return GMounts.SessionEndingHandle.IsValid();
}

bool QuorvelPIEMounts::IsReleaseScheduled()
{
	return GMounts.ReleaseTicker.IsValid();
}

const QuorvelPIEMounts::FCleanupStates& QuorvelPIEMounts::GetCleanupStates()
{
	return GMounts.CleanupStates;
}

void QuorvelPIEMounts::CaptureCleanupStates(bool)
{
	for (TObjectIterator<UQuorvelSubsystem> It; It; ++It)
	{
		const UWorld* World = It->GetWorld();
		// Taken while the play worlds still exist; subsystems without a world or in another kind
		// of world are passed over.
		if (World != nullptr && World->WorldType == EWorldType::PIE)
		{
			GMounts.CleanupStates.Add(It->CreatePIECleanupState());
		}
	}
}

void QuorvelPIEMounts::ScheduleRelease(bool)
{
	// A release already waiting is replaced, so no two tickers run side by side.
	if (GMounts.ReleaseTicker.IsValid())
	{
		FTSTicker::RemoveTicker(GMounts.ReleaseTicker);
	}
	GMounts.ReleaseTicker = FTSTicker::GetCoreTicker().AddTicker(TEXT("QuorvelPIEMountRelease"), 0.0f, [](float) {
		// Play worlds can outlive the end-of-session event, so the ticker looks again on each tick
		// until they are gone.
		if (IsAnyPlayWorldAlive())
		{
			return true;
		}
		// Reset before the release, so IsReleaseScheduled no longer reports it; answering false
		// then removes the ticker itself.
		GMounts.ReleaseTicker.Reset();
		ReleaseMounts();
		return false;
	});
}

bool QuorvelPIEMounts::IsAnyPlayWorldAlive()
{
	if (GEngine == nullptr)
	{
		return false;
	}
	for (const FWorldContext* Context : GEngine->GetWorldContexts())
	{
		if (Context != nullptr && Context->WorldType == EWorldType::PIE && Context->World() != nullptr)
		{
			return true;
		}
	}
	return false;
}

int32 QuorvelPIEMounts::RunCleanupStates(FCleanupStates& States, TArray<FString>& OutNotUndone)
{
	const int32 Before = States.Num();
	FCleanupStates Kept;
	for (TSharedPtr<FQuorvelPIECleanupState, ESPMode::ThreadSafe>& State : States)
	{
		// A state whose Cleanup answers false is kept for a later try, and a null entry is
		// dropped. With three states of which one fails, one stays and the result is 2.
		if (State.IsValid() && !State->Cleanup(OutNotUndone))
		{
			Kept.Add(MoveTemp(State));
		}
	}
	States = MoveTemp(Kept);
	return Before - States.Num();
}

void QuorvelPIEMounts::ReleaseMounts()
{
	if (GMounts.bReleasingMounts || IsAnyPlayWorldAlive() || GEditor == nullptr)
	{
		return;
	}
	TMap<FString, TArray<FString>> Mounts;
	UQuorvelSubsystem::GetEditorMounts(Mounts);
	// With nothing to release, the costly full collections below are spared.
	if (GMounts.CleanupStates.IsEmpty() && Mounts.IsEmpty())
	{
		return;
	}
	TGuardValue<bool> Guard(GMounts.bReleasingMounts, true);
	// The first collection clears what the ended session left, the one after the cleanup clears
	// what the cleanup let go. Only then is it worth asking which packages are in use.
	CollectEditorGarbage();
	TArray<FString> NotUndone;
	RunCleanupStates(GMounts.CleanupStates, NotUndone);
	CollectEditorGarbage();

	TSet<FString> Retained;
	TArray<UPackage*> ToUnload;
	const TSet<UObject*> Edited = EditedAssets();
	for (const TPair<FString, TArray<FString>>& Mount : Mounts)
	{
		const FString& Namespace = Mount.Key;
		// A namespace the cleanup could not undo keeps its mount, whatever the state of its
		// packages.
		if (NotUndone.ContainsByPredicate([&Namespace](const FString& Name) { return Name.Equals(Namespace, ESearchCase::IgnoreCase); }))
		{
			Retained.Add(Namespace);
			continue;
		}
		bool bInUse = false;
		TArray<UPackage*> Candidates;
		for (TObjectIterator<UPackage> It; It; ++It)
		{
			if (!BelongsToMount(It->GetName(), Namespace, Mount.Value))
			{
				continue;
			}
			if (IsPackageInUse(*It, Edited))
			{
				// One package in use keeps the whole mount. Candidates are gathered apart from
				// ToUnload, so none of that mount's packages are unloaded.
				bInUse = true;
				break;
			}
			Candidates.Add(*It);
		}
		if (bInUse)
		{
			Retained.Add(Namespace);
			UE_LOG(LogQuorvel, Display, TEXT("PIE Mod retained: %s (an editor asset, modified package or open map still uses it)"), *Namespace);
			continue;
		}
		for (UPackage* Candidate : Candidates)
		{
			// An override package may be listed under two mounts, but must be unloaded once.
			ToUnload.AddUnique(Candidate);
		}
	}

	const TArray<TWeakObjectPtr<UObject>> SelectedActors = Remember(GEditor->GetSelectedActors());
	const TArray<TWeakObjectPtr<UObject>> SelectedComponents = Remember(GEditor->GetSelectedComponents());
	if (!ToUnload.IsEmpty())
	{
		FText Ignored;
		// False leaves modified packages loaded; IsPackageInUse has already held their mounts
		// back.
		UPackageTools::UnloadPackages(ToUnload, Ignored, false);
	}
	RestoreSelection(GEditor->GetSelectedActors(), SelectedActors);
	RestoreSelection(GEditor->GetSelectedComponents(), SelectedComponents);
	// The collection below may destroy these packages, so the raw pointers are dropped first.
	ToUnload.Empty();
	CollectEditorGarbage();

	// Unmounting waits for a second pass, after the unload and collection have covered all mounts
	// being released.
	for (const TPair<FString, TArray<FString>>& Mount : Mounts)
	{
		if (Retained.Contains(Mount.Key))
		{
			continue;
		}
		FString Message;
		if (UQuorvelSubsystem::TryUnmountEditorMod(Mount.Key, Mount.Value, Message))
		{
			UE_LOG(LogQuorvel, Display, TEXT("PIE Mod released: %s; the next PIE session can load updated content"), *Mount.Key);
		}
		else
		{
			// Unmounting can still be refused; the mount then stays and the reason is logged.
			UE_LOG(LogQuorvel, Display, TEXT("PIE Mod retained: %s (%s)"), *Mount.Key, *Message);
		}
	}
}
