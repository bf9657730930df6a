/*
 * Decides whether a joining player holds the hosted Mod set, and carries out both ends of a server
 * Mod change. On the server the order is BeginServerModChange, TickServerChange until no
 * connection is left, then CompleteServerModChange once the lobby is loaded; bServerChangePending
 * and ServerChangeTickHandle record how far it has come. On a player's side,
 * PrepareRejectedConnection and BeginClientServerRecovery set bConnectWhenReady and hand over to
 * PrepareModSession.
 */
#include "QuorvelSessionSubsystem.h"

#include "QuorvelGameModeBase.h"
#include "QuorvelSessionControllerComponent.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "Sessions/QuorvelSessionServer.h"
#include "Sessions/QuorvelSessionSubsystemMessages.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "Containers/Ticker.h"
#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "HAL/PlatformTime.h"
#include "Kismet/GameplayStatics.h"
#include "Misc/CoreMisc.h"
#include "UObject/UObjectGlobals.h"

// Admission of joining players and the server Mod change: the host closes admission, tells every
// player to prepare its next set, waits for them to leave and travels into its safe lobby, where
// it changes its Mods and publishes the new set.

namespace Messages = QuorvelSessionSubsystemMessages;

namespace
{
	// How long players may take to leave by themselves before TickServerChange closes their
	// connections.
	constexpr double PeerReleaseSeconds = 30.0;

	// The whole configured path is checked for "..": the package name alone ends at its first dot.
	bool IsSafeLobby(const FString& Name)
	{
		return Name.StartsWith(TEXT("/Game/"), ESearchCase::IgnoreCase) && !Name.Contains(TEXT(".."))
			&& !GetDefault<UQuorvelSettings>()->SafeMenuMap.GetAssetPathString().Contains(TEXT(".."));
	}
}

// Signals a refusal by filling ErrorMessage. With session sync off, or with a null GameMode, the
// message is left as it was.
void QuorvelSessionAdmissionCheck(AGameModeBase* GameMode, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage)
{
	(void)UniqueId;
	if (GetDefault<UQuorvelSettings>()->bEnableModSessionSync && GameMode != nullptr && !GameMode->IsA<AQuorvelGameModeBase>())
	{
		ErrorMessage = Messages::AdmissionAdapter;
	}
}

FString UQuorvelSessionSubsystem::SafeLobbyName()
{
	return GetDefault<UQuorvelSettings>()->SafeMenuMap.GetLongPackageName();
}

// A pending change is tested first, so a player is told that the set is changing rather than that
// the server is not ready.
bool UQuorvelSessionSubsystem::ValidatePeerOptions(const FString& Options, FString& Error) const
{
	if (!GetDefault<UQuorvelSettings>()->bEnableModSessionSync)
	{
		return true;
	}
	if (bServerChangePending)
	{
		Error = Messages::ChangingSet;
		return false;
	}
	// The empty set id must be caught here: ParseOption returns an empty string for an absent
	// option, which would equal an empty HostedSetId below.
	if (!TransferServer.IsValid() || HostedSetId.IsEmpty())
	{
		Error = Messages::NotReadyForAdmission;
		return false;
	}
	if (!UGameplayStatics::ParseOption(Options, TEXT("QuorvelSet")).Equals(HostedSetId, ESearchCase::IgnoreCase))
	{
		Error = Messages::PrepareFirst;
		return false;
	}
	return true;
}

bool UQuorvelSessionSubsystem::PrepareRejectedConnection(const FString& GameUrl)
{
	if (Job.IsValid() || PendingRecoveryRequest.IsValid() || bShuttingDown)
	{
		return false;
	}
	// Set before the call so that it already holds while the preparation starts, and taken back on
	// failure so that a later preparation does not connect by surprise.
	bConnectWhenReady = true;
	if (!PrepareModSession(GameUrl, 0))
	{
		bConnectWhenReady = false;
		return false;
	}
	return true;
}

