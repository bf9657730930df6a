// Makes a tampered copy of a published Mod package for the demo: the copy's "content.pak" differs
// in one byte from what its signed manifest lists, while both ZIP levels stay well-formed, as when
// someone swaps a payload and packs the archive again.
//
//   TamperPackage <package> <tampered copy>

#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "ModZipWriter.h"
#include "QuorvelArchive.h"

#include <cstdio>

namespace
{
	// Loads the entries in listing order, passing each one through the same scratch file, so an
	// entry's name never becomes part of a path on disk. On failure Out can already hold the
	// entries read so far, so use it only when this returns true.
	bool ReadEntries(const FString& Archive, EQuorvelArchiveLayout Layout, const FString& Scratch, std::vector<std::pair<std::string, std::vector<uint8_t>>>& Out,
		FString& OutError)
	{
		TArray<FQuorvelArchiveEntry> Entries;
		if (!InspectModArchive(Archive, int64(1) << 32, Entries, OutError, Layout))
		{
			return false;
		}
		for (const FQuorvelArchiveEntry& Entry : Entries)
		{
			const FString Path = Scratch / TEXT("entry");
			TArray<uint8> Bytes;
			if (!ExtractModArchiveEntry(Archive, Entry, &Path, OutError) || !FFileHelper::LoadFileToArray(Bytes, *Path))
			{
				return false;
			}
			Out.emplace_back(TCHAR_TO_UTF8(*Entry.Name), std::vector<uint8_t>(Bytes.GetData(), Bytes.GetData() + Bytes.Num()));
		}
		return true;
	}

	// Packs the entries in the order given, uncompressed.
	bool Rezip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Entries, std::vector<uint8_t>& Out)
	{
		FModZipWriter Writer;
		for (const auto& [Name, Bytes] : Entries)
		{
			Writer.Add(Name, Bytes, FModZipWriter::EMethod::Stored);
		}
		std::string Error;
		return Writer.Finish(Out, Error);
	}
}

int main(int ArgC, char** ArgV)
{
	if (ArgC != 3)
	{
		std::fprintf(stderr, "usage: TamperPackage <package> <tampered copy>\n");
		return 2;
	}
	const FString Package = UTF8_TO_TCHAR(ArgV[1]);
	const FString Copy = UTF8_TO_TCHAR(ArgV[2]);
	// A target of "out.zip" gets the folder "out.zip.scratch" beside it; creating it with its
	// parents also creates the folder the copy goes into.
	const FString Scratch = Copy + TEXT(".scratch");
	IFileManager::Get().MakeDirectory(*Scratch, true);
	FString Error;
	std::vector<std::pair<std::string, std::vector<uint8_t>>> Outer;
	std::vector<std::pair<std::string, std::vector<uint8_t>>> Runtime;
	bool bOk = ReadEntries(Package, EQuorvelArchiveLayout::Source, Scratch, Outer, Error);
	for (auto& [Name, Bytes] : Outer)
	{
		if (bOk && Name == "runtime.zip")
		{
			// ReadEntries takes a path, so the nested archive has to be on disk first. Its file
			// name must differ from "entry", which ReadEntries writes while reading this one.
			const FString Inner = Scratch / TEXT("runtime.zip");
			bOk = FFileHelper::SaveArrayToFile(TArrayView<const uint8>(Bytes.data(), static_cast<int32>(Bytes.size())), *Inner)
				&& ReadEntries(Inner, EQuorvelArchiveLayout::Runtime, Scratch, Runtime, Error);
			bool bTampered = false;
			for (auto& [InnerName, InnerBytes] : Runtime)
			{
				if (InnerName == "content.pak" && !InnerBytes.empty())
				{
					// XOR with a nonzero value always changes the byte and keeps the size: with 5
					// bytes, index 2 changes, and 0x00 there becomes 0x5A.
					InnerBytes[InnerBytes.size() / 2] ^= 0x5A;
					bTampered = true;
				}
			}
			// Bytes refers to the entry inside Outer, so the later packing of Outer picks up the
			// rebuilt archive.
			bOk = bOk && bTampered && Rezip(Runtime, Bytes);
		}
	}
	std::vector<uint8_t> Bytes;
	bOk = bOk && Rezip(Outer, Bytes)
		&& FFileHelper::SaveArrayToFile(TArrayView<const uint8>(Bytes.data(), static_cast<int32>(Bytes.size())), *Copy);
	// Runs after failures too, before the exit code is chosen.
	IFileManager::Get().DeleteDirectory(*Scratch, false, true);
	if (!bOk)
	{
		std::fprintf(stderr, "TamperPackage: cannot tamper %s: %s\n", ArgV[1], Error.IsEmpty() ? "no content.pak" : TCHAR_TO_UTF8(*Error));
		return 1;
	}
	return 0;
}
