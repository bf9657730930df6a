// The Pak reader takes whole files from outside. The input is the Pak file; whatever the reader
// accepts must describe entries inside the file with names it would accept again, and writing
// the accepted index back must read back to the same index.

#include "PakIndex.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
	// Aborting ends the process, which libFuzzer reports as a crash together with the input that
	// caused it.
	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	// A file held in memory; reads past its end fail as a file's would.
	class FMemoryHandle : public IFileHandle
	{
	public:
		FMemoryHandle(const uint8* InData, int64 InSize) : Data(InData), DataSize(InSize) {}

		int64 Tell() override { return Position; }
		bool Seek(int64 NewPosition) override
		{
			// The end itself is a valid position, so Position stays within 0 to DataSize; Read
			// relies on that.
			if (NewPosition < 0 || NewPosition > DataSize)
			{
				return false;
			}
			Position = NewPosition;
			return true;
		}
		bool SeekFromEnd(int64 Relative) override { return Seek(DataSize + Relative); }
		bool Read(uint8* Destination, int64 BytesToRead) override
		{
			// Comparing with the bytes left avoids a sum that a huge count could overflow. With
			// 100 bytes and Position 90, a read of 10 succeeds, while 11 fails and leaves Position
			// at 90.
			if (BytesToRead < 0 || BytesToRead > DataSize - Position)
			{
				return false;
			}
			// An empty read may come with a null pointer, which memcpy does not allow even for
			// zero bytes.
			if (BytesToRead > 0)
			{
				std::memcpy(Destination, Data + Position, static_cast<size_t>(BytesToRead));
			}
			Position += BytesToRead;
			return true;
		}
		bool Write(const uint8*, int64) override { return false; }
		bool Flush(const bool) override { return true; }
		bool Truncate(int64) override { return false; }
		int64 Size() override { return DataSize; }

	private:
		const uint8* Data;
		int64 DataSize;
		int64 Position = 0;
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	FMemoryHandle Handle(Data, static_cast<int64>(Size));
	PakIndex::FIndex Index;
	FString Error;
	if (!PakIndex::Read(Handle, static_cast<int64>(Size), Index, Error))
	{
		Require(!Error.IsEmpty());
		return 0;
	}
	Require(Error.IsEmpty() && Index.MountPoint.EndsWith(TEXT("/")));

	TArray<FString> Names;
	TArray<TArray<uint8>> Contents;
	for (int32 Position = 0; Position < Index.Entries.Num(); ++Position)
	{
		const PakIndex::FEntry& Entry = Index.Entries[Position];
		// The copy into Contents reads from Data directly, without the handle's checks, so the
		// range has to be required first.
		Require(Entry.Offset >= PakIndex::HeaderSize && Entry.Size >= 0 && Entry.Offset + Entry.Size <= static_cast<int64>(Size));
		Require(PakIndex::IsValidEntryName(Entry.Filename));
		const int32* Found = Index.FileLookup.Find(Entry.Filename);
		// One key can give only one position, so two entries sharing a key would fail here.
		Require(Found != nullptr && *Found == Position);
		Names.Add(Entry.Filename);
		Contents.Add(TArray<uint8>(Data + Entry.Offset, static_cast<int32>(Entry.Size)));
	}
	Require(PakIndex::CheckNames(Names).IsEmpty());

	TArray<PakIndex::FSource> Sources;
	for (int32 Position = 0; Position < Names.Num(); ++Position)
	{
		// The views borrow the bytes held in Contents, which must stay alive and unchanged until
		// Write returns.
		Sources.Add(PakIndex::FSource{Names[Position], TArrayView<const uint8>(Contents[Position])});
	}
	const TArray<uint8> Rewritten = PakIndex::Write(Index.MountPoint, Sources);
	FMemoryHandle Again(Rewritten.GetData(), Rewritten.Num());
	PakIndex::FIndex Reread;
	Require(PakIndex::Read(Again, Rewritten.Num(), Reread, Error));
	// A plain == on FString ignores case, so Equals is told to notice a changed letter case.
	Require(Reread.MountPoint.Equals(Index.MountPoint, ESearchCase::CaseSensitive) && Reread.Entries.Num() == Index.Entries.Num());
	for (int32 Position = 0; Position < Reread.Entries.Num(); ++Position)
	{
		const PakIndex::FEntry& Entry = Reread.Entries[Position];
		Require(Entry.Filename.Equals(Names[Position], ESearchCase::CaseSensitive) && Entry.Size == Contents[Position].Num());
		// The offset comes from the second index, since Write may place the data elsewhere. The
		// sizes were matched just before, so one length fits both buffers.
		Require(Entry.Size == 0 || std::memcmp(Rewritten.GetData() + Entry.Offset, Contents[Position].GetData(), static_cast<size_t>(Entry.Size)) == 0);
	}
	return 0;
}