bool UQuorvelSessionSubsystem::BeginServerModChange(FString& Error)
{
	Error.Empty();
	UWorld* CurrentWorld = World();
	const FString Lobby = SafeLobbyName();
	if (bShuttingDown || bServerChangePending || Job.IsValid() || PendingRecoveryRequest.IsValid() || !TransferServer.IsValid() || CurrentWorld == nullptr
		|| !(IsRunningDedicatedServer() || CurrentWorld->GetNetMode() == NM_ListenServer || CurrentWorld->GetNetMode() == NM_DedicatedServer) || !IsSafeLobby(Lobby))
	{
		Error = Messages::NeedReadyServer;
		return false;
	}
	bServerChangePending = true;
	bCompletingServerChange = false;
	// Taken while the set is still hosted. BeginClientServerRecovery ignores an id that is not 64
	// characters long.
	const FString PreviousSetId = HostedSetId;
	// The sync port is relative to the game port: port 7777 with a resulting offset of 10 gives
	// 7787.
	const int32 SyncPort = CurrentWorld->URL.Port + QuorvelSessionTransport::SyncPortOffset(GetDefault<UQuorvelSettings>()->ModSyncPortOffset);
	for (FConstPlayerControllerIterator It = CurrentWorld->GetPlayerControllerIterator(); It; ++It)
	{
		APlayerController* Controller = It->Get();
		if (Controller == nullptr || Controller->IsLocalController())
		{
			continue;
		}
		if (UQuorvelSessionControllerComponent* Component = Controller->FindComponentByClass<UQuorvelSessionControllerComponent>())
		{
			Component->ClientPrepareServerModChange(Lobby, SyncPort, PreviousSetId);
		}
	}
	// Stopped only after the players were told, and the wait for them to leave starts afterwards.
	StopModSessionServer();
	Progress.Phase = EQuorvelSessionPhase::Negotiating;
	Progress.Message = Messages::WaitingForPeers;
	Publish();
	const double Deadline = FPlatformTime::Seconds() + PeerReleaseSeconds;
	const bool bListen = !IsRunningDedicatedServer() && CurrentWorld->GetNetMode() == NM_ListenServer;
	TWeakObjectPtr<UQuorvelSessionSubsystem> WeakThis(this);
	// Polls every 0.1 seconds. Returning false removes the ticker, which also happens when the
	// subsystem is gone; the weak pointer keeps the callback from touching a destroyed object.
	ServerChangeTickHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("QuorvelServerModChange"), 0.1f, [WeakThis, Lobby, Deadline, bListen](float) {
		UQuorvelSessionSubsystem* Self = WeakThis.Get();
		return Self != nullptr && Self->TickServerChange(Lobby, Deadline, bListen);
	});
	return true;
}

// Returns true to be called again while connections remain, and false once travel was attempted,
// whether or not it succeeded.
bool UQuorvelSessionSubsystem::TickServerChange(const FString& LobbyName, double Deadline, bool bListen)
{
	UWorld* CurrentWorld = World();
	if (CurrentWorld != nullptr && CurrentWorld->GetNetDriver() != nullptr && CurrentWorld->GetNetDriver()->ClientConnections.Num() > 0)
	{
		if (FPlatformTime::Seconds() > Deadline)
		{
			// Iterates over a copy, since closing a connection can change the driver's list.
			// Travel still waits for a later tick that finds the list empty.
			const TArray<UNetConnection*> Remaining = CurrentWorld->GetNetDriver()->ClientConnections;
			for (UNetConnection* Connection : Remaining)
			{
				Connection->Close();
			}
		}
		return true;
	}
	// Cleared before travelling because CompleteServerModChange refuses while this handle is
	// valid.
	ServerChangeTickHandle.Reset();
	const bool bTravelled = CurrentWorld != nullptr && CurrentWorld->ServerTravel(bListen ? LobbyName + TEXT("?listen") : LobbyName, true);
	if (!bTravelled)
	{
		Fail(Messages::LobbyTravelFailed);
		return false;
	}
	if (!bShuttingDown)
	{
		OnServerPeersReleased.Broadcast();
	}
	return false;
}

bool UQuorvelSessionSubsystem::CompleteServerModChange(FString& Error)
{
	Error.Empty();
	UWorld* CurrentWorld = World();
	UQuorvelSubsystem* Lifecycle = Mods();
	FString Map = CurrentWorld != nullptr ? CurrentWorld->GetOutermostPackageName() : FString();
	// In a Play In Editor session the package carries a prefix, as in /Game/Maps/UEDPIE_0_Lobby,
	// which would never match the configured lobby.
	Map = UWorld::RemovePIEPrefix(Map);
	if (!bServerChangePending || ServerChangeTickHandle.IsValid() || CurrentWorld == nullptr || Lifecycle == nullptr || !Lifecycle->IsReady()
		|| !Map.Equals(SafeLobbyName(), ESearchCase::IgnoreCase))
	{
		Error = Messages::FinishFirst;
		return false;
	}
	// Raised before the start so that StartModSessionServer runs with it set, and lowered on
	// failure; bServerChangePending is left alone here, so the call can be repeated.
	bCompletingServerChange = true;
	if (!StartModSessionServer(0))
	{
		bCompletingServerChange = false;
		Error = Messages::NewSetFailed;
		return false;
	}
	return true;
}

void UQuorvelSessionSubsystem::BeginClientServerRecovery(const FString& GameUrl, const FString& LobbyMap, int32 SyncPort, const FString& PreviousSetId)
{
	// The lobby named by the server must be the one this client has configured itself, so a server
	// cannot send it to another map. A refused request is dropped without a message.
	if (bShuttingDown || PendingRecoveryRequest.IsValid() || !LobbyMap.Equals(SafeLobbyName(), ESearchCase::IgnoreCase) || PreviousSetId.Len() != 64 || Job.IsValid())
	{
		return;
	}
	bConnectWhenReady = true;
	PendingPreviousSetId = PreviousSetId;
	if (PrepareModSession(GameUrl, SyncPort))
	{
		const UGameInstance* GameInstance = GetGameInstance();
		if (APlayerController* Controller = GameInstance != nullptr ? GameInstance->GetFirstLocalPlayerController() : nullptr)
		{
			Controller->ClientTravel(LobbyMap, TRAVEL_Absolute, false);
		}
	}
	// Tests for a running job instead of the return value, so the connect flag and previous set id
	// survive only while a job exists to use them.
	if (!Job.IsValid())
	{
		bConnectWhenReady = false;
		PendingPreviousSetId.Empty();
	}
}
