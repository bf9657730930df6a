#pragma once

#include "CoreMinimal.h"

class UClass;
class UObject;

// The SDK source operation hook (reimports, Blackboard declarations, whole-asset edits and edits of
// one semantic source domain) and the asset creation hook. Both write one coded text when they
// refuse, except a reimport of the Contract itself, which is refused without a text.
namespace QuorvelSourceOperations
{
	inline constexpr const TCHAR* CreateOutsideMod = TEXT("QV2404: create assets inside the current Mod; SDK declarations cannot be replaced");
	inline constexpr const TCHAR* Reimport = TEXT("$Reimport");
	inline constexpr const TCHAR* AssetEdit = TEXT("$AssetEdit");
	inline constexpr const TCHAR* BlackboardAdd = TEXT("$BlackboardAdd");
	inline constexpr const TCHAR* BlackboardKeyPrefix = TEXT("$BlackboardKey.");
	inline constexpr const TCHAR* SequenceDomain = TEXT("$Semantic.Sequence");
	inline constexpr const TCHAR* WidgetAnimationsDomain = TEXT("$Semantic.WidgetAnimations");

	bool CheckSourceOperation(UObject* Object, const FString& Operation, FString& OutError);
	// PluginName is the Mod's, captured when the hook is bound.
	bool CheckAssetCreation(UClass* AssetClass, const FString& PackageName, FString& OutError, FString PluginName);
}
