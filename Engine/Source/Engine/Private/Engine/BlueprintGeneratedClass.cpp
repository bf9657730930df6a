#include "Engine/BlueprintGeneratedClass.h"

#include "Engine/Blueprint.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

UBlueprintGeneratedClass* UBlueprintGeneratedClass::CreateGeneratedClass(UObject* Outer, FName Name, UClass* Parent, UBlueprint* GeneratedBy)
{
	checkf(Outer && Parent, TEXT("CreateGeneratedClass may only be called with an outer and a parent class"));
	checkf(Parent->ClassConstructor, TEXT("CreateGeneratedClass may only be called with a parent class that has a layout (%s)"), *Parent->GetName());
	UBlueprintGeneratedClass* Class = NewObject<UBlueprintGeneratedClass>(Outer, Name, RF_Public);
	Class->SetSuperStruct(Parent);
	Class->ClassFlags = EClassFlags((Parent->ClassFlags & ~(CLASS_Native | CLASS_Abstract)) | CLASS_CompiledFromBlueprint);
	Class->ClassWithin = Parent->ClassWithin;
	Class->ClassConfigName = Parent->ClassConfigName;
	Class->ClassGeneratedBy = GeneratedBy;
	Class->PropertiesSize = Parent->GetPropertiesSize();
	Class->MinAlignment = Parent->GetMinAlignment();
	Class->StaticLink(true);
	return Class;
}

void UBlueprintGeneratedClass::LinkGeneratedClass()
{
	// The default object's memory has the class's size, so the layout is final before it exists.
	checkf(!GetDefaultObject(false), TEXT("LinkGeneratedClass may only be called before the class default object of %s exists"), *GetName());
	UClass* Parent = GetSuperClass();
	checkf(Parent, TEXT("Internal error: the generated class %s has no parent"), *GetName());
	PropertiesSize = Parent->GetPropertiesSize();
	MinAlignment = Parent->GetMinAlignment();
	StaticLink(true);
	for (UField* Child = Children; Child; Child = Child->Next)
	{
		if (UFunction* Function = Cast<UFunction>(Child))
		{
			Function->Bind();
		}
	}
	ClearFunctionMapsCaches();
	InitializeDefaultObjectFromParent();
}

UObject* UBlueprintGeneratedClass::InitializeDefaultObjectFromParent()
{
	UObject* Default = GetDefaultObject();
	UClass* Parent = GetSuperClass();
	const UObject* ParentDefault = Parent ? Parent->GetDefaultObject() : nullptr;
	if (!ParentDefault)
	{
		return Default;
	}
	for (TFieldIterator<FProperty> It(Parent); It; ++It)
	{
		It->CopyCompleteValue_InContainer(Default, ParentDefault);
	}
	return Default;
}

UDynamicBlueprintBinding* UBlueprintGeneratedClass::GetDynamicBindingObject(const UClass* ThisClass, UClass* BindingClass)
{
	const UBlueprintGeneratedClass* Generated = Cast<UBlueprintGeneratedClass>(ThisClass);
	if (!Generated || !BindingClass)
	{
		return nullptr;
	}
	for (UDynamicBlueprintBinding* Binding : Generated->DynamicBindingObjects)
	{
		if (Binding && Binding->GetClass() == BindingClass)
		{
			return Binding;
		}
	}
	return nullptr;
}
