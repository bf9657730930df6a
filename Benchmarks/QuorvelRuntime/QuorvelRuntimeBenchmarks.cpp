// Throughput of the runtime's SHA-256 beside OpenSSL's over the same bytes (1 GiB in memory and in a
// file), and of the strict JSON reader beside the engine's reader alone on a 1 MiB manifest.
//
// OpenSSL picks its compression from the processor at start-up; run the binary again with
// OPENSSL_ia32cap=:~0x20000000 (SHA extensions off) or OPENSSL_ia32cap=~0x1000000000000000:~0x20000020
// (SHA extensions, AVX and AVX2 off) to compare the paths without SHA extensions (the "Portable"
// cases of ours switch the SHA extensions off in-process).
#include "QuorvelFiles.h"
#include "QuorvelJson.h"
#include "QuorvelSha256.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Serialization/Archive.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
	constexpr size_t OneGiB = size_t(1) << 30;

	// The block is filled on the first call and then kept for the rest of the process, so the
	// memory cases and the file case all hash the same bytes. Callers fetch it before their timed
	// loops, which keeps the filling out of the figures.
	const std::vector<uint8>& GiBInMemory()
	{
		static const std::vector<uint8> Bytes = [] {
			std::vector<uint8> Result(OneGiB);
			uint64 State = 0x9E3779B97F4A7C15ull;
			// Each step copies eight bytes, so the length must stay a multiple of 8: 2^30 bytes
			// take exactly 134,217,728 steps. With any other length the last copy would run past
			// the end. The fixed seed and the wrapping unsigned arithmetic give the same sequence
			// in every run.
			for (size_t Index = 0; Index < Result.size(); Index += 8)
			{
				State = State * 6364136223846793005ull + 1442695040888963407ull;
				std::memcpy(Result.data() + Index, &State, 8);
			}
			return Result;
		}();
		return Bytes;
	}

	std::string TempFolder()
	{
		const char* Override = std::getenv("QUORVEL_BENCH_TMP");
		return Override ? Override : (std::filesystem::temp_directory_path() / "quorvel-rt-bench").string();
	}

	// The 1 GiB file, written once per run.
	const FString& GiBFile()
	{
		static const FString Path = [] {
			// The folder has to exist first, as an output stream creates a file but not its
			// directories.
			std::filesystem::create_directories(TempFolder());
			const std::string Name = TempFolder() + "/payload-1gib.bin";
			const std::vector<uint8>& Bytes = GiBInMemory();
			std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
			Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
			// The stream is flushed and closed as the lambda returns, before any caller gets the
			// path and reads the file.
			return FString(Name.c_str());
		}();
		return Path;
	}

	// The switch is a static setting rather than part of a digest object, so it outlasts this
	// function. It is set before the timed loop and put back to true afterwards, or the cases that
	// follow would run with the portable choice.
	void OursInMemory(benchmark::State& State, bool bShaExtensions)
	{
		FQuorvelSha256::SetShaExtensionsAllowed(bShaExtensions);
		const std::vector<uint8>& Bytes = GiBInMemory();
		for (auto _ : State)
		{
			FQuorvelSha256 Digest;
			Digest.Update(Bytes.data(), Bytes.size());
			uint8 Out[FQuorvelSha256::DigestSize];
			Digest.Final(Out);
			benchmark::DoNotOptimize(Out);
		}
		FQuorvelSha256::SetShaExtensionsAllowed(true);
		// The widening comes before the multiplication: three iterations make 3,221,225,472 bytes,
		// more than 32 bits signed or unsigned can hold together with further iterations.
		State.SetBytesProcessed(int64(State.iterations()) * int64(Bytes.size()));
	}

	void Sha256Memory_Ours(benchmark::State& State) { OursInMemory(State, true); }
	void Sha256Memory_OursPortable(benchmark::State& State) { OursInMemory(State, false); }

	void Sha256Memory_OpenSsl(benchmark::State& State)
	{
		const std::vector<uint8>& Bytes = GiBInMemory();
		for (auto _ : State)
		{
			// The buffer has room for the longest digest OpenSSL supports; SHA-256 fills the first
			// 32 bytes and sets Length to 32.
			uint8 Out[EVP_MAX_MD_SIZE];
			unsigned int Length = 0;
			EVP_Digest(Bytes.data(), Bytes.size(), Out, &Length, EVP_sha256(), nullptr);
			benchmark::DoNotOptimize(Out);
		}
		State.SetBytesProcessed(int64(State.iterations()) * int64(Bytes.size()));
	}

	void OursFile(benchmark::State& State, bool bShaExtensions)
	{
		const FString& Path = GiBFile();
		FQuorvelSha256::SetShaExtensionsAllowed(bShaExtensions);
		for (auto _ : State)
		{
			FString Digest, Error;
			if (!QuorvelFiles::Sha256File(Path, Digest, Error))
			{
				State.SkipWithError("Sha256File failed");
				break;
			}
			benchmark::DoNotOptimize(Digest);
		}
		// A failed iteration only breaks out of the loop, so this line still runs and the setting
		// is restored on that path too.
		FQuorvelSha256::SetShaExtensionsAllowed(true);
		State.SetBytesProcessed(int64(State.iterations()) * int64(OneGiB));
	}

	void Sha256File_Ours(benchmark::State& State) { OursFile(State, true); }
	void Sha256File_OursPortable(benchmark::State& State) { OursFile(State, false); }

	// The same reader and 1 MiB chunks as Sha256File, with OpenSSL's digest.
	void Sha256File_OpenSsl(benchmark::State& State)
	{
		const FString& Path = GiBFile();
		// One buffer serves all iterations, so its allocation is not timed, while opening the file
		// and setting up the digest are.
		std::vector<uint8> Chunk(1024 * 1024);
		for (auto _ : State)
		{
			FArchive* Reader = IFileManager::Get().CreateFileReader(*Path);
			EVP_MD_CTX* Context = EVP_MD_CTX_new();
			EVP_DigestInit_ex(Context, EVP_sha256(), nullptr);
			const int64 Total = Reader->TotalSize();
			// Offset advances by the piece just hashed, and the last piece is whatever remains:
			// 2.5 MiB would be read as 1, 1 and 0.5 MiB. The 1 GiB file takes 1024 full pieces.
			for (int64 Offset = 0; Offset < Total;)
			{
				const int64 Piece = std::min<int64>(Total - Offset, int64(Chunk.size()));
				Reader->Serialize(Chunk.data(), Piece);
				EVP_DigestUpdate(Context, Chunk.data(), size_t(Piece));
				Offset += Piece;
			}
			uint8 Out[EVP_MAX_MD_SIZE];
			unsigned int Length = 0;
			EVP_DigestFinal_ex(Context, Out, &Length);
			EVP_MD_CTX_free(Context);
			Reader->Close();
			delete Reader;
			benchmark::DoNotOptimize(Out);
		}
		State.SetBytesProcessed(int64(State.iterations()) * int64(OneGiB));
	}

	// A manifest-shaped document of about 1 MiB: identity fields and a long list of payload, member
	// and event records with digests and non-ASCII display texts.
	const FString& ManifestText()
	{
		static const FString Text = [] {
			FString Result = TEXT("{\n\t\"formatVersion\": 10,\n\t\"id\": \"org.author.bench\",\n\t\"version\": \"1.2.3\",\n\t\"records\": [");
			// The length is tested before a record is added, so the 400 characters held back must
			// cover one more record and the closing brackets. Len counts UTF-16 units; the two
			// non-ASCII characters in each record take three bytes each in UTF-8, so the file is
			// larger than this count.
			for (int32 Index = 0; Result.Len() < 1024 * 1024 - 400; ++Index)
			{
				// The comma goes before every record but the first, which leaves no trailing comma
				// for a strict reader to reject.
				Result += Index ? TEXT(",\n\t\t") : TEXT("\n\t\t");
				// The record for index 3 has path Level_3, size 111 and weight 3.25, so integers,
				// fractions, literals and nested arrays are all parsed.
				Result += FString::Printf(TEXT("{\"path\": \"Content/Maps/Level_%d.umap\", \"sha256\": \"%s\", \"size\": %d, \"member\": \"/Script/Game.Door_%d:Open\", "
					"\"title\": \"\u95e8 %d \u2014 open\", \"flags\": [true, false, null], \"weight\": %d.25}"),
					Index, *QuorvelFiles::Sha256Text(FString::FromInt(Index)), Index * 37, Index, Index, Index);
			}
			Result += TEXT("\n\t]\n}");
			return Result;
		}();
		return Text;
	}

	const FString& ManifestFile()
	{
		static const FString Path = [] {
			std::filesystem::create_directories(TempFolder());
			const FString Result = FString((TempFolder() + "/manifest-1mib.json").c_str());
			FString Error;
			// The file holds the same text the in-memory cases parse. Without it the file cases
			// have nothing to measure, so a failed write ends the process.
			if (!QuorvelFiles::WriteUtf8Atomic(Result, ManifestText(), Error))
			{
				std::fprintf(stderr, "cannot write the manifest fixture\n");
				std::abort();
			}
			return Result;
		}();
		return Path;
	}

	void Json_ReadJson(benchmark::State& State)
	{
		const FString& Path = ManifestFile();
		const int64 Size = IFileManager::Get().FileSize(*Path);
		for (auto _ : State)
		{
			// Object is declared inside the loop, so releasing the parsed tree is timed along with
			// building it, as in the other JSON cases.
			TSharedPtr<FJsonObject> Object;
			FString Error;
			if (!QuorvelFiles::ReadJson(Path, 2 * 1024 * 1024, Object, Error))
			{
				State.SkipWithError("ReadJson failed");
				break;
			}
			benchmark::DoNotOptimize(Object);
		}
		State.SetBytesProcessed(int64(State.iterations()) * Size);
	}

	void Json_ParseObject(benchmark::State& State)
	{
		const FString& Text = ManifestText();
		for (auto _ : State)
		{
			TSharedPtr<FJsonObject> Object;
			FString Error;
			if (!QuorvelJson::ParseObject(Text, 2 * 1024 * 1024, Object, Error))
			{
				State.SkipWithError("ParseObject failed");
				break;
			}
			benchmark::DoNotOptimize(Object);
		}
		// Two bytes are counted per UTF-16 unit, whereas the file cases count UTF-8 bytes on disk.
		// A mostly ASCII document thus counts almost double here; compare times, not throughput,
		// between the two kinds.
		State.SetBytesProcessed(int64(State.iterations()) * int64(Text.Len()) * 2);
	}

	// The engine reader alone: load the file as text and deserialise it, without the strict checks.
	void Json_EngineReaderFromFile(benchmark::State& State)
	{
		const FString& Path = ManifestFile();
		const int64 Size = IFileManager::Get().FileSize(*Path);
		for (auto _ : State)
		{
			FString Text;
			FFileHelper::LoadFileToString(Text, *Path);
			TSharedPtr<FJsonObject> Object;
			// The text is not needed after this call, so it is moved into the reader.
			// Json_EngineDeserialize passes the shared fixture unmoved, because its next iteration
			// parses it again.
			if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(MoveTemp(Text)), Object))
			{
				State.SkipWithError("Deserialize failed");
				break;
			}
			benchmark::DoNotOptimize(Object);
		}
		State.SetBytesProcessed(int64(State.iterations()) * Size);
	}

	void Json_EngineDeserialize(benchmark::State& State)
	{
		const FString& Text = ManifestText();
		for (auto _ : State)
		{
			TSharedPtr<FJsonObject> Object;
			if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object))
			{
				State.SkipWithError("Deserialize failed");
				break;
			}
			benchmark::DoNotOptimize(Object);
		}
		State.SetBytesProcessed(int64(State.iterations()) * int64(Text.Len()) * 2);
	}
}

// Fixed counts bound the run: three iterations by three repetitions hash 9 GiB, and the portable
// cases hash 3 GiB each.
BENCHMARK(Sha256Memory_Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(Sha256Memory_OpenSsl)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(Sha256Memory_OursPortable)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(Sha256File_Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(Sha256File_OpenSsl)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(Sha256File_OursPortable)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
// No iteration count is fixed for the JSON cases; the library picks one that runs long enough to
// time these much shorter iterations.
BENCHMARK(Json_ReadJson)->Unit(benchmark::kMillisecond);
BENCHMARK(Json_EngineReaderFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(Json_ParseObject)->Unit(benchmark::kMillisecond);
BENCHMARK(Json_EngineDeserialize)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
