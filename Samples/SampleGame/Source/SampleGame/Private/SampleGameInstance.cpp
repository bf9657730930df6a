/*
 * Drives a game process from Mod start-up to entering the map, and logs each stage on the way.
 * Init subscribes to start-up and session progress, network failures and worlds beginning play;
 * Shutdown undoes this. When the Mods become ready, the installed ones are reported, then the
 * steps requested on the command line run one at a time, each resumed by the callback of the one
 * before, and at last EnterGame travels to the map. The last reported state, the current menu step
 * and bEnteredGame are members, because this sequence is spread over many callbacks.
 */
#include "SampleGameInstance.h"

#include "SampleGameLog.h"

#include "Animation/Skeleton.h"
#include "Engine/Engine.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/SkeletalMeshSocket.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "QuorvelSessionSubsystem.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// The return after the switch covers a value outside the listed cases, so the log always gets
	// a string; the name functions below do the same.
	const TCHAR* PhaseName(EQuorvelReadiness State)
	{
		switch (State)
		{
		case EQuorvelReadiness::Idle: return TEXT("Idle");
		case EQuorvelReadiness::Discovering: return TEXT("Discovering");
		case EQuorvelReadiness::Preparing: return TEXT("Preparing");
		case EQuorvelReadiness::Mounting: return TEXT("Mounting");
		case EQuorvelReadiness::Applying: return TEXT("Applying");
		case EQuorvelReadiness::Ready: return TEXT("Ready");
		case EQuorvelReadiness::Failed: return TEXT("Failed");
		case EQuorvelReadiness::Cancelled: return TEXT("Cancelled");
		}
		return TEXT("Unknown");
	}

	const TCHAR* SessionPhaseName(EQuorvelSessionPhase Phase)
	{
		switch (Phase)
		{
		case EQuorvelSessionPhase::Idle: return TEXT("Idle");
		case EQuorvelSessionPhase::Negotiating: return TEXT("Negotiating");
		case EQuorvelSessionPhase::Downloading: return TEXT("Downloading");
		case EQuorvelSessionPhase::Verifying: return TEXT("Verifying");
		case EQuorvelSessionPhase::Applying: return TEXT("Applying");
		case EQuorvelSessionPhase::Ready: return TEXT("Ready");
		case EQuorvelSessionPhase::Hosting: return TEXT("Hosting");
		case EQuorvelSessionPhase::RestartRequired: return TEXT("RestartRequired");
		case EQuorvelSessionPhase::Failed: return TEXT("Failed");
		case EQuorvelSessionPhase::Cancelled: return TEXT("Cancelled");
		}
		return TEXT("Unknown");
	}

	const TCHAR* FileStateName(EQuorvelSessionFileState State)
	{
		switch (State)
		{
		case EQuorvelSessionFileState::Queued: return TEXT("queued");
		case EQuorvelSessionFileState::Downloading: return TEXT("downloading");
		case EQuorvelSessionFileState::Cached: return TEXT("cached");
		case EQuorvelSessionFileState::Hashing: return TEXT("hashing");
		case EQuorvelSessionFileState::Downloaded: return TEXT("downloaded");
		case EQuorvelSessionFileState::Verifying: return TEXT("verifying");
		case EQuorvelSessionFileState::Verified: return TEXT("verified");
		case EQuorvelSessionFileState::Failed: return TEXT("failed");
		case EQuorvelSessionFileState::Cancelled: return TEXT("cancelled");
		}
		return TEXT("unknown");
	}

	const TCHAR* StateName(EQuorvelState State)
	{
		switch (State)
		{
		case EQuorvelState::Discovered: return TEXT("discovered");
		case EQuorvelState::Disabled: return TEXT("disabled");
		case EQuorvelState::Validated: return TEXT("validated");
		case EQuorvelState::Mounted: return TEXT("mounted");
		case EQuorvelState::Active: return TEXT("active");
		case EQuorvelState::Failed: return TEXT("failed");
		}
		return TEXT("unknown");
	}

	// The hero's sockets and animation slots as the game now has them: the game's own, and those
	// Mods added under their runtime names.
	void ReportHeroRig()
	{
		// Loads the mesh if it is not in memory yet; without a hero mesh the report is simply left
		// out.
		const USkeletalMesh* Hero = LoadObject<USkeletalMesh>(nullptr, TEXT("/Game/Characters/SKM_Hero.SKM_Hero"));
		if (!Hero)
		{
			return;
		}
		for (const USkeletalMeshSocket* Socket : Hero->GetMeshOnlySocketList())
		{
			if (Socket)
			{
				UE_LOG(LogSampleGame, Display, TEXT("Hero socket %s on %s at (%.1f, %.1f, %.1f)"), *Socket->SocketName.ToString(), *Socket->BoneName.ToString(),
					Socket->RelativeLocation.X, Socket->RelativeLocation.Y, Socket->RelativeLocation.Z);
			}
		}
		if (const USkeleton* Skeleton = Hero->GetSkeleton())
		{
			for (const FAnimSlotGroup& Group : Skeleton->GetSlotGroups())
			{
				FString Slots;
				for (const FName& Slot : Group.SlotNames)
				{
					// The separator goes in front of every slot but the first, giving "A, B, C".
					Slots += (Slots.IsEmpty() ? TEXT("") : TEXT(", ")) + Slot.ToString();
				}
				UE_LOG(LogSampleGame, Display, TEXT("Hero slot group %s: %s"), *Group.GroupName.ToString(), *Slots);
			}
		}
	}

	// A game process that continues another one with a session recovery profile.
	bool IsRecoveredSession()
	{
		FString ProfilePath;
		// An option that is present but has no value counts as no recovery.
		return FParse::Value(FCommandLine::Get(), TEXT("QuorvelSessionProfile="), ProfilePath) && !ProfilePath.IsEmpty();
	}

	// The bytes of every package in the Mods folder: what preparation reads and verifies.
	int64 PackageBytesIn(const FString& Folder)
	{
		TArray<FString> Files;
		// FindFiles returns bare file names from this folder alone, not from subfolders, so the
		// folder is joined on again to get each size.
		IFileManager::Get().FindFiles(Files, *Folder, TEXT("umod"));
		int64 Total = 0;
		for (const FString& File : Files)
		{
			// FileSize returns -1 for a file it cannot find, for example one removed since the
			// listing; the clamp keeps that from lowering the total.
			Total += FMath::Max<int64>(0, IFileManager::Get().FileSize(*(Folder / File)));
		}
		return Total;
	}
}

