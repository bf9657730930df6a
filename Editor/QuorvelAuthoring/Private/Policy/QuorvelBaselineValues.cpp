/*
 * Decides whether a published value and the present one are equal, and builds and compares the
 * exact companions of values printed with rounded numbers. HoldsLeaf walks a property's type, and
 * its answer chooses between a comparison with or without case and tells whether a value holds
 * inexact numbers. ExactValueDigest makes a companion's value from the captured text, and
 * ExactChanges later compares companions by path and returns the paths of the fields they stand
 * for.
 */
#include "Policy/QuorvelBaselineValues.h"

#include "Adapters/QuorvelPropertyCapture.h"
#include "QuorvelTypes.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	using FWalkedStructs = TArray<const UStruct*, TInlineAllocator<8>>;

	// Whether IsLeaf holds for the property or for one inside it, through arrays, sets, maps and
	// struct members. Structs already on the walk: a struct that holds a list of itself is looked
	// into once.
	template <typename LeafType>
	bool HoldsLeafIn(const FProperty* Property, const LeafType& IsLeaf, FWalkedStructs& Walked)
	{
		if (Property == nullptr)
		{
			return false;
		}
		// Tested before any container is opened, so the test also sees arrays, maps and structs
		// themselves.
		if (IsLeaf(Property))
		{
			return true;
		}
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			return HoldsLeafIn(Array->Inner, IsLeaf, Walked);
		}
		if (const FSetProperty* Set = CastField<FSetProperty>(Property))
		{
			return HoldsLeafIn(Set->ElementProp, IsLeaf, Walked);
		}
		if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			return HoldsLeafIn(Map->KeyProp, IsLeaf, Walked) || HoldsLeafIn(Map->ValueProp, IsLeaf, Walked);
		}
		const FStructProperty* Struct = CastField<FStructProperty>(Property);
		if (Struct == nullptr || Struct->Struct == nullptr || Walked.Contains(Struct->Struct))
		{
			return false;
		}
		// Walked holds only the structs on the current path. Popping after the members lets a
		// sibling of the same struct type be searched again, while a struct met inside itself is
		// cut off. A hit returns without the pop, because it ends the whole search.
		Walked.Add(Struct->Struct);
		for (TFieldIterator<FProperty> It(Struct->Struct); It; ++It)
		{
			if (HoldsLeafIn(*It, IsLeaf, Walked))
			{
				return true;
			}
		}
		Walked.Pop();
		return false;
	}

	template <typename LeafType>
	bool HoldsLeaf(const FProperty* Property, const LeafType& IsLeaf)
	{
		FWalkedStructs Walked;
		return HoldsLeafIn(Property, IsLeaf, Walked);
	}

	// Engine names are left out on purpose of this test: their letter case carries no meaning, so
	// they compare without it.
	bool IsAuthoredText(const FProperty* Property)
	{
		return Property->IsA<FStrProperty>() || Property->IsA<FTextProperty>();
	}

	bool IsCompanion(const FQuorvelAssetFieldInfo& Field)
	{
		// The length test guards the index, and the first character rejects ordinary paths before
		// the prefix is compared.
		return Field.Path.Len() > 0 && Field.Path[0] == TEXT('$') && QuorvelAssetPolicy::IsExactValuePath(Field.Path);
	}

	// A float or double member of a core math structure: printed with six decimals.
	bool IsInexactNumber(const FProperty* Property)
	{
		if (!Property->IsA<FFloatProperty>() && !Property->IsA<FDoubleProperty>())
		{
			return false;
		}
		const UStruct* Owner = Property->GetOwnerStruct();
		return Owner != nullptr && Owner->GetOutermost()->GetName().Equals(TEXT("/Script/CoreUObject"), ESearchCase::IgnoreCase);
	}
}

bool QuorvelAssetPolicy::HoldsAuthoredText(const FProperty* Property)
{
	return HoldsLeaf(Property, &IsAuthoredText);
}

const FProperty* QuorvelAssetPolicy::FindRecordProperty(const FQuorvelAssetFieldInfo& Field)
{
	if (Field.OwnerClass.IsEmpty() || Field.MemberName.IsNone())
	{
		return nullptr;
	}
	// Finds the class only if it is already loaded; nothing is loaded here.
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
	// The texts differ at this point, so authored text answers false and other values get a second
	// chance without case: "Red" and "red" are equal for an enum but not for a string. A property
	// that cannot be found counts as not authored.
	if (HoldsAuthoredText(FindRecordProperty(Field)))
	{
		return Published.Equals(Current, ESearchCase::CaseSensitive);
	}
	return Published.Equals(Current, ESearchCase::IgnoreCase);
}

bool QuorvelAssetPolicy::IsExactValuePath(const FString& Path)
{
	return Path.StartsWith(ExactValuePrefix, ESearchCase::IgnoreCase);
}

FString QuorvelAssetPolicy::ExactValueFieldPath(const FString& CompanionPath)
{
	// Cuts by length without checking the prefix, so test with IsExactValuePath first. "$Exact."
	// has seven characters, and "$Exact.Offset" gives "Offset".
	return CompanionPath.Mid(FCString::Strlen(ExactValuePrefix));
}

bool QuorvelAssetPolicy::HoldsInexactNumbers(const FProperty* Property)
{
	return HoldsLeaf(Property, &IsInexactNumber);
}

FString QuorvelAssetPolicy::ExactValueDigest(const FProperty* Property, const void* Value, UObject* Owner)
{
	FString Error;
	const FString Text = QuorvelAssetAdapters::CapturePropertyValue(Property, Value, Owner, Owner, 0, Error);
	// A failed capture gives an empty text instead of a digest of partial output.
	return Error.IsEmpty() ? QuorvelAssetAdapters::CanonicalDigest(Text, HoldsAuthoredText(Property)) : FString();
}

TSet<FString> QuorvelAssetPolicy::ExactChanges(const TArray<FQuorvelAssetFieldInfo>& Published, const TArray<FQuorvelAssetFieldInfo>& Present)
{
	// The values point into Published, which outlives this local map. The keys ignore case, like
	// other FString keys.
	TMap<FString, const FString*> PublishedDigests;
	for (const FQuorvelAssetFieldInfo& Field : Published)
	{
		if (IsCompanion(Field))
		{
			PublishedDigests.Add(Field.Path, &Field.BaselineValue);
		}
	}
	TSet<FString> Changed;
	if (PublishedDigests.Num() == 0)
	{
		return Changed;
	}
	for (const FQuorvelAssetFieldInfo& Field : Present)
	{
		// Only a path with a companion on both sides is compared. An empty present digest against
		// a published one that is filled counts as a change.
		const FString* const* Digest = IsCompanion(Field) ? PublishedDigests.Find(Field.Path) : nullptr;
		if (Digest != nullptr && !(*Digest)->Equals(Field.BaselineValue, ESearchCase::CaseSensitive))
		{
			Changed.Add(ExactValueFieldPath(Field.Path));
		}
	}
	return Changed;
}
