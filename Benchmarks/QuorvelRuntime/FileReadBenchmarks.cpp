// Reading a 1 MiB UTF-8 text file into a string, through the engine's file-to-string and through the
// runtime's strict JSON reader, each beside a plain read of the same file in the same run:
//
//   FileToString_PlainReadAndDecode    fread of the whole file, then one UTF-8 to UTF-16 loop
//   FileToString_LoadFileToString      FFileHelper::LoadFileToString
//   JsonFile_PlainReadDecodeAndParse   the plain read and decode, then QuorvelJson::ParseObject
//   JsonFile_ReadJson                  QuorvelFiles::ReadJson (same parser, plus its checks)
//
// The goal is each engine or runtime case within 1.5 times its plain case. The page cache holds the
// file after the first iteration, so the figures are of memory, copies and conversion, not of the disk.
#include "QuorvelFiles.h"
#include "QuorvelJson.h"

#include "Dom/JsonObject.h"
#include "Misc/FileHelper.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	constexpr int64 MaxJsonBytes = 2 * 1024 * 1024;

	// A manifest-shaped document of about 1 MiB with some non-ASCII text, written once per run.
	const std::string& FixturePath()
	{
		static const std::string Path = [] {
			const char* Override = std::getenv("QUORVEL_BENCH_TMP");
			const std::filesystem::path Folder = Override ? std::filesystem::path(Override) : std::filesystem::temp_directory_path() / "quorvel-file-bench";
			std::filesystem::create_directories(Folder);
			std::string Text = "{\n\t\"formatVersion\": 10,\n\t\"records\": [";
			for (int Index = 0; Text.size() < 1024 * 1024 - 200; ++Index)
			{
				Text += Index ? ",\n\t\t" : "\n\t\t";
				Text += "{\"path\": \"Content/Maps/Level_" + std::to_string(Index) + ".umap\", \"size\": " + std::to_string(Index * 37)
					+ ", \"title\": \"\xE9\x97\xA8 " + std::to_string(Index) + " \xE2\x80\x94 open\", \"flags\": [true, false, null]}";
			}
			Text += "\n\t]\n}";
			const std::string Result = (Folder / "text-1mib.json").string();
			std::ofstream(Result, std::ios::binary | std::ios::trunc) << Text;
			return Result;
		}();
		return Path;
	}

	const FString& FixtureName()
	{
		static const FString Name(reinterpret_cast<const UTF8CHAR*>(FixturePath().c_str()));
		return Name;
	}

	// The plain way: one read of the whole file and one decoding loop into a string of the final size.
	bool PlainReadAndDecode(std::u16string& Out)
	{
		std::FILE* File = std::fopen(FixturePath().c_str(), "rb");
		if (File == nullptr)
		{
			return false;
		}
		std::fseek(File, 0, SEEK_END);
		const long Size = std::ftell(File);
		std::fseek(File, 0, SEEK_SET);
		std::string Bytes(static_cast<size_t>(Size), '\0');
		const bool bRead = std::fread(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
		std::fclose(File);
		if (!bRead)
		{
			return false;
		}
		Out.resize(Bytes.size());
		size_t Units = 0;
		const unsigned char* In = reinterpret_cast<const unsigned char*>(Bytes.data());
		const unsigned char* End = In + Bytes.size();
		while (In < End)
		{
			const unsigned char Lead = *In;
			if (Lead < 0x80)
			{
				Out[Units++] = Lead;
				++In;
			}
			else if (Lead < 0xE0 && In + 1 < End)
			{
				Out[Units++] = static_cast<char16_t>(((Lead & 0x1F) << 6) | (In[1] & 0x3F));
				In += 2;
			}
			else if (Lead < 0xF0 && In + 2 < End)
			{
				Out[Units++] = static_cast<char16_t>(((Lead & 0x0F) << 12) | ((In[1] & 0x3F) << 6) | (In[2] & 0x3F));
				In += 3;
			}
			else
			{
				return false;
			}
		}
		Out.resize(Units);
		return true;
	}

	int64 FixtureBytes()
	{
		return static_cast<int64>(std::filesystem::file_size(FixturePath()));
	}

	void FileToString_PlainReadAndDecode(benchmark::State& State)
	{
		for (auto _ : State)
		{
			std::u16string Text;
			if (!PlainReadAndDecode(Text))
			{
				State.SkipWithError("plain read failed");
				break;
			}
			benchmark::DoNotOptimize(Text.data());
		}
		State.SetBytesProcessed(int64(State.iterations()) * FixtureBytes());
	}

	void FileToString_LoadFileToString(benchmark::State& State)
	{
		for (auto _ : State)
		{
			FString Text;
			if (!FFileHelper::LoadFileToString(Text, *FixtureName()))
			{
				State.SkipWithError("LoadFileToString failed");
				break;
			}
			benchmark::DoNotOptimize(*Text);
		}
		State.SetBytesProcessed(int64(State.iterations()) * FixtureBytes());
	}

	void JsonFile_PlainReadDecodeAndParse(benchmark::State& State)
	{
		for (auto _ : State)
		{
			std::u16string Decoded;
			TSharedPtr<FJsonObject> Object;
			FString Error;
			if (!PlainReadAndDecode(Decoded) || !QuorvelJson::ParseObject(FString(static_cast<int32>(Decoded.size()), Decoded.data()), MaxJsonBytes, Object, Error))
			{
				State.SkipWithError("plain read and parse failed");
				break;
			}
			benchmark::DoNotOptimize(Object);
		}
		State.SetBytesProcessed(int64(State.iterations()) * FixtureBytes());
	}

	void JsonFile_ReadJson(benchmark::State& State)
	{
		for (auto _ : State)
		{
			TSharedPtr<FJsonObject> Object;
			FString Error;
			if (!QuorvelFiles::ReadJson(FixtureName(), MaxJsonBytes, Object, Error))
			{
				State.SkipWithError("ReadJson failed");
				break;
			}
			benchmark::DoNotOptimize(Object);
		}
		State.SetBytesProcessed(int64(State.iterations()) * FixtureBytes());
	}
}

BENCHMARK(FileToString_PlainReadAndDecode)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(FileToString_LoadFileToString)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(JsonFile_PlainReadDecodeAndParse)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(JsonFile_ReadJson)->Unit(benchmark::kMillisecond)->Repetitions(3);

BENCHMARK_MAIN();
