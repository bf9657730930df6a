/*
 * Takes one download job through its per-file progress records, without network or threads.
 * ResetFiles builds them from the catalogue, SetFileState and MarkFiles change them, and
 * SnapshotFiles copies them out with a revision that tells a reader whether anything changed. The
 * steps build on each other, so their order matters.
 */
#include "Sessions/QuorvelSessionRecords.h"

#include <gtest/gtest.h>

namespace
{
	void AddEntry(FQuorvelSessionJob& Job, const TCHAR* Id, int64 Size)
	{
		FQuorvelSessionCatalogueEntry& Entry = Job.Catalogue.Entries.AddDefaulted_GetRef();
		Entry.ModId = Id;
		Entry.Version = TEXT("1.0.0");
		// Num() already counts the new entry, so the GUIDs end in 1 and 2.
		Entry.Guid = FGuid(1, 2, 3, uint32(Job.Catalogue.Entries.Num()));
		Entry.Size = Size;
	}
}

TEST(QuorvelSessionJob, FileRecordsFollowTheCatalogueAndKeepACancellation)
{
	FQuorvelSessionJob Job;
	AddEntry(Job, TEXT("first"), 100);
	AddEntry(Job, TEXT("second"), 50);
	Job.ResetFiles();

	TArray<FQuorvelSessionFileProgress> Files;
	int64 Revision = Job.SnapshotFiles(Files);
	ASSERT_EQ(Files.Num(), 2);
	EXPECT_EQ(Files[1].ModId, TEXT("second"));
	EXPECT_EQ(Files[1].TotalBytes, 50);
	EXPECT_EQ(Files[1].ModGuid, Job.Catalogue.Entries[1].Guid);
	EXPECT_EQ(Files[0].State, EQuorvelSessionFileState::Queued);

	// Bytes are capped at the size; -1 keeps them; an index outside Files changes nothing.
	Job.SetFileState(0, EQuorvelSessionFileState::Downloading, 150);
	Job.SetFileState(0, EQuorvelSessionFileState::Hashing, -1);
	const int64 Before = Job.SnapshotFiles(Files);
	// Two accepted updates raise the revision by 2; taking a snapshot does not raise it.
	EXPECT_EQ(Before, Revision + 2);
	EXPECT_EQ(Files[0].DownloadedBytes, 100);
	EXPECT_EQ(Files[0].State, EQuorvelSessionFileState::Hashing);
	Job.SetFileState(2, EQuorvelSessionFileState::Failed, 0);
	Job.SetFileState(-1, EQuorvelSessionFileState::Failed, 0);
	EXPECT_EQ(Job.SnapshotFiles(Files), Before);

	Job.SetFileState(0, EQuorvelSessionFileState::Verified, -1);
	// A verified file keeps its state; only the unfinished one fails.
	Job.MarkFiles(EQuorvelSessionFileState::Failed);
	Job.SnapshotFiles(Files);
	EXPECT_EQ(Files[0].State, EQuorvelSessionFileState::Verified);
	EXPECT_EQ(Files[1].State, EQuorvelSessionFileState::Failed);

	// A late worker update never hides a cancellation.
	Job.bCancelled = true;
	// The bytes are still taken over, but the state becomes Cancelled instead of Verified.
	Job.SetFileState(1, EQuorvelSessionFileState::Verified, 50);
	Job.SnapshotFiles(Files);
	EXPECT_EQ(Files[1].State, EQuorvelSessionFileState::Cancelled);
	EXPECT_EQ(Files[1].DownloadedBytes, 50);
	// Resetting clears the bytes but not bCancelled, so new records start as Cancelled, not
	// Queued.
	Job.ResetFiles();
	Job.SnapshotFiles(Files);
	EXPECT_EQ(Files[0].State, EQuorvelSessionFileState::Cancelled);
	EXPECT_EQ(Files[0].DownloadedBytes, 0);
}
