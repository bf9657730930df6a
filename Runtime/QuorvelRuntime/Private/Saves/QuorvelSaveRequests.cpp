#include "QuorvelSaveSubsystem.h"

#include "QuorvelContract.h"
#include "QuorvelExecutionScope.h"
#include "QuorvelFiles.h"
#include "QuorvelJson.h"
#include "QuorvelSubsystem.h"
#include "Common/QuorvelUtf8.h"
#include "Saves/QuorvelSaveRecord.h"
#include "Saves/QuorvelSaveRequestState.h"

#include "Async/Async.h"
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"

namespace Texts = QuorvelSaveTexts;

namespace
{
	using FStateRef = TSharedRef<FQuorvelSaveRequestState, ESPMode::ThreadSafe>;

	void DeleteStagingFile(const FQuorvelSaveRequestState& State)
	{
		if (!State.StagingPath.IsEmpty())
		{
			IFileManager::Get().Delete(*State.StagingPath, false, true, true);
		}
	}

	// The staged file holds exactly the text made from Written, so its payload decodes to Written's
	// bytes with Written's digest: the payload step's outcome is known without decoding again.
	void TakeWrittenPayload(FQuorvelSaveRequestState& State, QuorvelSaveRecord::FWrittenPayload&& Written)
	{
		if (State.Error.IsEmpty() && State.ParsedRecord.IsValid())
		{
			(void)QuorvelSaveRecord::TakeWrittenPayload(*State.ParsedRecord, MoveTemp(Written), State.CheckedPayload);
		}
	}

	// Stages a write (its text made, written, flushed, read back exactly and parsed) or reads a
	// record. Touches only the request's own state and files.
	void ReadOrStage(FQuorvelSaveRequestState& State)
	{
		if (!QuorvelFiles::IsLinkFreePath(State.RecordPath) || (State.bWrite && !QuorvelFiles::IsLinkFreePath(State.StagingPath)))
		{
			State.Error = Texts::LinkedPath;
			return;
		}
		if (!State.bWrite)
		{
			(void)QuorvelFiles::ReadJson(State.RecordPath, QuorvelSaveRecord::MaxRecordSize, State.ParsedRecord, State.Error);
			return;
		}
		QuorvelSaveRecord::FWrittenPayload Written;
		State.RecordText = QuorvelSaveRecord::WriteText(MoveTemp(State.Fields), &Written);
		IFileManager& FileManager = IFileManager::Get();
		const FString Folder = FPaths::GetPath(State.RecordPath);
		FileManager.MakeDirectory(*Folder, true);
		if (!FileManager.DirectoryExists(*Folder))
		{
			State.Error = Texts::CannotStage;
			return;
		}
		if (!QuorvelFiles::WriteUtf8Flushed(State.StagingPath, State.RecordText))
		{
			State.Error = Texts::CannotStage;
			return;
		}
		// Compared exactly, case included: the staged file must hold the record unchanged. A text
		// whose UTF-8 form converts back to it unit for unit is compared as those bytes, a block at
		// a time, so that the record is not held a second time as read-back bytes or text.
		if (QuorvelUtf8::RoundTrips(State.RecordText))
		{
			if (!QuorvelFiles::HoldsUtf8(State.StagingPath, State.RecordText))
			{
				State.Error = Texts::StagedVerificationFailed;
				return;
			}
			// The staged file holds the record now: the text moves into the parse.
			(void)QuorvelJson::ParseObject(MoveTemp(State.RecordText), QuorvelSaveRecord::MaxRecordSize, State.ParsedRecord, State.Error);
			State.RecordText.Empty();
			TakeWrittenPayload(State, MoveTemp(Written));
			return;
		}
		FString ReadBack;
		if (!FFileHelper::LoadFileToString(ReadBack, *State.StagingPath) || !ReadBack.Equals(State.RecordText, ESearchCase::CaseSensitive))
		{
			State.Error = Texts::StagedVerificationFailed;
			return;
		}
		// The staged file holds the record now: its text goes before the parse makes a third copy
		// of the payload.
		State.RecordText.Empty();
		(void)QuorvelJson::ParseObject(MoveTemp(ReadBack), QuorvelSaveRecord::MaxRecordSize, State.ParsedRecord, State.Error);
		TakeWrittenPayload(State, MoveTemp(Written));
	}

