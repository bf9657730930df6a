#pragma once

#include "CoreMinimal.h"
#include "Containers/StringConv.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// A folder of one fuzzing process for readers that take paths, removed when the process ends. It
// lies under the target's build folder when the build names one (QUORVEL_FUZZ_SCRATCH), else under
// the system's temporary folder.
class FFuzzScratch
{
public:
	explicit FFuzzScratch(const char* Prefix)
	{
		std::random_device Random;
#ifdef QUORVEL_FUZZ_SCRATCH
		const std::filesystem::path Base(QUORVEL_FUZZ_SCRATCH);
#else
		const std::filesystem::path Base = std::filesystem::temp_directory_path();
#endif
		Folder = (Base / (std::string(Prefix) + "-" + std::to_string(Random()))).string();
		std::filesystem::create_directories(Folder);
	}
	~FFuzzScratch()
	{
		std::error_code Ignored;
		std::filesystem::remove_all(Folder, Ignored);
	}
	FFuzzScratch(const FFuzzScratch&) = delete;
	FFuzzScratch& operator=(const FFuzzScratch&) = delete;

	std::string File(const char* Name) const { return Folder + "/" + Name; }
	FString Path(const char* Name) const { return FString(UTF8_TO_TCHAR(File(Name).c_str())); }
	FString Dir() const { return FString(UTF8_TO_TCHAR(Folder.c_str())); }

	// Replaces the file Name with the bytes.
	void Write(const char* Name, const uint8_t* Data, size_t Size) const
	{
		std::ofstream Out(File(Name), std::ios::binary | std::ios::trunc);
		Out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
	}

	std::string Folder;
};

// Stops the run so the fuzzer keeps the input: a broken promise of the code under test.
inline void FuzzRequire(bool bCondition)
{
	if (!bCondition)
	{
		std::abort();
	}
}
