/*
 * Decides what a world does once play starts by comparing its package name with the plaza map and
 * the game map, then drives the rest with one timer handle. On the game map it logs the host
 * content and the Mods' attachments, then starts the round timer at once or first polls for a
 * file. In the plaza it logs the level and runs a Blueprint function. Both paths end by asking the
 * process to exit with status 0, while other maps set no timer here.
 */
#include "SampleGameMode.h"

#include "SampleGameInstance.h"
#include "SampleGameLog.h"
#include "SampleHostReport.h"

#include "Components/SceneComponent.h"
#include "Components/TextRenderComponent.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/NetConnection.h"
#include "Engine/World.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/TextRenderActor.h"
#include "EngineUtils.h"
#include "GameFramework/PlayerController.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Internationalization/Text.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

namespace
{
	// Where the components of the actors Mods started attach at a socket: a Mod's socket on the
	// game's mesh carries its runtime name.
	void ReportModAttachments(const UWorld& World)
	{
		for (TActorIterator<AActor> It(&World); It; ++It)
		{
			const FString Class = It->GetClass()->GetPathName();
			// Native classes live under /Script/ and the game's own content under /Game/, so an
			// actor whose class path starts with neither is taken to come from a Mod.
			if (Class.StartsWith(TEXT("/Script/")) || Class.StartsWith(TEXT("/Game/")))
			{
				continue;
			}
			TArray<USceneComponent*> Components;
			It->GetComponents(Components);
			for (const USceneComponent* Component : Components)
			{
				// A component attached without a socket has the socket name None and is left out.
				if (Component->GetAttachParent() != nullptr && !Component->GetAttachSocketName().IsNone())
				{
					UE_LOG(LogSampleGame, Display, TEXT("Component %s of %s attached at %s on %s"), *Component->GetName(), *Class,
						*Component->GetAttachSocketName().ToString(), *Component->GetAttachParent()->GetName());
				}
			}
		}
	}

	const TCHAR* YesNo(bool bValue)
	{
		return bValue ? TEXT("yes") : TEXT("no");
	}

	// What the plaza's level holds as the game loaded it (a Mod's map override included): each
	// sign's text and each static mesh actor's place; then the Level Blueprint's OpenGate runs, as
	// the game's gate trigger would run it.
	void VisitPlaza(const UWorld& World)
	{
		// Only the persistent level is walked, not streamed sublevels. The array can hold null
		// entries; both casts give null for those, so they are passed over.
		for (const AActor* Actor : World.PersistentLevel->Actors)
		{
			if (const ATextRenderActor* Sign = Cast<ATextRenderActor>(Actor))
			{
				UE_LOG(LogSampleGame, Display, TEXT("Plaza: %s reads \"%s\""), *Sign->GetName(), *Sign->GetTextRender()->Text.ToString());
			}
			else if (const AStaticMeshActor* Prop = Cast<AStaticMeshActor>(Actor))
			{
				const FVector Location = Prop->GetActorLocation();
				UE_LOG(LogSampleGame, Display, TEXT("Plaza: %s stands at (%.1f, %.1f, %.1f)"), *Prop->GetName(), Location.X, Location.Y, Location.Z);
			}
		}
		ALevelScriptActor* Script = World.PersistentLevel->LevelScriptActor;
		UFunction* OpenGate = Script ? Script->FindFunction(TEXT("OpenGate")) : nullptr;
		const FBoolProperty* GateOpen = Script ? CastField<FBoolProperty>(Script->GetClass()->FindPropertyByName(TEXT("bGateOpen"))) : nullptr;
		// This one test also covers a level without a script actor, since both lookups are null
		// then. OpenGate must take no parameters because it is called with a null parameter block.
		if (!OpenGate || !GateOpen || OpenGate->ParmsSize != 0)
		{
			UE_LOG(LogSampleGame, Error, TEXT("Plaza: the level has no Level Blueprint with OpenGate and bGateOpen"));
			return;
		}
		// The value is read before and after the call, so a change OpenGate makes only after a
		// latent wait would not show in the log.
		const bool bBefore = GateOpen->GetPropertyValue(GateOpen->ContainerPtrToValuePtr<void>(Script));
		Script->ProcessEvent(OpenGate, nullptr);
		UE_LOG(LogSampleGame, Display, TEXT("Plaza: the Level Blueprint's OpenGate turns bGateOpen from %s to %s"), YesNo(bBefore),
			YesNo(GateOpen->GetPropertyValue(GateOpen->ContainerPtrToValuePtr<void>(Script))));
	}
}

