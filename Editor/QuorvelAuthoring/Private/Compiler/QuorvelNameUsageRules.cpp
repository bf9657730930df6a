/*
 * Checks the rules of a usage asset in order and stops at the first one that fails, naming it by
 * its key in the error. Each rule's owner is loaded, its member is resolved with the helper the
 * struct look-ups use, and the value type and target are then tested against that same owner. An
 * asset without rules passes.
 */
#include "Compiler/QuorvelNameUsageRules.h"
#include "Compiler/QuorvelNameUsageLookup.h"

#include "QuorvelFiles.h"
#include "QuorvelNameUsage.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

namespace
{
	bool IsObjectReference(const FProperty* Property)
	{
		return CastField<FObjectPropertyBase>(Property) != nullptr;
	}
}

bool QuorvelCompiler::ValidateNameUsage(const UQuorvelNameUsage* Asset, FString& OutError)
{
	// Exactly 4096 rules still pass; a null asset gets the same message as too many.
	if (Asset == nullptr || Asset->Rules.Num() > MaxNameUsageRules)
	{
		OutError = InvalidNameUsageCount;
		return false;
	}
	TSet<FString> Keys;
	for (const FQuorvelNameUsageRule& Rule : Asset->Rules)
	{
		const bool bHasClass = !Rule.OwnerClass.IsNull();
		const bool bHasStruct = !Rule.OwnerStruct.IsNull();
		const UStruct* Owner = nullptr;
		if (bHasStruct)
		{
			Owner = Rule.OwnerStruct.LoadSynchronous();
		}
		else if (bHasClass)
		{
			const UClass* Class = Rule.OwnerClass.TryLoadClass();
			// With a function named, the function is the owner, so member and target are sought
			// among its parameters. A missing class or function leaves Owner null, hence no
			// property and an invalid rule.
			Owner = Class == nullptr ? nullptr : (Rule.Function.IsNone() ? static_cast<const UStruct*>(Class) : Class->FindFunctionByName(Rule.Function));
		}
		const FProperty* Property = QuorvelNameMetadata::FindMemberProperty(Owner, Rule.Member);
		const FString OwnerPath = bHasStruct ? Rule.OwnerStruct.ToSoftObjectPath().ToString() : Rule.OwnerClass.ToString();
		// The resolved name goes into the key, so two rules naming one member by its internal and
		// its authored name collide as duplicates.
		const FString Key = OwnerPath + TEXT("::") + Rule.Function.ToString() + TEXT("::") + (Property != nullptr ? Property->GetName() : Rule.Member.ToString());

		// Equal flags mean either no owner or two, and both are refused.
		const bool bInvalid = bHasClass == bHasStruct || (bHasStruct && !Rule.Function.IsNone()) || Property == nullptr || Rule.Target.IsEmpty()
			|| static_cast<uint8>(Rule.Kind) > 2;
		const FString LowerKey = Key.ToLower();
		if (bInvalid || Keys.Contains(LowerKey))
		{
			OutError = InvalidNameUsageRule + Asset->GetPathName() + TEXT(" :: ") + Key;
			return false;
		}
		Keys.Add(LowerKey);

		const FProperty* Value = QuorvelNameMetadata::NameValueProperty(Property);
		if (CastField<FNameProperty>(Value) == nullptr && CastField<FStrProperty>(Value) == nullptr)
		{
			OutError = NameUsageValueType + Key;
			return false;
		}
		// A member target is typed by the author: one that cannot be a name is no member either.
		if (!Rule.Target.StartsWith(TEXT("/"))
			&& (!QuorvelFiles::IsEngineName(Rule.Target) || !IsObjectReference(QuorvelNameMetadata::FindMemberProperty(Owner, FName(*Rule.Target)))))
		{
			OutError = NameUsageTarget + Key + TEXT(" :: ") + Rule.Target;
			return false;
		}
	}
	return true;
}
