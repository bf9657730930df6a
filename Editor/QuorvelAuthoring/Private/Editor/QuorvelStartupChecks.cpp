/*
 * Judges a launch from its command line and a few JSON files, giving an empty refusal when a step
 * passes and a text when it does not. The path from FindModProject feeds ReadModProject, and the
 * parsed object then goes to CheckModIdentity and CheckModSource. Those two wrap the plain bool
 * checks CheckIdentity and CheckSourceAgainstSdk in fixed messages. Nothing is kept between calls,
 * so every function that needs a file reads it from disk again.
 */
#include "Editor/QuorvelStartupChecks.h"
#include "Common/QuorvelEngineJson.h"
#include "Common/QuorvelModProject.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "QuorvelFiles.h"

#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/EngineVersion.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"

namespace
{
	// A field missing on either side counts as a difference, so two objects that both lack it do
	// not match.
	bool SameString(const FJsonObject& A, const TCHAR* FieldA, const FJsonObject& B, const TCHAR* FieldB)
	{
		FString Left;
		FString Right;
		return QuorvelEngineJson::GetString(A, FieldA, Left) && QuorvelEngineJson::GetString(B, FieldB, Right) && Left.Equals(Right, ESearchCase::IgnoreCase);
	}

	// Tests only that the field can be read as a string; the value itself is dropped.
	bool HasString(const FJsonObject& Object, const TCHAR* Field)
	{
		FString Unused;
		return QuorvelEngineJson::GetString(Object, Field, Unused);
	}

	bool HasNumber(const FJsonObject& Object, const TCHAR* Field)
	{
		double Unused = 0.0;
		return QuorvelEngineJson::GetNumber(Object, Field, Unused);
	}
}

QuorvelStartupChecks::FResult QuorvelStartupChecks::FindModProject(FString& OutProjectFile)
{
	FString Value;
	// A bare "QuorvelProject=" can match and still leave no text, hence the second test.
	if (!FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), Value) || Value.IsEmpty())
	{
		return {NoModProject};
	}
	// The out path is set before it is tested, so after a refusal below it still holds the
	// rejected path; go by the result, not by the path.
	OutProjectFile = FPaths::ConvertRelativePathToFull(Value);
	if (!FPaths::GetCleanFilename(OutProjectFile).Equals(QuorvelModProject::ProjectFileName, ESearchCase::IgnoreCase)
		|| !IFileManager::Get().FileExists(*OutProjectFile))
	{
		return {NoModProject};
	}
	return {};
}

QuorvelStartupChecks::FResult QuorvelStartupChecks::ReadModProject(const FString& ProjectFile, TSharedPtr<FJsonObject>& OutProject)
{
	OutProject = QuorvelEngineJson::ReadObjectFile(ProjectFile);
	if (!OutProject.IsValid())
	{
		return {FString::Printf(InvalidModProject, *ProjectFile)};
	}
	return {};
}

QuorvelStartupChecks::FResult QuorvelStartupChecks::CheckModIdentity(const FString& ProjectFile, const FJsonObject& Project)
{
	if (!CheckIdentity(ProjectFile, Project))
	{
		return {IdentityMismatch};
	}
	return {};
}

QuorvelStartupChecks::FResult QuorvelStartupChecks::CheckModSource(const FString& ProjectFile, const FJsonObject& Project)
{
	// The Mod's own description sits beside the project file, while the API description comes from
	// the Saved folder of the project the editor is running.
	const TSharedPtr<FJsonObject> Source = QuorvelEngineJson::ReadObjectFile(FPaths::GetPath(ProjectFile) / TEXT("project.json"));
	const TSharedPtr<FJsonObject> Api = QuorvelEngineJson::ReadObjectFile(FPaths::ProjectSavedDir() / TEXT("Quorvel/Contract/api.json"));
	if (!Source.IsValid() || !Api.IsValid()
		|| !CheckSourceAgainstSdk(Project, *Source, *Api, FParse::Param(FCommandLine::Get(), TEXT("SDKCompatibility"))))
	{
		return {SourceMismatch};
	}
	return {};
}

