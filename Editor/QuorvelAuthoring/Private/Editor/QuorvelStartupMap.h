#pragma once

#include "CoreMinimal.h"
#include "Delegates/IDelegateInstance.h"

// The editor opens the level the author last opened or saved, and the empty template level when
// that one is gone: "LastLevel" of "[EditorStartup]" in the per-project editor settings, kept
// current by the map-opened and package-saved events.
struct FQuorvelStartupMapTracking
{
	FDelegateHandle MapOpenedHandle;
	FDelegateHandle PackageSavedHandle;
};

namespace QuorvelStartupMap
{
	inline constexpr const TCHAR* TemplateMap = TEXT("/Engine/Maps/Templates/Template_Default.Template_Default");
	inline constexpr const TCHAR* Section = TEXT("EditorStartup");
	inline constexpr const TCHAR* Key = TEXT("LastLevel");

	// Once per record: the template start-up map, "LoadLevelAtStartup" = "LastOpened", a stale
	// "LastLevel" dropped, and both handlers bound.
	void Install(FQuorvelStartupMapTracking& Tracking);
	// Removes both bindings.
	void Remove(FQuorvelStartupMapTracking& Tracking);
	// Writes the file's long package name as "LastLevel" and flushes the settings file; a file that
	// is no existing package changes nothing.
	void RecordStartupMap(const FString& Filename);
}