void USampleGameInstance::Init()
{
	Super::Init();
	UQuorvelSubsystem* Mods = GetSubsystem<UQuorvelSubsystem>();
	if (!Mods)
	{
		UE_LOG(LogSampleGame, Error, TEXT("The Mod subsystem is missing"));
		return;
	}
	// Measured before the first ReportPhase call, because the Preparing line prints this number.
	PackageBytes = PackageBytesIn(Mods->GetModsDirectory());
	UE_LOG(LogSampleGame, Display, TEXT("Mods folder: %s"), *Mods->GetModsDirectory());
	// Discovery ran while the subsystem started; the start-up is reported from here on.
	UE_LOG(LogSampleGame, Display, TEXT("Mods: Discovering found %d packages"), Mods->GetInstalledMods().Num());
	// Reports the current state by hand, since progress broadcast before the binding on the next
	// line never reaches this object.
	ReportPhase(Mods->GetStartupProgress());
	Mods->OnStartupProgress.AddDynamic(this, &USampleGameInstance::HandleStartupProgress);
	if (UQuorvelSessionSubsystem* Sessions = GetSubsystem<UQuorvelSessionSubsystem>())
	{
		Sessions->OnProgress.AddDynamic(this, &USampleGameInstance::HandleSessionProgress);
	}
	if (GEngine != nullptr)
	{
		// The engine's delegates outlive this object, so the handles are kept for Shutdown to
		// remove.
		NetworkReportHandle = GEngine->OnNetworkFailure().AddUObject(this, &USampleGameInstance::ReportNetworkFailure);
	}
	WorldBeginsHandle = FWorldDelegates::OnWorldBeginPlay.AddUObject(this, &USampleGameInstance::ReportWorldBegins);
}

void USampleGameInstance::StartGameInstance()
{
	// A recovered session joins its server once the server's set is applied, as the Mod game
	// instance does.
	if (IsRecoveredSession())
	{
		Super::StartGameInstance();
		return;
	}
	// Naming the engine's class skips the direct parent's version of this method, which is used
	// only for a recovered session.
	UGameInstance::StartGameInstance();
}

// Covers Mods that are already ready when the game starts. If they are not, HandleStartupProgress
// enters the game later; bEnteredGame keeps the two paths from travelling twice.
void USampleGameInstance::OnStart()
{
	const UQuorvelSubsystem* Mods = GetSubsystem<UQuorvelSubsystem>();
	if (Mods && Mods->IsReady())
	{
		ReportMods(*Mods);
		EnterGame();
	}
}

