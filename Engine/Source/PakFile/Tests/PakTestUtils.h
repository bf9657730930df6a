/*
 * Carries test data between std::string, engine strings and byte arrays, with UTF-8 as the common
 * form, so that tests can state file contents as plain literals. It also writes such data to disk.
 */
#pragma once

// Small helpers shared by the Pak tests: a scratch folder, text conversions and byte patches.

#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace PakTests
{
	inline std::string S(const FString& Text)
	{
		return std::string(FTCHARToUTF8(*Text, Text.Len()).Get());
	}

	inline FString F(const std::filesystem::path& Path)
	{
		return FString(reinterpret_cast<const UTF8CHAR*>(Path.string().c_str()));
	}

	inline TArray<uint8> Bytes(const std::string& Text)
	{
		return TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size()));
	}

	inline void WriteAll(const std::filesystem::path& Path, const std::string& Text)
	{
		std::filesystem::create_directories(Path.parent_path());
		std::ofstream(Path, std::ios::binary) << Text;
	}

	// Does not create the parent folder as WriteAll does, so that folder must already exist.
	inline void WriteBytes(const std::filesystem::path& Path, const TArray<uint8>& Data)
	{
		std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Data.GetData()), Data.Num());
	}

	// Overwrites 4 existing bytes, lowest byte first: 0x11223344 is stored as 44 33 22 11. Data
	// must already reach Offset + 4.
	inline void PatchU32(TArray<uint8>& Data, int32 Offset, uint32 Value)
	{
		for (int32 Index = 0; Index < 4; ++Index)
		{
			Data[Offset + Index] = static_cast<uint8>(Value >> (8 * Index));
		}
	}

	inline void PatchU64(TArray<uint8>& Data, int32 Offset, uint64 Value)
	{
		for (int32 Index = 0; Index < 8; ++Index)
		{
			Data[Offset + Index] = static_cast<uint8>(Value >> (8 * Index));
		}
	}

	// A fresh folder per test, removed afterwards.
	class FScratchFolder
	{
	public:
		// The process id keeps parallel runs apart. Anything left under the same name is deleted
		// first, so a test starts with an empty folder.
		explicit FScratchFolder(const char* Name)
			: Root(std::filesystem::temp_directory_path() / ("PakTests-" + std::to_string(getpid()) + "-" + Name))
		{
			std::filesystem::remove_all(Root);
			std::filesystem::create_directories(Root);
		}
		~FScratchFolder() { std::filesystem::remove_all(Root); }

		const std::filesystem::path Root;
	};
}
