/*
 * Lets a graph construct an object of a chosen class, and at compile time becomes a call to the
 * engine's SpawnObject function. The result pin takes the type of the class picked on the Class
 * pin, both when the pins are made and when that default changes. ExpandNode then moves the links
 * of each pin to its counterpart on the call.
 */
#include "K2Node_ConstructObjectFromClass.h"

#include "EdGraphSchema_K2.h"
#include "K2Node_CallFunction.h"
#include "Kismet/GameplayStatics.h"
#include "KismetCompiler.h"
#include "Nodes/NodeExpansion.h"

const FName UK2Node_ConstructObjectFromClass::PN_Class(TEXT("Class"));
const FName UK2Node_ConstructObjectFromClass::PN_Outer(TEXT("Outer"));

void UK2Node_ConstructObjectFromClass::CreateCommonPins()
{
	using S = UEdGraphSchema_K2;
	CreatePin(EGPD_Input, S::PC_Exec, S::PN_Execute);
	CreatePin(EGPD_Output, S::PC_Exec, S::PN_Then);
	CreatePin(EGPD_Input, S::PC_Class, GetClassPinBaseClass(), PN_Class);
	// Read only after the Class pin exists, since GetClassToSpawn looks that pin up. Without a
	// choice the result has the base class as its type.
	UClass* Chosen = GetClassToSpawn();
	CreatePin(EGPD_Output, S::PC_Object, Chosen ? Chosen : GetClassPinBaseClass(), S::PN_ReturnValue);
}

void UK2Node_ConstructObjectFromClass::AllocateDefaultPins()
{
	CreateCommonPins();
	CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, UObject::StaticClass(), PN_Outer);
}

void UK2Node_ConstructObjectFromClass::PinDefaultValueChanged(UEdGraphPin* Pin)
{
	UEdGraphPin* Result = FindPin(UEdGraphSchema_K2::PN_ReturnValue, EGPD_Output);
	if (Pin && Pin->PinName == PN_Class && Result)
	{
		UClass* Chosen = GetClassToSpawn();
		Result->PinType.PinSubCategoryObject = Chosen ? Chosen : GetClassPinBaseClass();
	}
}

bool UK2Node_ConstructObjectFromClass::MovePinsTo(FKismetCompilerContext& CompilerContext, UEdGraphNode& Target, TArrayView<const TPair<FName, FName>> Moves)
{
	return K2NodeExpansion::MovePinsTo(CompilerContext, *this, Target, Moves);
}

UClass* UK2Node_ConstructObjectFromClass::GetClassToSpawn() const
{
	const UEdGraphPin* ClassPin = FindPin(PN_Class, EGPD_Input);
	// A linked Class pin gives null even if it holds a default, because the class is then known
	// only at run time.
	return ClassPin && ClassPin->LinkedTo.IsEmpty() ? Cast<UClass>(ClassPin->DefaultObject) : nullptr;
}

void UK2Node_ConstructObjectFromClass::ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph)
{
	using S = UEdGraphSchema_K2;
	const UEdGraphPin* ClassPin = FindPin(PN_Class, EGPD_Input);
	// Either a link or a default is enough here, so GetClassToSpawn, which ignores links, would be
	// too strict a test.
	if (!ClassPin || (ClassPin->LinkedTo.IsEmpty() && !ClassPin->DefaultObject))
	{
		CompilerContext.MessageLog.Error(TEXT("@@ has no class to construct"), this);
		return;
	}
	UK2Node_CallFunction* Call = CompilerContext.SpawnIntermediateNode<UK2Node_CallFunction>(this, SourceGraph);
	Call->FunctionReference.SetExternalMember(FName(TEXT("SpawnObject")), UGameplayStatics::StaticClass());
	Call->AllocateDefaultPins();
	// Pairs run from this node's pin to the call's pin. Only Class changes its name, to
	// ObjectClass.
	const TPair<FName, FName> Moves[] = {{S::PN_Execute, S::PN_Execute}, {S::PN_Then, S::PN_Then}, {PN_Class, FName(TEXT("ObjectClass"))}, {PN_Outer, PN_Outer},
		{S::PN_ReturnValue, S::PN_ReturnValue}};
	MovePinsTo(CompilerContext, *Call, Moves);
}
