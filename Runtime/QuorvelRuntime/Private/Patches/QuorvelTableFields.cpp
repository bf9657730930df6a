/*
 * Turns field paths into properties and row addresses, and keeps the offset and reference answer
 * of each path for later rows. The first Find of a path goes through
 * QuorvelDataTablePatches::Field; later ones only add the stored offset to the row.
 */
#include "Patches/QuorvelTableFields.h"

#include "QuorvelDataTablePatches.h"

#include "UObject/UnrealType.h"

namespace
{
	bool MayHoldReference(const FProperty* Property)
	{
		if (Property == nullptr)
		{
			return false;
		}
		if (CastField<FObjectPropertyBase>(Property) != nullptr)
		{
			return true;
		}
		if (const FStructProperty* AsStruct = CastField<FStructProperty>(Property))
		{
			for (TFieldIterator<FProperty> It(AsStruct->Struct); It; ++It)
			{
				if (MayHoldReference(*It))
				{
					return true;
				}
			}
			return false;
		}
		if (const FArrayProperty* AsArray = CastField<FArrayProperty>(Property))
		{
			return MayHoldReference(AsArray->Inner);
		}
		if (const FSetProperty* AsSet = CastField<FSetProperty>(Property))
		{
			return MayHoldReference(AsSet->ElementProp);
		}
		if (const FMapProperty* AsMap = CastField<FMapProperty>(Property))
		{
			// A reference in either the key or the value is enough.
			return MayHoldReference(AsMap->KeyProp) || MayHoldReference(AsMap->ValueProp);
		}
		return false;
	}
}

FProperty* FQuorvelTableFields::Find(uint8* Row, const FString& FieldPath, void*& OutAddress, bool* bOutCanReference)
{
	OutAddress = Row;
	if (const FResolved* Known = Resolved.Find(FieldPath))
	{
		if (Known->Property != nullptr)
		{
			// A field found 24 bytes into the first row is taken 24 bytes into this one.
			OutAddress = Row + Known->Offset;
		}
		if (bOutCanReference != nullptr)
		{
			*bOutCanReference = Known->bCanReference;
		}
		return Known->Property;
	}
	void* Address = Row;
	FResolved Entry;
	Entry.Property = QuorvelDataTablePatches::Field(Struct, Row, FieldPath, Address);
	if (Entry.Property != nullptr)
	{
		Entry.Offset = static_cast<int32>(static_cast<uint8*>(Address) - Row);
		Entry.bCanReference = MayHoldReference(Entry.Property);
		OutAddress = Address;
	}
	// A path that names no field is stored as well, with a null property, so it is not searched
	// again.
	Resolved.Add(FieldPath, Entry);
	if (bOutCanReference != nullptr)
	{
		*bOutCanReference = Entry.bCanReference;
	}
	return Entry.Property;
}
