#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtr.h"

class FProperty;
class IDetailLayoutBuilder;
class UBlueprint;

// The details section where an author marks a Blueprint variable of Name or String values (or an
// array, set or map keyed by them) as holding socket, animation slot or slot group names, and names
// the member or asset the names live on. It edits the variable's "QuorvelNameKind" and
// "QuorvelNameTarget" metadata and validates nothing: the compile and the conversion do.
namespace QuorvelNameMetadata
{
	inline constexpr const TCHAR* DetailsCategory = TEXT("QuorvelNames");
	// Widget tags of the two rows' editors.
	inline constexpr const TCHAR* KindComboTag = TEXT("QuorvelNameKindCombo");
	inline constexpr const TCHAR* TargetBoxTag = TEXT("QuorvelNameTargetBox");

	// Adds the section for one of the Blueprint's own member variables; nothing for other types,
	// a null Blueprint or an inherited variable.
	void CustomizeNameUsage(IDetailLayoutBuilder& Builder, UBlueprint* Blueprint, FProperty* Property);
	// Writes one metadata entry of the variable as one undoable step; nothing once the Blueprint
	// is gone.
	void SetNameUsage(const TWeakObjectPtr<UBlueprint>& Blueprint, FName Variable, FName Key, const FString& Value);
}
