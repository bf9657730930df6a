/*
 * Edits the parts of a Blueprint asset: its graphs, its member variables and their metadata. The
 * changes follow one pattern: check the arguments, open an undo transaction, call Modify, change
 * the lists, then mark the Blueprint dirty. Modify has to come before the change, because it
 * records the state that undo restores. CreateNewGraph only makes a graph; one of the Add methods
 * must then put it in the Blueprint's lists.
 */
#include "Kismet2/BlueprintEditorUtils.h"

#include "EdGraphSchema_K2.h"
#include "K2Node_FunctionTerminator.h"
#include "ScopedTransaction.h"

namespace
{
	const FText AddGraph = FText::FromString(TEXT("Add Graph"));
	const FText RemoveGraphText = FText::FromString(TEXT("Remove Graph"));
	const FText AddVariable = FText::FromString(TEXT("Add Variable"));
	const FText ChangeMetaData = FText::FromString(TEXT("Change Variable Metadata"));

	FBPVariableDescription* FindVariable(UBlueprint* Blueprint, FName VarName)
	{
		return Blueprint ? Blueprint->FindVariable(VarName) : nullptr;
	}
}

UBlueprint* FBlueprintEditorUtils::FindBlueprintForGraph(const UEdGraph* Graph)
{
	// Walks up the chain of outers, so a graph nested inside another graph or node still finds its
	// Blueprint.
	for (UObject* Outer = Graph ? Graph->GetOuter() : nullptr; Outer; Outer = Outer->GetOuter())
	{
		if (UBlueprint* Blueprint = Cast<UBlueprint>(Outer))
		{
			return Blueprint;
		}
	}
	return nullptr;
}

UBlueprint* FBlueprintEditorUtils::FindBlueprintForNode(const UEdGraphNode* Node)
{
	return Node ? FindBlueprintForGraph(Node->GetGraph()) : nullptr;
}

void FBlueprintEditorUtils::MarkBlueprintAsModified(UBlueprint* Blueprint)
{
	if (!Blueprint)
	{
		return;
	}
	// The status asks for a new compile, while the package flag asks for a save.
	Blueprint->Status = BS_Dirty;
	Blueprint->MarkPackageDirty();
}

void FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(UBlueprint* Blueprint)
{
	MarkBlueprintAsModified(Blueprint);
}

UEdGraph* FBlueprintEditorUtils::CreateNewGraph(UObject* ParentScope, FName GraphName, TSubclassOf<UEdGraphSchema> SchemaClass)
{
	// The graph's name is the function's or event graph's name: kept as given while it is free.
	const FName Name = FindObject<UObject>(ParentScope, *GraphName.ToString()) ? MakeUniqueObjectName(ParentScope, UEdGraph::StaticClass(), GraphName) : GraphName;
	UEdGraph* Graph = NewObject<UEdGraph>(ParentScope, Name, RF_Transactional);
	Graph->Schema = SchemaClass;
	Graph->GraphGuid = FGuid::NewGuid();
	return Graph;
}

// Registers the graph and gives it an entry node, plus a result node where one is needed. The
// graph's name is used as the function's name, so it must be final before this call.
void FBlueprintEditorUtils::AddFunctionGraph(UBlueprint* Blueprint, UEdGraph* Graph, bool bIsUserCreated, UClass* SignatureFromClass)
{
	checkf(Blueprint && Graph, TEXT("AddFunctionGraph may only be called with a Blueprint and a graph"));
	const FScopedTransaction Transaction(AddGraph);
	Blueprint->Modify();
	Blueprint->FunctionGraphs.Add(Graph);

	FGraphNodeCreator<UK2Node_FunctionEntry> EntryCreator(*Graph);
	UK2Node_FunctionEntry* Entry = EntryCreator.CreateNode();
	// Stays null when no class is given or when the class has no function of this name; both cases
	// are treated as a new function of this Blueprint.
	const UFunction* Signature = SignatureFromClass ? SignatureFromClass->FindFunctionByName(Graph->GetFName()) : nullptr;
	if (Signature)
	{
		// An overridden function refers to the class that declares it and gets no extra flags
		// here.
		Entry->FunctionReference.SetExternalMember(Graph->GetFName(), SignatureFromClass);
	}
	else
	{
		Entry->FunctionReference.SetSelfMember(Graph->GetFName());
		int32 Flags = FUNC_BlueprintCallable | FUNC_BlueprintEvent | FUNC_Public;
		if (Blueprint->BlueprintType == BPTYPE_FunctionLibrary)
		{
			Flags |= FUNC_Static;
		}
		if (Blueprint->BlueprintType == BPTYPE_Const)
		{
			Flags |= FUNC_Const;
		}
		Entry->ExtraFlags = Flags;
	}
	// Finalize creates the entry's pins, so the function reference must be set before it and the
	// pins may be used only after it.
	EntryCreator.Finalize();

	// The result node is left out only for a graph that was not made by the user and whose
	// inherited signature returns nothing.
	if (bIsUserCreated || !Signature || Signature->GetReturnProperty())
	{
		FGraphNodeCreator<UK2Node_FunctionResult> ResultCreator(*Graph);
		UK2Node_FunctionResult* Result = ResultCreator.CreateNode();
		// Both nodes must refer to the same function, so the entry's reference is copied, whether
		// inherited or self.
		Result->FunctionReference = Entry->FunctionReference;
		Result->NodePosX = 400;
		ResultCreator.Finalize();
		GetDefault<UEdGraphSchema_K2>()->TryCreateConnection(Entry->GetThenPin(), Result->GetExecPin());
	}
	MarkBlueprintAsStructurallyModified(Blueprint);
}

