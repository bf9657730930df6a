/*
 * Checks that the SDK project exists, then saves the Mod folder into its source package, returning
 * at the first failure. A stage's progress line goes out before its work, so after a failure the
 * last one names the stage that stopped.
 */
#include "ModBuildStages.h"
#include "LauncherCommands.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "QuorvelFiles.h"

namespace
{
	constexpr int64 MaxStateBytes = 1024 * 1024;
}

EToolExit QuorvelModBuildStages::Run(const FToolArguments& Arguments, FToolOutput& Output)
{
	Output.Progress("sdk-offline");
	const FString Project = UTF8_TO_TCHAR(Arguments.Get("project").c_str());
	if (!IFileManager::Get().FileExists(*Project))
	{
		return Output.Fail({"QV4912", "the SDK project is missing: " + Arguments.Get("project"), "sdk-offline", "", Arguments.Get("project"), "", ""});
	}

	Output.Progress("source-save");
	const FString ModFolder = FPaths::GetPath(FString(UTF8_TO_TCHAR(Arguments.Get("mod-project").c_str())));
	TSharedPtr<FJsonObject> State;
	FString Error;
	FString Source;
	// The tests run left to right, so State is used only once it was read. A state that cannot be
	// read, or an empty source, skips the save and the build goes on.
	if (QuorvelFiles::ReadJson(ModFolder / TEXT(".source-state.json"), MaxStateBytes, State, Error) && State->TryGetStringField(TEXT("source"), Source) && !Source.IsEmpty())
	{
		const EToolExit Saved = QuorvelLauncherCommands::SaveSource(std::string(TCHAR_TO_UTF8(*ModFolder)), std::string(TCHAR_TO_UTF8(*Source)), Output);
		if (Saved != EToolExit::Success)
		{
			return Saved;
		}
	}

	Output.Progress("build-workspace");
	return EToolExit::Success;
}
