/*
 * Drives the request table directly, with no subsystem, file or task behind it. Three hand-made
 * requests, two of them for one path, go in by Add and come out one at a time by Forget, and the
 * lock map, the object map and the idle state are read in between.
 */
#include "QuorvelSaveSubsystem.h"

#include "Saves/QuorvelSaveRequestState.h"

#include <gtest/gtest.h>

// The table of asynchronous save requests on its own: which requests lock their record path, and
// that a lock goes only with the request that holds it.

namespace
{
	// An empty Error means an accepted request. The refused writer below has the path and kind of
	// the accepted one; its error text and fresh id set it apart.
	TSharedRef<FQuorvelSaveRequestState, ESPMode::ThreadSafe> Request(const TCHAR* Path, bool bWrite, const TCHAR* Error = TEXT(""))
	{
		TSharedRef<FQuorvelSaveRequestState, ESPMode::ThreadSafe> State = MakeShared<FQuorvelSaveRequestState, ESPMode::ThreadSafe>();
		State->RequestId = FGuid::NewGuid();
		State->RecordPath = Path;
		State->bWrite = bWrite;
		State->Error = Error;
		return State;
	}
}

TEST(QuorvelSaveRequestTable, OnlyAnAcceptedWriteLocksItsRecordAndOnlyItReleasesTheLock)
{
	FQuorvelSaveRequestTable Table;
	const auto Write = Request(TEXT("/saves/a.json"), true);
	const auto Load = Request(TEXT("/saves/b.json"), false);
	const auto Refused = Request(TEXT("/saves/a.json"), true, TEXT("QV1812: this save slot has an asynchronous write in progress"));
	Table.Add(Write);
	Table.Add(Load);
	Table.Add(Refused);
	// A null object still makes an entry, so the later Contains tests the removal of the key.
	Table.RequestData.Add(Write->RequestId, nullptr);

	EXPECT_EQ(Table.Num(), 3);
	EXPECT_TRUE(Table.IsWriteLocked(TEXT("/saves/a.json")));
	EXPECT_FALSE(Table.IsWriteLocked(TEXT("/saves/b.json"))) << "a load locks nothing";
	EXPECT_EQ(Table.WriteLocks.FindRef(TEXT("/saves/a.json")), Write->RequestId);

	// Refused goes first, while Write still holds the path: a Forget that released by path alone
	// would unlock a.json here.
	Table.Forget(*Refused);
	EXPECT_TRUE(Table.IsWriteLocked(TEXT("/saves/a.json"))) << "a refused writer of the same record leaves the holder's lock";
	EXPECT_FALSE(Table.Contains(Refused->RequestId));

	Table.Forget(*Write);
	EXPECT_FALSE(Table.IsWriteLocked(TEXT("/saves/a.json")));
	EXPECT_FALSE(Table.RequestData.Contains(Write->RequestId)) << "the write's object goes with it";
	EXPECT_FALSE(Table.IsIdle()) << "the load is still in flight";
	EXPECT_EQ(Table.Find(Load->RequestId).Get(), &Load.Get());

	Table.Forget(*Load);
	EXPECT_TRUE(Table.IsIdle());
}
