/*
 * Builds the pins of a node that calls a function and keeps its wildcard pins in step. The
 * function is resolved from FunctionReference against the Blueprint's class whenever it is needed,
 * and its parameters and metadata decide pin direction, hiding, defaults and wildcard roles. When
 * a link changes, PinConnectionListChanged either passes the linked type to SetWildcardGroupType,
 * which spreads it over the group, or returns the group to wildcards once nothing in it is linked.
 * The parent-call node also hides its target pin.
 */
#include "K2Node_CallFunction.h"

#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"

namespace
{
	// The role a parameter plays in its function's wildcard group.
	enum class EWildcardRole
	{
		None,
		Container,
		Element,
		MapValue,
	};

	// The function's metadata Key names the parameter Name.
	bool MetaNames(const UFunction* Function, const TCHAR* Key, const FString& Name)
	{
		return Function->HasMetaData(Key) && Function->GetMetaData(Key) == Name;
	}

	// Unlike MetaNames, this reads the metadata as a comma-separated list: "Item, Other" names
	// both Item and Other, since spaces around each name are trimmed.
	bool ListNames(const UFunction* Function, const TCHAR* Key, FName Name)
	{
		if (!Function->HasMetaData(Key))
		{
			return false;
		}
		TArray<FString> Names;
		Function->GetMetaData(Key).ParseIntoArray(Names, TEXT(","), true);
		for (FString& Listed : Names)
		{
			if (FName(*Listed.TrimStartAndEnd()) == Name)
			{
				return true;
			}
		}
		return false;
	}

	// Functions have at most one wildcard group of each kind, so the role alone finds the group.
	EWildcardRole WildcardRoleOf(const UFunction* Function, FName Param)
	{
		if (!Function)
		{
			return EWildcardRole::None;
		}
		if (ListNames(Function, TEXT("ArrayParm"), Param) || ListNames(Function, TEXT("SetParam"), Param) || ListNames(Function, TEXT("MapParam"), Param))
		{
			return EWildcardRole::Container;
		}
		// Map keys share the role of array items, so only map values need a role of their own.
		if (ListNames(Function, TEXT("ArrayTypeDependentParams"), Param) || ListNames(Function, TEXT("MapKeyParam"), Param))
		{
			return EWildcardRole::Element;
		}
		return ListNames(Function, TEXT("MapValueParam"), Param) ? EWildcardRole::MapValue : EWildcardRole::None;
	}

	// Keeps the container kind: an array of integers becomes an array of wildcards, and a map gets
	// wildcards for both key and value.
	void MakeWildcard(FEdGraphPinType& Type)
	{
		Type.PinCategory = UEdGraphSchema_K2::PC_Wildcard;
		Type.PinSubCategory = NAME_None;
		Type.PinSubCategoryObject = nullptr;
		Type.PinValueType = FEdGraphTerminalType();
		if (Type.IsMap())
		{
			Type.PinValueType.TerminalCategory = UEdGraphSchema_K2::PC_Wildcard;
		}
	}

	UClass* SelfScopeOf(const UK2Node& Node)
	{
		const UBlueprint* Blueprint = Node.GetBlueprint();
		if (!Blueprint)
		{
			return nullptr;
		}
		// The skeleton class comes first because it carries the Blueprint's declarations ahead of
		// a full compile; the parent class is the last resort.
		if (Blueprint->SkeletonGeneratedClass)
		{
			return Blueprint->SkeletonGeneratedClass.Get();
		}
		return Blueprint->GeneratedClass ? Blueprint->GeneratedClass.Get() : Blueprint->ParentClass.Get();
	}
}

UFunction* UK2Node_CallFunction::GetTargetFunction() const
{
	return FunctionReference.ResolveFunction(SelfScopeOf(*this));
}

void UK2Node_CallFunction::SetFromFunction(const UFunction* Function)
{
	checkf(Function, TEXT("SetFromFunction may only be called with a function"));
	UClass* Scope = SelfScopeOf(*this);
	// A function declared by the Blueprint's class or one of its superclasses is referenced
	// through self; others are referenced through their own class.
	FunctionReference.SetFromField(Function, Scope && Scope->IsChildOf(Function->GetOwnerClass()));
	// Code that fills FunctionReference directly, as the async node does, leaves this flag as it
	// was, and with it the choice of exec pins.
	bIsPureFunc = Function->HasAnyFunctionFlags(FUNC_BlueprintPure);
}

