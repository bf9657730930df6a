/*
 * Converts between reflected C++ data and JSON by walking property metadata in both directions.
 * Struct-level functions iterate over the fields, filter them by flags and match them to JSON
 * keys; value-level functions handle one value and call themselves for container elements and the
 * struct-level functions for nested structs. The flags travel through the whole recursion, and on
 * import so do the strict mode and the failure text. Import writes straight into the destination
 * and stops at the first mismatch, so what was written before a failure stays there.
 */
#include "JsonObjectConverter.h"

#include "Internationalization/Text.h"
#include "Misc/Guid.h"
#include "UObject/CoreStructs.h"

namespace
{
	// Zero CheckFlags means no filter; otherwise one shared bit is enough, so a property with
	// flags 0x4 passes a CheckFlags of 0x5. A single bit of SkipFlags excludes it, and delegates
	// are left out whatever the flags. Only struct fields come through here, not container
	// elements.
	bool Skip(const FProperty* Property, int64 CheckFlags, int64 SkipFlags)
	{
		const uint64 Flags = Property->PropertyFlags;
		return (CheckFlags != 0 && (Flags & static_cast<uint64>(CheckFlags)) == 0) || (Flags & static_cast<uint64>(SkipFlags)) != 0 ||
			Property->IsA<FDelegateProperty>() || Property->IsA<FMulticastDelegateProperty>();
	}

	// The result is false in every case, so a caller can report and fail in one return statement.
	// A null OutFailReason just drops the message.
	bool Refuse(FText* OutFailReason, const FString& Message)
	{
		if (OutFailReason)
		{
			*OutFailReason = FText::FromString(Message);
		}
		return false;
	}

	// The cast drops the fraction: 2.5 becomes 2 and differs, 3.0 stays equal. The second range
	// covers uint64 values above the int64 maximum of about 9.22e18, where a double has no
	// fraction left. Whether the number fits the property is decided later by its setter.
	bool IsIntegral(double Value)
	{
		return Value == static_cast<double>(static_cast<int64>(Value)) || (Value >= 9.2e18 && Value < 1.85e19);
	}
}

// Lowers just the first ASCII letter: "MaxHealth" gives "maxHealth" and "ID" gives "iD". Export
// and import both build their keys here, so a change must serve both or the fields no longer
// match. The empty check guards the access to the first character.
FString FJsonObjectConverter::StandardizeCase(const FString& StringIn)
{
	FString Result = StringIn;
	if (!Result.IsEmpty() && Result[0] >= TEXT('A') && Result[0] <= TEXT('Z'))
	{
		Result[0] = static_cast<TCHAR>(Result[0] - TEXT('A') + TEXT('a'));
	}
	return Result;
}

