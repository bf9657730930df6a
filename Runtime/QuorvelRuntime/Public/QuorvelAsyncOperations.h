#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"

class UClass;
class UObject;

// Recognises one kind of asynchronous operation object: whether it still runs and how to stop it.
class QUORVELRUNTIME_API IQuorvelAsyncOperationAdapter
{
public:
	virtual ~IQuorvelAsyncOperationAdapter() = default;
	// Unique among the adapters.
	virtual FName GetName() const = 0;
	virtual bool Supports(const UClass* Class) const = 0;
	virtual bool IsActive(UObject* Operation) const = 0;
	virtual void Cancel(UObject* Operation) const = 0;
};

// The process-wide registry of asynchronous operations that Mod code started, so that an ending
// execution scope can stop them. Registered adapters take precedence over the two built-in ones
// ("Quorvel.CancellableOperation" and "UE.CancellableAsyncAction"). Game thread only.
namespace QuorvelAsyncOperations
{
	// At most this many operations are tracked at once.
	inline constexpr int32 MaxTrackedOperations = 16 * 1024;

	inline const TCHAR* const DuplicateAdapterText = TEXT("QV1663: duplicate or unnamed asynchronous operation adapter");
	inline const TCHAR* const AdapterInUseText = TEXT("QV1663: adapter still owns active asynchronous operations");

	QUORVELRUNTIME_API bool Register(const TSharedRef<IQuorvelAsyncOperationAdapter>& Adapter, FString& OutError);
	// False without a message when no adapter has the name.
	QUORVELRUNTIME_API bool Unregister(FName Name, FString& OutError);
	QUORVELRUNTIME_API bool Supports(const UClass* Class);

	// False for a null or dying object, an unsupported class or a full table.
	QUORVELRUNTIME_API bool Track(UObject* Operation);
	QUORVELRUNTIME_API bool IsTracked(const UObject* Operation);
	// Tracked and still running by its adapter.
	QUORVELRUNTIME_API bool IsActive(UObject* Operation);
	// Forgets the operation without stopping it.
	QUORVELRUNTIME_API void Release(const UObject* Operation);
	// Forgets the operation, silences its output delegates and stops it; nothing for an untracked one.
	QUORVELRUNTIME_API void Cancel(UObject* Operation);
	QUORVELRUNTIME_API int32 NumTracked();
}