	// The pool task's work: the record read or staged, then the validation's payload step taken for
	// it, so that the game thread's validation does not decode the payload itself.
	void RunFileWork(FQuorvelSaveRequestState& State)
	{
		ReadOrStage(State);
		if (State.Error.IsEmpty() && State.ParsedRecord.IsValid() && State.CheckedPayload.Outcome == QuorvelSaveRecord::FCheckedPayload::EOutcome::NotChecked)
		{
			QuorvelSaveRecord::CheckPayload(*State.ParsedRecord, State.CheckedPayload);
		}
	}
}

FGuid UQuorvelSaveSubsystem::RequestSaveModData(const FGuid& ModGuid, const FString& Slot, int32 DataVersion, USaveGame* Data,
	const TArray<FQuorvelSaveRequirement>& Requirements, const TArray<FString>& ContentIds)
{
	const FRequestStateRef State = BeginRequest(ModGuid, Slot, DataVersion, true);
	if (State->Error.IsEmpty())
	{
		// Serialisation happens here, on the game thread; the record text of a file write is made
		// from the fields by the pool task that stages it. A host provider is handed the text on the
		// game thread. The path stays the one the request locked.
		FString Path;
		if (StorageProvider)
		{
			(void)PrepareRecord(ModGuid, Slot, DataVersion, Data, Requirements, ContentIds, Path, State->RecordText, State->Error);
		}
		else
		{
			(void)PrepareFields(ModGuid, Slot, DataVersion, Data, Requirements, ContentIds, Path, State->Fields, State->Error);
		}
	}
	RequestTable.RequestData.Add(State->RequestId, Data);
	DispatchRequest(State);
	return State->RequestId;
}

FGuid UQuorvelSaveSubsystem::RequestLoadModData(const FGuid& ModGuid, const FString& Slot, int32 ExpectedDataVersion)
{
	const FRequestStateRef State = BeginRequest(ModGuid, Slot, ExpectedDataVersion, false);
	DispatchRequest(State);
	return State->RequestId;
}

UQuorvelSaveSubsystem::FRequestStateRef UQuorvelSaveSubsystem::BeginRequest(const FGuid& ModGuid, const FString& Slot, int32 DataVersion, bool bWrite)
{
	const FRequestStateRef State = MakeShared<FQuorvelSaveRequestState, ESPMode::ThreadSafe>();
	State->RequestId = FGuid::NewGuid();
	State->ModGuid = ModGuid;
	State->Slot = Slot;
	State->DataVersion = DataVersion;
	State->bWrite = bWrite;
	State->RecordPath = ResolvePath(ModGuid, Slot, State->Error);
	if (State->Error.IsEmpty() && DataVersion < 1)
	{
		State->Error = Texts::InvalidDataVersion;
	}
	if (State->Error.IsEmpty())
	{
		FQuorvelInfo Owner;
		verifyf(FindActiveMod(ModGuid, Owner), TEXT("Internal error: a resolved save path has no active owner"));
		UQuorvelExecutionScope* Scope = ReadySubsystem()->GetModExecutionScope(Owner.Id);
		State->Scope = Scope;
		if (Scope && !Scope->IsCancelled())
		{
			// The end of the owner's scope cancels the request.
			State->CleanupHandle = Scope->AddCleanup([Self = TWeakObjectPtr<UQuorvelSaveSubsystem>(this), RequestId = State->RequestId]() {
				if (UQuorvelSaveSubsystem* Live = Self.Get())
				{
					Live->CancelSaveRequest(RequestId);
				}
			});
		}
		else
		{
			State->Error = Texts::ScopeRequired;
		}
		if (State->Error.IsEmpty() && bWrite && RequestTable.IsWriteLocked(State->RecordPath))
		{
			State->Error = Texts::WriteInProgress;
		}
	}
	RequestTable.Add(State);
	return State;
}

void UQuorvelSaveSubsystem::PostToGameThread(TFunction<void(UQuorvelSaveSubsystem&)> Work)
{
	AsyncTask(ENamedThreads::GameThread, [Self = TWeakObjectPtr<UQuorvelSaveSubsystem>(this), Work = MoveTemp(Work)]() {
		if (UQuorvelSaveSubsystem* Live = Self.Get())
		{
			Work(*Live);
		}
	});
}

