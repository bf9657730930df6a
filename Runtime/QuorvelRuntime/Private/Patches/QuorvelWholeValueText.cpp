/*
 * Exports a property value as text, choosing the engine's saved form when HoldsFloatingPoint finds
 * a floating-point number anywhere in the property's type. The decision rests on the type alone,
 * not on the value at hand.
 */
#include "Patches/QuorvelWholeValueText.h"

#include "Templates/Casts.h"
#include "UObject/UnrealType.h"

namespace
{
	// Whether a value of the property holds a floating-point number at any depth. Structs being
	// walked are listed, so that one holding a list of itself ends the walk.
	bool HoldsFloatingPoint(const FProperty* Property, TArray<const UStruct*, TInlineAllocator<8>>& Walked)
	{
		if (Property == nullptr)
		{
			return false;
		}
		if (const FNumericProperty* Number = CastField<FNumericProperty>(Property))
		{
			return !Number->IsInteger();
		}
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			return HoldsFloatingPoint(Array->Inner, Walked);
		}
		if (const FSetProperty* Set = CastField<FSetProperty>(Property))
		{
			return HoldsFloatingPoint(Set->ElementProp, Walked);
		}
		if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			return HoldsFloatingPoint(Map->KeyProp, Walked) || HoldsFloatingPoint(Map->ValueProp, Walked);
		}
		const FStructProperty* Struct = CastField<FStructProperty>(Property);
		// A struct already being walked adds nothing new here: its members are examined by the
		// outer call.
		if (Struct == nullptr || Struct->Struct == nullptr || Walked.Contains(Struct->Struct))
		{
			return false;
		}
		Walked.Add(Struct->Struct);
		for (TFieldIterator<FProperty> It(Struct->Struct); It; ++It)
		{
			if (HoldsFloatingPoint(*It, Walked))
			{
				return true;
			}
		}
		// Walked holds only the structs on the current path, so the entry is taken off again; a
		// return of true skips this because the whole walk ends with it.
		Walked.Pop();
		return false;
	}
}

FString QuorvelWholeValueText::Export(const FProperty& Property, const void* Address, UObject* Owner, int32 PortFlags)
{
	TArray<const UStruct*, TInlineAllocator<8>> Walked;
	if (HoldsFloatingPoint(&Property, Walked))
	{
		PortFlags |= PPF_SerializedAsImportText;
	}
	FString Value;
	Property.ExportTextItem(Value, Address, nullptr, Owner, PortFlags);
	return Value;
}
