/*
 * Finds the Mod project named on the command line and reads values from it and from files beside
 * it. The lookups start at GetModProjectFile, whose empty result stands for no usable project.
 * Nothing is cached, so a changed project or state file shows at the next call.
 */
#include "Common/QuorvelModProject.h"
#include "Common/QuorvelEngineJson.h"

#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"

FString QuorvelModProject::GetModProjectFile()
{
	FString Value;
	if (!FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), Value) || Value.IsEmpty())
	{
		return FString();
	}
	const FString Full = FPaths::ConvertRelativePathToFull(Value);
	if (!FPaths::GetCleanFilename(Full).Equals(ProjectFileName, ESearchCase::IgnoreCase) || !IFileManager::Get().FileExists(*Full))
	{
		return FString();
	}
	return Full;
}

bool QuorvelModProject::IsTranslationMod()
{
	const TSharedPtr<FJsonObject> Project = QuorvelEngineJson::ReadObjectFile(GetModProjectFile());
	FString Type;
	return Project.IsValid() && QuorvelEngineJson::GetString(*Project, TEXT("modType"), Type) && Type.Equals(TEXT("translation"), ESearchCase::IgnoreCase);
}

FString QuorvelModProject::GetManifestTemplatePath()
{
	const FString Project = GetModProjectFile();
	return Project.IsEmpty() ? FString() : FPaths::GetPath(Project) / TEXT("manifest.template.json");
}

FString QuorvelModProject::GetSourcePackagePath()
{
	return ReadSourcePackagePath(GetModProjectFile());
}

FString QuorvelModProject::ReadSourcePackagePath(const FString& Project)
{
	// An empty project path has an empty folder, so without this check the state file would be
	// looked up by its bare name, relative to no Mod at all.
	if (Project.IsEmpty())
	{
		return FString();
	}
	const TSharedPtr<FJsonObject> State = QuorvelEngineJson::ReadObjectFile(FPaths::GetPath(Project) / TEXT(".source-state.json"));
	FString Source;
	return State.IsValid() && QuorvelEngineJson::GetString(*State, TEXT("source"), Source) ? Source : FString();
}
