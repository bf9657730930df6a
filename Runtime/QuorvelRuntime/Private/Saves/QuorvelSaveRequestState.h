#pragma once

#include "CoreMinimal.h"
#include "Delegates/IDelegateInstance.h"
#include "UObject/WeakObjectPtr.h"

#include <atomic>

class FJsonObject;
class UQuorvelExecutionScope;

// One pending asynchronous request, shared by the game thread and its pool task. The pool task
// touches only the paths, texts, parsed record and flags; the rest is the game thread's. Whoever
// releases it last destroys it, which frees texts only: no file, no engine object.
struct FQuorvelSaveRequestState
{
	FGuid RequestId;
	FGuid ModGuid;
	FString Slot;
	FString RecordPath;
	// Empty until a file write is dispatched.
	FString StagingPath;
	// The prepared record of a write.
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
};
