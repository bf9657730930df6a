/*
 * Holds back the normal game start until the Mod subsystem is ready, and reacts when a client
 * loses its server. StartGameInstance can show a loading map while it waits for the ready
 * broadcast; QueueStartup then schedules ContinueStartup, which connects to a recovered server or
 * starts as usual. bStartupQueued marks the wait, and bShuttingDown stops each of these steps.
 */
#include "QuorvelGameInstance.h"

#include "GameFramework/QuorvelGameFrameworkMessages.h"
#include "QuorvelLog.h"
#include "QuorvelSessionSubsystem.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"

#include "Containers/Ticker.h"
#include "Engine/Engine.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"
#include "UObject/UObjectGlobals.h"

namespace Messages = QuorvelGameFrameworkMessages;

UQuorvelSubsystem* UQuorvelGameInstance::GetModSubsystem() const
{
	return GetSubsystem<UQuorvelSubsystem>();
}

void UQuorvelGameInstance::Init()
{
	Super::Init();
	if (GEngine != nullptr && !NetworkFailureHandle.IsValid())
	{
		NetworkFailureHandle = GEngine->OnNetworkFailure().AddUObject(this, &UQuorvelGameInstance::HandleNetworkFailure);
	}
}

void UQuorvelGameInstance::HandleNetworkFailure(UWorld* FailedWorld, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString)
{
	(void)FailureType;
	UQuorvelSessionSubsystem* Sessions = GetSubsystem<UQuorvelSessionSubsystem>();
	// Only a client's failure in this instance's current world is handled: a listening server's
	// net driver has no ServerConnection.
	if (bShuttingDown || Sessions == nullptr || FailedWorld == nullptr || FailedWorld != GetWorld() || NetDriver == nullptr
		|| NetDriver->ServerConnection == nullptr || Sessions->IsPreparingConnection())
	{
		return;
	}
	if (ErrorString.Contains(Messages::PrepareFirstCode, ESearchCase::IgnoreCase))
	{
		Sessions->PrepareRejectedConnection(NetDriver->ServerConnection->URL.ToString());
		return;
	}
	const UQuorvelSubsystem* Mods = GetModSubsystem();
	FString Error;
	// The order of the tests is the procedure: without an active session profile there is nothing
	// to restore, recovery is tried only when leaving the session fails, and the warning is logged
	// only when both fail.
	if (Mods == nullptr || !Mods->IsSessionProfileActive() || Sessions->LeaveModSession(Error) || Sessions->RecoverModSession(true, Error))
	{
		return;
	}
	UE_LOG(LogQuorvel, Warning, Messages::RestorationFailedLog, *Error);
}

void UQuorvelGameInstance::StartGameInstance()
{
	if (bShuttingDown || bStartupQueued)
	{
		return;
	}
	UQuorvelSubsystem* Mods = GetModSubsystem();
	if (Mods == nullptr || Mods->IsReady())
	{
		Super::StartGameInstance();
		return;
	}
	// Set before the binding and the map load, because QueueStartup ignores a ready broadcast
	// while this is false. It also makes a second StartGameInstance return early.
	bStartupQueued = true;
	ReadyHandle = Mods->OnReadyNative.AddUObject(this, &UQuorvelGameInstance::QueueStartup);
	const FString LoadingMap = GetDefault<UQuorvelSettings>()->StartupLoadingMap.GetLongPackageName();
	// The ready binding is already in place, so without a loading map the wait simply goes on. The
	// same holds when the map fails to load, which is only logged.
	if (LoadingMap.IsEmpty() || GEngine == nullptr || WorldContext == nullptr)
	{
		return;
	}
	FString Error;
	if (GEngine->Browse(*WorldContext, FURL(nullptr, *LoadingMap, TRAVEL_Absolute), Error) == EBrowseReturnVal::Failure)
	{
		UE_LOG(LogQuorvel, Error, Messages::LoadingMapFailedLog, *Error);
	}
}

void UQuorvelGameInstance::QueueStartup()
{
	UQuorvelSubsystem* Mods = GetModSubsystem();
	if (bShuttingDown || !bStartupQueued || Mods == nullptr || !Mods->IsReady() || StartupTickerHandle.IsValid())
	{
		return;
	}
	// The start runs on the next tick, not inside the ready broadcast.
	StartupTickerHandle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateUObject(this, &UQuorvelGameInstance::ContinueStartup), 0.0f);
}

bool UQuorvelGameInstance::ContinueStartup(float DeltaTime)
{
	(void)DeltaTime;
	// The ticker runs once, since each path returns false. The handle is cleared first because
	// QueueStartup refuses to add a ticker while it is valid.
	StartupTickerHandle.Reset();
	UQuorvelSubsystem* Mods = GetModSubsystem();
	// If the Mods are no longer ready, the flag and the ready binding stay, so the next broadcast
	// queues the start again.
	if (bShuttingDown || !bStartupQueued || Mods == nullptr || !Mods->IsReady())
	{
		return false;
	}
	bStartupQueued = false;
	Mods->OnReadyNative.Remove(ReadyHandle);
	ReadyHandle.Reset();
	// A process restarted with a session profile connects to its server once Mod session sync
	// has prepared the recovered set; without it the game starts as usual.
	FString ProfilePath;
	const UQuorvelSessionSubsystem* Sessions = GetSubsystem<UQuorvelSessionSubsystem>();
	const FString Recovered = Sessions != nullptr ? Sessions->GetPreparedConnectionUrl() : FString();
	// A session profile on the command line and a prepared URL are both needed to connect; if
	// either is missing, the usual start runs.
	if (!FParse::Value(FCommandLine::Get(), TEXT("QuorvelSessionProfile="), ProfilePath) || ProfilePath.IsEmpty() || Recovered.IsEmpty())
	{
		Super::StartGameInstance();
		return false;
	}
	FString Error;
	if (GEngine == nullptr || WorldContext == nullptr)
	{
		Error = TEXT("no world context");
	}
	else if (GEngine->Browse(*WorldContext, FURL(nullptr, *Recovered, TRAVEL_Absolute), Error) != EBrowseReturnVal::Failure)
	{
		return false;
	}
	UE_LOG(LogQuorvel, Error, Messages::RecoveredConnectionFailedLog, *Error);
	return false;
}

// Holds a pending connection's travel until the Mods are ready; without a Mod subsystem there is
// no delay.
bool UQuorvelGameInstance::DelayPendingNetGameTravel()
{
	const UQuorvelSubsystem* Mods = GetModSubsystem();
	return Mods != nullptr && !Mods->IsReady();
}

void UQuorvelGameInstance::Shutdown()
{
	// Set before the teardown, so that a ready broadcast or network failure arriving during it
	// does nothing.
	bShuttingDown = true;
	bStartupQueued = false;
	if (StartupTickerHandle.IsValid())
	{
		FTSTicker::RemoveTicker(StartupTickerHandle);
		StartupTickerHandle.Reset();
	}
	if (UQuorvelSubsystem* Mods = GetModSubsystem())
	{
		Mods->OnReadyNative.Remove(ReadyHandle);
	}
	ReadyHandle.Reset();
	if (GEngine != nullptr && NetworkFailureHandle.IsValid())
	{
		GEngine->OnNetworkFailure().Remove(NetworkFailureHandle);
	}
	NetworkFailureHandle.Reset();
	Super::Shutdown();
}
