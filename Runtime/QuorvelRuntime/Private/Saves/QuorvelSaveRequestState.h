#pragma once

#include "CoreMinimal.h"
#include "Delegates/IDelegateInstance.h"
#include "Saves/QuorvelSaveRecord.h"
#include "UObject/WeakObjectPtr.h"

#include <atomic>

class FJsonObject;
class UQuorvelExecutionScope;

// One pending asynchronous request, shared by the game thread and its pool task. The pool task
// touches only the paths, the record's fields and texts, the parsed record, its checked payload and
// the flags; the rest is the game thread's. Whoever releases it last destroys it, which frees texts
// and bytes only: no file, no engine object.
struct FQuorvelSaveRequestState
{
	FGuid RequestId;
	FGuid ModGuid;
	FString Slot;
	FString RecordPath;
	// Empty until a file write is dispatched.
	FString StagingPath;
	// The serialised fields of a file write, from which the pool task makes the record text.
	QuorvelSaveRecord::FFields Fields;
	// The prepared record of a write (made on the game thread for a host storage provider).
	FString RecordText;
	FString Error;
	// The record's for a write, the expected one for a load.
	int32 DataVersion = 0;
	bool bWrite = false;
	// Set while a host storage provider holds the request.
	bool bAwaitingHost = false;
	// Each side sets its own flag, then reads the other's (sequentially consistent), so that a
	// staging file written before a cancel is deleted by at least one of them.
	std::atomic<bool> bCancelled{false};
	std::atomic<bool> bFinished{false};
	TWeakObjectPtr<UQuorvelExecutionScope> Scope;
	FDelegateHandle CleanupHandle;
	TSharedPtr<FJsonObject> ParsedRecord;
	// The parsed record's payload, decoded and compared with its digest by the pool task.
	QuorvelSaveRecord::FCheckedPayload CheckedPayload;
};