// The order of the cases matters: enums are tried before plain numbers, and soft references before
// the general object case. Flags do not filter the value itself; they are passed down for structs
// nested inside it.
TSharedPtr<FJsonValue> FJsonObjectConverter::UPropertyToJsonValue(FProperty* Property, const void* Value, int64 CheckFlags, int64 SkipFlags)
{
	if (const FBoolProperty* Bool = CastField<FBoolProperty>(Property))
	{
		return MakeShared<FJsonValueBoolean>(Bool->GetPropertyValue(Value));
	}
	if (const FEnumProperty* Enum = CastField<FEnumProperty>(Property))
	{
		return MakeShared<FJsonValueString>(Enum->GetEnum()->GetNameStringByValue(Enum->GetUnderlyingProperty()->GetSignedIntPropertyValue(Value)));
	}
	if (const FNumericProperty* Numeric = CastField<FNumericProperty>(Property))
	{
		// An integer property can carry an enum as well; it is then written by name, like an
		// FEnumProperty.
		if (UEnum* Enum = Numeric->GetIntPropertyEnum())
		{
			return MakeShared<FJsonValueString>(Enum->GetNameStringByValue(Numeric->GetSignedIntPropertyValue(Value)));
		}
		if (Numeric->IsFloatingPoint())
		{
			return MakeShared<FJsonValueNumber>(Numeric->GetFloatingPointPropertyValue(Value));
		}
		// A uint64 with its top bit set would turn negative if read through the signed getter.
		const bool bUnsigned = Numeric->IsA<FUInt64Property>() || Numeric->IsA<FUInt32Property>();
		return MakeShared<FJsonValueNumber>(bUnsigned ? static_cast<double>(Numeric->GetUnsignedIntPropertyValue(Value))
													  : static_cast<double>(Numeric->GetSignedIntPropertyValue(Value)));
	}
	if (const FNameProperty* Name = CastField<FNameProperty>(Property))
	{
		return MakeShared<FJsonValueString>(Name->GetPropertyValue(Value).ToString());
	}
	if (const FStrProperty* Str = CastField<FStrProperty>(Property))
	{
		return MakeShared<FJsonValueString>(Str->GetPropertyValue(Value));
	}
	if (const FTextProperty* Text = CastField<FTextProperty>(Property))
	{
		return MakeShared<FJsonValueString>(Text->GetPropertyValue(Value).ToString());
	}
	if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
	{
		TArray<TSharedPtr<FJsonValue>> Out;
		FScriptArrayHelper Helper(Array, Value);
		for (int32 Index = 0; Index < Helper.Num(); ++Index)
		{
			Out.Add(UPropertyToJsonValue(Array->Inner, Helper.GetRawPtr(Index), CheckFlags, SkipFlags));
		}
		return MakeShared<FJsonValueArray>(Out);
	}
	if (const FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		TArray<TSharedPtr<FJsonValue>> Out;
		FScriptSetHelper Helper(Set, Value);
		// Set and map storage can have holes, so the loop runs over slots up to the maximum index
		// and passes over the invalid ones, instead of counting elements.
		for (int32 Slot = 0; Slot < Helper.GetMaxIndex(); ++Slot)
		{
			if (Helper.IsValidIndex(Slot))
			{
				Out.Add(UPropertyToJsonValue(Set->ElementProp, Helper.GetElementPtr(Slot), CheckFlags, SkipFlags));
			}
		}
		return MakeShared<FJsonValueArray>(Out);
	}
	if (const FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		TSharedRef<FJsonObject> Out = MakeShared<FJsonObject>();
		FScriptMapHelper Helper(Map, Value);
		for (int32 Slot = 0; Slot < Helper.GetMaxIndex(); ++Slot)
		{
			if (!Helper.IsValidIndex(Slot))
			{
				continue;
			}
			FString Key;
			// JSON keys must be strings. String keys are used as they are; other key types use
			// their property text, which import parses again with ImportText_Direct.
			if (const FStrProperty* StrKey = CastField<FStrProperty>(Map->KeyProp))
			{
				Key = StrKey->GetPropertyValue(Helper.GetKeyPtr(Slot));
			}
			else
			{
				Map->KeyProp->ExportTextItem(Key, Helper.GetKeyPtr(Slot), nullptr, nullptr, PPF_None);
			}
			Out->SetField(Key, UPropertyToJsonValue(Map->ValueProp, Helper.GetValuePtr(Slot), CheckFlags, SkipFlags));
		}
		return MakeShared<FJsonValueObject>(Out);
	}
	if (const FStructProperty* Struct = CastField<FStructProperty>(Property))
	{
		// A struct with its own text form becomes one string: an FGuid is not written as an object
		// with the fields a, b, c and d.
		if (Struct->Struct->CppStructOps && Struct->Struct->CppStructOps->ExportText)
		{
			FString Text;
			Struct->Struct->CppStructOps->ExportText(Text, Value);
			return MakeShared<FJsonValueString>(Text);
		}
		TSharedRef<FJsonObject> Out = MakeShared<FJsonObject>();
		UStructToJsonObject(Struct->Struct, Value, Out, CheckFlags, SkipFlags);
		return MakeShared<FJsonValueObject>(Out);
	}
	// A soft reference is written from its stored path, so the object it names need not be loaded.
	// A null path becomes JSON null.
	if (Property->IsA<FSoftObjectProperty>())
	{
		const FSoftObjectPath& Path = static_cast<const FSoftObjectPtr*>(Value)->ToSoftObjectPath();
		return Path.IsNull() ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>()) : TSharedPtr<FJsonValue>(MakeShared<FJsonValueString>(Path.ToString()));
	}
	if (const FObjectPropertyBase* Object = CastField<FObjectPropertyBase>(Property))
	{
		UObject* Referenced = Object->GetObjectPropertyValue(Value);
		return Referenced ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueString>(Referenced->GetPathName())) : TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>());
	}
	FString Text;
	Property->ExportTextItem(Text, Value, nullptr, nullptr, PPF_None);
	return MakeShared<FJsonValueString>(Text);
}

