#pragma once

#include "CoreMinimal.h"

class FProperty;
struct FQuorvelAssetFieldInfo;

// How a published value compares with the present one. Values compare without regard to case,
// since engine names print as first spelled; authored strings and texts (and containers of them)
// compare exactly, so a protected string changed only in letter case is still a change. A struct
// holding one, at any depth, prints it inside its own text and compares exactly too; an engine name
// beside it then compares with its case as well.
namespace QuorvelAssetPolicy
{
	// A string or text property, or an array, set, map or struct that holds one at any depth.
	bool HoldsAuthoredText(const FProperty* Property);
	// The property a scene record names by its OwnerClass and MemberName; null when either is gone.
	const FProperty* FindRecordProperty(const FQuorvelAssetFieldInfo& Field);
	bool BaselineValuesEqual(const FQuorvelAssetFieldInfo& Field, const FString& Published, const FString& Current);
}
