/*
 * Turns a row struct's layout into a hash, finds the property and address behind a field path in a
 * row, and gathers the object paths that a value holds. For the hash, a writer walks Unreal's
 * reflection data: struct, field and enum descriptions call one another and append to one text,
 * which is then hashed whole. The path lookup and the reference walk work on live row memory
 * instead, so they need a property and an address that belong together. The three share no state.
 */
#include "QuorvelDataTablePatches.h"

#include "QuorvelFiles.h"
#include "Patches/QuorvelDataTablePatchTexts.h"
#include "Patches/QuorvelPropertyPath.h"

#include "UObject/Class.h"
#include "UObject/UnrealType.h"

namespace Limits = QuorvelDataTablePatchLimits;
namespace Text = QuorvelDataTablePatchText;

namespace
{
	// Builds the canonical description of one row struct; each struct is described in full the
	// first time only, so a struct that contains itself ends.
	class FSchemaWriter
	{
	public:
		void Struct(const UStruct* Struct)
		{
			Out += TEXT("struct:") + Struct->GetPathName();
			if (Described.Contains(Struct))
			{
				return;
			}
			// Marked before its fields are visited: a field such as an array of this same struct
			// comes back here while the walk is still running, and must find the mark.
			Described.Add(Struct);
			Out += TEXT("{");
			for (TFieldIterator<FProperty> It(Struct, EFieldIteratorFlags::IncludeSuper, EFieldIteratorFlags::IncludeDeprecated); It; ++It)
			{
				Property(*It);
			}
			// Without the closing brace, moving the last field of a nested struct out to the
			// struct around it could leave the text, and so the hash, unchanged.
			Out += TEXT("}");
		}

		void Property(const FProperty* Property)
		{
			// An int32 field Speed gives "Speed:int32[1];", and a fixed array of four gives "[4]".
			// With a null first argument GetCPPType leaves out a container's element types, which
			// is why the branches below describe them separately.
			Out += FString::Printf(TEXT("%s:%s[%d];"), *Property->GetName(), *Property->GetCPPType(nullptr, 0), Property->ArrayDim);
			if (const FStructProperty* AsStruct = CastField<FStructProperty>(Property))
			{
				Struct(AsStruct->Struct);
			}
			else if (const FArrayProperty* AsArray = CastField<FArrayProperty>(Property))
			{
				// The parameter hides the method of the same name, hence the explicit this.
				this->Property(AsArray->Inner);
			}
			else if (const FSetProperty* AsSet = CastField<FSetProperty>(Property))
			{
				this->Property(AsSet->ElementProp);
			}
			else if (const FMapProperty* AsMap = CastField<FMapProperty>(Property))
			{
				this->Property(AsMap->KeyProp);
				this->Property(AsMap->ValueProp);
			}
			else if (const FEnumProperty* AsEnum = CastField<FEnumProperty>(Property))
			{
				Enum(AsEnum->GetEnum());
				this->Property(AsEnum->GetUnderlyingProperty());
			}
			else if (const FByteProperty* AsByte = CastField<FByteProperty>(Property); AsByte != nullptr && AsByte->Enum != nullptr)
			{
				Enum(AsByte->Enum);
			}
			else if (const FClassProperty* AsClass = CastField<FClassProperty>(Property))
			{
				// Class properties derive from FObjectPropertyBase, so they are tested before it;
				// the general branch would record PropertyClass and miss a changed MetaClass.
				Out += PathOf(AsClass->MetaClass) + TEXT(";");
			}
			else if (const FSoftClassProperty* AsSoftClass = CastField<FSoftClassProperty>(Property))
			{
				Out += PathOf(AsSoftClass->MetaClass) + TEXT(";");
			}
			else if (const FObjectPropertyBase* AsObject = CastField<FObjectPropertyBase>(Property))
			{
				Out += PathOf(AsObject->PropertyClass) + TEXT(";");
			}
		}

		void Enum(const UEnum* Enum)
		{
			Out += TEXT("enum:") + PathOf(Enum) + TEXT("{");
			for (int32 Index = 0; Enum != nullptr && Index < Enum->NumEnums(); ++Index)
			{
				// Names and numbers both count, so renumbering an enumerator changes the hash even
				// if its name stays.
				Out += FString::Printf(TEXT("%s=%lld;"), *Enum->GetNameStringByIndex(Index), static_cast<long long>(Enum->GetValueByIndex(Index)));
			}
			Out += TEXT("}");
		}

		FString Out;

	private:
		static FString PathOf(const UObject* Object) { return Object != nullptr ? Object->GetPathName() : FString(TEXT("None")); }

		TSet<const UStruct*> Described;
	};

