// The Mod workspace's files that the editor reads as authors and tools leave them: the source
// state ".source-state.json", the Mod's export targets "Saved/Quorvel/ExportTargets.json", and the
// editor receipt, "sdk.json" and the Contract description that the editor binding check compares.
//
// Each input is written to all of them. The source package reader only must not crash; an export
// target is empty or an absolute ".umod" path; the binding check refuses with
// one of its QV-coded texts (the fuzzed files never describe this editor build) and never crashes.
#include "Workspace/QuorvelExportTargets.h"
#include "Common/QuorvelModProject.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "QuorvelExportSettings.h"

#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include "FuzzSdkWorkspace.h"

#include <cstdint>

namespace
{
	// The fuzzing workspace with its Mod opened by the editor as the active Mod plugin.
	struct FModWorkspace : FFuzzSdkWorkspace
	{
		FModWorkspace()
			: FFuzzSdkWorkspace("QuorvelWorkspaceFilesFuzz")
		{
			FFileHelper::SaveStringToFile(TEXT("{}"), *Mod(TEXT("Mod.qvelproject")));
			FCommandLine::Set(*FString::Printf(TEXT("-QuorvelProject=\"%s\""), *Mod(TEXT("Mod.qvelproject"))));
			UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Fuzz"));
		}
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const FModWorkspace Workspace;
	const TArrayView<const uint8> Bytes(Data, static_cast<int32>(Size));
	const FString Files[] = {Workspace.Mod(TEXT(".source-state.json")), Workspace.Mod(TEXT("Saved/Quorvel/ExportTargets.json")),
		Workspace.Root() / TEXT("Editor/QuorvelEditor.receipt.json"), Workspace.Sdk(TEXT("sdk.json")), Workspace.Sdk(TEXT("Saved/Quorvel/Contract/api.json"))};
	for (const FString& File : Files)
	{
		FuzzRequire(FFileHelper::SaveArrayToFile(Bytes, *File));
	}

	// Any text, a string or nothing; only a crash is a fault here.
	(void)QuorvelModProject::GetSourcePackagePath();
	const FString Target = QuorvelExportTargets::GetExportTarget();
	FuzzRequire(Target.IsEmpty() || QuorvelExportTargets::IsValidTarget(Target));
	FString Error;
	FuzzRequire(!QuorvelSDKCompatibility::CheckEditorBinding(Error));
	FuzzRequire(Error.StartsWith(TEXT("QV")));
	return 0;
}
