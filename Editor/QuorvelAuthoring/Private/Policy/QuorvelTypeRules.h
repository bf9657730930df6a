#pragma once

#include "CoreMinimal.h"

class UClass;
struct FQuorvelClassRule;
struct FQuorvelMemberInfo;
struct FQuorvelTypeInfo;

// Compiles a game class's authoring rule into the type record the Contract publishes: the rule's
// requests intersected with what the class's reflection allows, member by member, and then with
// every ancestor the Contract (the settings' ContractAsset) already publishes. A Contract that does
// not load skips that last step.
//
// Members are sorted functions first, then by name ignoring case; members of equal name keep their
// field order (the nearest declaration first), so "the first member named N" is well defined.
namespace QuorvelCompiler
{
	inline constexpr const TCHAR* MissingClassOrStableId = TEXT("QV2002: missing class/stable ID");
	inline constexpr const TCHAR* StaleClassPath = TEXT("QV2003: stale class path: ");
	inline constexpr const TCHAR* NotBlueprintable = TEXT("QV2005: requested inheritance but class is not Blueprintable: ");

	inline constexpr const TCHAR* PrivateAccessReason = TEXT("Native/Blueprint private access cannot be elevated");
	inline constexpr const TCHAR* FollowedAccessReason = TEXT("Native access intersected with explicit policy");
	inline constexpr const TCHAR* AllowlistReason = TEXT("Explicit allowlist");
	inline constexpr const TCHAR* RewriteDeniedReason = TEXT("Requested rewrite denied: requires a non-final Blueprint implementation or overridable native event");
	inline constexpr const TCHAR* CallDeniedReason = TEXT("Requested call denied: not BlueprintCallable/Pure");
	inline constexpr const TCHAR* PropertyReason = TEXT("BlueprintVisible/ReadOnly intersected with policy");

	// False with one text when the class is missing or stale or cannot take the requested
	// inheritance; the record must then not be used.
	bool CompileTypeRule(UClass* Class, const FQuorvelClassRule& Rule, FQuorvelTypeInfo& OutType, FString& OutError);
	// Appends one decision per function and property of the class (inherited ones included,
	// delegate signatures left out) and sorts the array.
	void CompileMemberDecisions(UClass* Class, const FQuorvelClassRule& Rule, TArray<FQuorvelMemberInfo>& Members);

	// Every function of the class and its supers, own ones first, in declaration order.
	template <typename FunctorType>
	void ForEachFunction(const UClass* Class, FunctorType&& Functor);
}

#include "Templates/Casts.h"
#include "UObject/Class.h"

template <typename FunctorType>
void QuorvelCompiler::ForEachFunction(const UClass* Class, FunctorType&& Functor)
{
	for (const UStruct* Struct = Class; Struct != nullptr; Struct = Struct->GetSuperStruct())
	{
		for (UField* Field = Struct->Children; Field != nullptr; Field = Field->Next)
		{
			if (UFunction* Function = Cast<UFunction>(Field))
			{
				Functor(Function);
			}
		}
	}
}
