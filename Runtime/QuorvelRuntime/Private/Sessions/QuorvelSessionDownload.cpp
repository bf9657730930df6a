#include "Sessions/QuorvelSessionClient.h"

#include "Sessions/QuorvelSessionChunkWriter.h"

#include "QuorvelFiles.h"
#include "QuorvelSha256.h"
#include "Sessions/QuorvelSessionMessages.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "Dom/JsonObject.h"
#include "HAL/GenericPlatformFile.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/Paths.h"

// Cache files are named only by digests that passed IsDigest, so a server never chooses a name.
// A partial file (".part") holds only bytes that passed their chunk digest, so a later run resumes
// it; it is removed only when it is longer than its archive or the whole archive fails its digest.

namespace QuorvelSessionTransport
{
	namespace
	{
		namespace Messages = QuorvelSessionMessages;

		struct FCachePaths
		{
			FString Complete;
			FString Partial;
		};

		FCachePaths PathsOf(const FString& CacheFolder, const FQuorvelSessionCatalogueEntry& Entry)
		{
			const FString Complete = CacheFolder / (Entry.Sha256 + Entry.Extension);
			return {Complete, Complete + TEXT(".part")};
		}

		bool IsLinkFree(const FCachePaths& Paths)
		{
			return QuorvelFiles::IsLinkFreePath(Paths.Complete) && QuorvelFiles::IsLinkFreePath(Paths.Partial);
		}

		bool IsComplete(const FString& Path, const FQuorvelSessionCatalogueEntry& Entry)
		{
			FString Digest, Ignored;
			return PhysicalFile().FileSize(*Path) == Entry.Size && QuorvelFiles::Sha256File(Path, Digest, Ignored) && Digest == Entry.Sha256;
		}

		// The partial file's length, where a missing file counts as 0 and a longer one as the size.
		int64 PartialLength(const FString& Path, int64 Size)
		{
			const int64 Length = PhysicalFile().FileSize(*Path);
			return Length < 0 ? 0 : FMath::Min(Length, Size);
		}

		bool Fail(FQuorvelSessionJob& Job, const TCHAR* Text)
		{
			Job.Error = Text;
			return false;
		}

		TSharedRef<FJsonObject> ChunkRequest(const FQuorvelSessionJob& Job, const FQuorvelSessionCatalogueEntry& Entry, int64 Offset)
		{
			TSharedRef<FJsonObject> Request = MakeShared<FJsonObject>();
			Request->SetStringField(TEXT("command"), TEXT("chunk"));
			Request->SetStringField(TEXT("setId"), Job.Catalogue.SetId);
			Request->SetStringField(TEXT("sha256"), Entry.Sha256);
			Request->SetNumberField(TEXT("offset"), double(Offset));
			Request->SetNumberField(TEXT("count"), double(FMath::Min<int64>(Entry.Size - Offset, MaxChunkBytes)));
			return Request;
		}

		// Feeds the first Length bytes of a resumed partial file to the archive's digest.
		bool HashPrefix(const FString& Path, int64 Length, FQuorvelSha256& OutDigest)
		{
			if (Length == 0)
			{
				return true;
			}
			TUniquePtr<IFileHandle> Reader(PhysicalFile().OpenRead(*Path));
			if (!Reader.IsValid())
			{
				return false;
			}
			TArray<uint8> Buffer;
			Buffer.SetNumUninitialized(int32(FMath::Min<int64>(Length, MaxChunkBytes)));
			for (int64 Offset = 0; Offset < Length;)
			{
				const int64 Piece = FMath::Min<int64>(Length - Offset, MaxChunkBytes);
				if (!Reader->Read(Buffer.GetData(), Piece))
				{
					return false;
				}
				OutDigest.Update(Buffer.GetData(), uint64(Piece));
				Offset += Piece;
			}
			return true;
		}

