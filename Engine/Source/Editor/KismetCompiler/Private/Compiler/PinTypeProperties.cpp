#include "Compiler/PinTypeProperties.h"

#include "EdGraphSchema_K2.h"
#include "Templates/Casts.h"
#include "UObject/ScriptAssembler.h"

namespace KismetPinTypes
{
	FProperty* CreateProperty(UStruct* Owner, FName Name, const FEdGraphPinType& Type, EPropertyFlags Flags)
	{
		using S = UEdGraphSchema_K2;
		if (Type.IsContainer())
		{
			return nullptr;
		}
		const FString NameText = Name.ToString();
		const TCHAR* N = *NameText;
		const FName Category = Type.PinCategory;
		UObject* SubObject = Type.PinSubCategoryObject.Get();
		FProperty* Property = nullptr;
		if (Category == S::PC_Boolean)
		{
			return FScriptAssembler::AddProperty<bool>(Owner, N, Flags);
		}
		if (Category == S::PC_Int)
		{
			return FScriptAssembler::AddProperty<int32>(Owner, N, Flags);
		}
		if (Category == S::PC_Int64)
		{
			return FScriptAssembler::AddProperty<int64>(Owner, N, Flags);
		}
		if (Category == S::PC_Real)
		{
			return Type.PinSubCategory == S::PC_Double ? FScriptAssembler::AddProperty<double>(Owner, N, Flags) : FScriptAssembler::AddProperty<float>(Owner, N, Flags);
		}
		if (Category == S::PC_Name)
		{
			return FScriptAssembler::AddProperty<FName>(Owner, N, Flags);
		}
		if (Category == S::PC_String)
		{
			return FScriptAssembler::AddProperty<FString>(Owner, N, Flags);
		}
		if (Category == S::PC_Text)
		{
			return FScriptAssembler::AddProperty<FText>(Owner, N, Flags);
		}
		if (Category == S::PC_Byte)
		{
			Property = new FByteProperty(Owner, Name, RF_Public, 0, Flags, Cast<UEnum>(SubObject));
		}
		else if (Category == S::PC_Object || Category == S::PC_Interface)
		{
			UClass* Class = Cast<UClass>(SubObject);
			return FScriptAssembler::AddObjectProperty(Owner, N, Class ? Class : UObject::StaticClass(), Flags);
		}
		else if (Category == S::PC_Class)
		{
			UClass* Class = Cast<UClass>(SubObject);
			return FScriptAssembler::AddClassProperty(Owner, N, Class ? Class : UObject::StaticClass(), Flags);
		}
		else if (Category == S::PC_Struct)
		{
			UScriptStruct* Struct = Cast<UScriptStruct>(SubObject);
			if (!Struct)
			{
				return nullptr;
			}
			Property = new FStructProperty(Owner, Name, RF_Public, 0, Flags, Struct);
		}
		if (Property)
		{
			Owner->AddCppProperty(Property);
		}
		return Property;
	}
}
