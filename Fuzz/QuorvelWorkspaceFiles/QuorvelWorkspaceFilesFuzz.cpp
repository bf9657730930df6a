// The Mod workspace's files that the editor reads as authors and tools leave them: the source
// state ".source-state.json", the Mod's export targets "Saved/Quorvel/ExportTargets.json", and the
// editor receipt, "sdk.json" and the Contract description that the editor binding check compares.
//
// Each input is written to all of them. The source package reader only must not crash; an export
// target is empty or an absolute ".umod" path; the binding check refuses with
// one of its QV-coded texts (the fuzzed files never describe this editor build) and never crashes.
#include "Workspace/QuorvelExportTargets.h"
#include "Workspace/QuorvelModProject.h"
#include "Workspace/QuorvelSDKWorkspace.h"

#include "QuorvelExportSettings.h"

#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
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
			const FString Path = FString(UTF8_TO_TCHAR((std::filesystem::temp_directory_path() / "QuorvelWorkspaceFilesFuzz").c_str()));
			FPaths::SetRootDir(Path / TEXT("Editor/"));
			FPaths::SetProjectDir(Path / TEXT("SDK/"));
			FPaths::SetProjectSavedDir(Path / TEXT("SDK/Saved/"));
			FConfigCacheIni::InitializeConfigSystem(Path / TEXT("SDK/Saved/Config"));
			FFileHelper::SaveStringToFile(TEXT("{}"), *(Path / TEXT("Mod/Mod.qvelproject")));
			FCommandLine::Set(*FString::Printf(TEXT("-QuorvelProject=\"%s\""), *(Path / TEXT("Mod/Mod.qvelproject"))));
			UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Fuzz"));
			return Path;
		}();
		return Folder;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString& Folder = Root();
	const TArrayView<const uint8> Bytes(Data, static_cast<int32>(Size));
	const FString Files[] = {Folder / TEXT("Mod/.source-state.json"), Folder / TEXT("Mod/Saved/Quorvel/ExportTargets.json"),
		Folder / TEXT("Editor/QuorvelEditor.receipt.json"), Folder / TEXT("SDK/sdk.json"), Folder / TEXT("SDK/Saved/Quorvel/Contract/api.json")};
	for (const FString& File : Files)
	{
		Require(FFileHelper::SaveArrayToFile(Bytes, *File));
	}

	// Any text, a string or nothing; only a crash is a fault here.
	(void)QuorvelModProject::GetSourcePackagePath();
	const FString Target = QuorvelExportTargets::GetExportTarget();
	Require(Target.IsEmpty() || QuorvelExportTargets::IsValidTarget(Target));
	FString Error;
	Require(!QuorvelSDKCompatibility::CheckEditorBinding(Error));
	Require(Error.StartsWith(TEXT("QV")));
	return 0;
}
