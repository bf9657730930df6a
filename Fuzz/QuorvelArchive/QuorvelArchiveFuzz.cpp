// Feeds arbitrary bytes as a package file to the directory inspector in both layouts, then extracts
// every listed entry twice (digest only, and to a file). Besides memory and undefined-behaviour
// faults it stops on a broken contract: a failure must carry one QV-coded message, a successful
// extraction must give a 64-character digest and a file of the declared size, and a failed one must
// leave no file behind.
#include "QuorvelArchive.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace
{
	struct FScratch
	{
		std::string Folder;
		FString Archive;
		FString Destination;

		FScratch()
		{
			std::random_device Random;
			Folder = (std::filesystem::temp_directory_path() / ("quorvel-archive-fuzz-" + std::to_string(Random()))).string();
			std::filesystem::create_directories(Folder);
			Archive = FString(UTF8_TO_TCHAR((Folder + "/input.umod").c_str()));
			Destination = FString(UTF8_TO_TCHAR((Folder + "/entry.bin").c_str()));
		}
		~FScratch()
		{
			std::error_code Ignored;
			std::filesystem::remove_all(Folder, Ignored);
		}
	};

	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	void RequireCoded(const FString& Error)
	{
		Require(Error.StartsWith(TEXT("QV34"), ESearchCase::CaseSensitive));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FScratch Scratch;
	{
		std::ofstream Out(Scratch.Folder + "/input.umod", std::ios::binary | std::ios::trunc);
		Out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
	}
	constexpr int64 PayloadLimit = 8 * 1024 * 1024;
	for (const bool bSourceLayout : {true, false})
	{
		TArray<FQuorvelArchiveEntry> Entries;
		FString Error;
		if (!InspectModArchive(Scratch.Archive, PayloadLimit, Entries, Error, bSourceLayout))
		{
			RequireCoded(Error);
			continue;
		}
		Require(Error.IsEmpty());
		for (const FQuorvelArchiveEntry& Entry : Entries)
		{
			FString Digest;
			FString VerifyError;
			const bool bVerified = VerifyModArchiveEntry(Scratch.Archive, Entry, Digest, VerifyError);
			Require(bVerified ? Digest.Len() == 64 : (Digest.IsEmpty() && !VerifyError.IsEmpty()));
			if (!bVerified)
			{
				RequireCoded(VerifyError);
			}

			FString ExtractError;
			const bool bExtracted = ExtractModArchiveEntry(Scratch.Archive, Entry, &Scratch.Destination, ExtractError);
			Require(bExtracted == bVerified);
			const int64 Written = IFileManager::Get().FileSize(*Scratch.Destination);
			Require(bExtracted ? Written == int64(Entry.UncompressedSize) : Written == -1);
			IFileManager::Get().Delete(*Scratch.Destination);
		}
	}
	return 0;
}
