/*
 * Defines the names that pins and metadata are matched by, and the rules for editing Blueprint
 * graphs. Edits go through the same steps: ask the editor hooks whether the pin or node may
 * change, open an undo transaction, then pass the work to the base schema. Linking adds a check by
 * CanCreateConnection, which uses ArePinTypesCompatible for data pins. Pin types can be derived
 * from reflected properties with ConvertPropertyToPinType, and the compatibility test relies on
 * the categories and objects filled in there.
 */
#include "EdGraphSchema_K2.h"

#include "EdGraph/EdGraph.h"
#include "Editor/EditorHookSlots.h"
#include "K2Node.h"
#include "ScopedTransaction.h"
#include "UObject/UnrealType.h"

// Turns each line below into the definition of one static FName member. The text is what gets
// compared at run time, so two members with equal text, such as PN_Then and PN_CastSucceeded, name
// the same pin.
#define SCHEMA_NAME(Member, Text) const FName UEdGraphSchema_K2::Member(TEXT(Text));
SCHEMA_NAME(PC_Exec, "exec")
SCHEMA_NAME(PC_Boolean, "bool")
SCHEMA_NAME(PC_Byte, "byte")
SCHEMA_NAME(PC_Int, "int")
SCHEMA_NAME(PC_Int64, "int64")
SCHEMA_NAME(PC_Real, "real")
SCHEMA_NAME(PC_Float, "float")
SCHEMA_NAME(PC_Double, "double")
SCHEMA_NAME(PC_Name, "name")
SCHEMA_NAME(PC_String, "string")
SCHEMA_NAME(PC_Text, "text")
SCHEMA_NAME(PC_Struct, "struct")
SCHEMA_NAME(PC_Object, "object")
SCHEMA_NAME(PC_Class, "class")
SCHEMA_NAME(PC_SoftObject, "softobject")
SCHEMA_NAME(PC_SoftClass, "softclass")
SCHEMA_NAME(PC_Interface, "interface")
SCHEMA_NAME(PC_Enum, "enum")
SCHEMA_NAME(PC_Delegate, "delegate")
SCHEMA_NAME(PC_MCDelegate, "mcdelegate")
SCHEMA_NAME(PC_Wildcard, "wildcard")
SCHEMA_NAME(PSC_Self, "self")
SCHEMA_NAME(PN_Execute, "execute")
SCHEMA_NAME(PN_Then, "then")
SCHEMA_NAME(PN_Else, "else")
SCHEMA_NAME(PN_Condition, "Condition")
SCHEMA_NAME(PN_ReturnValue, "ReturnValue")
SCHEMA_NAME(PN_Self, "self")
SCHEMA_NAME(PN_ObjectToCast, "Object")
SCHEMA_NAME(PN_CastSucceeded, "then")
SCHEMA_NAME(PN_CastFailed, "CastFailed")
SCHEMA_NAME(FN_ExecuteUbergraphBase, "ExecuteUbergraph")
SCHEMA_NAME(MD_WildcardParameter, "CustomStructureParam")
SCHEMA_NAME(MD_Latent, "Latent")
SCHEMA_NAME(MD_LatentInfo, "LatentInfo")
#undef SCHEMA_NAME

namespace
{
	const FText EditPinDefault = FText::FromString(TEXT("Change Pin Value"));
	const FText MakeLink = FText::FromString(TEXT("Create Pin Link"));
	const FText BreakLinks = FText::FromString(TEXT("Break Pin Links"));
	const FText DeleteNode = FText::FromString(TEXT("Delete Node"));
	const FText AddNode = FText::FromString(TEXT("Add Node"));

	// Object and interface pins are compared by class and may be mixed. Class and soft reference
	// categories are not included, so they link only to their own category.
	bool IsObjectCategory(FName Category)
	{
		return Category == UEdGraphSchema_K2::PC_Object || Category == UEdGraphSchema_K2::PC_Interface;
	}
}

// Without a bound hook every pin may be edited; a bound hook has the final say. The node and graph
// checks below follow the same rule.
bool UEdGraphSchema_K2::CanEditPin(const UEdGraphPin* Pin)
{
	return !FEditorHookSlots::PinEdit.IsBound() || FEditorHookSlots::PinEdit.Execute(Pin);
}

// Deleting a node asks with bDeclarationChange true and adding one asks with false, so a hook can
// answer the two differently.
bool UEdGraphSchema_K2::CanEditNode(const UEdGraphNode* Node, bool bDeclarationChange)
{
	return !FEditorHookSlots::NodeEdit.IsBound() || FEditorHookSlots::NodeEdit.Execute(Node, bDeclarationChange);
}

