/*
 * Runs mod sessions from the game thread: a client prepares the server's mod set and travels, a
 * host builds an offer and serves it. PrepareModSession and StartModSessionServer each fill a job,
 * launch it on the thread pool and add a ticker. Tick copies the job's progress into Progress and,
 * once the job has finished, starts the transfer server or goes through FinishClientJob, then lets
 * Finish report the result. Job holds one job at a time for both roles, and a cancelled job keeps
 * that place until its thread is done. Once bShuttingDown is set, nothing more is broadcast from
 * here.
 */
#include "QuorvelSessionSubsystem.h"

#include "QuorvelContract.h"
#include "QuorvelLog.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "Sessions/QuorvelSessionClient.h"
#include "Sessions/QuorvelSessionServer.h"
#include "Sessions/QuorvelSessionSubsystemMessages.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "Async/Async.h"
#include "Containers/Ticker.h"
#include "Dom/JsonObject.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/GameInstance.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "Misc/CoreMisc.h"
#include "UObject/UObjectGlobals.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Subsystems/SubsystemCollection.h"

namespace Messages = QuorvelSessionSubsystemMessages;

namespace
{
	constexpr float TickSeconds = 0.1f;

	FString SavedFolder(const TCHAR* Relative)
	{
		return FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / Relative);
	}

	// Adds the set id as a URL option, so id ab12 gives QuorvelSet=ab12. The result is empty when
	// GameUrl does not pass ParseSessionUrl.
	FString WithSetOption(const FString& GameUrl, const FString& SetId)
	{
		FURL Url;
		FString Ignored;
		if (!QuorvelSessionTransport::ParseSessionUrl(GameUrl, Url, Ignored))
		{
			return FString();
		}
		Url.AddOption(*(TEXT("QuorvelSet=") + SetId));
		return Url.ToString();
	}

	// A dedicated server process counts as a host whatever the world's net mode; otherwise a
	// standalone or client world does not.
	bool IsHostWorld(const UWorld& World)
	{
		return IsRunningDedicatedServer() || World.GetNetMode() == NM_ListenServer || World.GetNetMode() == NM_DedicatedServer;
	}

	bool HasClientConnections(const UWorld& World)
	{
		const UNetDriver* Driver = World.GetNetDriver();
		return Driver != nullptr && Driver->ClientConnections.Num() > 0;
	}
}

namespace QuorvelSessionTransport
{
	// Limits the offset to 1 to 1024 and logs when that changes it: 0 becomes 1 and 5000 becomes
	// 1024. With at least 1 added, a derived sync port cannot equal the game port.
	int32 SyncPortOffset(int32 Configured)
	{
		const int32 Offset = FMath::Clamp(Configured, 1, 1024);
		if (Offset != Configured)
		{
			UE_LOG(LogQuorvel, Warning, Messages::PortOffsetClampedLog, Configured, Offset);
		}
		return Offset;
	}

	// Accepts only an absolute unreal URL with a plain host name or IPv4 style address. OutUrl is
	// overwritten before the later checks, so its content means something only when the result is
	// true.
	bool ParseSessionUrl(const FString& Text, FURL& OutUrl, FString& OutError)
	{
		if (Text.Len() > 2048 || Text.Contains(TEXT("\n")) || Text.Contains(TEXT("\r")))
		{
			OutError = Messages::InvalidUrl;
			return false;
		}
		OutUrl = FURL(nullptr, *Text, TRAVEL_Absolute);
		if (!OutUrl.Valid || OutUrl.Host.Len() < 1 || OutUrl.Host.Len() > 253 || !OutUrl.Protocol.Equals(TEXT("unreal"), ESearchCase::IgnoreCase)
			|| OutUrl.Port < 1 || OutUrl.Port > 65535)
		{
			OutError = Messages::NotUnrealUrl;
			return false;
		}
		for (const TCHAR Character : OutUrl.Host)
		{
			// ASCII letters and digits pass at once, and anything else must be a hyphen or a dot.
			// The test against 127 is there because IsAlnum can accept letters beyond ASCII. A
			// host such as my_server fails on the underscore.
			if (!FChar::IsAlnum(Character) || Character > 127)
			{
				if (Character != TEXT('-') && Character != TEXT('.'))
				{
					OutError = Messages::UnsupportedAddress;
					return false;
				}
			}
		}
		return true;
	}
}

