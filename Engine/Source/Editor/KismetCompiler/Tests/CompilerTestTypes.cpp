/*
 * Supplies the objects the compiler tests act on: a node that expands into a call of Bump, a
 * static function that writes to another object, and an async proxy that records how it was
 * started. StartWait and Activate leave what they saw in static state, so a test reads it before
 * the next start overwrites it.
 */
#include "Reflected/CompilerTestTypes.h"

#include "EdGraphSchema_K2.h"
#include "K2Node_CallFunction.h"
#include "KismetCompiler.h"

void UK2Node_CompilerTestExpand::AllocateDefaultPins()
{
	CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Execute);
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Then);
	CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Int, FName(TEXT("Amount")))->DefaultValue = TEXT("0");
}

void UK2Node_CompilerTestExpand::ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph)
{
	if (bFailExpansion)
	{
		CompilerContext.MessageLog.Error(TEXT("@@ refuses to expand"), this);
		return;
	}
	// The function reference is set before the pins are made from it, and the links move last,
	// since they need pins on both nodes.
	UK2Node_CallFunction* Spawned = CompilerContext.SpawnIntermediateNode<UK2Node_CallFunction>(this, SourceGraph);
	Spawned->FunctionReference.SetExternalMember(FName(TEXT("Bump")), UCompilerTestActor::StaticClass());
	Spawned->AllocateDefaultPins();
	CompilerContext.MovePinLinksToIntermediate(*GetExecPin(), *Spawned->GetExecPin());
	CompilerContext.MovePinLinksToIntermediate(*GetThenPin(), *Spawned->GetThenPin());
	CompilerContext.MovePinLinksToIntermediate(*FindPin(TEXT("Amount")), *Spawned->FindPin(TEXT("Amount")));
}

void UCompilerTestActor::Stamp(UCompilerTestActor* Whom, int32 Amount, float Scale)
{
	if (Whom)
	{
		Whom->Counter = Amount;
		Whom->Speed = Scale;
	}
}

UCompilerTestWait* UCompilerTestWait::StartWait(UObject* WorldContextObject, int32 Value)
{
	Last = NewObject<UCompilerTestWait>(WorldContextObject);
	Last->Input = Value;
	return Last;
}

void UCompilerTestWait::Activate()
{
	bActivated = true;
	BoundAtActivation = Done.GetInvocationList().Num() + Failed.GetInvocationList().Num();
}