void ASampleGameMode::StartPlay()
{
	Super::StartPlay();
	UWorld* World = GetWorld();
	const USampleGameInstance* Game = World ? Cast<USampleGameInstance>(World->GetGameInstance()) : nullptr;
	// The outermost package's name has the form /Game/Maps/Plaza, which is the form PlazaMap and
	// GameMap need for the comparisons below.
	const FString Map = World ? World->GetOutermost()->GetName() : FString();
	if (Game && Map.Equals(PlazaMap, ESearchCase::IgnoreCase))
	{
		UE_LOG(LogSampleGame, Display, TEXT("World %s begins play"), *Map);
		VisitPlaza(*World);
		// RoundSeconds has to be above zero: SetTimer with a rate of zero or less clears the
		// handle instead of firing, and the visit would not end.
		World->GetTimerManager().SetTimer(RoundTimer, this, &ASampleGameMode::EndVisit, RoundSeconds, false);
		return;
	}
	// Game is also null when there is no world, so past this return both pointers are valid.
	if (!Game || !Map.Equals(Game->GameMap, ESearchCase::IgnoreCase))
	{
		UE_LOG(LogSampleGame, Display, TEXT("World %s begins play"), *Map);
		return;
	}
	const UQuorvelSubsystem* Mods = Game->GetSubsystem<UQuorvelSubsystem>();
	UE_LOG(LogSampleGame, Display, TEXT("World %s begins play (Mods ready: %s); the round lasts %.1f seconds"), *Map,
		Mods && Mods->IsReady() ? TEXT("yes") : TEXT("no"), RoundSeconds);
	// Game texts the Contract publishes for translation.
	UE_LOG(LogSampleGame, Display, TEXT("Banner: %s"), *NSLOCTEXT("SampleGame", "Welcome", "Welcome to the arena").ToString());
	// Report leaves a 1.5 second timer running in the world. A round shorter than that would exit
	// before the late cheer count is logged; the default of 3.0 leaves room.
	SampleHostReport::Report(*World);
	ReportModAttachments(*World);
	// "-HoldRoundUntil=<file>": the round starts once the file exists, so that tools can talk to
	// the running game (the demo asks it over the bridge) before it ends.
	if (FParse::Value(FCommandLine::Get(), TEXT("-HoldRoundUntil="), HoldFile) && !HoldFile.IsEmpty())
	{
		UE_LOG(LogSampleGame, Display, TEXT("The round waits until %s exists"), *HoldFile);
		// The timer loops, so the file is looked for about every 0.1 seconds of game time until
		// StartRoundWhenReleased replaces it.
		World->GetTimerManager().SetTimer(RoundTimer, this, &ASampleGameMode::StartRoundWhenReleased, 0.1f, true);
		return;
	}
	World->GetTimerManager().SetTimer(RoundTimer, this, &ASampleGameMode::EndRound, RoundSeconds, false);
}

void ASampleGameMode::PostLogin(APlayerController* NewPlayer)
{
	Super::PostLogin(NewPlayer);
	// A player local to this process has no net connection, so only players from another process
	// are logged.
	const UNetConnection* Connection = NewPlayer != nullptr ? NewPlayer->GetNetConnection() : nullptr;
	if (Connection != nullptr)
	{
		UE_LOG(LogSampleGame, Display, TEXT("A player joined from %s with %s"), *Connection->LowLevelGetRemoteAddress(true), *Connection->URL.ToString());
	}
}

void ASampleGameMode::StartRoundWhenReleased()
{
	if (!IFileManager::Get().FileExists(*HoldFile))
	{
		return;
	}
	UE_LOG(LogSampleGame, Display, TEXT("The round starts"));
	// Setting a timer on the same handle replaces the looping poll, so the file check stops and
	// EndRound fires once, a full RoundSeconds after the release.
	GetWorld()->GetTimerManager().SetTimer(RoundTimer, this, &ASampleGameMode::EndRound, RoundSeconds, false);
}

void ASampleGameMode::EndVisit()
{
	UE_LOG(LogSampleGame, Display, TEXT("Left the plaza after %.1f seconds of game time"), RoundSeconds);
	// False asks for an orderly exit: the engine leaves its main loop and shuts down instead of
	// ending the process on the spot.
	FPlatformMisc::RequestExitWithStatus(false, 0);
}

void ASampleGameMode::EndRound()
{
	UE_LOG(LogSampleGame, Display, TEXT("Banner: %s"), *NSLOCTEXT("SampleGame", "RoundOver", "Round over").ToString());
	UE_LOG(LogSampleGame, Display, TEXT("Round over after %.1f seconds of game time"), RoundSeconds);
	FPlatformMisc::RequestExitWithStatus(false, 0);
}
