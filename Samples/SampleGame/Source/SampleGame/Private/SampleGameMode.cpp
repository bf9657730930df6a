#include "SampleGameMode.h"

#include "SampleGameInstance.h"
#include "SampleGameLog.h"

#include "Engine/World.h"
#include "HAL/PlatformMisc.h"
#include "UObject/Package.h"

void ASampleGameMode::StartPlay()
{
	Super::StartPlay();
	UWorld* World = GetWorld();
	const USampleGameInstance* Game = World ? Cast<USampleGameInstance>(World->GetGameInstance()) : nullptr;
	const FString Map = World ? World->GetOutermost()->GetName() : FString();
	if (!Game || !Map.Equals(Game->GameMap, ESearchCase::IgnoreCase))
	{
		UE_LOG(LogSampleGame, Display, TEXT("World %s begins play"), *Map);
		return;
	}
	const UQuorvelSubsystem* Mods = Game->GetSubsystem<UQuorvelSubsystem>();
	UE_LOG(LogSampleGame, Display, TEXT("World %s begins play (Mods ready: %s); the round lasts %.1f seconds"), *Map,
		Mods && Mods->IsReady() ? TEXT("yes") : TEXT("no"), RoundSeconds);
	World->GetTimerManager().SetTimer(RoundTimer, this, &ASampleGameMode::EndRound, RoundSeconds, false);
}

void ASampleGameMode::EndRound()
{
	UE_LOG(LogSampleGame, Display, TEXT("Round over after %.1f seconds of game time"), RoundSeconds);
	FPlatformMisc::RequestExitWithStatus(false, 0);
}