// Everything is unbound before Super::Shutdown, which tears down the subsystems. RemoveAll does
// nothing when this object was never bound, as after an early return from Init.
void USampleGameInstance::Shutdown()
{
	if (UQuorvelSubsystem* Mods = GetSubsystem<UQuorvelSubsystem>())
	{
		Mods->OnStartupProgress.RemoveAll(this);
		Mods->OnEnableRequestCompletedNative.RemoveAll(this);
	}
	if (UQuorvelSessionSubsystem* Sessions = GetSubsystem<UQuorvelSessionSubsystem>())
	{
		Sessions->OnProgress.RemoveAll(this);
	}
	if (GEngine != nullptr)
	{
		GEngine->OnNetworkFailure().Remove(NetworkReportHandle);
	}
	FWorldDelegates::OnWorldBeginPlay.Remove(WorldBeginsHandle);
	UE_LOG(LogSampleGame, Display, TEXT("Game instance shuts down"));
	Super::Shutdown();
}

// Ready can arrive more than once, since an import makes the Mods start again. Each time the
// remaining menu steps continue, and the game is entered only when none of them is left waiting.
void USampleGameInstance::HandleStartupProgress(FQuorvelStartupProgress Progress)
{
	ReportPhase(Progress);
	if (Progress.State == EQuorvelReadiness::Ready)
	{
		if (const UQuorvelSubsystem* Mods = GetSubsystem<UQuorvelSubsystem>())
		{
			ReportMods(*Mods);
		}
		if (!RunMenuSteps())
		{
			EnterGame();
		}
	}
	else if (Progress.State == EQuorvelReadiness::Failed || Progress.State == EQuorvelReadiness::Cancelled)
	{
		UE_LOG(LogSampleGame, Error, TEXT("The Mods did not start: %s"), *Progress.Message);
		// The false asks for an orderly exit instead of an immediate one; status 1 tells whoever
		// started the process that it failed.
		FPlatformMisc::RequestExitWithStatus(false, 1);
	}
}

// Runs menu steps until one has to wait for a result. True means a callback will continue the
// sequence, so the caller must not enter the game yet; false means nothing is left to do. Steps
// without an argument, and steps that fail at once, are passed over within the same call.
bool USampleGameInstance::RunMenuSteps()
{
	UQuorvelSubsystem* Mods = GetSubsystem<UQuorvelSubsystem>();
	while (Mods && MenuStep != EMenuStep::Done)
	{
		const EMenuStep Step = MenuStep;
		// The step advances before it is carried out, so the callback that calls this method again
		// starts with the next step and does not repeat this one. The enum's values have to be
		// consecutive and lead up to Done for the loop to end.
		MenuStep = static_cast<EMenuStep>(static_cast<uint8>(Step) + 1);
		FString Argument;
		const TCHAR* Option = Step == EMenuStep::Disable ? TEXT("-MenuDisable=") : Step == EMenuStep::Enable ? TEXT("-MenuEnable=") : TEXT("-MenuImport=");
		if (!FParse::Value(FCommandLine::Get(), Option, Argument) || Argument.IsEmpty())
		{
			continue;
		}
		if (Step == EMenuStep::Import)
		{
			FString ModId;
			FString Error;
			if (!Mods->ImportMod(Argument, ModId, Error))
			{
				UE_LOG(LogSampleGame, Error, TEXT("Menu: import of %s failed: %s"), *FPaths::GetCleanFilename(Argument), *Error);
				continue;
			}
			// The import discovers the Mods again; the game is entered when they are ready.
			UE_LOG(LogSampleGame, Display, TEXT("Menu: imported %s as %s"), *FPaths::GetCleanFilename(Argument), *ModId);
			return true;
		}
		const bool bEnable = Step == EMenuStep::Enable;
		// Enabling and disabling share one handler. Binding it a second time would make every
		// result run the following steps twice.
		if (!Mods->OnEnableRequestCompletedNative.IsBoundToObject(this))
		{
			Mods->OnEnableRequestCompletedNative.AddUObject(this, &USampleGameInstance::HandleEnableRequest);
		}
		// On success HandleEnableRequest carries on from here; on refusal the error is logged and
		// the loop goes straight to the next step.
		if (Mods->RequestSetModEnabled(Argument, bEnable))
		{
			UE_LOG(LogSampleGame, Display, TEXT("Menu: %s %s requested"), bEnable ? TEXT("enabling") : TEXT("disabling"), *Argument);
			return true;
		}
		UE_LOG(LogSampleGame, Error, TEXT("Menu: %s %s refused: %s"), bEnable ? TEXT("enabling") : TEXT("disabling"), *Argument, *Mods->GetLastError());
	}
	return false;
}

