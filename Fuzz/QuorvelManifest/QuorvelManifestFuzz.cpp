// Feeds arbitrary bytes as "manifest.json" to the package manifest reader and as "project.json" to
// the source project reader. Besides memory and undefined-behaviour faults it stops on a broken
// contract: a refusal gives one QV-coded message, an acceptance none, and an accepted manifest
// holds what the readers promise (a format version in range, the GUID-derived identity, digests in
// lower-case hexadecimal, every payload inside its limits).
#include "QuorvelFiles.h"
#include "QuorvelManifest.h"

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
			File = Folder + "/manifest.json";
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

	void RequireRefusal(const FString& Error)
	{
		Require(Error.Len() > 7 && Error.StartsWith(TEXT("QV"), ESearchCase::CaseSensitive) && Error[6] == ':');
	}

	// The host packages the seed manifests patch or replace.
	const TArray<FString>& Policy()
	{
		static const TArray<FString> List = {TEXT("/Game/Characters/Hero_Skeleton"), TEXT("/Game/Props/Crate"), TEXT("/Game/Blueprints/BP_Door"),
			TEXT("/Game/Data/DT_Items"), TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Dunes")};
		return List;
	}

	void CheckPackageManifest(const FString& Path)
	{
		FQuorvelManifest Manifest;
		FString Error;
		if (!FQuorvelManifest::Read(Path, Manifest, Error, &Policy()))
		{
			RequireRefusal(Error);
			return;
		}
		Require(Error.IsEmpty());
		Require(Manifest.FormatVersion >= 5 && Manifest.FormatVersion <= 11 && Manifest.ApiVersion >= 1);
		const FString Digits = Manifest.Guid.ToString();
		Require(Manifest.Guid.IsValid() && Manifest.Id == TEXT("mod.") + Digits && Manifest.PluginName == TEXT("QV_") + Digits);
		Require(IsSha256Hex(Manifest.ManifestSha256) && IsSha256Hex(Manifest.HostContract) && IsSha256Hex(Manifest.SourceRevision));
		Require(!Manifest.bEditableSource && Manifest.AuthorName.Len() <= 100);
		Require(Manifest.Files.Num() >= 1 && Manifest.Files.Num() <= Manifest.LocalizationPatches.Num() + 68);
		for (const FQuorvelPayload& Payload : Manifest.Files)
		{
			Require(IsSha256Hex(Payload.Sha256) && Payload.Size >= 0 && Payload.Size <= (int64(1) << 34));
		}
		Require(Manifest.RuntimeCapabilityProofs.Num() <= 2);
		Require(!Manifest.bTranslationOnly || (Manifest.UsedTypes.Num() == 0 && Manifest.OverridePackages.Num() == 0));
	}

	void CheckSourceProject(const FString& Path)
	{
		FQuorvelManifest Manifest;
		FString Error;
		if (!FQuorvelManifest::ReadSource(Path, Manifest, Error))
		{
			RequireRefusal(Error);
			return;
		}
		Require(Error.IsEmpty());
		Require(Manifest.FormatVersion == 5 && Manifest.ApiVersion >= 1 && Manifest.Guid.IsValid());
		Require(Manifest.Files.Num() == 0 && IsSha256Hex(Manifest.ManifestSha256) && IsSha256Hex(Manifest.HostContract));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FScratch Scratch;
	{
		std::ofstream Out(Scratch.File, std::ios::binary | std::ios::trunc);
		Out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
	}
	CheckPackageManifest(Scratch.Path);
	CheckSourceProject(Scratch.Path);
	return 0;
}