bool QuorvelStartupChecks::CheckIdentity(const FString& ProjectFile, const FJsonObject& Project)
{
	double Format = 0.0;
	FString Id;
	FString Plugin;
	// The version is compared exactly: 2 passes, 2.5 and 3 fail. The id and plugin name must also
	// be well formed before they are used below.
	if (!QuorvelEngineJson::GetNumber(Project, TEXT("formatVersion"), Format) || Format != 2.0 || !QuorvelEngineJson::GetString(Project, TEXT("id"), Id)
		|| !QuorvelFiles::IsId(Id) || !QuorvelEngineJson::GetString(Project, TEXT("pluginName"), Plugin) || !QuorvelFiles::IsPluginName(Plugin))
	{
		return false;
	}
	const FString Folder = FPaths::GetPath(ProjectFile);
	// GetPath drops the file name and GetCleanFilename then takes the last folder, so
	// ".../MyMod/Mod.qvelproject" needs the pluginName "MyMod" and a folder ".../MyMod/Content".
	if (!FPaths::GetCleanFilename(Folder).Equals(Plugin, ESearchCase::IgnoreCase) || !IFileManager::Get().DirectoryExists(*(Folder / TEXT("Content"))))
	{
		return false;
	}
	FString Selected;
	// Without the switch any well-formed id passes; with it the ids must agree.
	return !FParse::Value(FCommandLine::Get(), TEXT("QuorvelSelectedMod="), Selected) || Selected.Equals(Id, ESearchCase::IgnoreCase);
}

bool QuorvelStartupChecks::CheckSourceAgainstSdk(const FJsonObject& Project, const FJsonObject& Source, const FJsonObject& Api, bool bSdkCompatibility)
{
	FString ModVersion;
	FString SdkVersion;
	// The game id must agree across all three objects and the cook profile between source and API.
	// hostContract, contractId and both apiVersion fields need only be present with the right
	// type.
	return SameString(Source, TEXT("id"), Project, TEXT("id")) && SameString(Source, TEXT("namespace"), Project, TEXT("pluginName"))
		&& HasString(Source, TEXT("gameId")) && SameString(Project, TEXT("gameId"), Source, TEXT("gameId")) && HasString(Source, TEXT("hostContract"))
		&& HasString(Source, TEXT("cookProfile")) && QuorvelEngineJson::GetString(Source, TEXT("engineVersion"), ModVersion)
		&& HasNumber(Source, TEXT("apiVersion")) && SameString(Api, TEXT("gameId"), Source, TEXT("gameId")) && HasString(Api, TEXT("contractId"))
		&& SameString(Api, TEXT("cookProfile"), Source, TEXT("cookProfile")) && QuorvelEngineJson::GetString(Api, TEXT("engineVersion"), SdkVersion)
		&& HasNumber(Api, TEXT("apiVersion")) && IsEngineVersionAccepted(ModVersion, SdkVersion, bSdkCompatibility);
}

bool QuorvelStartupChecks::IsEngineVersionAccepted(const FString& ModVersion, const FString& SdkVersion, bool bSdkCompatibility)
{
	FEngineVersion Mod;
	FEngineVersion Sdk;
	// With an SDK at 5.4.2, a Mod at 5.4.1 passes and 5.4.3 fails; 5.5.0 and 4.27.2 fail here,
	// whatever the switch says.
	if (!FEngineVersion::Parse(ModVersion, Mod) || !FEngineVersion::Parse(SdkVersion, Sdk) || Mod.GetMajor() != Sdk.GetMajor() || Mod.GetMinor() > Sdk.GetMinor())
	{
		return false;
	}
	// A lower minor is settled without looking at the patch: 5.3.9 against 5.4.2 depends on the
	// switch alone.
	if (Mod.GetMinor() < Sdk.GetMinor())
	{
		return bSdkCompatibility;
	}
	return Mod.GetPatch() <= Sdk.GetPatch();
}

bool QuorvelStartupChecks::NeedsRepair(const FString& ProjectFile)
{
	const TSharedPtr<FJsonObject> Report = QuorvelEngineJson::ReadObjectFile(FPaths::GetPath(ProjectFile) / TEXT("Saved/Quorvel/SDKCompatibility.json"));
	FString Status;
	// A missing or unreadable report means that no repair is asked for.
	return Report.IsValid() && QuorvelEngineJson::GetString(*Report, TEXT("status"), Status) && Status.Equals(TEXT("needsRepair"), ESearchCase::IgnoreCase);
}

bool QuorvelStartupChecks::IsWorkspaceOf(const FJsonObject& Project)
{
	const TSharedPtr<FJsonObject> Workspace = QuorvelEngineJson::ReadObjectFile(FPaths::ProjectDir() / QuorvelSDKWorkspace::WorkspaceFileName);
	return Workspace.IsValid() && SameString(*Workspace, TEXT("mod"), Project, TEXT("id"));
}
