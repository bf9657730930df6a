// Packs the staged SDK of the sample game into the SDK file (".qvsdk") that the game publishes for
// its Mod authors: a ZIP archive of stored entries, the descriptor "sdk.json" first, then the SDK
// project's other files in path order, then the game's engine files under "Engine/" (the SDK's game
// program finds them beside the SDK project). Executable files keep their mode.
//
//   SampleGamePackSdk <SDK folder> <engine folder> <SDK file to write>
#include "ModZipWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	std::vector<uint8_t> ReadFile(const fs::path& Path)
	{
		std::ifstream Stream(Path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
	}

	uint32_t ModeOf(const fs::path& Path)
	{
		constexpr uint32_t RegularFile = 0100000;
		return (fs::status(Path).permissions() & fs::perms::owner_exec) != fs::perms::none ? RegularFile | 0755 : RegularFile | 0644;
	}

	// Every regular file below Folder by its "/"-separated path, in path order.
	std::vector<std::pair<std::string, fs::path>> FilesBelow(const fs::path& Folder, const std::string& Prefix)
	{
		std::vector<std::pair<std::string, fs::path>> Files;
		for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder))
		{
			if (Entry.is_regular_file())
			{
				Files.emplace_back(Prefix + Entry.path().lexically_relative(Folder).generic_string(), Entry.path());
			}
		}
		std::sort(Files.begin(), Files.end());
		return Files;
	}
}

int main(int ArgC, char** ArgV)
{
	if (ArgC != 4)
	{
		std::fprintf(stderr, "usage: SampleGamePackSdk <SDK folder> <engine folder> <SDK file>\n");
		return 2;
	}
	const fs::path Sdk = ArgV[1];
	FModZipWriter Writer;
	Writer.Add("sdk.json", ReadFile(Sdk / "sdk.json"), FModZipWriter::EMethod::Stored, ModeOf(Sdk / "sdk.json"));
	std::vector<std::pair<std::string, fs::path>> Files = FilesBelow(Sdk, "");
	const std::vector<std::pair<std::string, fs::path>> Engine = FilesBelow(ArgV[2], "Engine/");
	Files.insert(Files.end(), Engine.begin(), Engine.end());
	for (const auto& [Name, Path] : Files)
	{
		if (Name != "sdk.json")
		{
			Writer.Add(Name, ReadFile(Path), FModZipWriter::EMethod::Stored, ModeOf(Path));
		}
	}
	std::vector<uint8_t> Bytes;
	std::string Error;
	if (!Writer.Finish(Bytes, Error))
	{
		std::fprintf(stderr, "%s\n", Error.c_str());
		return 1;
	}
	std::ofstream Out(ArgV[3], std::ios::binary | std::ios::trunc);
	return Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size())) ? 0 : 1;
}