bool FJsonObjectConverter::UStructToJsonObject(const UStruct* StructDefinition, const void* Struct, TSharedRef<FJsonObject> OutJsonObject, int64 CheckFlags,
	int64 SkipFlags)
{
	// The iterator also visits inherited properties, so fields of parent structs land in the same
	// flat object.
	for (TFieldIterator<FProperty> It(StructDefinition); It; ++It)
	{
		if (Skip(*It, CheckFlags, SkipFlags))
		{
			continue;
		}
		const FString Key = StandardizeCase(It->GetName());
		if (It->ArrayDim == 1)
		{
			OutJsonObject->SetField(Key, UPropertyToJsonValue(*It, It->ContainerPtrToValuePtr<void>(Struct), CheckFlags, SkipFlags));
			continue;
		}
		// A fixed-size C++ array becomes a JSON array: a member declared with three elements gives
		// three values under one key.
		TArray<TSharedPtr<FJsonValue>> Elements;
		for (int32 Index = 0; Index < It->ArrayDim; ++Index)
		{
			Elements.Add(UPropertyToJsonValue(*It, It->ContainerPtrToValuePtr<void>(Struct, Index), CheckFlags, SkipFlags));
		}
		OutJsonObject->SetField(Key, MakeShared<FJsonValueArray>(Elements));
	}
	return true;
}