UQuorvelSessionSubsystem::UQuorvelSessionSubsystem() = default;
UQuorvelSessionSubsystem::~UQuorvelSessionSubsystem() = default;

UQuorvelSubsystem* UQuorvelSessionSubsystem::Mods() const
{
	const UGameInstance* GameInstance = GetGameInstance();
	return GameInstance != nullptr ? GameInstance->GetSubsystem<UQuorvelSubsystem>() : nullptr;
}

UWorld* UQuorvelSessionSubsystem::World() const
{
	const UGameInstance* GameInstance = GetGameInstance();
	return GameInstance != nullptr ? GameInstance->GetWorld() : nullptr;
}

// Sends out Progress as it stands, so callers fill it in first. Listeners run inside the broadcast
// and may call back into this object, for example to cancel, so state read before this call can be
// out of date after it.
void UQuorvelSessionSubsystem::Publish()
{
	if (bShuttingDown)
	{
		return;
	}
	UE_LOG(LogQuorvel, Display, Messages::ProgressLog, int32(Progress.Phase), Progress.DownloadedBytes, Progress.TotalBytes, *Progress.Message);
	OnProgress.Broadcast(Progress);
}

// Leaves Job alone. With bBroadcast false the failure shows in Progress and OnProgress but does
// not raise OnFailed.
void UQuorvelSessionSubsystem::Fail(const FString& Text, bool bBroadcast)
{
	Progress.Phase = EQuorvelSessionPhase::Failed;
	Progress.Message = Text;
	Publish();
	if (bBroadcast && !bShuttingDown)
	{
		OnFailed.Broadcast(Text);
	}
}

// Job also covers a server build, so this is true while a host prepares its offer too.
bool UQuorvelSessionSubsystem::IsPreparingConnection() const
{
	return bConnectWhenReady || Job.IsValid() || PendingRecoveryRequest.IsValid();
}

// Returns true once the job is launched, not when the set is ready; that is told later by
// OnCompleted or OnFailed. A busy, disabled or closing subsystem refuses without touching
// Progress, while a bad contract, URL or port goes through Fail.
bool UQuorvelSessionSubsystem::PrepareModSession(const FString& GameUrl, int32 SyncPort)
{
	const UQuorvelSettings* Settings = GetDefault<UQuorvelSettings>();
	if (Job.IsValid() || PendingRecoveryRequest.IsValid() || bShuttingDown || !Settings->bEnableModSessionSync)
	{
		return false;
	}
	UQuorvelSubsystem* Lifecycle = Mods();
	const UQuorvelContract* Contract = Lifecycle != nullptr ? Lifecycle->GetContract() : nullptr;
	if (Contract == nullptr)
	{
		Fail(Messages::NoContract);
		return false;
	}
	FURL Url;
	FString Error;
	if (!QuorvelSessionTransport::ParseSessionUrl(GameUrl, Url, Error))
	{
		Fail(Error);
		return false;
	}
	// Both this object and the pool thread's lambda hold the job, so it outlives whichever lets go
	// first. The thread-safe mode is needed because the two can release it on different threads.
	TSharedPtr<FQuorvelSessionJob, ESPMode::ThreadSafe> NewJob = MakeShared<FQuorvelSessionJob, ESPMode::ThreadSafe>();
	NewJob->Host = Url.Host;
	NewJob->GameUrl = GameUrl;
	NewJob->PreviousSetId = PendingPreviousSetId;
	PendingPreviousSetId.Empty();
	// A SyncPort below 1 means the port is derived from the game port: 7777 with offset 1 gives
	// 7778, and 65000 with offset 1024 gives 66024, which the range check refuses.
	const int64 Port = SyncPort >= 1 ? int64(SyncPort) : int64(Url.Port) + QuorvelSessionTransport::SyncPortOffset(Settings->ModSyncPortOffset);
	if (Port < 1 || Port > 65535)
	{
		Fail(Messages::InvalidSyncPort);
		return false;
	}
	NewJob->SyncPort = int32(Port);
	NewJob->GameId = Contract->GameId;
	NewJob->EngineVersion = Contract->EngineVersion;
	NewJob->CookProfile = Contract->CookProfile;
	NewJob->GameVersion = Settings->GameVersion;
	Job = NewJob;
	LastFilesRevision = 0;
	Progress = FQuorvelSessionProgress();
	Progress.Phase = EQuorvelSessionPhase::Negotiating;
	Publish();

	const FString CacheFolder = SavedFolder(TEXT("Quorvel/SessionContent"));
	// Widened to 64 bits before the shift from MiB to bytes, since the upper limit of 16384 MiB is
	// 17179869184 bytes and does not fit in 32 bits.
	const int64 PayloadLimit = int64(FMath::Clamp(Settings->MaxPayloadMiB, 1, 16384)) << 20;
	const int64 MaxDownload = int64(FMath::Clamp(Settings->MaxSessionDownloadMiB, 1, 65536)) << 20;
	const int32 Rate = FMath::Clamp(Settings->ModDownloadRateKiB, 0, 1048576);
	// Everything the job needs from the settings is copied into the lambda here, so the pool
	// thread reads neither the settings object nor this subsystem.
	FAsyncTaskRunner::Launch(EAsyncExecution::ThreadPool, [NewJob, CacheFolder, PayloadLimit, Allowed = Settings->AllowedOverridePackages, MaxDownload, Rate]() {
		QuorvelSessionTransport::RunClientJob(*NewJob, CacheFolder, PayloadLimit, Allowed, MaxDownload, Rate);
	});
	TickHandle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateUObject(this, &UQuorvelSessionSubsystem::Tick), TickSeconds);
	return true;
}

