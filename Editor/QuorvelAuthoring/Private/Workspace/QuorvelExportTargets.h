#pragma once

#include "CoreMinimal.h"

// Where the export of a Mod was written last, per Mod: the Mod's own "Saved/Quorvel/ExportTargets.json"
// when it names the active plugin, else the per-project editor settings ("Quorvel.ExportTargets",
// key "<plugin>.public", then the older key "<plugin>"). Only absolute ".umod" paths count; whether
// the file still exists is never asked, so "Export again" writes a deleted file anew.
namespace QuorvelExportTargets
{
	inline constexpr const TCHAR* Section = TEXT("Quorvel.ExportTargets");
	inline constexpr const TCHAR* TargetFile = TEXT("Saved/Quorvel/ExportTargets.json");

	bool IsValidTarget(const FString& Path);
	// The remembered export file of the active Mod, or empty.
	FString GetExportTarget();
	// Remembers a successful export of Plugin (per-project settings, flushed at once).
	void RememberExportTarget(const FString& Plugin, const FString& Path);
}
