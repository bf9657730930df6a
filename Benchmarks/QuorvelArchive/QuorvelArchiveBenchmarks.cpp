// Extraction of a 256 MiB deflated entry and a 256 MiB stored entry, beside what bounds them: plain
// zlib inflate of the same compressed bytes (no CRC, no digest) and OpenSSL SHA-256 of the same
// uncompressed bytes, both from memory. "Verify" streams with CRC-32 and SHA-256 only; "ToFile" also
// writes the destination file.
//
// QUORVEL_BENCH_NO_SHA_EXTENSIONS=1 measures without SHA instructions (QuorvelBenchSha.h).
//
// The archives are written in streaming fashion, so a run filtered to the extraction cases
// (--benchmark_filter=Extract) shows the extractor's own peak memory in the process's maximum
// resident size, which is printed at the end.
#include "QuorvelArchive.h"
#include "QuorvelBenchSha.h"
#include "QuorvelSha256.h"

#include "HAL/FileManager.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
	// Must stay a multiple of Chunk, here 256 chunks, because WriteArchive finds the last chunk by
	// an exact match of Done + Chunk with this size.
	constexpr uint64 EntrySize = uint64(256) << 20;
	constexpr size_t Chunk = size_t(1) << 20;

	std::string TempFolder()
	{
		const char* Override = std::getenv("QUORVEL_BENCH_TMP");
		return Override ? Override : (std::filesystem::temp_directory_path() / "quorvel-archive-bench").string();
	}

	// Text-like bytes (words and numbers) that deflate to about a third, chunk by chunk.
	struct FPayload
	{
		// A fixed start makes the same bytes in each run. The state carries on from one Fill to
		// the next, so the chunks differ from each other.
		uint64 State = 0x9E3779B97F4A7C15ull;

		void Fill(uint8* Out, size_t Size)
		{
			static const char* const Words[] = {"actor ", "mesh ", "material ", "component ", "socket ", "slot ", "blueprint ",
				"texture ", "level ", "widget ", "sound ", "animation ", "montage ", "physics ", "collision ", "vector "};
			size_t Pos = 0;
			while (Pos < Size)
			{
				State = State * 6364136223846793005ull + 1442695040888963407ull;
				char Piece[32];
				// The top four bits choose the kind: 0 to 11 give a word, 12 to 15 a number, so
				// about three pieces in four are words. Bits 40 to 43 pick one of the 16 words; a
				// number has 20 bits, at most 1048575. The longest piece is ten characters, well
				// within the buffer.
				const int Length = (State >> 60) < 12 ? std::snprintf(Piece, sizeof(Piece), "%s", Words[(State >> 40) & 15])
					: std::snprintf(Piece, sizeof(Piece), "%u ", uint32(State >> 20) & 0xFFFFF);
				// A piece that does not fit is cut off and its rest dropped, so the content
				// depends on the chunk size as well as on the start state.
				for (int Index = 0; Index < Length && Pos < Size; ++Index)
				{
					Out[Pos++] = uint8(Piece[Index]);
				}
			}
		}
	};

	// Little-endian, as ZIP fields are, and only the low 16 bits are kept.
	void Put16(std::vector<uint8>& Out, uint32 Value)
	{
		Out.push_back(uint8(Value));
		Out.push_back(uint8(Value >> 8));
	}
	// The low half goes first, so 0x04034b50 is written as the bytes 50 4b 03 04.
	void Put32(std::vector<uint8>& Out, uint32 Value)
	{
		Put16(Out, Value & 0xFFFF);
		Put16(Out, Value >> 16);
	}

	struct FArchiveFile
	{
		FString Path;
		FQuorvelArchiveEntry Entry;
	};

	// One entry "Content/Big.uasset" at offset 0, streamed through deflate (or stored) in 1 MiB chunks.
	// An archive left by an earlier run is taken again when it lists the one entry at its full size
	// and that entry verifies.
	bool ReuseArchive(const std::string& Name, FArchiveFile& OutFile)
	{
		OutFile.Path = FString(UTF8_TO_TCHAR(Name.c_str()));
		TArray<FQuorvelArchiveEntry> Entries;
		FString Digest;
		FString Error;
		// The order matters: Entries is filled by the inspection, and Entries[0] may be read only
		// after the count is known to be 1. On a false result WriteArchive writes the file anew.
		if (!std::filesystem::exists(Name) || !InspectModArchive(OutFile.Path, int64(1) << 30, Entries, Error, EQuorvelArchiveLayout::Source) || Entries.Num() != 1
			|| Entries[0].UncompressedSize != EntrySize || !VerifyModArchiveEntry(OutFile.Path, Entries[0], Digest, Error))
		{
			return false;
		}
		OutFile.Entry = Entries[0];
		return true;
	}

	// Writes a ZIP file by hand: room for the local header, the data, the directory, and last the
	// real local header at the front. Only two chunk-sized buffers are held, so memory use does
	// not grow with the entry.
	FArchiveFile WriteArchive(bool bDeflate)
	{
		std::filesystem::create_directories(TempFolder());
		const std::string Name = TempFolder() + (bDeflate ? "/deflated.umod" : "/stored.umod");
		if (FArchiveFile Existing; ReuseArchive(Name, Existing))
		{
			return Existing;
		}
		const std::string EntryName = "Content/Big.uasset";
		std::fstream Out(Name, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
		// 30 fixed bytes and the 18 of the name hold the place of the local header, whose checksum
		// and compressed size are known only once the data is written.
		std::vector<uint8> Header(30 + EntryName.size());
		Out.write(reinterpret_cast<const char*>(Header.data()), std::streamsize(Header.size()));

		z_stream Stream{};
		// Negative window bits give a raw deflate stream without zlib's header and trailer, which
		// is what ZIP stores. The stream is set up and ended for the stored archive too, which
		// never feeds it.
		deflateInit2(&Stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
		std::vector<uint8> In(Chunk);
		std::vector<uint8> Compressed(Chunk * 2);
		FPayload Payload;
		uLong Crc = crc32(0, nullptr, 0);
		uint64 CompressedSize = 0;
		for (uint64 Done = 0; Done < EntrySize; Done += Chunk)
		{
			Payload.Fill(In.data(), Chunk);
			// ZIP's CRC covers the uncompressed bytes, so it is taken before the two cases part.
			Crc = crc32(Crc, In.data(), uInt(Chunk));
			if (!bDeflate)
			{
				Out.write(reinterpret_cast<const char*>(In.data()), std::streamsize(Chunk));
				CompressedSize += Chunk;
				continue;
			}
			Stream.next_in = In.data();
			Stream.avail_in = uInt(Chunk);
			// Only the last chunk finishes the stream, at 255 MiB + 1 MiB = 256 MiB; an earlier
			// Z_FINISH would end it too soon.
			const int Flush = Done + Chunk == EntrySize ? Z_FINISH : Z_NO_FLUSH;
			do
			{
				// A completely filled output buffer may mean that more is waiting, so deflate is
				// called again until it leaves room. A surplus call just produces nothing.
				Stream.next_out = Compressed.data();
				Stream.avail_out = uInt(Compressed.size());
				deflate(&Stream, Flush);
				const size_t Produced = Compressed.size() - Stream.avail_out;
				Out.write(reinterpret_cast<const char*>(Compressed.data()), std::streamsize(Produced));
				CompressedSize += Produced;
			} while (Stream.avail_out == 0 || (Flush == Z_FINISH && Stream.avail_in != 0));
		}
		deflateEnd(&Stream);

		// Has to come out exactly as long as the placeholder, 48 bytes, or it would overwrite data
		// or leave a gap.
		std::vector<uint8> Local;
		Put32(Local, 0x04034b50);
		Put16(Local, 20);
		Put16(Local, 0);
		// Method 8 is deflate and 0 is stored; the directory record below must name the same one.
		Put16(Local, bDeflate ? 8 : 0);
		// One 32-bit zero fills both the time and the date field.
		Put32(Local, 0);
		Put32(Local, uint32(Crc));
		Put32(Local, uint32(CompressedSize));
		Put32(Local, uint32(EntrySize));
		Put16(Local, uint32(EntryName.size()));
		Put16(Local, 0);
		Local.insert(Local.end(), EntryName.begin(), EntryName.end());

		// The central directory record, 46 fixed bytes and the name, followed by the end record.
		std::vector<uint8> Tail;
		Put32(Tail, 0x02014b50);
		Put16(Tail, 20);
		Put16(Tail, 20);
		Put16(Tail, 0);
		Put16(Tail, bDeflate ? 8 : 0);
		Put32(Tail, 0);
		Put32(Tail, uint32(Crc));
		Put32(Tail, uint32(CompressedSize));
		Put32(Tail, uint32(EntrySize));
		Put16(Tail, uint32(EntryName.size()));
		// Extra field length, comment length, disk number and internal attributes, all zero.
		for (int Index = 0; Index < 4; ++Index)
		{
			Put16(Tail, 0);
		}
		Put32(Tail, 0);
		// The offset of the local header, 0 because the entry starts the file.
		Put32(Tail, 0);
		Tail.insert(Tail.end(), EntryName.begin(), EntryName.end());
		// Measured before the end record is appended to the same buffer: 46 + 18 = 64 bytes.
		const uint32 DirectorySize = uint32(Tail.size());
		// The directory follows header and data; for the stored archive that is 48 + 268,435,456 =
		// 268,435,504. The 32-bit fields suffice below 4 GiB.
		const uint32 DirectoryOffset = uint32(Local.size() + CompressedSize);
		Put32(Tail, 0x06054b50);
		Put32(Tail, 0);
		Put16(Tail, 1);
		Put16(Tail, 1);
		Put32(Tail, DirectorySize);
		Put32(Tail, DirectoryOffset);
		Put16(Tail, 0);
		Out.write(reinterpret_cast<const char*>(Tail.data()), std::streamsize(Tail.size()));
		Out.seekp(0);
		Out.write(reinterpret_cast<const char*>(Local.data()), std::streamsize(Local.size()));
		// Closed before the inspection, so that the buffered bytes are in the file when it is
		// opened again.
		Out.close();

		FArchiveFile Result;
		Result.Path = FString(UTF8_TO_TCHAR(Name.c_str()));
		TArray<FQuorvelArchiveEntry> Entries;
		FString Error;
		// The entry is taken from the project's own reader, as for a reused archive, and not put
		// together from the values written above.
		if (!InspectModArchive(Result.Path, int64(1) << 30, Entries, Error, EQuorvelArchiveLayout::Source) || Entries.Num() != 1)
		{
			std::fprintf(stderr, "benchmark archive refused: %s\n", TCHAR_TO_UTF8(*Error));
			std::abort();
		}
		Result.Entry = Entries[0];
		return Result;
	}

	const FArchiveFile& Deflated()
	{
		// Written or reused on the first call only. The call stands outside the timed loops, so
		// this work is in no figure.
		static const FArchiveFile File = WriteArchive(true);
		return File;
	}

	const FArchiveFile& Stored()
	{
		static const FArchiveFile File = WriteArchive(false);
		return File;
	}

	// A null destination makes the run verify only. The rate counts uncompressed bytes for
	// deflated and stored entries alike, so it compares with the zlib and SHA-256 figures.
	void Extract(benchmark::State& State, const FArchiveFile& File, bool bToFile)
	{
		const FString Destination = FString(UTF8_TO_TCHAR((TempFolder() + "/extracted.bin").c_str()));
		for (auto _ : State)
		{
			FString Digest;
			FString Error;
			if (!ExtractModArchiveEntry(File.Path, File.Entry, bToFile ? &Destination : nullptr, Error, &Digest))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
			benchmark::DoNotOptimize(Digest);
		}
		// The iterations share one destination path, so a single file is left to delete, and none
		// after a verifying run.
		IFileManager::Get().Delete(*Destination);
		State.SetBytesProcessed(int64(State.iterations()) * int64(EntrySize));
	}

	void BM_ExtractDeflatedVerify(benchmark::State& State) { Extract(State, Deflated(), false); }
	void BM_ExtractDeflatedToFile(benchmark::State& State) { Extract(State, Deflated(), true); }
	void BM_ExtractStoredVerify(benchmark::State& State) { Extract(State, Stored(), false); }
	void BM_ExtractStoredToFile(benchmark::State& State) { Extract(State, Stored(), true); }

	// Loads the whole range into memory ahead of the timed loop, so that the benchmarks using it
	// measure no disk reads.
	std::vector<uint8> ReadAll(const FString& Path, uint64 Offset, uint64 Size)
	{
		std::vector<uint8> Bytes(Size);
		std::ifstream In(TCHAR_TO_UTF8(*Path), std::ios::binary);
		In.seekg(std::streamoff(Offset));
		In.read(reinterpret_cast<char*>(Bytes.data()), std::streamsize(Size));
		return Bytes;
	}

	// The same compressed bytes, inflated from memory into one 64 KiB buffer: zlib alone.
	void BM_ZlibInflateAlone(benchmark::State& State)
	{
		const FArchiveFile& File = Deflated();
		// The data follows the 30 fixed header bytes and the 18 of "Content/Big.uasset".
		// WriteArchive adds no extra field; another name or an extra field would change this here
		// and in the two hash benchmarks.
		const uint64 DataOffset = 30 + 18;
		const std::vector<uint8> Compressed = ReadAll(File.Path, DataOffset, File.Entry.CompressedSize);
		std::vector<uint8> Out(64 * 1024);
		for (auto _ : State)
		{
			z_stream Stream{};
			inflateInit2(&Stream, -MAX_WBITS);
			Stream.next_in = const_cast<uint8*>(Compressed.data());
			Stream.avail_in = uInt(Compressed.size());
			int Result = Z_OK;
			uint64 Total = 0;
			// Each pass overwrites the same buffer and only the size is added up, at least 4,096
			// passes for 256 MiB. Any result but Z_OK ends the loop, the normal end as well as an
			// error.
			while (Result == Z_OK)
			{
				Stream.next_out = Out.data();
				Stream.avail_out = uInt(Out.size());
				Result = inflate(&Stream, Z_NO_FLUSH);
				Total += Out.size() - Stream.avail_out;
			}
			inflateEnd(&Stream);
			// Both are needed: the stream must reach its end and must have given the full size.
			if (Result != Z_STREAM_END || Total != EntrySize)
			{
				State.SkipWithError("inflate failed");
				break;
			}
			benchmark::DoNotOptimize(Out.data());
		}
		State.SetBytesProcessed(int64(State.iterations()) * int64(EntrySize));
	}

	// The stored entry's bytes hashed from memory in one call: OpenSSL alone.
	void BM_OpenSslSha256Alone(benchmark::State& State)
	{
		const FArchiveFile& File = Stored();
		// Stored data is the uncompressed data, so EntrySize bytes from the data offset are the
		// entry itself.
		const std::vector<uint8> Bytes = ReadAll(File.Path, 30 + 18, EntrySize);
		for (auto _ : State)
		{
			unsigned char Digest[32];
			unsigned int Length = 0;
			EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Length, EVP_sha256(), nullptr);
			benchmark::DoNotOptimize(Digest);
		}
		State.SetBytesProcessed(int64(State.iterations()) * int64(EntrySize));
	}

	// The same bytes through the project's own SHA-256, which the extraction uses.
	void BM_ProjectSha256Alone(benchmark::State& State)
	{
		const FArchiveFile& File = Stored();
		const std::vector<uint8> Bytes = ReadAll(File.Path, 30 + 18, EntrySize);
		for (auto _ : State)
		{
			FQuorvelSha256 Digest;
			Digest.Update(Bytes.data(), Bytes.size());
			uint8 Out[FQuorvelSha256::DigestSize];
			Digest.Final(Out);
			benchmark::DoNotOptimize(Out);
		}
		State.SetBytesProcessed(int64(State.iterations()) * int64(EntrySize));
	}
}

// Real time is used because extraction also waits for the disk, which CPU time would leave out.
// Each group of extractions is followed by the figures that bound it.
BENCHMARK(BM_ExtractDeflatedVerify)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ExtractDeflatedToFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ZlibInflateAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ExtractStoredVerify)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ExtractStoredToFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_OpenSslSha256Alone)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ProjectSha256Alone)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int Argc, char** Argv)
{
	// Comes first, so that the choice of SHA instructions is made before any benchmark hashes.
	QuorvelBenchSha::ApplySwitch();
	benchmark::Initialize(&Argc, Argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	struct rusage Usage{};
	getrusage(RUSAGE_SELF, &Usage);
	// A peak for the whole process that never falls again, so one benchmark that loads an entry
	// with ReadAll would dominate it. Linux reports it in KiB.
	std::printf("maximum resident size: %ld KiB\n", Usage.ru_maxrss);
	return 0;
}