// A true result means the build has begun; the server listens only after Tick has seen it finish.
// Refused while clients are connected, because the offered set would change under them.
bool UQuorvelSessionSubsystem::StartModSessionServer(int32 SyncPort)
{
	const UQuorvelSettings* Settings = GetDefault<UQuorvelSettings>();
	UWorld* CurrentWorld = World();
	if (Job.IsValid() || PendingRecoveryRequest.IsValid() || bShuttingDown || !Settings->bEnableModSessionSync || CurrentWorld == nullptr
		|| (!IsRunningDedicatedServer() && CurrentWorld->GetNetMode() == NM_Client) || HasClientConnections(*CurrentWorld))
	{
		return false;
	}
	// Destroying the old server joins its threads, so it is gone before a new one is set up. This
	// comes before the sources are read, so a failure below leaves no server running.
	StopModSessionServer();
	UQuorvelSubsystem* Lifecycle = Mods();
	TArray<FQuorvelSessionSource> Sources;
	FString Error;
	const UQuorvelContract* Contract = Lifecycle != nullptr ? Lifecycle->GetContract() : nullptr;
	if (Lifecycle == nullptr || Contract == nullptr || !Lifecycle->GetEffectiveSessionSources(Sources, Error))
	{
		Fail(Error.IsEmpty() ? FString(Messages::NoContract) : Error, false);
		return false;
	}
	TSharedPtr<FQuorvelSessionJob, ESPMode::ThreadSafe> NewJob = MakeShared<FQuorvelSessionJob, ESPMode::ThreadSafe>();
	NewJob->bServer = true;
	NewJob->Phase = EQuorvelSessionPhase::Verifying;
	// The same rule as in PrepareModSession, so with equal offsets a client that knows only the
	// game address arrives at this port.
	NewJob->SyncPort = SyncPort >= 1 ? SyncPort : CurrentWorld->URL.Port + QuorvelSessionTransport::SyncPortOffset(Settings->ModSyncPortOffset);

	TSharedRef<FJsonObject> Document = MakeShared<FJsonObject>();
	Document->SetNumberField(TEXT("protocol"), 1);
	Document->SetStringField(TEXT("gameId"), Contract->GameId);
	// A new value in each build makes the hashed text, and with it the set id, differ even when
	// the packages are the same.
	Document->SetStringField(TEXT("revision"), FGuid::NewGuid().ToString(EGuidFormats::Digits));
	Document->SetStringField(TEXT("gameVersion"), Settings->GameVersion);
	Document->SetStringField(TEXT("engineVersion"), Contract->EngineVersion);
	Document->SetStringField(TEXT("cookProfile"), Contract->CookProfile);

	Job = NewJob;
	LastFilesRevision = 0;
	Progress.Files.Empty();
	Progress.Phase = EQuorvelSessionPhase::Verifying;
	Progress.Message = Messages::PreparingServer;
	Publish();
	const FString ContentFolder = SavedFolder(TEXT("Quorvel/ServerContent"));
	// From here on only the pool thread works on Document, which BuildCatalogue completes with the
	// mod list.
	FAsyncTaskRunner::Launch(EAsyncExecution::ThreadPool, [NewJob, Sources = MoveTemp(Sources), Document, ContentFolder]() {
		QuorvelSessionTransport::BuildCatalogue(*NewJob, Sources, Document, ContentFolder);
	});
	TickHandle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateUObject(this, &UQuorvelSessionSubsystem::Tick), TickSeconds);
	return true;
}

