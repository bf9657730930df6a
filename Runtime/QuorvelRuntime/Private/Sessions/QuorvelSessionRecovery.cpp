/*
 * Carries a negotiated set over to another game process when this one cannot switch to it.
 * EnterRestartRequired saves the job as a profile and drops it; RecoverModSession then asks the
 * host through OnBeforeSessionRecovery, and the host answers through CompleteModSessionRecovery
 * with the same request id. PendingRecoveryRequest allows one open request at a time. On the other
 * side, BeginRecoveredProfile checks the file and starts a preparation from its URL and port.
 */
#include "QuorvelSessionSubsystem.h"

#include "QuorvelFiles.h"
#include "QuorvelSubsystem.h"
#include "Sessions/QuorvelSessionRecords.h"
#include "Sessions/QuorvelSessionRecoveryProfile.h"
#include "Sessions/QuorvelSessionSubsystemMessages.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "Containers/Ticker.h"
#include "Dom/JsonObject.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

// Recovery profiles: when a server's set needs a new game process, the negotiated catalogue and
// the game URL go into "Quorvel/SessionRecovery/<set id>.json", and a process started with
// "-QuorvelSessionProfile=" and that file prepares the set again.

namespace Messages = QuorvelSessionSubsystemMessages;

namespace QuorvelSessionRecovery
{
	FString Folder()
	{
		FString Result = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Quorvel/SessionRecovery"));
		FPaths::NormalizeFilename(Result);
		FPaths::CollapseRelativeDirectories(Result);
		return Result;
	}

	bool WriteProfile(const FString& Path, const FQuorvelSessionJob& Job, FString& OutError)
	{
		const FString ProfileFolder = FPaths::GetPath(Path);
		// The first link check keeps folders from being made through a link; the second covers the
		// path as it stands once they exist.
		if (!QuorvelFiles::IsLinkFreePath(Path) || !FPlatformFileManager::Get().GetPlatformFile().CreateDirectoryTree(*ProfileFolder) || !QuorvelFiles::IsLinkFreePath(Path))
		{
			OutError = Messages::RecoveryPathLink;
			return false;
		}
		TSharedRef<FJsonObject> Profile = MakeShared<FJsonObject>();
		Profile->SetNumberField(TEXT("formatVersion"), 1);
		Profile->SetStringField(TEXT("catalogue"), Job.Catalogue.Text);
		Profile->SetStringField(TEXT("gameUrl"), Job.GameUrl);
		Profile->SetNumberField(TEXT("syncPort"), Job.SyncPort);
		FString Text;
		FJsonSerializer::Serialize(Profile, TJsonWriterFactory<>::Create(&Text));
		return QuorvelFiles::WriteUtf8Atomic(Path, Text, OutError);
	}

	bool ReadProfile(const FString& InPath, const FString& RecoveryFolder, FProfile& Out, FString& OutError)
	{
		FString Path = FPaths::ConvertRelativePathToFull(InPath);
		FPaths::NormalizeFilename(Path);
		FPaths::CollapseRelativeDirectories(Path);
		TSharedPtr<FJsonObject> Profile;
		FString Ignored, CatalogueText;
		int64 FormatVersion = 0;
		// The folder is compared after ".." has been collapsed, so "<folder>/../x.json" counts as
		// lying in the parent and is refused. ReadJson must succeed before Profile is
		// dereferenced, and the catalogue must be parsed before its SetId can be held against the
		// file name, so the order of these tests matters.
		if (!FPaths::GetPath(Path).Equals(RecoveryFolder, ESearchCase::IgnoreCase) || !QuorvelFiles::IsLinkFreePath(Path)
			|| !QuorvelFiles::ReadJson(Path, MaxProfileBytes, Profile, Ignored) || !QuorvelSessionTransport::ReadString(*Profile, TEXT("gameUrl"), Out.GameUrl)
			|| !QuorvelSessionTransport::ReadWhole(*Profile, TEXT("formatVersion"), 1, 1, FormatVersion)
			|| !QuorvelSessionTransport::ReadString(*Profile, TEXT("catalogue"), CatalogueText) || !QuorvelSessionTransport::ParseCatalogue(CatalogueText, Out.Catalogue, Ignored)
			|| !(Out.Catalogue.SetId + TEXT(".json")).Equals(FPaths::GetCleanFilename(Path), ESearchCase::IgnoreCase))
		{
			OutError = Messages::InvalidRecovery;
			return false;
		}
		int64 SyncPort = 0;
		if (!QuorvelSessionTransport::ReadWhole(*Profile, TEXT("syncPort"), 1, 65535, SyncPort))
		{
			OutError = Messages::InvalidRecoveryPort;
			return false;
		}
		// The range check above bounds the value to 65535, so the narrowing loses nothing.
		Out.SyncPort = int32(SyncPort);
		return true;
	}
}