void UQuorvelSaveSubsystem::DispatchRequest(const FRequestStateRef& State)
{
	const FGuid RequestId = State->RequestId;
	if (!State->Error.IsEmpty())
	{
		PostToGameThread([RequestId](UQuorvelSaveSubsystem& Self) { Self.FinishRequest(RequestId); });
		return;
	}
	if (StorageProvider)
	{
		State->bAwaitingHost = true;
		PostToGameThread([RequestId](UQuorvelSaveSubsystem& Self) { Self.RunHostHandOff(RequestId); });
		return;
	}
	if (State->bWrite)
	{
		State->StagingPath = QuorvelSaveRecord::StagingPath(State->RecordPath, RequestId);
	}
	Async(EAsyncExecution::ThreadPool, [Self = TWeakObjectPtr<UQuorvelSaveSubsystem>(this), Shared = FStateRef(State)]() {
		if (!Shared->bCancelled)
		{
			RunFileWork(*Shared);
		}
		Shared->bFinished = true;
		if (Shared->bCancelled)
		{
			DeleteStagingFile(*Shared);
			return;
		}
		AsyncTask(ENamedThreads::GameThread, [Self, Shared]() {
			UQuorvelSaveSubsystem* Live = Self.Get();
			if (Live && Live->RequestTable.Contains(Shared->RequestId) && !Shared->bCancelled)
			{
				Live->FinishRequest(Shared->RequestId);
			}
			else
			{
				DeleteStagingFile(*Shared);
			}
		});
	});
}

void UQuorvelSaveSubsystem::RunHostHandOff(const FGuid& RequestId)
{
	const TSharedPtr<FQuorvelSaveRequestState, ESPMode::ThreadSafe> State = RequestTable.Find(RequestId);
	if (!State.IsValid() || State->bCancelled)
	{
		return;
	}
	FString PathError;
	if (!StorageProvider || ResolvePath(State->ModGuid, State->Slot, PathError).IsEmpty())
	{
		State->Error = PathError.IsEmpty() ? FString(Texts::HostFailed) : PathError;
		FinishRequest(RequestId);
		return;
	}
	const FString& GameId = ReadySubsystem()->GetContract()->GameId;
	FString Error;
	const bool bAccepted = State->bWrite
		? StorageProvider->BeginWriteRecord(RequestId, GameId, State->ModGuid, State->Slot, State->RecordText, Error)
		: StorageProvider->BeginReadRecord(RequestId, GameId, State->ModGuid, State->Slot, Error);
	if (!bAccepted && RequestTable.Contains(RequestId))
	{
		State->Error = Error.IsEmpty() ? FString(Texts::HostRejected) : Error;
		FinishRequest(RequestId);
	}
}

bool UQuorvelSaveSubsystem::CompleteStorageRequest(const FGuid& RequestId, UQuorvelSaveStorageProvider* Provider, bool bSucceeded, const FString& Record,
	const FString& Error)
{
	const TSharedPtr<FQuorvelSaveRequestState, ESPMode::ThreadSafe> State = RequestTable.Find(RequestId);
	if (!State.IsValid() || !IsValid(Provider) || Provider != StorageProvider || !State->bAwaitingHost || State->bCancelled)
	{
		return false;
	}
	State->bAwaitingHost = false;
	if (bSucceeded)
	{
		State->Error.Reset();
		// A write is checked against what the request handed over; what the provider says back is
		// only the outcome.
		(void)QuorvelJson::ParseObject(State->bWrite ? State->RecordText : Record, QuorvelSaveRecord::MaxRecordSize, State->ParsedRecord, State->Error);
	}
	else
	{
		State->Error = Error.IsEmpty() ? FString(Texts::HostFailed) : Error;
	}
	FinishRequest(RequestId);
	return true;
}