// Cancels a running server build but leaves a client job alone. The cancelled build stays in Job
// until Tick drops it, so StartModSessionServer returns false until then.
void UQuorvelSessionSubsystem::StopModSessionServer()
{
	TransferServer.Reset();
	HostedSetId.Empty();
	if (Job.IsValid() && Job->bServer)
	{
		Job->bCancelled = true;
	}
}

// Can be called repeatedly: it does nothing while a server, a job or a server change is in place,
// and tries again after a failed start. The 0 asks for the derived port.
void UQuorvelSessionSubsystem::EnsureServerForWorld(UWorld* InWorld)
{
	if (InWorld != nullptr && !bServerChangePending && IsHostWorld(*InWorld) && !TransferServer.IsValid() && !Job.IsValid())
	{
		StartModSessionServer(0);
	}
}

// Works without a job too, and then still reports Cancelled. The job is only flagged, not dropped,
// because its thread may still be running. A transfer server that is already up keeps running.
void UQuorvelSessionSubsystem::CancelModSession()
{
	if (Job.IsValid())
	{
		Job->bCancelled = true;
		Job->MarkFiles(EQuorvelSessionFileState::Cancelled);
		Job->SnapshotFiles(Progress.Files);
	}
	PendingRecoveryRequest.Invalidate();
	bConnectWhenReady = false;
	PendingPreviousSetId.Empty();
	PreparedConnectionUrl.Empty();
	Progress.Phase = EQuorvelSessionPhase::Cancelled;
	Progress.Message = Messages::Cancelled;
	Publish();
	if (!bShuttingDown)
	{
		OnCancelled.Broadcast();
	}
}

// Cancels first, so a session still being prepared cannot be applied over the restored local
// profile. Whether a restart is needed is reported apart from the result.
bool UQuorvelSessionSubsystem::LeaveModSession(FString& Error)
{
	CancelModSession();
	UQuorvelSubsystem* Lifecycle = Mods();
	if (Lifecycle == nullptr)
	{
		return false;
	}
	bool bRestartRequired = false;
	const bool bRestored = Lifecycle->RestoreLocalProfile(bRestartRequired, Error);
	if (bRestartRequired)
	{
		Progress.Phase = EQuorvelSessionPhase::RestartRequired;
		Progress.Message = Error;
		Publish();
		if (!bShuttingDown)
		{
			OnRestartRequired.Broadcast();
		}
	}
	return bRestored;
}