void FBlueprintEditorUtils::AddUbergraphPage(UBlueprint* Blueprint, UEdGraph* Graph)
{
	checkf(Blueprint && Graph, TEXT("AddUbergraphPage may only be called with a Blueprint and a graph"));
	const FScopedTransaction Transaction(AddGraph);
	Blueprint->Modify();
	Blueprint->UbergraphPages.Add(Graph);
	MarkBlueprintAsStructurallyModified(Blueprint);
}

void FBlueprintEditorUtils::AddMacroGraph(UBlueprint* Blueprint, UEdGraph* Graph)
{
	checkf(Blueprint && Graph, TEXT("AddMacroGraph may only be called with a Blueprint and a graph"));
	const FScopedTransaction Transaction(AddGraph);
	Blueprint->Modify();
	Blueprint->MacroGraphs.Add(Graph);
	MarkBlueprintAsStructurallyModified(Blueprint);
}

bool FBlueprintEditorUtils::RemoveGraph(UBlueprint* Blueprint, UEdGraph* Graph)
{
	if (!Blueprint || !Graph || !UEdGraphSchema_K2::CanEditGraph(Graph))
	{
		return false;
	}
	const FScopedTransaction Transaction(RemoveGraphText);
	Blueprint->Modify();
	bool bRemoved = false;
	// All four lists and the interface graphs are searched without stopping at the first hit, so
	// no list keeps a reference to the graph.
	for (TArray<TObjectPtr<UEdGraph>>* List : {&Blueprint->FunctionGraphs, &Blueprint->UbergraphPages, &Blueprint->MacroGraphs, &Blueprint->DelegateSignatureGraphs})
	{
		bRemoved |= List->Remove(Graph) > 0;
	}
	for (FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
	{
		bRemoved |= Interface.Graphs.Remove(Graph) > 0;
	}
	if (bRemoved)
	{
		MarkBlueprintAsStructurallyModified(Blueprint);
	}
	return bRemoved;
}

// Fails without changing anything when the Blueprint is null, the name is None, or the Blueprint
// already has a variable of that name.
bool FBlueprintEditorUtils::AddMemberVariable(UBlueprint* Blueprint, FName VarName, const FEdGraphPinType& VarType, const FString& DefaultValue)
{
	if (!Blueprint || VarName.IsNone() || Blueprint->FindVariable(VarName))
	{
		return false;
	}
	const FScopedTransaction Transaction(AddVariable);
	Blueprint->Modify();
	// The reference points into the array, so nothing may be added to NewVariables until the
	// fields are filled in.
	FBPVariableDescription& Variable = Blueprint->NewVariables.AddDefaulted_GetRef();
	Variable.VarName = VarName;
	// Gives the variable an identity that does not depend on its name.
	Variable.VarGuid = FGuid::NewGuid();
	Variable.VarType = VarType;
	Variable.FriendlyName = VarName.ToString();
	Variable.DefaultValue = DefaultValue;
	// Editable in the class defaults and visible to graphs, but not editable on placed instances.
	Variable.PropertyFlags = CPF_Edit | CPF_BlueprintVisible | CPF_DisableEditOnInstance;
	Variable.Category = FText::FromString(TEXT("Default"));
	MarkBlueprintAsStructurallyModified(Blueprint);
	return true;
}

void FBlueprintEditorUtils::SetBlueprintVariableMetaData(UBlueprint* Blueprint, FName VarName, FName MetaDataKey, const FString& MetaDataValue)
{
	// Checked before the transaction opens, so an unknown variable leaves no undo entry and does
	// not dirty the Blueprint.
	if (!FindVariable(Blueprint, VarName))
	{
		return;
	}
	const FScopedTransaction Transaction(ChangeMetaData);
	Blueprint->Modify();
	FindVariable(Blueprint, VarName)->SetMetaData(MetaDataKey, MetaDataValue);
	MarkBlueprintAsModified(Blueprint);
}

void FBlueprintEditorUtils::RemoveBlueprintVariableMetaData(UBlueprint* Blueprint, FName VarName, FName MetaDataKey)
{
	if (!FindVariable(Blueprint, VarName))
	{
		return;
	}
	const FScopedTransaction Transaction(ChangeMetaData);
	Blueprint->Modify();
	FindVariable(Blueprint, VarName)->RemoveMetaData(MetaDataKey);
	MarkBlueprintAsModified(Blueprint);
}

FString FBlueprintEditorUtils::GetBlueprintVariableMetaData(const UBlueprint* Blueprint, FName VarName, FName MetaDataKey)
{
	// The cast is needed to call FindVariable on a const Blueprint; the variable is only read
	// here. A null Blueprint or unknown variable gives an empty string.
	const FBPVariableDescription* Variable = Blueprint ? const_cast<UBlueprint*>(Blueprint)->FindVariable(VarName) : nullptr;
	return Variable ? Variable->GetMetaData(MetaDataKey) : FString();
}
