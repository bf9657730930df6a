#include "QuorvelRuntimeTestTypes.h"

#include "QuorvelSubsystem.h"

#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "Kismet/KismetSystemLibrary.h"
#include "QuorvelLifetimeLibrary.h"
#include "Templates/Casts.h"
#include "TimerManager.h"

// Static state is shared by every entry instance and keeps its value until something changes it,
// so one test's flags and log lines carry over into the next unless they are reset.
TArray<FString> UQuorvelTestEntry::Log;
bool UQuorvelTestEntry::bDiscoverInEvents = false;
bool UQuorvelTestEntry::bDestroyGameModeInStart = false;
bool UQuorvelTestEntry::bStartWork = false;
TArray<TWeakObjectPtr<AQuorvelTestModActor>> UQuorvelTestEntry::Workers;
TArray<TWeakObjectPtr<AActor>> AQuorvelTestTravelGameMode::TravelActors;

void UQuorvelTestEntry::OnModStart_Implementation()
{
	// Logged before the base call, so this line precedes whatever the base class triggers.
	Log.Add(TEXT("start ") + ModId);
	Super::OnModStart_Implementation();
	if (UQuorvelSubsystem* Subsystem = Cast<UQuorvelSubsystem>(Host); Subsystem && bDiscoverInEvents)
	{
		Subsystem->DiscoverMods();
	}
	UWorld* World = GetWorld();
	if (UQuorvelSubsystem* Subsystem = Cast<UQuorvelSubsystem>(Host); Subsystem && World && bStartWork)
	{
		// Stays the zero GUID when no installed mod has this ModId; with several matches the last
		// one wins.
		FGuid ModGuid;
		for (const FQuorvelInfo& Info : Subsystem->GetInstalledMods())
		{
			ModGuid = Info.Id == ModId ? Info.Guid : ModGuid;
		}
		AQuorvelTestModActor* Worker = World->SpawnActor<AQuorvelTestModActor>();
		// Work starts only on an actor that tracking accepted, so Workers lists no untracked
		// actor.
		if (UQuorvelLifetimeLibrary::TrackCreatedModObject(this, ModGuid, Worker))
		{
			Workers.Add(Worker);
			// Letting the handle go out of scope does not stop the timer; it loops until it is
			// cleared or its bound actor is gone.
			FTimerHandle Timer;
			World->GetTimerManager().SetTimer(Timer, Worker, &AQuorvelTestModActor::OnTimer, 0.5f, true);
			// The latent callback is looked up by name, so OnDelayDone must remain a UFUNCTION
			// with that exact name. The first 1 arrives as its Linkage argument.
			UKismetSystemLibrary::Delay(Worker, 2.0f, FLatentActionInfo(1, 1, TEXT("OnDelayDone"), Worker));
		}
	}
	// GetAuthGameMode returns null on a client, where this step is skipped.
	if (World && bDestroyGameModeInStart && World->GetAuthGameMode())
	{
		World->GetAuthGameMode()->Destroy();
	}
}

void UQuorvelTestEntry::OnModStop_Implementation()
{
	Log.Add(TEXT("stop ") + ModId);
	Super::OnModStop_Implementation();
	if (UQuorvelSubsystem* Subsystem = Cast<UQuorvelSubsystem>(Host); Subsystem && bDiscoverInEvents)
	{
		Subsystem->DiscoverMods();
	}
}

#include "QuorvelSaveTestTypes.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

bool UQuorvelTestSaveMigration::Migrate_Implementation(int32 FromVersion, int32 ToVersion, USaveGame* Previous, USaveGame*& Result)
{
	// Migrating from 1 to 2 adds "1->2", even when the migration then fails.
	Calls.Add(FString::Printf(TEXT("%d->%d"), FromVersion, ToVersion));
	Result = nullptr;
	if (!bSucceed || ResultClass == nullptr)
	{
		return false;
	}
	Result = NewObject<USaveGame>(GetTransientPackage(), ResultClass);
	// Counter is found by reflection because the old and new classes may be unrelated. If either
	// lacks an int32 Counter, Result keeps its class default; otherwise 5 becomes 105.
	const FIntProperty* Before = CastField<FIntProperty>(Previous->GetClass()->FindPropertyByName(TEXT("Counter")));
	const FIntProperty* After = CastField<FIntProperty>(ResultClass->FindPropertyByName(TEXT("Counter")));
	if (Before && After)
	{
		*After->ContainerPtrToValuePtr<int32>(Result) = *Before->ContainerPtrToValuePtr<int32>(Previous) + 100;
	}
	return true;
}