bool UEdGraphSchema_K2::CanEditGraph(const UEdGraph* Graph)
{
	return !FEditorHookSlots::GraphEdit.IsBound() || FEditorHookSlots::GraphEdit.Execute(Graph);
}

namespace
{
	// The category, sub-category and object of a single value of Value's type; false for a type
	// pins cannot carry.
	bool ConvertValueProperty(const FProperty* Value, FEdGraphPinType& Out)
	{
		using S = UEdGraphSchema_K2;
		// The order of the casts matters. Class and soft class properties derive from the object
		// property types, so they must be tested before soft object and FObjectPropertyBase;
		// otherwise a class reference would become a plain object pin.
		if (CastField<FBoolProperty>(Value))
		{
			Out.PinCategory = S::PC_Boolean;
		}
		else if (const FByteProperty* Byte = CastField<FByteProperty>(Value))
		{
			Out.PinCategory = S::PC_Byte;
			// Enum is null for a plain byte, which leaves the pin without an object and so able to
			// accept any byte.
			Out.PinSubCategoryObject = Byte->Enum;
		}
		else if (const FEnumProperty* Enum = CastField<FEnumProperty>(Value))
		{
			// An enum property shares the byte category with the old style enum byte above, so
			// both give the same pin type for the same enum.
			Out.PinCategory = S::PC_Byte;
			Out.PinSubCategoryObject = Enum->GetEnum();
		}
		else if (CastField<FIntProperty>(Value))
		{
			Out.PinCategory = S::PC_Int;
		}
		else if (CastField<FInt64Property>(Value))
		{
			Out.PinCategory = S::PC_Int64;
		}
		else if (CastField<FFloatProperty>(Value))
		{
			// Float and double share one category and differ only in the sub-category.
			// ArePinTypesCompatible does not compare that for numbers, so the two can be linked.
			Out.PinCategory = S::PC_Real;
			Out.PinSubCategory = S::PC_Float;
		}
		else if (CastField<FDoubleProperty>(Value))
		{
			Out.PinCategory = S::PC_Real;
			Out.PinSubCategory = S::PC_Double;
		}
		else if (CastField<FNameProperty>(Value))
		{
			Out.PinCategory = S::PC_Name;
		}
		else if (CastField<FStrProperty>(Value))
		{
			Out.PinCategory = S::PC_String;
		}
		else if (CastField<FTextProperty>(Value))
		{
			Out.PinCategory = S::PC_Text;
		}
		else if (const FStructProperty* Struct = CastField<FStructProperty>(Value))
		{
			Out.PinCategory = S::PC_Struct;
			Out.PinSubCategoryObject = Struct->Struct;
		}
		else if (const FClassProperty* Class = CastField<FClassProperty>(Value))
		{
			Out.PinCategory = S::PC_Class;
			Out.PinSubCategoryObject = Class->MetaClass;
		}
		else if (const FSoftClassProperty* SoftClass = CastField<FSoftClassProperty>(Value))
		{
			Out.PinCategory = S::PC_SoftClass;
			Out.PinSubCategoryObject = SoftClass->PropertyClass;
		}
		else if (const FSoftObjectProperty* SoftObject = CastField<FSoftObjectProperty>(Value))
		{
			Out.PinCategory = S::PC_SoftObject;
			Out.PinSubCategoryObject = SoftObject->PropertyClass;
		}
		else if (const FObjectPropertyBase* Object = CastField<FObjectPropertyBase>(Value))
		{
			// This also catches the other kinds of object reference that derive from the same
			// base, such as weak pointers.
			Out.PinCategory = S::PC_Object;
			Out.PinSubCategoryObject = Object->PropertyClass;
		}
		else if (const FInterfaceProperty* Interface = CastField<FInterfaceProperty>(Value))
		{
			Out.PinCategory = S::PC_Interface;
			Out.PinSubCategoryObject = Interface->InterfaceClass;
		}
		else
		{
			return false;
		}
		return true;
	}
}

