#include "Packages/QuorvelPreparationLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

namespace
{
	enum class EOutcome
	{
		// The other thread took its lock at once.
		Taken,
		// The other thread had to wait for the held lock.
		Waited,
	};

	// What another thread that takes the lock of Kind and Digest meets while the caller holds Held.
	// The lock's wait hook reports the wait, so nothing depends on timing. Held is released before
	// the other thread is joined, so a waiting thread always gets its lock in the end.
	EOutcome TryMeanwhile(EQuorvelPreparationLockKind Kind, const FString& Digest, std::optional<FQuorvelPreparationLock>& Held)
	{
		std::promise<EOutcome> First;
		std::future<EOutcome> Outcome = First.get_future();
		std::atomic<bool> bReported{false};
		auto Report = [&](EOutcome Value) {
			if (!bReported.exchange(true))
			{
				First.set_value(Value);
			}
		};
		FQuorvelPreparationLock::SetWaitHook([&](EQuorvelPreparationLockKind, const FString&) { Report(EOutcome::Waited); });
		std::atomic<bool> bTaken{false};
		std::thread Other([&] {
			FQuorvelPreparationLock Lock(Kind, Digest);
			bTaken = true;
			Report(EOutcome::Taken);
		});
		const EOutcome Result = Outcome.get();
		Held.reset();
		Other.join();
		FQuorvelPreparationLock::SetWaitHook(nullptr);
		EXPECT_TRUE(bTaken.load()) << "the other thread never got the lock";
		return Result;
	}
}

TEST(PreparationLock, SerialisesOneFolderOnly)
{
	const FString Digest = FString::ChrN(64, TEXT('a'));
	struct FCase
	{
		const char* Name;
		EQuorvelPreparationLockKind Kind;
		FString Digest;
		bool bWaits;
	};
	const FCase Cases[] = {
		{"same folder", EQuorvelPreparationLockKind::SourceCache, Digest, true},
		{"same folder, digest in upper case", EQuorvelPreparationLockKind::SourceCache, Digest.ToUpper(), true},
		{"other digest", EQuorvelPreparationLockKind::SourceCache, FString::ChrN(64, TEXT('b')), false},
		{"same digest, other cache", EQuorvelPreparationLockKind::VerifiedCache, Digest, false},
	};
	for (const FCase& Case : Cases)
	{
		std::optional<FQuorvelPreparationLock> Held;
		Held.emplace(EQuorvelPreparationLockKind::SourceCache, Digest);
		EXPECT_EQ(TryMeanwhile(Case.Kind, Case.Digest, Held), Case.bWaits ? EOutcome::Waited : EOutcome::Taken) << Case.Name;
	}
}

TEST(PreparationLock, IsReentrantOnOneThread)
{
	const FString Digest = FString::ChrN(64, TEXT('c'));
	std::optional<FQuorvelPreparationLock> Outer;
	Outer.emplace(EQuorvelPreparationLockKind::SourceCache, Digest);
	bool bInnerWaited = false;
	FQuorvelPreparationLock::SetWaitHook([&](EQuorvelPreparationLockKind, const FString&) { bInnerWaited = true; });
	{
		FQuorvelPreparationLock Inner(EQuorvelPreparationLockKind::SourceCache, Digest);
	}
	FQuorvelPreparationLock::SetWaitHook(nullptr);
	EXPECT_FALSE(bInnerWaited);
	// Released only when the outer scope ends, not by the inner one.
	EXPECT_EQ(TryMeanwhile(EQuorvelPreparationLockKind::SourceCache, Digest, Outer), EOutcome::Waited);
}