void UK2Node_CallFunction::AllocateDefaultPins()
{
	const UFunction* Function = GetTargetFunction();
	// Made before the function is checked, so a call that cannot be resolved still has its exec
	// pins unless it is pure.
	if (!bIsPureFunc)
	{
		CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Execute);
		CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Then);
	}
	if (!Function)
	{
		return;
	}
	if (!Function->HasAnyFunctionFlags(FUNC_Static))
	{
		UEdGraphPin* Self = CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, Function->GetOwnerClass(), UEdGraphSchema_K2::PN_Self);
		if (FunctionReference.IsSelfContext())
		{
			Self->PinType.PinSubCategory = UEdGraphSchema_K2::PSC_Self;
		}
	}
	const UEdGraphSchema_K2* Schema = GetDefault<UEdGraphSchema_K2>();
	for (TFieldIterator<FProperty> It(Function); It; ++It)
	{
		FProperty* Param = *It;
		FEdGraphPinType Type;
		if (!Param->HasAnyPropertyFlags(CPF_Parm) || !Schema->ConvertPropertyToPinType(Param, Type))
		{
			continue;
		}
		// A reference parameter is an input even though it also carries the out flag; the return
		// value and plain out parameters are outputs.
		const bool bOutput = Param->HasAnyPropertyFlags(CPF_ReturnParm) || (Param->HasAnyPropertyFlags(CPF_OutParm) && !Param->HasAnyPropertyFlags(CPF_ReferenceParm));
		if (WildcardRoleOf(Function, Param->GetFName()) != EWildcardRole::None)
		{
			MakeWildcard(Type);
		}
		UEdGraphPin* Pin = CreatePin(bOutput ? EGPD_Output : EGPD_Input, Type, Param->GetFName());
		const FString& Name = Param->GetName();
		Pin->bHidden = !bOutput && MetaNames(Function, TEXT("HidePin"), Name);
		const FString DefaultKey = TEXT("CPP_Default_") + Name;
		// A parameter Count looks up CPP_Default_Count. Without that key, booleans start at
		// "false", integers and bytes at "0" and reals at "0.0".
		if (!bOutput && Function->HasMetaData(*DefaultKey))
		{
			// The C++ default argument; "None" on an object pin is no object.
			const FString& Default = Function->GetMetaData(*DefaultKey);
			const bool bObject = Type.PinCategory == UEdGraphSchema_K2::PC_Object || Type.PinCategory == UEdGraphSchema_K2::PC_Class ||
				Type.PinCategory == UEdGraphSchema_K2::PC_Interface;
			if (!bObject && !Type.IsContainer())
			{
				Pin->DefaultValue = Default;
			}
		}
		else if (!bOutput && Type.PinCategory == UEdGraphSchema_K2::PC_Boolean)
		{
			Pin->DefaultValue = TEXT("false");
		}
		else if (!bOutput && (Type.PinCategory == UEdGraphSchema_K2::PC_Int || Type.PinCategory == UEdGraphSchema_K2::PC_Int64 || Type.PinCategory == UEdGraphSchema_K2::PC_Byte))
		{
			Pin->DefaultValue = TEXT("0");
		}
		else if (!bOutput && Type.PinCategory == UEdGraphSchema_K2::PC_Real)
		{
			Pin->DefaultValue = TEXT("0.0");
		}
	}
	// Runs last, once the pins hold their starting defaults.
	SetAutogeneratedDefaults();
}

UEdGraphPin* UK2Node_CallFunction::FindSelfPin() const
{
	return FindPin(UEdGraphSchema_K2::PN_Self, EGPD_Input);
}

UEdGraphPin* UK2Node_CallFunction::GetReturnValuePin() const
{
	return FindPin(UEdGraphSchema_K2::PN_ReturnValue, EGPD_Output);
}

