#pragma once

#include "CoreMinimal.h"

// What a preparation lock guards: one cache folder of a kind, named by a digest.
enum class EQuorvelPreparationLockKind : uint8
{
	SourceCache,
	VerifiedCache,
	SessionMetadata,
};

// A process-wide lock per cache folder, held for the scope. Preparations of the same package (a
// discovery task, an enable request, a session download) would otherwise write the same files at
// once; preparations of different packages never wait for each other. Re-entrant on one thread.
class QUORVELRUNTIME_API FQuorvelPreparationLock
{
public:
	FQuorvelPreparationLock(EQuorvelPreparationLockKind Kind, const FString& Digest);
	~FQuorvelPreparationLock();
	FQuorvelPreparationLock(const FQuorvelPreparationLock&) = delete;
	FQuorvelPreparationLock& operator=(const FQuorvelPreparationLock&) = delete;

	// Called on the waiting thread, with the kind and digest, each time a lock must wait for another
	// thread's hold: tests see that a preparation waits without timing it. Set it while no lock is
	// being taken; an unbound hook is never called.
	using FWaitHook = TFunction<void(EQuorvelPreparationLockKind Kind, const FString& Digest)>;
	static void SetWaitHook(FWaitHook Hook);

	struct FSlot;

private:
	EQuorvelPreparationLockKind Kind;
	FString Digest;
	FString Key;
	FSlot* Slot;
};