void USampleGameInstance::HandleEnableRequest(const FString& ModId, bool bEnabled, bool bSucceeded, const FString& Message)
{
	if (bSucceeded)
	{
		UE_LOG(LogSampleGame, Display, TEXT("Menu: %s %s: %s"), bEnabled ? TEXT("enabled") : TEXT("disabled"), *ModId, *Message);
	}
	else
	{
		UE_LOG(LogSampleGame, Error, TEXT("Menu: %s %s failed: %s"), bEnabled ? TEXT("enabling") : TEXT("disabling"), *ModId, *Message);
	}
	// A failed request does not stop the sequence: either way the next step runs, or the game is
	// entered.
	if (!RunMenuSteps())
	{
		EnterGame();
	}
}

void USampleGameInstance::ReportPhase(const FQuorvelStartupProgress& Progress)
{
	// Drops a report whose state and finished count both match the last one. Preparing at 1 of 3
	// is logged once however often it is repeated, and again at 2 of 3; a change in the message
	// alone is not logged.
	if (Progress.State == LastState && Progress.CompletedMods == LastCompleted)
	{
		return;
	}
	LastState = Progress.State;
	LastCompleted = Progress.CompletedMods;
	const TCHAR* Phase = PhaseName(Progress.State);
	switch (Progress.State)
	{
	case EQuorvelReadiness::Preparing:
		// The byte count is the total taken in Init, not the amount processed so far.
		UE_LOG(LogSampleGame, Display, TEXT("Mods: %s %d/%d Mods done, %lld bytes of packages"), Phase, Progress.CompletedMods, Progress.TotalMods,
			static_cast<long long>(PackageBytes));
		break;
	case EQuorvelReadiness::Mounting:
		UE_LOG(LogSampleGame, Display, TEXT("Mods: %s %d/%d Mods done"), Phase, Progress.CompletedMods, Progress.TotalMods);
		break;
	default:
		UE_LOG(LogSampleGame, Display, TEXT("Mods: %s%s%s"), Phase, Progress.Message.IsEmpty() ? TEXT("") : TEXT(" - "), *Progress.Message);
	}
}

void USampleGameInstance::ReportMods(const UQuorvelSubsystem& Subsystem) const
{
	const TArray<FQuorvelInfo> Installed = Subsystem.GetInstalledMods();
	UE_LOG(LogSampleGame, Display, TEXT("Installed Mods: %d"), Installed.Num());
	for (const FQuorvelInfo& Mod : Installed)
	{
		// A Mod without a name is shown by its file name alone; otherwise the text reads like
		// "Arena 1.2 (arena, arena.umod)".
		const FString Who = Mod.Name.IsEmpty() ? Mod.FileName : FString::Printf(TEXT("%s %s (%s, %s)"), *Mod.Name, *Mod.Version, *Mod.Id, *Mod.FileName);
		if (Mod.State == EQuorvelState::Failed)
		{
			UE_LOG(LogSampleGame, Warning, TEXT("Mod %s: failed: %s"), *Who, *Mod.Error);
			continue;
		}
		UE_LOG(LogSampleGame, Display, TEXT("Mod %s: %s"), *Who, StateName(Mod.State));
	}
	ReportHeroRig();
}

void USampleGameInstance::EnterGame()
{
	// The game is entered once; Mods that become ready again later (a server's set applied for a
	// join) do not send the player anywhere.
	if (bEnteredGame)
	{
		return;
	}
	// Set before the checks below, so an attempt that fails is not repeated by a later callback.
	bEnteredGame = true;
	UWorld* World = GetWorld();
	const UQuorvelSessionSubsystem* Sessions = GetSubsystem<UQuorvelSessionSubsystem>();
	if (IsRecoveredSession() && Sessions != nullptr && !Sessions->GetPreparedConnectionUrl().IsEmpty())
	{
		UE_LOG(LogSampleGame, Display, TEXT("Entering %s (recovered session)"), *Sessions->GetPreparedConnectionUrl());
		// No travel is started here; joining the server is left to the parent's StartGameInstance,
		// which was used for this kind of session.
		return;
	}
	FString Destination = GameMap;
	// Destination keeps the value of GameMap when the option is absent, because Value writes to it
	// only on a match.
	FParse::Value(FCommandLine::Get(), TEXT("-GameURL="), Destination);
	if (Destination.IsEmpty() || !World || !GetEngine())
	{
		UE_LOG(LogSampleGame, Error, TEXT("No game map to enter (GameMap=%s)"), *GameMap);
		FPlatformMisc::RequestExitWithStatus(false, 1);
		return;
	}
	UE_LOG(LogSampleGame, Display, TEXT("Entering %s"), *Destination);
	// This only records the destination; the engine performs the travel on a later tick. An
	// absolute URL does not inherit options from the current one.
	GetEngine()->SetClientTravel(World, *Destination, TRAVEL_Absolute);
}

