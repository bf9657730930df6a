#pragma once

#include "CoreMinimal.h"
#include "Compiler/QuorvelNameUsageLookup.h"

class FProperty;
class UQuorvelNameUsage;
class UStruct;

// Checks a name-usage asset: every rule names exactly one owner (a class, or a struct without a
// function), a member of it that holds Name or String values (or map keys), and a target that is
// an asset path or an object member of the same owner; no two rules share a key
// ("<owner path>::<function or None>::<member>", ignoring case).
namespace QuorvelCompiler
{
	inline constexpr int32 MaxNameUsageRules = 4096;
	inline constexpr const TCHAR* InvalidNameUsageCount = TEXT("QV2340: invalid name-use asset count");
	inline constexpr const TCHAR* InvalidNameUsageRule = TEXT("QV2340: invalid or duplicate name-use rule: ");
	inline constexpr const TCHAR* NameUsageValueType = TEXT("QV2340: name-use member must contain Name or String values/Map keys: ");
	inline constexpr const TCHAR* NameUsageTarget = TEXT("QV2340: name-use target is not an object field or parameter: ");

	// False at the first invalid rule, with one message.
	bool ValidateNameUsage(const UQuorvelNameUsage* Asset, FString& OutError);
}