		// Receives the chunks of one archive from Offset on and hands each to Writer, whose threads
		// check it against its digest, write it and digest it while the next one arrives. Without a rate
		// limit the request for the next chunk goes out as soon as the current reply has been read,
		// before its bytes: the server finds it waiting once it has sent them, and reads and hashes
		// the next chunk while this side takes in the last of the current one.
		bool ReceiveChunks(FSocket& Socket, const FQuorvelSessionCatalogueEntry& Entry, int64 Offset, double Start, int64& InOutConnectionBytes,
			int32 DownloadRateKiB, FQuorvelSessionChunkWriter& Writer, FQuorvelSessionJob& Job)
		{
			const bool bPipelined = DownloadRateKiB < 1;
			bool bRequested = false;
			while (Offset < Entry.Size)
			{
				const int32 Count = int32(FMath::Min<int64>(Entry.Size - Offset, MaxChunkBytes));
				TSharedPtr<FJsonObject> Reply;
				if ((!bRequested && !SendRequest(Socket, *ChunkRequest(Job, Entry, Offset), Job)) || !ReceiveReply(Socket, Reply, Job))
				{
					return false;
				}
				int64 ReplyCount = 0;
				FString ChunkDigest;
				if (!ReadWhole(*Reply, TEXT("count"), Count, Count, ReplyCount) || !ReadString(*Reply, TEXT("sha256"), ChunkDigest) || !IsDigest(ChunkDigest))
				{
					return Fail(Job, Messages::BadChunkHeader);
				}
				const int64 Next = Offset + Count;
				bRequested = bPipelined && Next < Entry.Size;
				// A failed early request is reported only after this chunk, so a damaged chunk keeps
				// its own text and a good one is still kept.
				const bool bRequestSent = !bRequested || SendRequest(Socket, *ChunkRequest(Job, Entry, Next), Job);
				uint8* Bytes = Writer.Acquire(Count);
				if (Bytes == nullptr)
				{
					// An earlier chunk was refused; its text is the one reported.
					return false;
				}
				if (!TransferExact(Socket, Bytes, Count, false, Job.bCancelled))
				{
					return Fail(Job, Messages::DamagedChunk);
				}
				if (!Writer.Submit(ChunkDigest))
				{
					// The chunk is unlike its digest, or an earlier one could not be written.
					return false;
				}
				Offset = Next;
				InOutConnectionBytes += Count;
				if (!bRequestSent)
				{
					return false;
				}
				Throttle(Start, InOutConnectionBytes, DownloadRateKiB, Job.bCancelled);
			}
			return true;
		}

		// Fetches the rest of one archive into its partial file, chunk by chunk. The archive's
		// digest covers the resumed bytes and then every received chunk, so the finished file needs
		// no second reading.
		bool DownloadEntry(FSocket& Socket, int32 Index, const FCachePaths& Paths, double Start, int64& InOutConnectionBytes, int32 DownloadRateKiB, FQuorvelSessionJob& Job)
		{
			const FQuorvelSessionCatalogueEntry& Entry = Job.Catalogue.Entries[Index];
			IPlatformFile& File = PhysicalFile();
			if (File.FileSize(*Paths.Partial) > Entry.Size)
			{
				File.DeleteFile(*Paths.Partial);
			}
			FQuorvelSha256 Whole;
			const int64 Found = FMath::Max<int64>(File.FileSize(*Paths.Partial), 0);
			if (!HashPrefix(Paths.Partial, Found, Whole))
			{
				return Fail(Job, Messages::CannotResume);
			}
			TUniquePtr<IFileHandle> Partial(File.OpenWrite(*Paths.Partial, true, false));
			const int64 Resumed = Partial.IsValid() ? Partial->Size() : -1;
			if (Resumed != Found || !Partial->Seek(Resumed))
			{
				return Fail(Job, Messages::CannotResume);
			}
			Job.DownloadedBytes += Resumed;
			Job.SetFileState(Index, EQuorvelSessionFileState::Downloading, Resumed);
			bool bReceived = false;
			{
				FQuorvelSessionChunkWriter Writer(*Partial, Job, Index, Resumed, Whole);
				bReceived = ReceiveChunks(Socket, Entry, Resumed, Start, InOutConnectionBytes, DownloadRateKiB, Writer, Job);
				// Every chunk handed over is checked and written (or refused) before this returns; a
				// refused chunk came before whatever stopped the receiving, so its text wins.
				if (const TCHAR* Refusal = Writer.Finish())
				{
					return Fail(Job, Refusal);
				}
			}
			if (!bReceived)
			{
				return false;
			}
			Partial.Reset();
			Job.SetFileState(Index, EQuorvelSessionFileState::Hashing, Entry.Size);
			uint8 Digest[FQuorvelSha256::DigestSize];
			Whole.Final(Digest);
			if (BytesToHexLower(Digest, FQuorvelSha256::DigestSize) != Entry.Sha256)
			{
				File.DeleteFile(*Paths.Partial);
				return Fail(Job, Messages::ArchiveMismatch);
			}
			if (File.FileExists(*Paths.Complete))
			{
				File.SetReadOnly(*Paths.Complete, false);
				File.DeleteFile(*Paths.Complete);
			}
			if (!File.MoveFile(*Paths.Complete, *Paths.Partial))
			{
				return Fail(Job, Messages::CannotCommit);
			}
			Job.LocalPackages.Add(Paths.Complete);
			Job.SetFileState(Index, EQuorvelSessionFileState::Downloaded, Entry.Size);
			return true;
		}

