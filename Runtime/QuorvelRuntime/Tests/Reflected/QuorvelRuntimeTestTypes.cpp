#include "QuorvelRuntimeTestTypes.h"

#include "QuorvelSubsystem.h"

#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "Kismet/KismetSystemLibrary.h"
#include "QuorvelLifetimeLibrary.h"
#include "Templates/Casts.h"
#include "TimerManager.h"

TArray<FString> UQuorvelTestEntry::Log;
bool UQuorvelTestEntry::bDiscoverInEvents = false;
bool UQuorvelTestEntry::bDestroyGameModeInStart = false;
bool UQuorvelTestEntry::bStartWork = false;
TArray<TWeakObjectPtr<AQuorvelTestModActor>> UQuorvelTestEntry::Workers;
TArray<TWeakObjectPtr<AActor>> AQuorvelTestTravelGameMode::TravelActors;

void UQuorvelTestEntry::OnModStart_Implementation()
{
	Log.Add(TEXT("start ") + ModId);
	Super::OnModStart_Implementation();
	if (UQuorvelSubsystem* Subsystem = Cast<UQuorvelSubsystem>(Host); Subsystem && bDiscoverInEvents)
	{
		Subsystem->DiscoverMods();
	}
	UWorld* World = GetWorld();
	if (UQuorvelSubsystem* Subsystem = Cast<UQuorvelSubsystem>(Host); Subsystem && World && bStartWork)
	{
		FGuid ModGuid;
		for (const FQuorvelInfo& Info : Subsystem->GetInstalledMods())
		{
			ModGuid = Info.Id == ModId ? Info.Guid : ModGuid;
		}
		AQuorvelTestModActor* Worker = World->SpawnActor<AQuorvelTestModActor>();
		if (UQuorvelLifetimeLibrary::TrackCreatedModObject(this, ModGuid, Worker))
		{
			Workers.Add(Worker);
			FTimerHandle Timer;
			World->GetTimerManager().SetTimer(Timer, Worker, &AQuorvelTestModActor::OnTimer, 0.5f, true);
			UKismetSystemLibrary::Delay(Worker, 2.0f, FLatentActionInfo(1, 1, TEXT("OnDelayDone"), Worker));
		}
	}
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
