// What an SDK workspace hands the editor besides its policies: the test profiles of "sdk.json",
// the Mod's SDK compatibility report "Saved/Quorvel/SDKCompatibility.json", and relative paths the
// compiler inventory names. Each input is written to both files and, as UTF-8 text, checked as a
// path. Profiles are objects; issues read without crashing; a path taken as safe is relative,
// free of "." and ".." components and stays inside the SDK folder once joined to it.
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Workspace/QuorvelSourceCheck.h"

#include "QuorvelDiagnostics.h"

#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include "FuzzSdkWorkspace.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const FFuzzSdkWorkspace Workspace("QuorvelSdkWorkspaceInputsFuzz");
	const TArrayView<const uint8> Bytes(Data, static_cast<int32>(Size));
	FuzzRequire(FFileHelper::SaveArrayToFile(Bytes, *Workspace.Sdk(TEXT("sdk.json"))));
	FuzzRequire(FFileHelper::SaveArrayToFile(Bytes, *Workspace.Mod(TEXT("Saved/Quorvel/SDKCompatibility.json"))));

	QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	for (const TSharedPtr<FJsonObject>& Profile : QuorvelSDKOffline::GetTestProfiles())
	{
		FuzzRequire(Profile.IsValid());
	}
	QuorvelSDKOffline::HasOfflineRuntime();
	QuorvelSDKCompatibility::ReadIssues(Workspace.Mod(TEXT("Mod.qvelproject")));

	const FUTF8ToTCHAR Converted(Data, static_cast<int32>(Size));
	const FString Path(Converted.Length(), Converted.Get());
	if (QuorvelSDKOffline::IsSafeSdkRelativePath(Path))
	{
		FuzzRequire(!Path.IsEmpty() && !Path.StartsWith(TEXT("/")) && !Path.Contains(TEXT("\\")) && !Path.Contains(TEXT(":")));
		TArray<FString> Components;
		Path.ParseIntoArray(Components, TEXT("/"), false);
		for (const FString& Component : Components)
		{
			FuzzRequire(!Component.IsEmpty() && Component != TEXT(".") && Component != TEXT(".."));
		}
		const FString Sdk = Workspace.Root() / TEXT("SDK");
		FString Joined = Sdk / Path;
		FuzzRequire(FPaths::CollapseRelativeDirectories(Joined) && FPaths::IsUnderDirectory(Joined, Sdk));
	}
	return 0;
}
