#pragma once

// Byte-exact file access and path conversion shared by the file tests, which check the engine's
// file layers against what the standard library sees on disk.

#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace CoreFileTests
{
	inline std::string ReadAll(const std::filesystem::path& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
	}

	inline void WriteAll(const std::filesystem::path& Path, const std::string& Bytes)
	{
		std::ofstream(Path, std::ios::binary) << Bytes;
	}

	inline FString F(const std::filesystem::path& Path)
	{
		return FString(reinterpret_cast<const UTF8CHAR*>(Path.string().c_str()));
	}
}
