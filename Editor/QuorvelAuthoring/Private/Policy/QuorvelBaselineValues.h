#pragma once

#include "CoreMinimal.h"

class FProperty;
class UObject;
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

	// The engine prints the numbers of its math structures (vectors, rotators, quaternions) with six
	// decimals, so a field whose text holds them gets a companion record: "$Exact." + the field's
	// path, holding the digest of the value's exact canonical text. A field compares exactly through
	// its companion wherever the published record has one. Records published before companions
	// existed have none: their fields keep the comparison of their texts, so an SDK exported then
	// stays valid until it is exported again.
	inline constexpr const TCHAR* ExactValuePrefix = TEXT("$Exact.");
	inline constexpr const TCHAR* ExactValueSignature = TEXT("QuorvelExactValue.v1");
	bool IsExactValuePath(const FString& Path);
	// The path of the field a companion stands for.
	FString ExactValueFieldPath(const FString& CompanionPath);
	// A float or double member of a core math structure, or a container or struct that holds one at
	// any depth.
	bool HoldsInexactNumbers(const FProperty* Property);
	// The companion's value: the digest of the value's canonical text, its case folded unless the
	// value holds authored text (as its text compares); empty when the value cannot be captured.
	FString ExactValueDigest(const FProperty* Property, const void* Value, UObject* Owner);
	// The paths of the fields whose published companion differs from the present one: values that
	// changed below the six decimals their text shows. A field published without a companion keeps
	// the comparison of its text, as the validation does.
	TSet<FString> ExactChanges(const TArray<FQuorvelAssetFieldInfo>& Published, const TArray<FQuorvelAssetFieldInfo>& Present);
}
