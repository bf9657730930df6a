/*
 * Turns a graph pin type into a reflection property and attaches it to a struct. Container types
 * build an outer property first and then fill it with element properties made by the same routine
 * that handles single values. An unsupported type comes back as null through each layer, and
 * partly built containers are deleted on the way, so the owning struct is only touched on success.
 */
#include "Compiler/PinTypeProperties.h"

#include "EdGraphSchema_K2.h"
#include "Templates/Casts.h"
#include "UObject/ReflectionBuilder.h"

namespace KismetPinTypes
{
	namespace
	{
		using S = UEdGraphSchema_K2;

		template <typename T>
		FProperty* Make(FFieldVariant Owner, FName Name, EPropertyFlags Flags)
		{
			return UE::CoreUObject::Private::CreateProperty<T>(Owner, *Name.ToString(), 0, Flags);
		}

		// A property holding one value of Type (its container ignored), owned by Owner.
		FProperty* CreateValueProperty(FFieldVariant Owner, FName Name, const FEdGraphPinType& Type, EPropertyFlags Flags)
		{
			const FName Category = Type.PinCategory;
			UObject* SubObject = Type.PinSubCategoryObject.Get();
			if (Category == S::PC_Boolean)
			{
				return Make<bool>(Owner, Name, Flags);
			}
			if (Category == S::PC_Int)
			{
				return Make<int32>(Owner, Name, Flags);
			}
			if (Category == S::PC_Int64)
			{
				return Make<int64>(Owner, Name, Flags);
			}
			if (Category == S::PC_Real)
			{
				// Any subcategory other than double, including none, produces a float.
				return Type.PinSubCategory == S::PC_Double ? Make<double>(Owner, Name, Flags) : Make<float>(Owner, Name, Flags);
			}
			if (Category == S::PC_Name)
			{
				return Make<FName>(Owner, Name, Flags);
			}
			if (Category == S::PC_String)
			{
				return Make<FString>(Owner, Name, Flags);
			}
			if (Category == S::PC_Text)
			{
				return Make<FText>(Owner, Name, Flags);
			}
			if (Category == S::PC_Byte)
			{
				// A byte pin with no enum gives a null enum here, which makes it a plain numeric
				// byte.
				return new FByteProperty(Owner, Name, RF_Public, 0, Flags, Cast<UEnum>(SubObject));
			}
			if (Category == S::PC_Object || Category == S::PC_Interface)
			{
				UClass* Class = Cast<UClass>(SubObject);
				// A missing or non-class subobject falls back to UObject, so the property accepts
				// any object.
				return new FObjectProperty(Owner, Name, RF_Public, 0, Flags, Class ? Class : UObject::StaticClass());
			}
			if (Category == S::PC_Class)
			{
				UClass* Class = Cast<UClass>(SubObject);
				return new FClassProperty(Owner, Name, RF_Public, 0, EPropertyFlags(Flags | CPF_UObjectWrapper), Class ? Class : UObject::StaticClass());
			}
			if (Category == S::PC_Struct)
			{
				UScriptStruct* Struct = Cast<UScriptStruct>(SubObject);
				// Unlike object pins, a struct has no usable fallback: without a concrete struct
				// the size and layout are unknown, so creation fails.
				return Struct ? new FStructProperty(Owner, Name, RF_Public, 0, Flags, Struct) : nullptr;
			}
			return nullptr;
		}

		FProperty* CreateContainerProperty(UStruct* Owner, FName Name, const FEdGraphPinType& Type, EPropertyFlags Flags)
		{
			if (Type.IsArray())
			{
				FArrayProperty* Array = new FArrayProperty(Owner, Name, RF_Public, 0, Flags);
				// The element is owned by the array and carries no flags of its own; the caller's
				// flags apply to the container alone.
				if (FProperty* Inner = CreateValueProperty(Array, Name, Type.GetElementType(), CPF_None))
				{
					Array->AddCppProperty(Inner);
					return Array;
				}
				delete Array;
				return nullptr;
			}
			if (Type.IsSet())
			{
				FSetProperty* Set = new FSetProperty(Owner, Name, RF_Public, 0, Flags);
				if (FProperty* Element = CreateValueProperty(Set, Name, Type.GetElementType(), CPF_None))
				{
					Set->AddCppProperty(Element);
					return Set;
				}
				delete Set;
				return nullptr;
			}
			// Whatever is neither array nor set is treated as a map, so callers must pass only
			// container types.
			FMapProperty* Map = new FMapProperty(Owner, Name, RF_Public, 0, Flags);
			// The key gets a suffix to keep its name distinct from the value's: a map named Scores
			// has a key Scores_Key and a value Scores.
			FProperty* Key = CreateValueProperty(Map, FName(*(Name.ToString() + TEXT("_Key"))), Type.GetElementType(), CPF_None);
			FProperty* Value = Key ? CreateValueProperty(Map, Name, Type.GetElementType(true), CPF_None) : nullptr;
			if (!Value)
			{
				// The key has not been attached to the map yet, so it needs its own delete. Key
				// may be null here, which delete accepts.
				delete Key;
				delete Map;
				return nullptr;
			}
			// Order matters: the map takes the first property added as its key and the second as
			// its value.
			Map->AddCppProperty(Key);
			Map->AddCppProperty(Value);
			return Map;
		}
	}

	FProperty* CreateProperty(UStruct* Owner, FName Name, const FEdGraphPinType& Type, EPropertyFlags Flags)
	{
		FProperty* Property = Type.IsContainer() ? CreateContainerProperty(Owner, Name, Type, Flags) : CreateValueProperty(Owner, Name, Type, Flags);
		// On null nothing is added to Owner, and callers must be ready for that result. On success
		// Owner holds the property, so the returned pointer is not the caller's to delete.
		if (Property)
		{
			Owner->AddCppProperty(Property);
		}
		return Property;
	}
}
