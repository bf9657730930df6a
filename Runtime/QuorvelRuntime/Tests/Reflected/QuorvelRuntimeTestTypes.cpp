#include "QuorvelRuntimeTestTypes.h"

#include "QuorvelSubsystem.h"

#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "Templates/Casts.h"

TArray<FString> UQuorvelTestEntry::Log;
bool UQuorvelTestEntry::bDiscoverInEvents = false;
bool UQuorvelTestEntry::bDestroyGameModeInStart = false;

void UQuorvelTestEntry::OnModStart_Implementation()
{
	Log.Add(TEXT("start ") + ModId);
	Super::OnModStart_Implementation();
	if (UQuorvelSubsystem* Subsystem = Cast<UQuorvelSubsystem>(Host); Subsystem && bDiscoverInEvents)
	{
		Subsystem->DiscoverMods();
	}
	if (UWorld* World = GetWorld(); World && bDestroyGameModeInStart && World->GetAuthGameMode())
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