void UQuorvelSaveSubsystem::FinishRequest(const FGuid& RequestId)
{
	const TSharedPtr<FQuorvelSaveRequestState, ESPMode::ThreadSafe> State = RequestTable.Find(RequestId);
	if (!State.IsValid() || State->bCancelled)
	{
		return;
	}
	if (State->Error.IsEmpty())
	{
		// The Mod stopped being active, or the game left Ready: the request ends as cancelled.
		FString Ignored;
		const UQuorvelExecutionScope* Scope = State->Scope.Get();
		if (!ResolvePath(State->ModGuid, State->Slot, Ignored).Equals(State->RecordPath, ESearchCase::IgnoreCase) || !IsValid(Scope) || Scope->IsCancelled())
		{
			CancelSaveRequest(RequestId);
			return;
		}
	}

	TStrongObjectPtr<USaveGame> Decoded;
	TArray<FString> Unavailable;
	if (State->Error.IsEmpty())
	{
		// A write is validated exactly as a later load of the staged record would be.
		if (State->ParsedRecord.IsValid())
		{
			Decoded.Reset(DecodeRecord(State->ModGuid, State->Slot, State->DataVersion, MoveTemp(State->ParsedRecord), State->Error, EQuorvelDecodeEvents::Quiet,
				&Unavailable, &State->CheckedPayload));
		}
		else
		{
			State->Error = Texts::HostFailed;
		}
	}
	// Decoding may run a Mod's migration, which may cancel the request.
	if (!RequestTable.Contains(RequestId) || State->bCancelled)
	{
		return;
	}

	if (State->bWrite && State->Error.IsEmpty() && !StorageProvider)
	{
		if (!QuorvelFiles::IsLinkFreePath(State->RecordPath) || !QuorvelFiles::IsLinkFreePath(State->StagingPath))
		{
			State->Error = Texts::LinkedPath;
		}
		else
		{
			uint32 MoveError = 0;
			if (!FPlatformFile::MoveFileEx(*QuorvelFiles::ToLongPath(State->StagingPath), *QuorvelFiles::ToLongPath(State->RecordPath),
					MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, MoveError))
			{
				State->Error = FString::Printf(Texts::MoveFailedFormat, MoveError);
			}
		}
	}
	DeleteStagingFile(*State);
	ForgetRequest(State.ToSharedRef());

	if (!State->Error.IsEmpty())
	{
		OnSaveRequestFailed.Broadcast(RequestId, State->Error);
		return;
	}
	if (State->bWrite)
	{
		OnValidatedSave.Broadcast(State->ModGuid, State->Slot, Decoded.Get());
	}
	else
	{
		if (!Unavailable.IsEmpty())
		{
			OnOptionalContentUnavailable.Broadcast(State->ModGuid, Unavailable);
		}
		OnValidatedLoad.Broadcast(State->ModGuid, State->Slot, Decoded.Get());
	}
	OnSaveRequestCompleted.Broadcast(RequestId, State->ModGuid, State->Slot, Decoded.Get());
}

void UQuorvelSaveSubsystem::ForgetRequest(const FRequestStateRef& State)
{
	if (UQuorvelExecutionScope* Scope = State->Scope.Get(); Scope && State->CleanupHandle.IsValid())
	{
		Scope->RemoveCleanup(State->CleanupHandle);
	}
	RequestTable.Forget(*State);
}

bool UQuorvelSaveSubsystem::CancelSaveRequest(const FGuid& RequestId)
{
	const TSharedPtr<FQuorvelSaveRequestState, ESPMode::ThreadSafe> State = RequestTable.Find(RequestId);
	if (!State.IsValid())
	{
		return false;
	}
	State->bCancelled = true;
	ForgetRequest(State.ToSharedRef());
	// While the pool task still runs, it deletes its staging file itself once it finishes.
	if (State->bFinished)
	{
		DeleteStagingFile(*State);
	}
	if (State->bAwaitingHost && StorageProvider)
	{
		StorageProvider->CancelRecordRequest(RequestId);
	}
	OnSaveRequestCancelled.Broadcast(RequestId);
	return true;
}

void FQuorvelSaveRequestTable::Add(const TSharedRef<FQuorvelSaveRequestState, ESPMode::ThreadSafe>& State)
{
	Requests.Add(State->RequestId, State);
	if (State->bWrite && State->Error.IsEmpty())
	{
		WriteLocks.Add(State->RecordPath, State->RequestId);
	}
}

void FQuorvelSaveRequestTable::Forget(const FQuorvelSaveRequestState& State)
{
	Requests.Remove(State.RequestId);
	RequestData.Remove(State.RequestId);
	if (const FGuid* Holder = WriteLocks.Find(State.RecordPath); Holder && *Holder == State.RequestId)
	{
		WriteLocks.Remove(State.RecordPath);
	}
}