FString UQuorvelTestSaveStorage::Key(const FString& GameId, const FGuid& ModGuid, const FString& Slot)
{
	// The mod GUID in the key keeps equal slot names of two mods apart. FString map keys ignore
	// case, so "Slot" and "slot" share one record.
	return GameId + TEXT("|") + ModGuid.ToString() + TEXT("|") + Slot;
}

bool UQuorvelTestSaveStorage::WriteRecord_Implementation(const FString& GameId, const FGuid& ModGuid, const FString& Slot, const FString& Record, FString& Error)
{
	if (!bAccept)
	{
		Error = TEXT("host refused the write");
		return false;
	}
	// Add replaces the value of an existing key, so a second write to a slot overwrites the first.
	Records.Add(Key(GameId, ModGuid, Slot), Record);
	return true;
}

bool UQuorvelTestSaveStorage::ReadRecord_Implementation(const FString& GameId, const FGuid& ModGuid, const FString& Slot, FString& Record, FString& Error)
{
	const FString* Found = Records.Find(Key(GameId, ModGuid, Slot));
	// With bAccept off, even a stored record is reported as absent.
	if (!bAccept || Found == nullptr)
	{
		Error = TEXT("host has no such record");
		return false;
	}
	Record = *Found;
	return true;
}

bool UQuorvelTestSaveStorage::BeginWriteRecord_Implementation(const FGuid& RequestId, const FString&, const FGuid&, const FString&, const FString&, FString&)
{
	// Only the id is kept; the record itself is not stored, and the return value only tells
	// whether the request was accepted.
	Begun.Add(RequestId);
	return bAccept;
}

bool UQuorvelTestSaveStorage::BeginReadRecord_Implementation(const FGuid& RequestId, const FString&, const FGuid&, const FString&, FString&)
{
	Begun.Add(RequestId);
	return bAccept;
}

void UQuorvelTestSaveStorage::CancelRecordRequest_Implementation(const FGuid& RequestId)
{
	Cancelled.Add(RequestId);
}

void UQuorvelTestSaveListener::Listen(UQuorvelSaveSubsystem* Saves)
{
	// AddDynamic binds by function name, so each handler must be a UFUNCTION. Call Listen once per
	// subsystem, since binding the same handler twice trips an engine check.
	Saves->OnSaveRequestCompleted.AddDynamic(this, &UQuorvelTestSaveListener::Completed);
	Saves->OnSaveRequestFailed.AddDynamic(this, &UQuorvelTestSaveListener::Failed);
	Saves->OnSaveRequestCancelled.AddDynamic(this, &UQuorvelTestSaveListener::Cancelled);
	Saves->OnValidatedSave.AddDynamic(this, &UQuorvelTestSaveListener::Saved);
	Saves->OnValidatedLoad.AddDynamic(this, &UQuorvelTestSaveListener::Loaded);
	Saves->OnOptionalContentUnavailable.AddDynamic(this, &UQuorvelTestSaveListener::Unavailable);
}

void UQuorvelTestSaveListener::Completed(FGuid RequestId, FGuid ModGuid, FString Slot, USaveGame* Data)
{
	Events.Add(FString::Printf(TEXT("completed %s %s %s"), *RequestId.ToString(), *ModGuid.ToString(), *Slot));
	// Objects is a UPROPERTY, so the save object survives garbage collection while the listener
	// lives. Failed, cancelled and unavailable events add nothing here, so indexes in Events and
	// Objects need not match.
	Objects.Add(Data);
}

void UQuorvelTestSaveListener::Failed(FGuid RequestId, FString Error)
{
	Events.Add(FString::Printf(TEXT("failed %s %s"), *RequestId.ToString(), *Error));
}

void UQuorvelTestSaveListener::Cancelled(FGuid RequestId)
{
	Events.Add(FString::Printf(TEXT("cancelled %s"), *RequestId.ToString()));
}

void UQuorvelTestSaveListener::Saved(FGuid ModGuid, FString Slot, USaveGame* Data)
{
	Events.Add(FString::Printf(TEXT("saved %s %s"), *ModGuid.ToString(), *Slot));
	Objects.Add(Data);
}

void UQuorvelTestSaveListener::Loaded(FGuid ModGuid, FString Slot, USaveGame* Data)
{
	Events.Add(FString::Printf(TEXT("loaded %s %s"), *ModGuid.ToString(), *Slot));
	Objects.Add(Data);
}

void UQuorvelTestSaveListener::Unavailable(FGuid ModGuid, TArray<FString> UnavailableContent)
{
	// Content names are joined by commas, so "a" and "b" end the line as "a,b".
	Events.Add(FString::Printf(TEXT("unavailable %s %s"), *ModGuid.ToString(), *FString::Join(UnavailableContent, TEXT(","))));
}