// Ends the current preparation. The profile is written first because it needs Job, which is
// released further down.
void UQuorvelSessionSubsystem::EnterRestartRequired(const FString& LifecycleText)
{
	FString Text = LifecycleText;
	RecoveryProfilePath = QuorvelSessionRecovery::Folder() / (Job->Catalogue.SetId + TEXT(".json"));
	FString WriteError;
	if (!QuorvelSessionRecovery::WriteProfile(RecoveryProfilePath, *Job, WriteError))
	{
		Text = WriteError;
		// An empty path records that there is no profile: the automatic recovery below is skipped,
		// and RecoverModSession refuses unless it is to restore single player.
		RecoveryProfilePath.Empty();
	}
	PreparedConnectionUrl.Empty();
	Progress.Phase = EQuorvelSessionPhase::RestartRequired;
	Progress.Message = Text;
	// Job must be gone before RecoverModSession is called below, which refuses while a job exists.
	Job.Reset();
	FTSTicker::RemoveTicker(TickHandle);
	TickHandle.Reset();
	Publish();
	if (!bShuttingDown)
	{
		OnRestartRequired.Broadcast();
	}
	// A handler of OnRestartRequired may already have opened a request itself; a second one is not
	// started then.
	if (bConnectWhenReady && !RecoveryProfilePath.IsEmpty() && !PendingRecoveryRequest.IsValid())
	{
		FString Error;
		if (!RecoverModSession(false, Error))
		{
			Progress.Message = Error;
			Publish();
		}
	}
}

bool UQuorvelSessionSubsystem::RecoverModSession(bool bRestoreSinglePlayer, FString& Error)
{
	Error.Empty();
	if (bShuttingDown || Job.IsValid() || PendingRecoveryRequest.IsValid())
	{
		Error = Messages::RecoveryPending;
		return false;
	}
	// Going back to single player needs no saved set, so the profile file is checked only for a
	// return to a server.
	if (!bRestoreSinglePlayer
		&& (RecoveryProfilePath.IsEmpty() || !QuorvelFiles::IsLinkFreePath(RecoveryProfilePath) || !FPlatformFileManager::Get().GetPlatformFile().FileExists(*RecoveryProfilePath)))
	{
		Error = Messages::NoRecoveryRequest;
		return false;
	}
	if (!OnBeforeSessionRecovery.IsBound())
	{
		Error = Messages::SeparateProcess;
		return false;
	}
	const FGuid Request = FGuid::NewGuid();
	// Stored before the broadcast, so a handler that answers at once through
	// CompleteModSessionRecovery finds its id current.
	PendingRecoveryRequest = Request;
	Progress.Phase = EQuorvelSessionPhase::RestartRequired;
	Progress.Message = Messages::WaitingForHost;
	Publish();
	// Checked again after Publish, so that a request dropped or a shutdown begun in the meantime
	// is not announced to the host.
	if (PendingRecoveryRequest == Request && !bShuttingDown)
	{
		OnBeforeSessionRecovery.Broadcast(Request, bRestoreSinglePlayer);
	}
	return true;
}

bool UQuorvelSessionSubsystem::CompleteModSessionRecovery(FGuid RequestId, bool bProceed, FString& Error)
{
	Error.Empty();
	// The validity test is needed besides the comparison: with no request open,
	// PendingRecoveryRequest is the invalid id, and an invalid RequestId would equal it.
	if (!RequestId.IsValid() || RequestId != PendingRecoveryRequest || bShuttingDown)
	{
		Error = Messages::StaleCallback;
		return false;
	}
	// Cleared before anything else happens, so a second answer with the same id is refused as
	// stale.
	PendingRecoveryRequest.Invalidate();
	if (bProceed)
	{
		CommitRecovery(false, Error);
		Progress.Phase = EQuorvelSessionPhase::RestartRequired;
		Progress.Message = Error;
		Publish();
		OnFailed.Broadcast(Error);
		return false;
	}
	CancelModSession();
	return true;
}

bool UQuorvelSessionSubsystem::CommitRecovery(bool bRestoreSinglePlayer, FString& Error)
{
	(void)bRestoreSinglePlayer;
	Error = Messages::SeparateProcess;
	return false;
}

bool UQuorvelSessionSubsystem::BeginRecoveredProfile(const FString& ProfilePath)
{
	QuorvelSessionRecovery::FProfile Profile;
	FString Error;
	if (!QuorvelSessionRecovery::ReadProfile(ProfilePath, QuorvelSessionRecovery::Folder(), Profile, Error))
	{
		Progress.Phase = EQuorvelSessionPhase::Failed;
		Progress.Message = Error;
		// The failure also goes to the Mod subsystem, whose startup progress turns Failed unless
		// it is Ready or still preparing.
		if (UQuorvelSubsystem* Lifecycle = Mods())
		{
			Lifecycle->ReportSessionPreparationFailure(Error);
		}
		Publish();
		if (!bShuttingDown)
		{
			OnFailed.Broadcast(Error);
		}
		return false;
	}
	if (!PrepareModSession(Profile.GameUrl, Profile.SyncPort))
	{
		if (UQuorvelSubsystem* Lifecycle = Mods())
		{
			// PrepareModSession returns only a bool, so the reason is taken from Progress.Message.
			Lifecycle->ReportSessionPreparationFailure(Progress.Message);
		}
		return false;
	}
	return true;
}