// Returning true keeps the ticker, false removes it. Cancellation is tested before completion, so
// a job that finishes after being cancelled is dropped and its result is not used.
bool UQuorvelSessionSubsystem::Tick(float DeltaTime)
{
	(void)DeltaTime;
	if (bShuttingDown || !Job.IsValid())
	{
		return false;
	}
	if (Job->bCancelled)
	{
		// Until the thread is done the job stays in place, which keeps a second job from starting
		// while this one may still be writing files.
		if (Job->bFinished)
		{
			Job.Reset();
			TickHandle.Reset();
			return false;
		}
		return true;
	}
	if (!Job->bFinished)
	{
		const int64 Revision = Job->SnapshotFiles(Progress.Files);
		const EQuorvelSessionPhase Phase = Job->Phase.load();
		const int64 Downloaded = Job->DownloadedBytes.load();
		// Publishes only when something has moved, so a poll that finds the same phase, bytes and
		// file revision stays silent.
		if (Phase != Progress.Phase || Downloaded != Progress.DownloadedBytes || Revision != LastFilesRevision)
		{
			Progress.Phase = Phase;
			Progress.DownloadedBytes = Downloaded;
			Progress.TotalBytes = Job->TotalBytes.load();
			LastFilesRevision = Revision;
			Publish();
		}
		return true;
	}
	FString Error = Job->Error;
	if (!Error.IsEmpty())
	{
		Job->MarkFiles(EQuorvelSessionFileState::Failed);
	}
	LastFilesRevision = Job->SnapshotFiles(Progress.Files);
	Progress.DownloadedBytes = Job->DownloadedBytes.load();
	Progress.TotalBytes = Job->TotalBytes.load();
	if (Job->bServer)
	{
		if (Error.IsEmpty())
		{
			// The server keeps its own catalogue, so Finish can release the job while the server
			// goes on serving.
			FQuorvelSessionServerPtr Server = QuorvelSessionTransport::StartServer(Job->Catalogue, Job->SyncPort, GetDefault<UQuorvelSettings>()->ModUploadRateKiB, Error);
			TransferServer = MoveTemp(Server);
			if (TransferServer.IsValid())
			{
				HostedSetId = Job->Catalogue.SetId;
			}
		}
	}
	else if (Error.IsEmpty() && !FinishClientJob(Error))
	{
		// FinishClientJob has settled the outcome itself. After a cancel it has already reset Job,
		// which Finish would dereference.
		return false;
	}
	Finish(Error);
	return false;
}

// The result tells whether Finish should still run, not whether applying worked: true with an
// empty error is success, true with a text is failure, and false means the outcome is already
// handled.
bool UQuorvelSessionSubsystem::FinishClientJob(FString& InOutError)
{
	const FString SetId = Job->Catalogue.SetId;
	Progress.Phase = EQuorvelSessionPhase::Applying;
	Progress.SetId = SetId;
	Publish();
	// A listener of the Publish above may have cancelled or shut down, so this is tested again
	// before the profile is touched.
	if (bShuttingDown || Job->bCancelled)
	{
		Job.Reset();
		TickHandle.Reset();
		return false;
	}
	UQuorvelSubsystem* Lifecycle = Mods();
	Progress.DisabledLocalMods.Empty();
	if (Lifecycle != nullptr)
	{
		for (const FQuorvelInfo& Installed : Lifecycle->GetInstalledMods())
		{
			// A mod counts as offered only when both guid and version match. An enabled local
			// 1.2.0 is listed as disabled when the set brings 1.3.0 of the same guid.
			const bool bOffered = Job->Prepared.ContainsByPredicate([&Installed](const FQuorvelPreparedSessionMod& Mod) {
				return Mod.Manifest.Guid == Installed.Guid && Mod.Manifest.Version.Equals(Installed.Version, ESearchCase::IgnoreCase);
			});
			if (Installed.bEnabled && !bOffered)
			{
				Progress.DisabledLocalMods.Add(Installed.Id);
			}
		}
	}
	PreparedConnectionUrl = WithSetOption(Job->GameUrl, SetId);
	bool bRestartRequired = false;
	FString Text;
	const bool bApplied = Lifecycle != nullptr && Lifecycle->ApplyPreparedSessionProfile(SetId, Job->Prepared, bRestartRequired, Text);
	if (bRestartRequired)
	{
		EnterRestartRequired(Text);
		return false;
	}
	if (bApplied)
	{
		PreparedConnectionUrl = WithSetOption(Job->GameUrl, SetId);
		Progress.Phase = EQuorvelSessionPhase::Ready;
		Progress.Message = Messages::ClientReady;
		Progress.SetId = SetId;
		return true;
	}
	// Finish reads an empty error as success, so a failure without a text must be given one.
	InOutError = Text.IsEmpty() ? FString(Messages::NotApplied) : Text;
	return true;
}