void USampleGameInstance::HandleSessionProgress(FQuorvelSessionProgress Progress)
{
	// Compared before LastSessionPhase is overwritten, so the work below happens once on entering
	// a phase, while the summary line is logged for every event.
	const bool bNewPhase = Progress.Phase != LastSessionPhase;
	LastSessionPhase = Progress.Phase;
	UE_LOG(LogSampleGame, Display, TEXT("Session: %s, %lld of %lld bytes%s%s"), SessionPhaseName(Progress.Phase), static_cast<long long>(Progress.DownloadedBytes),
		static_cast<long long>(Progress.TotalBytes), Progress.Message.IsEmpty() ? TEXT("") : TEXT(" - "), *Progress.Message);
	if (bNewPhase && Progress.Phase == EQuorvelSessionPhase::RestartRequired)
	{
		// The server's set needs a new process: the game ends and its launcher starts it again with
		// the recovery profile.
		const FString ProfilePath = GetSubsystem<UQuorvelSessionSubsystem>()->GetRecoveryProfilePath();
		// Without a profile there is nothing for a new process to continue from, so this one keeps
		// running.
		if (!ProfilePath.IsEmpty())
		{
			UE_LOG(LogSampleGame, Display, TEXT("Session: a new game process continues with %s"), *ProfilePath);
			FPlatformMisc::RequestExitWithStatus(false, 0);
		}
		return;
	}
	// File details are logged only on entering Applying or Failed, which avoids a full list with
	// each download update.
	if (!bNewPhase || (Progress.Phase != EQuorvelSessionPhase::Applying && Progress.Phase != EQuorvelSessionPhase::Failed))
	{
		return;
	}
	for (const FQuorvelSessionFileProgress& File : Progress.Files)
	{
		UE_LOG(LogSampleGame, Display, TEXT("Session: %s %s, %lld of %lld bytes, %s"), *File.ModId, *File.Version, static_cast<long long>(File.DownloadedBytes),
			static_cast<long long>(File.TotalBytes), FileStateName(File.State));
	}
}

void USampleGameInstance::ReportNetworkFailure(UWorld* FailedWorld, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString)
{
	// The engine reports failures for all of its worlds; those of other worlds are ignored here.
	if (FailedWorld == nullptr || FailedWorld != GetWorld())
	{
		return;
	}
	UE_LOG(LogSampleGame, Display, TEXT("Connection: %s"), *ErrorString);
	// The server ended the game: so does this client.
	if (FailureType == ENetworkFailure::ConnectionLost && NetDriver != nullptr && NetDriver->ServerConnection != nullptr)
	{
		UE_LOG(LogSampleGame, Display, TEXT("The server ended the game"));
		// A driver has a ServerConnection only on a client, so a host that loses a player does not
		// get here. Status 0 marks this as a normal end.
		FPlatformMisc::RequestExitWithStatus(false, 0);
	}
}

void USampleGameInstance::ReportWorldBegins(UWorld* World)
{
	// The delegate is global, so worlds of other game instances arrive too. Standalone games and
	// servers are also left out, as they have not joined anything.
	if (World == nullptr || World->GetGameInstance() != this || World->GetNetMode() != NM_Client)
	{
		return;
	}
	// The driver may be absent, in which case the address is logged as "?".
	const UNetConnection* Server = World->GetNetDriver() != nullptr ? World->GetNetDriver()->ServerConnection : nullptr;
	UE_LOG(LogSampleGame, Display, TEXT("Joined %s at %s as a client"), *World->GetOutermost()->GetName(),
		Server != nullptr ? *Server->URL.GetHostPortString() : TEXT("?"));
}
