#include "Policy/QuorvelBaselineValues.h"

#include "QuorvelTypes.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	// Structs already on the walk: a struct that holds a list of itself is looked into once.
	bool HoldsAuthoredTextIn(const FProperty* Property, TArray<const UStruct*, TInlineAllocator<8>>& Walked)
	{
		if (Property == nullptr)
		{
			return false;
		}
		if (Property->IsA<FStrProperty>() || Property->IsA<FTextProperty>())
		{
			return true;
		}
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			return HoldsAuthoredTextIn(Array->Inner, Walked);
		}
		if (const FSetProperty* Set = CastField<FSetProperty>(Property))
		{
			return HoldsAuthoredTextIn(Set->ElementProp, Walked);
		}
		if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			return HoldsAuthoredTextIn(Map->KeyProp, Walked) || HoldsAuthoredTextIn(Map->ValueProp, Walked);
		}
		const FStructProperty* Struct = CastField<FStructProperty>(Property);
		if (Struct == nullptr || Struct->Struct == nullptr || Walked.Contains(Struct->Struct))
		{
			return false;
		}
		Walked.Add(Struct->Struct);
		for (TFieldIterator<FProperty> It(Struct->Struct); It; ++It)
		{
			if (HoldsAuthoredTextIn(*It, Walked))
			{
				return true;
			}
		}
		Walked.Pop();
		return false;
	}
}

bool QuorvelAssetPolicy::HoldsAuthoredText(const FProperty* Property)
{
	TArray<const UStruct*, TInlineAllocator<8>> Walked;
	return HoldsAuthoredTextIn(Property, Walked);
}

const FProperty* QuorvelAssetPolicy::FindRecordProperty(const FQuorvelAssetFieldInfo& Field)
{
	if (Field.OwnerClass.IsEmpty() || Field.MemberName.IsNone())
	{
		return nullptr;
	}
	const UClass* Class = FindObject<UClass>(nullptr, *Field.OwnerClass);
	return Class ? FindFProperty<FProperty>(Class, Field.MemberName) : nullptr;
}

bool QuorvelAssetPolicy::BaselineValuesEqual(const FQuorvelAssetFieldInfo& Field, const FString& Published, const FString& Current)
{
	// Equal texts are equal under either rule; only a difference needs the member's kind.
	if (Published.Equals(Current, ESearchCase::CaseSensitive))
	{
		return true;
	}
	if (HoldsAuthoredText(FindRecordProperty(Field)))
	{
		return Published.Equals(Current, ESearchCase::CaseSensitive);
	}
	return Published.Equals(Current, ESearchCase::IgnoreCase);
}