	void AddUnique(TSet<FSoftObjectPath>& References, const FSoftObjectPath& Path)
	{
		if (!Path.IsNull())
		{
			References.Add(Path);
		}
	}
}

// Returns an empty string for a null struct. The writer is new on each call, so the text never
// depends on structs described earlier.
FString QuorvelDataTablePatches::Schema(const UScriptStruct* RowStruct)
{
	if (RowStruct == nullptr)
	{
		return FString();
	}
	FSchemaWriter Writer;
	Writer.Struct(RowStruct);
	return Text::SchemaPrefix + QuorvelFiles::Sha256Text(Writer.Out);
}

FProperty* QuorvelDataTablePatches::Field(const UStruct* Struct, void* Value, const FString& FieldPath, void*& OutAddress)
{
	// On failure the caller gets Value back here, not null, so only the returned property tells
	// whether the path resolved. ImportCell tests exactly that.
	OutAddress = Value;
	if (FieldPath.Len() > Limits::MaxFieldPathLength)
	{
		return nullptr;
	}
	// Every segment is a single value that is neither transient nor deprecated.
	const auto IsCellMember = [](const FProperty& Property) {
		return Property.ArrayDim == 1 && !Property.HasAnyPropertyFlags(EPropertyFlags(CPF_Transient | CPF_Deprecated));
	};
	uint8* Address = nullptr;
	FProperty* Property = QuorvelPropertyPath::Resolve(Struct, static_cast<uint8*>(Value), FieldPath, Limits::MaxFieldSegments, IsCellMember, Address);
	if (Property != nullptr)
	{
		OutAddress = Address;
	}
	return Property;
}

// Recurses through structs and containers down to single references. A referenced object is
// recorded by its path and not entered, so the walk stays within the value's own data.
void QuorvelDataTablePatches::CollectReferences(const FProperty* Property, const void* Address, TSet<FSoftObjectPath>& OutReferences)
{
	if (Property == nullptr || Address == nullptr)
	{
		return;
	}
	// Must come before the FObjectPropertyBase branch, which would also match but sees only loaded
	// objects; the soft path is kept even when its target is not loaded.
	if (CastField<FSoftObjectProperty>(Property) != nullptr)
	{
		AddUnique(OutReferences, static_cast<const FSoftObjectPtr*>(Address)->ToSoftObjectPath());
	}
	else if (CastField<FLazyObjectProperty>(Property) != nullptr)
	{
		// A lazy reference counts by the path it holds, whether or not its object is loaded.
		AddUnique(OutReferences, static_cast<const FLazyObjectPtr*>(Address)->GetUniqueID());
	}
	else if (const FObjectPropertyBase* AsObject = CastField<FObjectPropertyBase>(Property))
	{
		if (const UObject* Object = AsObject->GetObjectPropertyValue(Address))
		{
			AddUnique(OutReferences, FSoftObjectPath(Object));
		}
	}
	else if (const FStructProperty* AsStruct = CastField<FStructProperty>(Property))
	{
		for (TFieldIterator<FProperty> It(AsStruct->Struct); It; ++It)
		{
			CollectReferences(*It, It->ContainerPtrToValuePtr<void>(Address), OutReferences);
		}
	}
	else if (const FArrayProperty* AsArray = CastField<FArrayProperty>(Property))
	{
		FScriptArrayHelper Helper(AsArray, Address);
		for (int32 Index = 0; Index < Helper.Num(); ++Index)
		{
			CollectReferences(AsArray->Inner, Helper.GetRawPtr(Index), OutReferences);
		}
	}
	else if (const FSetProperty* AsSet = CastField<FSetProperty>(Property))
	{
		FScriptSetHelper Helper(AsSet, Address);
		// Set storage can have gaps after removals, so the loop runs to GetMaxIndex, not Num. With
		// slots 0 and 2 in use, Num is 2 and would stop before slot 2.
		for (int32 Index = 0; Index < Helper.GetMaxIndex(); ++Index)
		{
			if (Helper.IsValidIndex(Index))
			{
				CollectReferences(AsSet->ElementProp, Helper.GetElementPtr(Index), OutReferences);
			}
		}
	}
	else if (const FMapProperty* AsMap = CastField<FMapProperty>(Property))
	{
		FScriptMapHelper Helper(AsMap, Address);
		for (int32 Index = 0; Index < Helper.GetMaxIndex(); ++Index)
		{
			// Map slots can be gaps too; key and value share one index, so a single check covers
			// both.
			if (Helper.IsValidIndex(Index))
			{
				CollectReferences(AsMap->KeyProp, Helper.GetKeyPtr(Index), OutReferences);
				CollectReferences(AsMap->ValueProp, Helper.GetValuePtr(Index), OutReferences);
			}
		}
	}
}