void UQuorvelSessionSubsystem::Finish(const FString& Error)
{
	const bool bServerJob = Job->bServer;
	if (Error.IsEmpty() && bServerJob)
	{
		Progress.Phase = EQuorvelSessionPhase::Hosting;
		Progress.Message = Messages::Hosting;
		Progress.SetId = HostedSetId;
		// Success lets EnsureServerForWorld start servers again. A failed build leaves both flags
		// as they are, so the change stays pending.
		if (bCompletingServerChange)
		{
			bCompletingServerChange = false;
			bServerChangePending = false;
		}
	}
	else if (!Error.IsEmpty())
	{
		PreparedConnectionUrl.Empty();
		bConnectWhenReady = false;
		PendingPreviousSetId.Empty();
		Progress.Phase = EQuorvelSessionPhase::Failed;
		Progress.Message = Error;
		if (UQuorvelSubsystem* Lifecycle = Mods())
		{
			Lifecycle->ReportSessionPreparationFailure(Error);
		}
	}
	// The job is released before any listener is called, so a handler can start the next one at
	// once.
	Job.Reset();
	TickHandle.Reset();
	Publish();
	if (bShuttingDown)
	{
		return;
	}
	if (!Error.IsEmpty())
	{
		OnFailed.Broadcast(Error);
		return;
	}
	OnCompleted.Broadcast();
	// Tested after OnCompleted because a handler may have cancelled, which clears the flag and the
	// prepared URL. The flag is cleared before travelling, so one request leads to one travel.
	if (!bServerJob && Progress.Phase == EQuorvelSessionPhase::Ready && bConnectWhenReady)
	{
		bConnectWhenReady = false;
		const UGameInstance* GameInstance = GetGameInstance();
		if (APlayerController* Controller = GameInstance != nullptr ? GameInstance->GetFirstLocalPlayerController() : nullptr)
		{
			Controller->ClientTravel(PreparedConnectionUrl, TRAVEL_Absolute, false);
		}
	}
}

// The mod subsystem has to be initialized first because the jobs here depend on it. A profile
// named on the command line is opened from a one-shot ticker, after Initialize has returned, and
// the weak pointer covers this object going away before then.
void UQuorvelSessionSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	Collection.InitializeDependency(UQuorvelSubsystem::StaticClass());
	FString ProfilePath;
	if (FParse::Value(FCommandLine::Get(), TEXT("QuorvelSessionProfile="), ProfilePath) && !ProfilePath.IsEmpty())
	{
		TWeakObjectPtr<UQuorvelSessionSubsystem> WeakThis(this);
		ProfileTickHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("QuorvelSessionProfile"), 0.01f, [WeakThis, ProfilePath](float) {
			if (UQuorvelSessionSubsystem* Self = WeakThis.Get())
			{
				Self->ProfileTickHandle.Reset();
				Self->BeginRecoveredProfile(ProfilePath);
			}
			return false;
		});
	}
}

// The flag is set first so that the cancel below broadcasts nothing. A running job is flagged but
// not waited for, as its thread holds its own reference, whereas stopping the server joins its
// threads.
void UQuorvelSessionSubsystem::Deinitialize()
{
	bShuttingDown = true;
	CancelModSession();
	StopModSessionServer();
	FTSTicker::RemoveTicker(TickHandle);
	FTSTicker::RemoveTicker(ServerChangeTickHandle);
	FTSTicker::RemoveTicker(ProfileTickHandle);
	TickHandle.Reset();
	ServerChangeTickHandle.Reset();
	ProfileTickHandle.Reset();
	OnProgress.Clear();
	OnCompleted.Clear();
	OnFailed.Clear();
	OnCancelled.Clear();
	OnRestartRequired.Clear();
	OnServerPeersReleased.Clear();
	OnBeforeSessionRecovery.Clear();
}