		// Checks the sizes, the cache folder and the free space before any byte is fetched.
		bool PrepareCache(const FString& CacheFolder, int64 MaxDownloadBytes, FQuorvelSessionJob& Job)
		{
			int64 Total = 0;
			for (const FQuorvelSessionCatalogueEntry& Entry : Job.Catalogue.Entries)
			{
				Total += Entry.Size;
				if (Total > MaxDownloadBytes)
				{
					return Fail(Job, Messages::TooLarge);
				}
			}
			Job.TotalBytes = Total;
			Job.ResetFiles();
			if (!QuorvelFiles::IsLinkFreePath(CacheFolder) || !PhysicalFile().CreateDirectoryTree(*CacheFolder) || !QuorvelFiles::IsLinkFreePath(CacheFolder))
			{
				return Fail(Job, Messages::NoRegularCache);
			}
			uint64 TotalSpace = 0, FreeSpace = 0;
			if (!FPlatformMisc::GetDiskTotalAndFreeSpace(CacheFolder, TotalSpace, FreeSpace))
			{
				return Fail(Job, Messages::NoFreeSpace);
			}
			int64 Needed = 0;
			for (const FQuorvelSessionCatalogueEntry& Entry : Job.Catalogue.Entries)
			{
				const FCachePaths Paths = PathsOf(CacheFolder, Entry);
				if (!IsLinkFree(Paths))
				{
					return Fail(Job, Messages::CacheFileLink);
				}
				if (!IsComplete(Paths.Complete, Entry))
				{
					Needed += Entry.Size - PartialLength(Paths.Partial, Entry.Size);
				}
			}
			if (FreeSpace < uint64(Needed + DiskReserveBytes))
			{
				return Fail(Job, Messages::InsufficientSpace);
			}
			return true;
		}

		bool DownloadAll(FSocket& Socket, const FString& CacheFolder, int32 DownloadRateKiB, FQuorvelSessionJob& Job)
		{
			const double Start = FPlatformTime::Seconds();
			int64 ConnectionBytes = 0;
			for (int32 Index = 0; Index < Job.Catalogue.Entries.Num(); ++Index)
			{
				const FQuorvelSessionCatalogueEntry& Entry = Job.Catalogue.Entries[Index];
				if (Job.bCancelled)
				{
					return Fail(Job, Messages::Cancelled);
				}
				const FCachePaths Paths = PathsOf(CacheFolder, Entry);
				if (!IsLinkFree(Paths))
				{
					return Fail(Job, Messages::CacheFileLink);
				}
				if (IsComplete(Paths.Complete, Entry))
				{
					Job.LocalPackages.Add(Paths.Complete);
					Job.DownloadedBytes += Entry.Size;
					Job.SetFileState(Index, EQuorvelSessionFileState::Cached, Entry.Size);
					continue;
				}
				if (!DownloadEntry(Socket, Index, Paths, Start, ConnectionBytes, DownloadRateKiB, Job))
				{
					return false;
				}
			}
			return true;
		}

