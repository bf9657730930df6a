// Feeds arbitrary bytes as a ".qvsdk" file to the SDK descriptor reader. Besides memory and
// undefined-behaviour faults it stops on a broken contract: a refusal leaves no descriptor and one
// QV4300, QV4301, QV4306 or QV4307 message, an acceptance gives a descriptor and no message.
#include "QuorvelSdkBinding.h"

#include "Dom/JsonObject.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace
{
	// A folder per process under the build tree, removed when the process ends.
	struct FScratch
	{
		std::string Folder;
		std::string File;
		FString Path;

		FScratch()
		{
			std::random_device Random;
			Folder = std::string(QUORVEL_FUZZ_SCRATCH) + "/scratch-" + std::to_string(Random());
			std::filesystem::create_directories(Folder);
			File = Folder + "/input.qvsdk";
			Path = FString(UTF8_TO_TCHAR(File.c_str()));
		}
		~FScratch()
		{
			std::error_code Ignored;
			std::filesystem::remove_all(Folder, Ignored);
		}
	};

	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FScratch Scratch;
	{
		std::ofstream Out(Scratch.File, std::ios::binary | std::ios::trunc);
		Out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
	}
	TSharedPtr<FJsonObject> Descriptor = MakeShared<FJsonObject>();
	FString Error;
	if (QuorvelSDKBundle::ReadMetadata(Scratch.Path, Descriptor, Error))
	{
		Require(Descriptor.IsValid() && Error.IsEmpty());
		(void)QuorvelSDKBundle::RequiresEditorBuildBinding(*Descriptor);
		return 0;
	}
	Require(!Descriptor.IsValid());
	bool bCoded = false;
	for (const TCHAR* Code : {TEXT("QV4300:"), TEXT("QV4301:"), TEXT("QV4306:"), TEXT("QV4307:")})
	{
		bCoded = bCoded || Error.StartsWith(Code, ESearchCase::CaseSensitive);
	}
	Require(bCoded);
	return 0;
}
