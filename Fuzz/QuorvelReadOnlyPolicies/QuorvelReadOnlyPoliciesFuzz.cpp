// The bytes as the sidecar of one registered SDK dependency whose record names their size and
// digest, loaded on first demand. A load either gives a record that repeats the registered
// identity and grants nothing, or refuses with the sidecar text; what the converter cannot take
// (wrong types, missing fields, overlong names) must never reach a check. The same bytes as the
// path of a recorded source must resolve inside the project or be refused with a QV4313 text.
#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "Containers/StringConv.h"
#include "Misc/Paths.h"
#include "UObject/UObjectGlobals.h"

#include "FuzzScratch.h"

namespace
{
	constexpr const TCHAR* Package = TEXT("/Game/Deps/DA_Fuzz");

	struct FProject
	{
		FProject()
		{
			FPaths::SetProjectDir(Scratch.Dir() + TEXT("/"));
			Contract = NewObject<UQuorvelContract>();
			Contract->AddToRoot();
			const FString Name = QuorvelFiles::Sha256Text(Package) + TEXT(".json");
			PolicyFile = TEXT("resources/SDKPolicyBaselines/") + Name;
			const std::string Folder = Scratch.File("Resources/Quorvel/SDKPolicyBaselines");
			std::filesystem::create_directories(Folder);
			SidecarFile = Folder + "/" + std::string(TCHAR_TO_UTF8(*Name));
		}

		FFuzzScratch Scratch{"readonly"};
		UQuorvelContract* Contract = nullptr;
		FString PolicyFile;
		std::string SidecarFile;
	};

	void CheckLoad(const FProject& Project, const uint8_t* Data, size_t Size)
	{
		std::ofstream(Project.SidecarFile, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
		TUniquePtr<FQuorvelDependencyPolicyRecord> Record = MakeUnique<FQuorvelDependencyPolicyRecord>();
		Record->PackagePath = Package;
		Record->ObjectPath = FString(Package) + TEXT(".DA_Fuzz");
		Record->ClassPath = TEXT("/Script/Engine.Texture2D");
		Record->PolicyFile = Project.PolicyFile;
		Record->PolicySha256 = QuorvelFiles::Sha256Bytes(Data, static_cast<int64>(Size));
		Record->PolicyBytes = static_cast<int64>(Size);
		FQuorvelDependencyPolicySet Set;
		Set.PoliciesByPackage.Add(FName(Package), MoveTemp(Record));

		FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
		Registry.Reset(true);
		FString Error;
		FuzzRequire(Registry.Commit(*Project.Contract, MoveTemp(Set), Error));
		Registry.bPolicyRegistryUnavailable = false;

		const FQuorvelAssetInfo* Policy = QuorvelAssetPolicy::LoadAutomaticReadOnlyPolicy(*Project.Contract, Package, &Error);
		if (Policy == nullptr)
		{
			FuzzRequire(Error == FString(QuorvelAssetPolicy::BaselinePrefix) + QuorvelAssetPolicy::SidecarRefused + Package);
			return;
		}
		FuzzRequire(Error.IsEmpty() && Policy->PackagePath.Equals(Package, ESearchCase::IgnoreCase) && Policy->bPublic && !Policy->bEditable
			&& !Policy->bAllowSocketAdditions && Policy->MapPackages.IsEmpty());
		for (const FQuorvelAssetFieldInfo& Field : Policy->Fields)
		{
			FuzzRequire(!Field.bEditable);
		}
		FuzzRequire(QuorvelAssetPolicy::LoadAutomaticReadOnlyPolicy(*Project.Contract, Package) == Policy);
	}

	void CheckSourcePath(const uint8_t* Data, size_t Size)
	{
		const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size));
		const FString Text(Converted.Length(), Converted.Get());
		for (const TCHAR* Root : {TEXT("sdk"), TEXT("editor")})
		{
			FString Path;
			FString Error;
			if (QuorvelAssetPolicy::ResolveRecordedSourcePath({Root, Text, FString(), 0}, Path, Error))
			{
				const FString Base = FPaths::ConvertRelativePathToFull(FCString::Strcmp(Root, TEXT("sdk")) == 0 ? FPaths::ProjectDir() : FPaths::RootDir());
				FuzzRequire(Error.IsEmpty() && FPaths::IsUnderDirectory(Path, Base) && Path != Base);
			}
			else
			{
				FuzzRequire(Error.StartsWith(QuorvelAssetPolicy::BaselinePrefix, ESearchCase::CaseSensitive));
			}
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const FProject Project;
	CheckLoad(Project, Data, Size);
	CheckSourcePath(Data, Size);
	return 0;
}
