/*
 * Reads and stores export paths, with IsValidTarget applied on each read, so an unusable stored
 * value counts as none and the next source is tried. RememberExportTarget writes only the newer
 * settings key, so a valid path in the Mod's JSON file still comes first.
 */
#include "Workspace/QuorvelExportTargets.h"
#include "Common/QuorvelModProject.h"

#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"

#include "Dom/JsonObject.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"

namespace
{
	constexpr int64 MaxTargetFileBytes = 1024 * 1024;

	FString ConfiguredTarget(const FString& Key)
	{
		FString Value;
		return GConfig->GetString(QuorvelExportTargets::Section, *Key, Value, GEditorPerProjectIni) && QuorvelExportTargets::IsValidTarget(Value) ? Value : FString();
	}
}

bool QuorvelExportTargets::IsValidTarget(const FString& Path)
{
	return !Path.IsEmpty() && !FPaths::IsRelative(Path) && Path.EndsWith(TEXT(".umod"), ESearchCase::IgnoreCase);
}

FString QuorvelExportTargets::GetExportTarget()
{
	const FString Plugin = UQuorvelExportSettings::GetActiveModPlugin();
	const FString ProjectFile = QuorvelModProject::GetModProjectFile();
	if (!ProjectFile.IsEmpty())
	{
		TSharedPtr<FJsonObject> Targets;
		FString Error;
		FString Owner;
		FString Public;
		// Targets may be used only once ReadJson has succeeded, hence the order. Any failure,
		// including another plugin's file, falls through to the settings, and Error is dropped.
		if (QuorvelFiles::ReadJson(FPaths::GetPath(ProjectFile) / TargetFile, MaxTargetFileBytes, Targets, Error) && Targets->TryGetStringField(TEXT("pluginName"), Owner)
			&& Owner.Equals(Plugin, ESearchCase::IgnoreCase) && Targets->TryGetStringField(TEXT("public"), Public) && IsValidTarget(Public))
		{
			return Public;
		}
	}
	const FString Current = ConfiguredTarget(Plugin + TEXT(".public"));
	return Current.IsEmpty() ? ConfiguredTarget(Plugin) : Current;
}

void QuorvelExportTargets::RememberExportTarget(const FString& Plugin, const FString& Path)
{
	// Stored as given, without a validity test; ConfiguredTarget applies that when the key is read
	// back.
	GConfig->SetString(Section, *(Plugin + TEXT(".public")), *Path, GEditorPerProjectIni);
	GConfig->Flush(false, GEditorPerProjectIni);
}