bool UK2Node_CallFunction::SetWildcardGroupType(UEdGraphPin* Pin, const FEdGraphPinType& Type)
{
	const UFunction* Function = GetTargetFunction();
	// A null pin, or one outside the wildcard group, makes the method return false and change
	// nothing.
	const EWildcardRole Role = Pin ? WildcardRoleOf(Function, Pin->PinName) : EWildcardRole::None;
	if (Role == EWildcardRole::None)
	{
		return false;
	}
	// The element (array, set or map key) and the map value the group takes; unknown stays wildcard.
	FEdGraphPinType Element;
	FEdGraphPinType Value;
	Element.PinCategory = Value.PinCategory = UEdGraphSchema_K2::PC_Wildcard;
	if (Role == EWildcardRole::Container)
	{
		// Given a map of integer to string, Element becomes integer and Value string. An array or
		// set leaves Value a wildcard.
		Element = Type.GetElementType();
		if (Type.IsMap())
		{
			Value = Type.GetElementType(true);
		}
	}
	else
	{
		(Role == EWildcardRole::Element ? Element : Value) = Type.GetElementType();
	}
	for (UEdGraphPin* Member : Pins)
	{
		const EWildcardRole MemberRole = WildcardRoleOf(Function, Member->PinName);
		// A key says nothing about the value type, nor a value about the key type, so neither
		// retypes the other's pins.
		if (MemberRole == EWildcardRole::None || (Role == EWildcardRole::MapValue && MemberRole == EWildcardRole::Element) ||
			(Role == EWildcardRole::Element && MemberRole == EWildcardRole::MapValue))
		{
			continue;
		}
		const FEdGraphPinType& Source = MemberRole == EWildcardRole::MapValue ? Value : Element;
		// A container's main category is its item or key type, so a type that came from a map
		// value must not overwrite it.
		if (MemberRole != EWildcardRole::Container || Role != EWildcardRole::MapValue)
		{
			Member->PinType.PinCategory = Source.PinCategory;
			Member->PinType.PinSubCategory = Source.PinSubCategory;
			Member->PinType.PinSubCategoryObject = Source.PinSubCategoryObject;
		}
		// The value half of a map stays as it is when only a key type is known: a wildcard map
		// given an integer key becomes integer to wildcard.
		if (MemberRole == EWildcardRole::Container && Member->PinType.IsMap() && Role != EWildcardRole::Element)
		{
			Member->PinType.PinValueType.TerminalCategory = Value.PinCategory;
			Member->PinType.PinValueType.TerminalSubCategory = Value.PinSubCategory;
			Member->PinType.PinValueType.TerminalSubCategoryObject = Value.PinSubCategoryObject;
		}
	}
	return true;
}

void UK2Node_CallFunction::PinConnectionListChanged(UEdGraphPin* Pin)
{
	const UFunction* Function = GetTargetFunction();
	if (!Pin || WildcardRoleOf(Function, Pin->PinName) == EWildcardRole::None)
	{
		return;
	}
	// The first link with a known type decides the type of the whole group.
	for (const UEdGraphPin* Linked : Pin->LinkedTo)
	{
		if (!UEdGraphSchema_K2::IsWildcard(Linked->PinType))
		{
			SetWildcardGroupType(Pin, Linked->PinType);
			return;
		}
	}
	// Losing one link does not untype the group while another member is still linked.
	for (UEdGraphPin* Member : Pins)
	{
		if (WildcardRoleOf(Function, Member->PinName) != EWildcardRole::None && !Member->LinkedTo.IsEmpty())
		{
			return;
		}
	}
	for (UEdGraphPin* Member : Pins)
	{
		if (WildcardRoleOf(Function, Member->PinName) != EWildcardRole::None)
		{
			MakeWildcard(Member->PinType);
		}
	}
}

void UK2Node_CallParentFunction::AllocateDefaultPins()
{
	Super::AllocateDefaultPins();
	// Calls to static functions have no self pin to hide.
	if (UEdGraphPin* Self = FindSelfPin())
	{
		Self->bHidden = true;
	}
}
