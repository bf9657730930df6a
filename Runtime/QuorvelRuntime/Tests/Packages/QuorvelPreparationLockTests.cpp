#include "Packages/QuorvelPreparationLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace
{
	// Whether a lock of Kind and Digest can be taken on another thread within a short wait while the
	// caller holds its own lock.
	bool TakenMeanwhile(EQuorvelPreparationLockKind Kind, const FString& Digest, std::optional<FQuorvelPreparationLock>& Held)
	{
		std::atomic<bool> bTaken{false};
		std::thread Other([&] {
			FQuorvelPreparationLock Lock(Kind, Digest);
			bTaken = true;
		});
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
		while (!bTaken && std::chrono::steady_clock::now() < Deadline)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		const bool bResult = bTaken;
		Held.reset();
		Other.join();
		EXPECT_TRUE(bTaken.load()) << "the waiting thread never got the lock";
		return bResult;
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
		EXPECT_EQ(TakenMeanwhile(Case.Kind, Case.Digest, Held), !Case.bWaits) << Case.Name;
	}
}

TEST(PreparationLock, IsReentrantOnOneThread)
{
	const FString Digest = FString::ChrN(64, TEXT('c'));
	std::optional<FQuorvelPreparationLock> Outer;
	Outer.emplace(EQuorvelPreparationLockKind::SourceCache, Digest);
	{
		FQuorvelPreparationLock Inner(EQuorvelPreparationLockKind::SourceCache, Digest);
	}
	// Released only when the outer scope ends, not by the inner one.
	EXPECT_FALSE(TakenMeanwhile(EQuorvelPreparationLockKind::SourceCache, Digest, Outer));
}
