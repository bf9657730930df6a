#include "QuorvelTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

std::string ToDisplay(const FString& Text)
{
	std::string Result;
	for (const TCHAR Unit : Text)
	{
		if (Unit >= 0x20 && Unit < 0x7F)
		{
			Result += static_cast<char>(Unit);
			continue;
		}
		char Buffer[16];
		std::snprintf(Buffer, sizeof(Buffer), "\\u%04X", static_cast<unsigned>(Unit));
		Result += Buffer;
	}
	return Result;
}

void PrintTo(const FString& Text, std::ostream* Os)
{
	*Os << '"' << ToDisplay(Text) << '"';
}

std::string ToUtf8(const FString& Text)
{
	const FTCHARToUTF8 Utf8(*Text, Text.Len());
	return std::string(Utf8.Get(), size_t(Utf8.Length()));
}

FScopedTempDir::FScopedTempDir()
{
	static std::atomic<int> Counter{0};
	std::random_device Random;
	const std::filesystem::path Folder = std::filesystem::temp_directory_path()
		/ ("quorvel-rt-" + std::to_string(Random()) + "-" + std::to_string(Counter++));
	std::filesystem::create_directories(Folder);
	Root = FString(reinterpret_cast<const UTF8CHAR*>(Folder.generic_u8string().c_str()));
}

FScopedTempDir::~FScopedTempDir()
{
	std::error_code Ignored;
	std::filesystem::remove_all(std::filesystem::path(ToUtf8(Root)), Ignored);
}

void WriteBytes(const FString& Path, const std::vector<uint8>& Bytes)
{
	std::ofstream Out(ToUtf8(Path), std::ios::binary | std::ios::trunc);
	Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

std::vector<uint8> ReadBytes(const FString& Path)
{
	std::ifstream In(ToUtf8(Path), std::ios::binary);
	return std::vector<uint8>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListFolder(const FString& Folder)
{
	std::vector<std::string> Names;
	for (const auto& Entry : std::filesystem::directory_iterator(ToUtf8(Folder)))
	{
		Names.push_back(Entry.path().filename().string());
	}
	std::sort(Names.begin(), Names.end());
	return Names;
}