bool FJsonObjectConverter::JsonValueToUProperty(const TSharedPtr<FJsonValue>& JsonValue, FProperty* Property, void* OutValue, int64 CheckFlags, int64 SkipFlags,
	const bool bStrictMode, FText* OutFailReason)
{
	const FString Name = Property->GetName();
	// Puts the property name in front, as in "Health: a number expected", and returns false for
	// the caller to pass on.
	auto Mistyped = [&](const TCHAR* Expected) { return Refuse(OutFailReason, FString::Printf(TEXT("%s: %s expected"), *Name, Expected)); };
	if (!JsonValue.IsValid())
	{
		return Mistyped(TEXT("a value"));
	}
	if (FBoolProperty* Bool = CastField<FBoolProperty>(Property))
	{
		// The JSON type itself is tested, here and in the cases below, so the string "true" or the
		// number 1 is not converted to a boolean.
		if (JsonValue->Type != EJson::Boolean)
		{
			return Mistyped(TEXT("a boolean"));
		}
		Bool->SetPropertyValue(OutValue, JsonValue->AsBool());
		return true;
	}
	// Both enum forms are reduced to an enum plus the numeric property that stores it. A plain
	// number leaves Enum null and goes on to the number case.
	UEnum* Enum = nullptr;
	FNumericProperty* Numeric = nullptr;
	if (FEnumProperty* EnumProperty = CastField<FEnumProperty>(Property))
	{
		Enum = EnumProperty->GetEnum();
		Numeric = EnumProperty->GetUnderlyingProperty();
	}
	else if ((Numeric = CastField<FNumericProperty>(Property)) != nullptr)
	{
		Enum = Numeric->GetIntPropertyEnum();
	}
	if (Enum)
	{
		FString Text;
		// Enums are accepted by name only. The name is looked up before the value is fetched, so
		// an unknown one is refused and nothing is written.
		if (JsonValue->Type != EJson::String || !JsonValue->TryGetString(Text) || Enum->GetIndexByNameString(Text) == INDEX_NONE)
		{
			return Mistyped(*FString::Printf(TEXT("a name of %s"), *Enum->GetName()));
		}
		Numeric->SetIntPropertyValue(OutValue, Enum->GetValueByNameString(Text));
		return true;
	}
	if (Numeric)
	{
		double Number = 0.0;
		if (JsonValue->Type != EJson::Number || !JsonValue->TryGetNumber(Number))
		{
			return Mistyped(TEXT("a number"));
		}
		if (Numeric->IsFloatingPoint())
		{
			Numeric->SetFloatingPointPropertyValue(OutValue, Number);
			return true;
		}
		// Integers are set from the value's text, not from the double. A fraction such as 2.5
		// fails the first test, and a false result from the setter gives the same message.
		FString Text;
		JsonValue->TryGetString(Text);
		if (!IsIntegral(Number) || !Numeric->SetNumericPropertyValueFromString(OutValue, *Text))
		{
			return Mistyped(*FString::Printf(TEXT("a whole number that fits %s"), *Numeric->GetCPPType()));
		}
		return true;
	}
	if (Property->IsA<FNameProperty>() || Property->IsA<FStrProperty>() || Property->IsA<FTextProperty>())
	{
		FString Text;
		if (JsonValue->Type != EJson::String || !JsonValue->TryGetString(Text))
		{
			return Mistyped(TEXT("a string"));
		}
		if (FNameProperty* NameProperty = CastField<FNameProperty>(Property))
		{
			NameProperty->SetPropertyValue(OutValue, FName(*Text));
		}
		else if (FStrProperty* Str = CastField<FStrProperty>(Property))
		{
			Str->SetPropertyValue(OutValue, Text);
		}
		else
		{
			// The outer test admits three property types and two are handled above, so this cast
			// can only meet a text property.
			CastField<FTextProperty>(Property)->SetPropertyValue(OutValue, FText::FromString(Text));
		}
		return true;
	}
	if (FArrayProperty* Array = CastField<FArrayProperty>(Property))
	{
		const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
		if (JsonValue->Type != EJson::Array || !JsonValue->TryGetArray(Elements))
		{
			return Mistyped(TEXT("an array"));
		}
		FScriptArrayHelper Helper(Array, OutValue);
		// Old contents are dropped and all elements are created before the first is read, so the
		// raw pointers below address constructed values. After a failure the array keeps its new
		// length.
		Helper.EmptyAndAddValues(Elements->Num());
		for (int32 Index = 0; Index < Elements->Num(); ++Index)
		{
			if (!JsonValueToUProperty((*Elements)[Index], Array->Inner, Helper.GetRawPtr(Index), CheckFlags, SkipFlags, bStrictMode, OutFailReason))
			{
				return false;
			}
		}
		return true;
	}
	if (FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
		if (JsonValue->Type != EJson::Array || !JsonValue->TryGetArray(Elements))
		{
			return Mistyped(TEXT("an array"));
		}
		FScriptSetHelper Helper(Set, OutValue);
		Helper.EmptyElements();
		for (const TSharedPtr<FJsonValue>& Element : *Elements)
		{
			// The new element is not hashed until its value is known. Each way out after adding
			// must therefore call Rehash, the failure path included, or lookups would work on a
			// stale hash.
			const int32 Slot = Helper.AddDefaultValue_Invalid_NeedsRehash();
			if (!JsonValueToUProperty(Element, Set->ElementProp, Helper.GetElementPtr(Slot), CheckFlags, SkipFlags, bStrictMode, OutFailReason))
			{
				Helper.Rehash();
				return false;
			}
		}
		Helper.Rehash();
		return true;
	}
	if (FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (JsonValue->Type != EJson::Object || !JsonValue->TryGetObject(Object))
		{
			return Mistyped(TEXT("an object"));
		}
		FScriptMapHelper Helper(Map, OutValue);
		Helper.EmptyValues();
		for (const auto& Pair : (*Object)->Values)
		{
			const int32 Slot = Helper.AddDefaultValue_Invalid_NeedsRehash();
			// SetPropertyValue yields no result, so the comma expression supplies true for string
			// keys. Other keys succeed when the text import returns a non-null end pointer.
			const bool bKey = Map->KeyProp->IsA<FStrProperty>()
				? (static_cast<FStrProperty*>(Map->KeyProp)->SetPropertyValue(Helper.GetKeyPtr(Slot), Pair.Key), true)
				: Map->KeyProp->ImportText_Direct(*Pair.Key, Helper.GetKeyPtr(Slot), nullptr, PPF_None) != nullptr;
			if (!bKey || !JsonValueToUProperty(Pair.Value, Map->ValueProp, Helper.GetValuePtr(Slot), CheckFlags, SkipFlags, bStrictMode, OutFailReason))
			{
				Helper.Rehash();
				// When the value failed, the nested call has already stored a more precise reason,
				// which must not be overwritten. Only a bad key needs its own message.
				return bKey ? false : Mistyped(TEXT("keys of the map's key type"));
			}
		}
		Helper.Rehash();
		return true;
	}
	if (FStructProperty* Struct = CastField<FStructProperty>(Property))
	{
		// Mirrors the export: a struct with ImportText accepts a string only, never an object with
		// its fields.
		if (Struct->Struct->CppStructOps && Struct->Struct->CppStructOps->ImportText)
		{
			FString Text;
			if (JsonValue->Type != EJson::String || !JsonValue->TryGetString(Text) || !Struct->Struct->CppStructOps->ImportText(*Text, OutValue))
			{
				return Mistyped(*FString::Printf(TEXT("a %s string"), *Struct->Struct->GetName()));
			}
			return true;
		}
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (JsonValue->Type != EJson::Object || !JsonValue->TryGetObject(Object))
		{
			return Mistyped(TEXT("an object"));
		}
		return JsonObjectToUStruct(Object->ToSharedRef(), Struct->Struct, OutValue, CheckFlags, SkipFlags, bStrictMode, OutFailReason);
	}
	// Export writes null for an empty reference, so null clears it here. For other properties that
	// get this far, null fails the string test below.
	if (JsonValue->IsNull() && (Property->IsA<FObjectPropertyBase>()))
	{
		Property->ClearValue(OutValue);
		return true;
	}
	FString Text;
	if (JsonValue->Type != EJson::String || !JsonValue->TryGetString(Text) || !Property->ImportText_Direct(*Text, OutValue, nullptr, PPF_None))
	{
		return Mistyped(TEXT("a path string"));
	}
	return true;
}

