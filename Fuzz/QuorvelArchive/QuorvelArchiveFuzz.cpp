// Feeds arbitrary bytes as a package file to the directory inspector in both layouts, then extracts
// every listed entry twice (digest only, and to a file). Besides memory and undefined-behaviour
// faults it stops on a broken contract: a failure must carry one QV-coded message, a successful
// extraction must give a 64-character digest and a file of the declared size, and a failed one must
// leave no file behind.
#include "QuorvelArchive.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"

#include "FuzzScratch.h"

namespace
{
	void RequireCoded(const FString& Error)
	{
		FuzzRequire(Error.StartsWith(TEXT("QV34"), ESearchCase::CaseSensitive));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const FFuzzScratch Scratch("quorvel-archive-fuzz");
	static const FString Archive = Scratch.Path("input.umod");
	static const FString Destination = Scratch.Path("entry.bin");
	Scratch.Write("input.umod", Data, Size);
	constexpr int64 PayloadLimit = 8 * 1024 * 1024;
	for (const EQuorvelArchiveLayout Layout : {EQuorvelArchiveLayout::Source, EQuorvelArchiveLayout::Runtime})
	{
		TArray<FQuorvelArchiveEntry> Entries;
		FString Error;
		if (!InspectModArchive(Archive, PayloadLimit, Entries, Error, Layout))
		{
			RequireCoded(Error);
			continue;
		}
		FuzzRequire(Error.IsEmpty());
		for (const FQuorvelArchiveEntry& Entry : Entries)
		{
			FString Digest;
			FString VerifyError;
			const bool bVerified = VerifyModArchiveEntry(Archive, Entry, Digest, VerifyError);
			FuzzRequire(bVerified ? Digest.Len() == 64 : (Digest.IsEmpty() && !VerifyError.IsEmpty()));
			if (!bVerified)
			{
				RequireCoded(VerifyError);
			}

			FString ExtractError;
			const bool bExtracted = ExtractModArchiveEntry(Archive, Entry, &Destination, ExtractError);
			FuzzRequire(bExtracted == bVerified);
			const int64 Written = IFileManager::Get().FileSize(*Destination);
			FuzzRequire(bExtracted ? Written == int64(Entry.UncompressedSize) : Written == -1);
			IFileManager::Get().Delete(*Destination);
		}
	}
	return 0;
}
