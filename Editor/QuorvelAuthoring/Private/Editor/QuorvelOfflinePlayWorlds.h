#pragma once

#include "CoreMinimal.h"

// Which map an offline play run plays (see FQuorvelEditorModule::UpdateOfflinePlayWorlds).
namespace QuorvelOfflinePlayWorlds
{
	inline constexpr const TCHAR* TemplateMap = TEXT("/Engine/Maps/Templates/Template_Default");
	inline constexpr const TCHAR* EntryMapCannotLoad = TEXT("QV4311: offline entry map cannot load: ");

	// True when a play run from this editor map (a package name) plays the profile's entry map: an
	// untitled map (under "/Temp/") or the Basic template, letter case aside.
	bool StartsInEntryMap(const FString& EditorMap);
}