		// The offer at the same address must still be the one downloaded. A failed fetch keeps its
		// own text; a cancellation fails without one.
		bool RecheckOffer(const FString& Host, int32 Port, FQuorvelSessionJob& Job)
		{
			const FString SetId = Job.Catalogue.SetId;
			if (!FetchCatalogue(Host, Port, Job))
			{
				return false;
			}
			if (!Job.Catalogue.SetId.Equals(SetId, ESearchCase::IgnoreCase))
			{
				return Fail(Job, Messages::SetChangedDuringSync);
			}
			return !Job.bCancelled;
		}
	}

	bool FetchCatalogue(const FString& Host, int32 Port, FQuorvelSessionJob& Job)
	{
		FSocket* Socket = Connect(Host, Port, Job);
		if (Socket == nullptr)
		{
			return Fail(Job, Messages::CannotConnect);
		}
		TSharedRef<FJsonObject> Request = MakeShared<FJsonObject>();
		Request->SetStringField(TEXT("command"), TEXT("catalogue"));
		TSharedPtr<FJsonObject> Reply;
		bool bOk = Exchange(*Socket, *Request, Reply, Job);
		CloseGracefully(Socket, Job.bCancelled);
		if (bOk)
		{
			FString Text, SetId, ParseError;
			bOk = ReadString(*Reply, TEXT("catalogue"), Text) && ReadString(*Reply, TEXT("setId"), SetId) && ParseCatalogue(Text, Job.Catalogue, ParseError)
				&& Job.Catalogue.SetId.Equals(SetId, ESearchCase::IgnoreCase);
			if (!bOk)
			{
				Job.Error = Messages::CatalogueDigest;
			}
		}
		return bOk;
	}

	bool DownloadSet(const FString& Host, int32 Port, const FString& CacheFolder, int64 MaxDownloadBytes, int32 DownloadRateKiB, FQuorvelSessionJob& Job)
	{
		if (!FetchCatalogue(Host, Port, Job) || !PrepareCache(CacheFolder, MaxDownloadBytes, Job))
		{
			return false;
		}
		FSocket* Socket = Connect(Host, Port, Job);
		if (Socket == nullptr)
		{
			return Fail(Job, Messages::DownloadConnectionFailed);
		}
		// The chunk connection ends before the recheck opens the next one, so a preparation holds
		// one of the server's four connections at a time.
		const bool bOk = DownloadAll(*Socket, CacheFolder, DownloadRateKiB, Job);
		CloseGracefully(Socket, Job.bCancelled);
		return bOk && RecheckOffer(Host, Port, Job);
	}

	void RunClientJob(FQuorvelSessionJob& Job, const FString& CacheFolder, int64 PayloadLimitBytes, const TArray<FString>& AllowedOverridePackages,
		int64 MaxDownloadBytes, int32 DownloadRateKiB)
	{
		if (!Job.PreviousSetId.IsEmpty())
		{
			// The server is changing its set: wait for an offer with another id.
			const double Start = FPlatformTime::Seconds();
			for (;;)
			{
				if (Job.bCancelled || FPlatformTime::Seconds() - Start >= NewSetWaitSeconds)
				{
					Job.Error = Messages::NoNewSet;
					Job.bFinished = true;
					return;
				}
				Job.Error.Empty();
				if (FetchCatalogue(Job.Host, Job.SyncPort, Job) && !Job.Catalogue.SetId.Equals(Job.PreviousSetId, ESearchCase::IgnoreCase))
				{
					Job.Error.Empty();
					break;
				}
				for (int32 Step = 0; Step < 10 && !Job.bCancelled; ++Step)
				{
					FPlatformProcess::Sleep(0.1f);
				}
			}
		}
		Job.Phase = EQuorvelSessionPhase::Downloading;
		if (DownloadSet(Job.Host, Job.SyncPort, CacheFolder, MaxDownloadBytes, DownloadRateKiB, Job))
		{
			Job.Phase = EQuorvelSessionPhase::Verifying;
			if (!VerifySet(Job, PayloadLimitBytes, AllowedOverridePackages) && Job.Error.IsEmpty() && !Job.bCancelled)
			{
				Job.Error = Messages::VerificationFailed;
			}
		}
		else if (Job.Error.IsEmpty() && !Job.bCancelled)
		{
			Job.Error = Messages::DownloadFailed;
		}
		Job.bFinished = true;
	}
}
