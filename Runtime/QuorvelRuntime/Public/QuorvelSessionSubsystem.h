#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "QuorvelSessionTypes.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "QuorvelSessionSubsystem.generated.h"

class FQuorvelSessionTransferServer;
class UQuorvelSubsystem;
class UWorld;
struct FQuorvelSessionJob;

// Deletes a transfer server through its virtual destructor, which joins its threads. Copying or
// moving a deleter does nothing.
struct QUORVELRUNTIME_API FQuorvelSessionServerDeleter
{
	FQuorvelSessionServerDeleter() = default;
	FQuorvelSessionServerDeleter(const FQuorvelSessionServerDeleter&) {}
	FQuorvelSessionServerDeleter& operator=(const FQuorvelSessionServerDeleter&) { return *this; }
	void operator()(FQuorvelSessionTransferServer* Server) const;
};

class AGameModeBase;
struct FUniqueNetIdRepl;

// The pre-login check the runtime module adds to the engine's game-mode pre-login event: with Mod
// session sync on, a login through a game mode that does not derive from AQuorvelGameModeBase is
// refused (ErrorMessage is set); otherwise ErrorMessage stays as it is.
QUORVELRUNTIME_API void QuorvelSessionAdmissionCheck(AGameModeBase* GameMode, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage);

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FQuorvelSessionProgressChanged, FQuorvelSessionProgress, Progress);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FQuorvelSessionEvent);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FQuorvelSessionFailed, FString, Reason);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FQuorvelSessionRecoveryRequested, FGuid, RequestId, bool, bRestoreSinglePlayer);

// Mod session sync of one game instance. A server prepares its effective Mod set and hosts it on
// its sync port; a client prepares a server's set (download, verification) and hands it to the Mod
// lifecycle, then joins with the set id in its URL, or needs a new game process. Blocking work runs
// in one pool task per operation; this object lives on the game thread and follows the task with a
// 0.1 s ticker.
UCLASS(BlueprintType)
class QUORVELRUNTIME_API UQuorvelSessionSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	UQuorvelSessionSubsystem();
	~UQuorvelSessionSubsystem() override;

	void Initialize(FSubsystemCollectionBase& Collection) override;
	void Deinitialize() override;

	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Session")
	FQuorvelSessionProgressChanged OnProgress;
	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Session")
	FQuorvelSessionEvent OnCompleted;
	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Session")
	FQuorvelSessionFailed OnFailed;
	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Session")
	FQuorvelSessionEvent OnCancelled;
	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Session")
	FQuorvelSessionEvent OnRestartRequired;
	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Session")
	FQuorvelSessionEvent OnServerPeersReleased;
	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Session")
	FQuorvelSessionRecoveryRequested OnBeforeSessionRecovery;

	// Client: prepares the set of the server at GameUrl; SyncPort 0 takes the URL's port plus the
	// configured offset.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Session")
	bool PrepareModSession(const FString& GameUrl, int32 SyncPort = 0);
	// Server: stages the effective Mod set and hosts it.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Session")
	bool StartModSessionServer(int32 SyncPort = 0);
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Session")
	void StopModSessionServer();
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Session")
	void CancelModSession();
	// Cancels and returns to the player's own Mod profile.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Session")
	bool LeaveModSession(FString& Error);
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Session")
	bool RecoverModSession(bool bRestoreSinglePlayer, FString& Error);
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Session")
	bool CompleteModSessionRecovery(FGuid RequestId, bool bProceed, FString& Error);
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Session")
	bool BeginServerModChange(FString& Error);
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Session")
	bool CompleteServerModChange(FString& Error);

	UFUNCTION(BlueprintPure, Category = "Quorvel|Session")
	FQuorvelSessionProgress GetSessionProgress() const { return Progress; }
	UFUNCTION(BlueprintPure, Category = "Quorvel|Session")
	FString GetHostedSetId() const { return HostedSetId; }
	UFUNCTION(BlueprintPure, Category = "Quorvel|Session")
	FString GetPreparedConnectionUrl() const { return PreparedConnectionUrl; }
	UFUNCTION(BlueprintPure, Category = "Quorvel|Session")
	FString GetRecoveryProfilePath() const { return RecoveryProfilePath; }
	UFUNCTION(BlueprintPure, Category = "Quorvel|Session")
	FGuid GetPendingRecoveryRequest() const { return PendingRecoveryRequest; }

	// Called when a world's Mods are activated and by the game mode base's StartPlay: a server
	// world without an offer starts hosting.
	void EnsureServerForWorld(UWorld* World);
	// While true the game instance ignores network failures of its world.
	bool IsPreparingConnection() const;
	// Admission of a joining player by its URL options.
	bool ValidatePeerOptions(const FString& Options, FString& Error) const;
	// A connection refused with QV2035: prepare the server's set, then join again.
	bool PrepareRejectedConnection(const FString& GameUrl);
	// A host's notice that it changes its Mods: wait in the lobby, then prepare its next set.
	void BeginClientServerRecovery(const FString& GameUrl, const FString& LobbyMap, int32 SyncPort, const FString& PreviousSetId);

private:
	friend struct FQuorvelSessionSubsystemTestAccess;

	bool Tick(float DeltaTime);
	void Publish();
	void Fail(const FString& Text, bool bBroadcast = true);
	bool FinishClientJob(FString& InOutError);
	void Finish(const FString& Error);
	void EnterRestartRequired(const FString& LifecycleText);
	bool TickServerChange(const FString& LobbyName, double Deadline, bool bListen);
	bool BeginRecoveredProfile(const FString& ProfilePath);
	bool CommitRecovery(bool bRestoreSinglePlayer, FString& Error);
	UQuorvelSubsystem* Mods() const;
	UWorld* World() const;
	// The settings' safe lobby as a long package name.
	static FString SafeLobbyName();

	TSharedPtr<FQuorvelSessionJob, ESPMode::ThreadSafe> Job;
	TUniquePtr<FQuorvelSessionTransferServer, FQuorvelSessionServerDeleter> TransferServer;
	FTSTicker::FDelegateHandle TickHandle;
	FTSTicker::FDelegateHandle ServerChangeTickHandle;
	FTSTicker::FDelegateHandle ProfileTickHandle;
	FQuorvelSessionProgress Progress;
	FString PreparedConnectionUrl;
	FString RecoveryProfilePath;
	FString HostedSetId;
	bool bShuttingDown = false;
	bool bServerChangePending = false;
	bool bCompletingServerChange = false;
	bool bConnectWhenReady = false;
	FString PendingPreviousSetId;
	int64 LastFilesRevision = 0;
	FGuid PendingRecoveryRequest;
};