bool FJsonObjectConverter::JsonObjectToUStruct(const TSharedRef<FJsonObject>& JsonObject, const UStruct* StructDefinition, void* OutStruct, int64 CheckFlags,
	int64 SkipFlags, const bool bStrictMode, FText* OutFailReason)
{
	// The struct drives the loop, so JSON keys without a matching property are ignored, even in
	// strict mode.
	for (TFieldIterator<FProperty> It(StructDefinition); It; ++It)
	{
		if (Skip(*It, CheckFlags, SkipFlags))
		{
			continue;
		}
		const FString Key = StandardizeCase(It->GetName());
		TSharedPtr<FJsonValue> Value = JsonObject->TryGetField(Key);
		if (!Value.IsValid())
		{
			// Outside strict mode a missing field keeps the value the destination already has,
			// which lets a partial object act as an update.
			if (bStrictMode)
			{
				return Refuse(OutFailReason, FString::Printf(TEXT("%s: the field is missing"), *Key));
			}
			continue;
		}
		if (It->ArrayDim == 1)
		{
			if (!JsonValueToUProperty(Value, *It, It->ContainerPtrToValuePtr<void>(OutStruct), CheckFlags, SkipFlags, bStrictMode, OutFailReason))
			{
				return false;
			}
			continue;
		}
		const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
		// Fewer values than the array holds are allowed, also in strict mode: two values for a
		// size of four set indices 0 and 1 and leave 2 and 3 alone. Five are refused before
		// anything is written.
		if (Value->Type != EJson::Array || !Value->TryGetArray(Elements) || Elements->Num() > It->ArrayDim)
		{
			return Refuse(OutFailReason, FString::Printf(TEXT("%s: an array of at most %d values expected"), *It->GetName(), It->ArrayDim));
		}
		for (int32 Index = 0; Index < Elements->Num(); ++Index)
		{
			if (!JsonValueToUProperty((*Elements)[Index], *It, It->ContainerPtrToValuePtr<void>(OutStruct, Index), CheckFlags, SkipFlags, bStrictMode, OutFailReason))
			{
				return false;
			}
		}
	}
	return true;
}
