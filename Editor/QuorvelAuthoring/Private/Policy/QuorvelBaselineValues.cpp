#include "Policy/QuorvelBaselineValues.h"

#include "QuorvelTypes.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

bool QuorvelAssetPolicy::HoldsAuthoredText(const FProperty* Property)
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
		return HoldsAuthoredText(Array->Inner);
	}
	if (const FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		return HoldsAuthoredText(Set->ElementProp);
	}
	if (const FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		return HoldsAuthoredText(Map->KeyProp) || HoldsAuthoredText(Map->ValueProp);
	}
	return false;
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
