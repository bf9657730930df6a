// Feeds arbitrary bytes as "manifest.json" to the package manifest reader and as "project.json" to
// the source project reader. Besides memory and undefined-behaviour faults it stops on a broken
// contract: a refusal gives one QV-coded message, an acceptance none, and an accepted manifest
// holds what the readers promise (a format version in range, the GUID-derived identity, digests in
// lower-case hexadecimal, every payload inside its limits).
#include "QuorvelFiles.h"
#include "QuorvelManifest.h"

#include "FuzzScratch.h"

namespace
{
	void RequireRefusal(const FString& Error)
	{
		FuzzRequire(Error.Len() > 7 && Error.StartsWith(TEXT("QV"), ESearchCase::CaseSensitive) && Error[6] == ':');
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
		FuzzRequire(Error.IsEmpty());
		FuzzRequire(Manifest.FormatVersion >= 5 && Manifest.FormatVersion <= 11 && Manifest.ApiVersion >= 1);
		const FString Digits = Manifest.Guid.ToString();
		FuzzRequire(Manifest.Guid.IsValid() && Manifest.Id == TEXT("mod.") + Digits && Manifest.PluginName == TEXT("QV_") + Digits);
		FuzzRequire(IsSha256Hex(Manifest.ManifestSha256) && IsSha256Hex(Manifest.HostContract) && IsSha256Hex(Manifest.SourceRevision));
		FuzzRequire(!Manifest.bEditableSource && Manifest.AuthorName.Len() <= 100);
		FuzzRequire(Manifest.Files.Num() >= 1 && Manifest.Files.Num() <= Manifest.LocalizationPatches.Num() + 68);
		for (const FQuorvelPayload& Payload : Manifest.Files)
		{
			FuzzRequire(IsSha256Hex(Payload.Sha256) && Payload.Size >= 0 && Payload.Size <= (int64(1) << 34));
		}
		FuzzRequire(Manifest.RuntimeCapabilityProofs.Num() <= 2);
		FuzzRequire(!Manifest.bTranslationOnly || (Manifest.UsedTypes.Num() == 0 && Manifest.OverridePackages.Num() == 0));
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
		FuzzRequire(Error.IsEmpty());
		FuzzRequire(Manifest.FormatVersion == 5 && Manifest.ApiVersion >= 1 && Manifest.Guid.IsValid());
		FuzzRequire(Manifest.Files.Num() == 0 && IsSha256Hex(Manifest.ManifestSha256) && IsSha256Hex(Manifest.HostContract));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const FFuzzScratch Scratch("scratch");
	static const FString Path = Scratch.Path("manifest.json");
	Scratch.Write("manifest.json", Data, Size);
	CheckPackageManifest(Path);
	CheckSourceProject(Path);
	return 0;
}
