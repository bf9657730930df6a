/*
 * Keeps the per-file progress of one preparation, changing and copying it under Lock so that
 * worker and game thread can both use it. Each change raises FilesRevision, so a reader can
 * compare revisions to tell whether its last copy is out of date.
 */
#include "Sessions/QuorvelSessionRecords.h"

#include "Misc/ScopeLock.h"

void FQuorvelSessionJob::ResetFiles()
{
	FScopeLock Guard(&Lock);
	Files.Reset();
	for (const FQuorvelSessionCatalogueEntry& Entry : Catalogue.Entries)
	{
		FQuorvelSessionFileProgress& File = Files.AddDefaulted_GetRef();
		File.ModId = Entry.ModId;
		File.ModGuid = Entry.Guid;
		File.Version = Entry.Version;
		File.TotalBytes = Entry.Size;
		File.State = bCancelled ? EQuorvelSessionFileState::Cancelled : EQuorvelSessionFileState::Queued;
	}
	++FilesRevision;
}

void FQuorvelSessionJob::SetFileState(int32 Index, EQuorvelSessionFileState State, int64 Bytes)
{
	FScopeLock Guard(&Lock);
	if (!Files.IsValidIndex(Index))
	{
		return;
	}
	FQuorvelSessionFileProgress& File = Files[Index];
	File.State = bCancelled ? EQuorvelSessionFileState::Cancelled : State;
	if (Bytes >= 0)
	{
		// With TotalBytes 100, a count of 130 is stored as 100.
		File.DownloadedBytes = FMath::Min(Bytes, File.TotalBytes);
	}
	++FilesRevision;
}

void FQuorvelSessionJob::MarkFiles(EQuorvelSessionFileState State)
{
	FScopeLock Guard(&Lock);
	for (FQuorvelSessionFileProgress& File : Files)
	{
		if (File.State != EQuorvelSessionFileState::Verified)
		{
			File.State = State;
		}
	}
	++FilesRevision;
}

int64 FQuorvelSessionJob::SnapshotFiles(TArray<FQuorvelSessionFileProgress>& OutFiles)
{
	FScopeLock Guard(&Lock);
	// List and revision are read under one lock, so the number returned belongs to exactly this
	// copy.
	OutFiles = Files;
	return FilesRevision;
}
