// What an SDK workspace hands the editor besides its policies: the test profiles of "sdk.json",
// the Mod's SDK compatibility report "Saved/Quorvel/SDKCompatibility.json", and relative paths the
// compiler inventory names. Each input is written to both files and, as UTF-8 text, checked as a
// path. Profiles are objects; issues read without crashing; a path taken as safe is relative,
// free of "." and ".." components and stays inside the SDK folder once joined to it.
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Workspace/QuorvelSourceCheck.h"

#include "QuorvelDiagnostics.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace
{
	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	// A scratch SDK project with a Mod beside it, set up once per process.
	const FString& Root()
	{
		static const FString Folder = []() {
			const FString Path = FString(UTF8_TO_TCHAR((std::filesystem::temp_directory_path() / "QuorvelSdkWorkspaceInputsFuzz").c_str()));
			FPaths::SetProjectDir(Path / TEXT("SDK/"));
			FPaths::SetProjectSavedDir(Path / TEXT("SDK/Saved/"));
			FConfigCacheIni::InitializeConfigSystem(Path / TEXT("SDK/Saved/Config"));
			return Path;
		}();
		return Folder;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString& Folder = Root();
	const TArrayView<const uint8> Bytes(Data, static_cast<int32>(Size));
	Require(FFileHelper::SaveArrayToFile(Bytes, *(Folder / TEXT("SDK/sdk.json"))));
	Require(FFileHelper::SaveArrayToFile(Bytes, *(Folder / TEXT("Mod/Saved/Quorvel/SDKCompatibility.json"))));

	QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	for (const TSharedPtr<FJsonObject>& Profile : QuorvelSDKOffline::GetTestProfiles())
	{
		Require(Profile.IsValid());
	}
	QuorvelSDKOffline::HasOfflineRuntime();
	QuorvelSDKCompatibility::ReadIssues(Folder / TEXT("Mod/Mod.qvelproject"));

	const FUTF8ToTCHAR Converted(Data, static_cast<int32>(Size));
	const FString Path(Converted.Length(), Converted.Get());
	if (QuorvelSDKOffline::IsSafeSdkRelativePath(Path))
	{
		Require(!Path.IsEmpty() && !Path.StartsWith(TEXT("/")) && !Path.Contains(TEXT("\\")) && !Path.Contains(TEXT(":")));
		TArray<FString> Components;
		Path.ParseIntoArray(Components, TEXT("/"), false);
		for (const FString& Component : Components)
		{
			Require(!Component.IsEmpty() && Component != TEXT(".") && Component != TEXT(".."));
		}
		const FString Sdk = Folder / TEXT("SDK");
		FString Joined = Sdk / Path;
		Require(FPaths::CollapseRelativeDirectories(Joined) && FPaths::IsUnderDirectory(Joined, Sdk));
	}
	return 0;
}