// Describes a property as a pin type by splitting off the container and converting the element. A
// TMap<FName, float> gives container Map, category "name" for the key, and "real" with "float" in
// PinValueType for the value. When the result is false, TypeOut may be partly filled and must not
// be used.
bool UEdGraphSchema_K2::ConvertPropertyToPinType(const FProperty* Property, FEdGraphPinType& TypeOut) const
{
	// Starts from a blank type so that nothing from the caller's earlier value survives, for
	// example a sub-category that the branches above leave untouched.
	TypeOut = FEdGraphPinType();
	if (!Property)
	{
		return false;
	}
	const FProperty* Value = Property;
	if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
	{
		TypeOut.ContainerType = EPinContainerType::Array;
		Value = Array->Inner;
	}
	else if (const FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		TypeOut.ContainerType = EPinContainerType::Set;
		Value = Set->ElementProp;
	}
	else if (const FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		TypeOut.ContainerType = EPinContainerType::Map;
		// The key takes the pin's main type fields and the value goes to PinValueType, so the
		// value needs a temporary type of its own.
		Value = Map->KeyProp;
		FEdGraphPinType MapValue;
		if (!ConvertValueProperty(Map->ValueProp, MapValue))
		{
			return false;
		}
		TypeOut.PinValueType.TerminalCategory = MapValue.PinCategory;
		TypeOut.PinValueType.TerminalSubCategory = MapValue.PinSubCategory;
		TypeOut.PinValueType.TerminalSubCategoryObject = MapValue.PinSubCategoryObject;
	}
	// The flags are read from the outer property, since it is the container that is passed by
	// reference or const, not its element.
	TypeOut.bIsReference = Property->HasAnyPropertyFlags(CPF_ReferenceParm);
	TypeOut.bIsConst = Property->HasAnyPropertyFlags(CPF_ConstParm);
	return ConvertValueProperty(Value, TypeOut);
}

// The order of arguments matters: an output of a subclass fits an input of its parent class, but
// not the reverse.
bool UEdGraphSchema_K2::ArePinTypesCompatible(const FEdGraphPinType& Output, const FEdGraphPinType& Input) const
{
	if (IsWildcard(Output) || IsWildcard(Input))
	{
		// With exactly one wildcard the second test is true, so it takes any type and any
		// container. Two wildcards link only when their containers match, for example array to
		// array but not array to single value.
		return Output.ContainerType == Input.ContainerType || IsWildcard(Output) != IsWildcard(Input);
	}
	if (Output.ContainerType != Input.ContainerType)
	{
		return false;
	}
	if (IsObjectCategory(Output.PinCategory) && IsObjectCategory(Input.PinCategory))
	{
		const UClass* OutClass = Cast<UClass>(Output.PinSubCategoryObject.Get());
		const UClass* InClass = Cast<UClass>(Input.PinSubCategoryObject.Get());
		// "self" pins and untyped pins take any object; otherwise the output must be a subclass.
		return Output.PinSubCategory == PSC_Self || Input.PinSubCategory == PSC_Self || !OutClass || !InClass || OutClass->IsChildOf(InClass);
	}
	if (Output.PinCategory != Input.PinCategory)
	{
		return false;
	}
	if (Output.PinCategory == PC_Struct || Output.PinCategory == PC_Byte || Output.PinCategory == PC_Class)
	{
		// An input without an object accepts any output of its category. An enum byte can
		// therefore feed a plain byte input, while a plain byte cannot feed an enum input, because
		// the objects differ and the input names one.
		return Output.PinSubCategoryObject == Input.PinSubCategoryObject || !Input.PinSubCategoryObject.Get();
	}
	// For the remaining categories, equal category and container are enough.
	return true;
}

// Tests run from general to specific: the base schema, edit permission, execution against data,
// then data types. An allowed link answers with which side must drop its existing links.
const FPinConnectionResponse UEdGraphSchema_K2::CanCreateConnection(const UEdGraphPin* A, const UEdGraphPin* B) const
{
	const FPinConnectionResponse Base = Super::CanCreateConnection(A, B);
	if (Base.IsFatal())
	{
		return Base;
	}
	if (!CanEditPin(A) || !CanEditPin(B))
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("The pin is read-only"));
	}
	// The pins may arrive in either order. Only A's direction is read, and B is taken to be the
	// other end.
	const UEdGraphPin* Output = A->Direction == EGPD_Output ? A : B;
	const UEdGraphPin* Input = A->Direction == EGPD_Output ? B : A;
	// True when exactly one of the two is an execution pin.
	if (IsExecPin(*Output) != IsExecPin(*Input))
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Execution and data pins cannot be linked"));
	}
	if (IsExecPin(*Output))
	{
		// One link leaves an execution output.
		return FPinConnectionResponse(Output == A ? CONNECT_RESPONSE_BREAK_OTHERS_A : CONNECT_RESPONSE_BREAK_OTHERS_B, TEXT("Replace existing output connections"));
	}
	if (!ArePinTypesCompatible(Output->PinType, Input->PinType))
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("The pin types are not compatible"));
	}
	// One link enters a data input.
	return FPinConnectionResponse(Input == A ? CONNECT_RESPONSE_BREAK_OTHERS_A : CONNECT_RESPONSE_BREAK_OTHERS_B, TEXT("Replace existing input connections"));
}

