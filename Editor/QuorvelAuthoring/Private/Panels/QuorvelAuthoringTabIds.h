#pragma once

#include "CoreMinimal.h"

// The ids of the five nomad tabs of the authoring panels: a panel invokes a tab by its id, the
// module's tab spawners (FQuorvelAuthoringTabs) register them.
struct FQuorvelAuthoringTabIds
{
	static constexpr const TCHAR* Resources = TEXT("QuorvelResources");
	static constexpr const TCHAR* Packaging = TEXT("QuorvelPackaging");
	static constexpr const TCHAR* ModInfo = TEXT("QuorvelModInfo");
	static constexpr const TCHAR* Translations = TEXT("QuorvelTranslations");
	static constexpr const TCHAR* EditorSettings = TEXT("QuorvelEditorSettings");
	static constexpr const TCHAR* Ids[] = {Resources, Packaging, ModInfo, Translations, EditorSettings};
};