bool UEdGraphSchema_K2::TryCreateConnection(UEdGraphPin* A, UEdGraphPin* B) const
{
	if (!CanCreateConnection(A, B).CanSafeConnect())
	{
		return false;
	}
	// Opened after the check, so a refused link leaves no entry in the undo history.
	const FScopedTransaction Transaction(MakeLink);
	return Super::TryCreateConnection(A, B);
}

void UEdGraphSchema_K2::BreakPinLinks(UEdGraphPin& TargetPin, bool bSendsNodeNotification) const
{
	if (!CanEditPin(&TargetPin))
	{
		return;
	}
	const FScopedTransaction Transaction(BreakLinks);
	Super::BreakPinLinks(TargetPin, bSendsNodeNotification);
}

void UEdGraphSchema_K2::BreakSinglePinLink(UEdGraphPin* SourcePin, UEdGraphPin* TargetPin) const
{
	// A link is stored on both of its pins, so both must be editable before it is broken.
	if (!SourcePin || !TargetPin || !CanEditPin(SourcePin) || !CanEditPin(TargetPin))
	{
		return;
	}
	const FScopedTransaction Transaction(BreakLinks);
	Super::BreakSinglePinLink(SourcePin, TargetPin);
}

// A read-only pin keeps its value without any message, so a caller that needs to know must ask
// CanEditPin first. The object and text versions below behave the same.
void UEdGraphSchema_K2::TrySetDefaultValue(UEdGraphPin& Pin, const FString& NewDefaultValue, bool bMarkAsModified) const
{
	if (!CanEditPin(&Pin))
	{
		return;
	}
	const FScopedTransaction Transaction(EditPinDefault);
	Super::TrySetDefaultValue(Pin, NewDefaultValue, bMarkAsModified);
}

void UEdGraphSchema_K2::TrySetDefaultObject(UEdGraphPin& Pin, UObject* NewDefaultObject, bool bMarkAsModified) const
{
	if (!CanEditPin(&Pin))
	{
		return;
	}
	const FScopedTransaction Transaction(EditPinDefault);
	Super::TrySetDefaultObject(Pin, NewDefaultObject, bMarkAsModified);
}

void UEdGraphSchema_K2::TrySetDefaultText(UEdGraphPin& Pin, const FText& NewDefaultText, bool bMarkAsModified) const
{
	if (!CanEditPin(&Pin))
	{
		return;
	}
	const FScopedTransaction Transaction(EditPinDefault);
	Super::TrySetDefaultText(Pin, NewDefaultText, bMarkAsModified);
}

bool UEdGraphSchema_K2::ShouldHidePinDefaultValue(UEdGraphPin* Pin) const
{
	// A read-only pin's default is hidden as well, so no edit box is offered for a value that
	// TrySetDefaultValue would refuse.
	return Super::ShouldHidePinDefaultValue(Pin) || IsExecPin(*Pin) || !CanEditPin(Pin);
}

bool UEdGraphSchema_K2::SafeDeleteNodeFromGraph(UEdGraph* Graph, UEdGraphNode* Node) const
{
	if (!Graph || !Node || !CanEditNode(Node, true))
	{
		return false;
	}
	const FScopedTransaction Transaction(DeleteNode);
	return Super::SafeDeleteNodeFromGraph(Graph, Node);
}

UEdGraphNode* UEdGraphSchema_K2::AddNodeToGraph(UEdGraph* Graph, UEdGraphNode* NewNode, int32 PosX, int32 PosY) const
{
	// The node must have been created with Graph as its outer; a node from elsewhere stops the
	// program here instead of being moved.
	checkf(Graph && NewNode && NewNode->GetOuter() == Graph, TEXT("AddNodeToGraph may only be called with a node made inside the graph"));
	if (!CanEditNode(NewNode, false))
	{
		// A refused node is not added to the graph, so callers must handle null.
		return nullptr;
	}
	const FScopedTransaction Transaction(AddNode);
	// Without this flag the node's later changes would not be recorded for undo.
	NewNode->SetFlags(RF_Transactional);
	NewNode->NodePosX = PosX;
	NewNode->NodePosY = PosY;
	// An existing guid is kept, so references made to the node by guid stay valid.
	if (!NewNode->NodeGuid.IsValid())
	{
		NewNode->CreateNewGuid();
	}
	Graph->AddNode(NewNode, true);
	// A node that already has pins keeps them; allocating again would add a second set.
	if (NewNode->Pins.IsEmpty())
	{
		NewNode->AllocateDefaultPins();
	}
	// Called last, so that the node's own placement code finds it in the graph with its position,
	// guid and pins set.
	NewNode->PostPlacedNewNode();
	return NewNode;
}
