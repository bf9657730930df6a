/*
 * Builds the variables, functions and event graph of a Blueprint from JSON and compiles them.
 * Compile runs the stages in order: variables, then functions, then the event graph, then the
 * Blueprint compiler. Each graph is filled in two passes, nodes before links, with a map from the
 * JSON names to the nodes made so far. A failing step stores its message in Error through Fail and
 * returns false, which ends the later stages. After a failure Compile drops the graphs itself;
 * after a success they stay, so that the caller can save them before calling DropGraphs.
 */
#include "ReadableBlueprintGraphs.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "JsonObjectConverter.h"
#include "K2Node.h"
#include "K2Node_CallFunction.h"
#include "K2Node_FunctionTerminator.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	using S = UEdGraphSchema_K2;

	// The names under which JSON reaches the two nodes a function graph starts with, whatever
	// their objects are called.
	const TCHAR* const EntryName = TEXT("Entry");
	const TCHAR* const ResultName = TEXT("Result");

	// The pin categories a declaration may name, and whether the category needs an object (the
	// class, struct or enum after the ':').
	bool IsKnownCategory(const FName Category, bool& bOutNeedsObject)
	{
		static const FName Plain[] = {S::PC_Boolean, S::PC_Byte, S::PC_Int, S::PC_Int64, S::PC_Real, S::PC_Float, S::PC_Double, S::PC_Name, S::PC_String, S::PC_Text};
		static const FName WithObject[] = {S::PC_Struct, S::PC_Object, S::PC_Class, S::PC_SoftObject, S::PC_SoftClass, S::PC_Interface, S::PC_Enum};
		// The flag has a meaning only when the function returns true; for an unknown category it
		// is left true.
		bOutNeedsObject = false;
		for (const FName Each : Plain)
		{
			if (Each == Category)
			{
				return true;
			}
		}
		bOutNeedsObject = true;
		for (const FName Each : WithObject)
		{
			if (Each == Category)
			{
				return true;
			}
		}
		return false;
	}

	// Pins of these categories hold their default as an object pointer. Soft references, structs
	// and enums are not among them and take the text route in SetDefaults.
	bool IsObjectCategory(const FName Category)
	{
		return Category == S::PC_Object || Category == S::PC_Class || Category == S::PC_Interface;
	}
}

// Presence decides, not content: an empty "Functions" array is enough to send the Blueprint
// through the compiler.
bool FReadableBlueprintGraphs::Describes(const FJsonObject& Asset)
{
	return Asset.HasField(TEXT("Variables")) || Asset.HasField(TEXT("Functions")) || Asset.HasField(TEXT("EventGraph"));
}

// Returns false in every case, so a caller can record the message and leave in one statement.
// Compile hands the message on.
bool FReadableBlueprintGraphs::Fail(const FString& Message)
{
	Error = Relative + TEXT(": ") + Message;
	return false;
}

// bBuilt guards each stage, so after a failure the rest is skipped and the first message survives.
// Variables come first because nodes in the graphs may refer to them.
bool FReadableBlueprintGraphs::Compile(const FJsonObject& Asset, FString& OutError)
{
	bool bBuilt = AddVariables(Asset);
	const TArray<TSharedPtr<FJsonValue>>* Functions = nullptr;
	if (bBuilt && Asset.HasField(TEXT("Functions")) && !Asset.TryGetArrayField(TEXT("Functions"), Functions))
	{
		bBuilt = Fail(TEXT("\"Functions\" is not an array"));
	}
	for (int32 Index = 0; bBuilt && Functions && Index < Functions->Num(); ++Index)
	{
		bBuilt = AddFunction((*Functions)[Index], Index);
	}
	const TSharedPtr<FJsonObject>* EventGraph = nullptr;
	if (bBuilt && Asset.HasField(TEXT("EventGraph")))
	{
		bBuilt = Asset.TryGetObjectField(TEXT("EventGraph"), EventGraph) ? AddEventGraph(**EventGraph) : Fail(TEXT("\"EventGraph\" is not an object"));
	}
	if (bBuilt)
	{
		FCompilerResultsLog Log;
		FKismetEditorUtilities::CompileBlueprint(&Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
		// The outcome is read from the log: the first error becomes the message, while lesser
		// entries do not stop the cook.
		for (const FCompilerResultsLog::FMessage& Message : Log.Messages)
		{
			if (Message.Severity == FCompilerResultsLog::ESeverity::Error)
			{
				bBuilt = Fail(TEXT("the Blueprint does not compile: ") + Message.Text);
				break;
			}
		}
	}
	if (!bBuilt)
	{
		// Graphs built before the failure would otherwise stay attached to the Blueprint.
		DropGraphs(Blueprint);
	}
	OutError = bBuilt ? FString() : Error;
	return bBuilt;
}

bool FReadableBlueprintGraphs::AddVariables(const FJsonObject& Asset)
{
	const TArray<TSharedPtr<FJsonValue>>* Variables = nullptr;
	if (!Asset.HasField(TEXT("Variables")))
	{
		return true;
	}
	if (!Asset.TryGetArrayField(TEXT("Variables"), Variables))
	{
		return Fail(TEXT("\"Variables\" is not an array"));
	}
	for (int32 Index = 0; Index < Variables->Num(); ++Index)
	{
		// The position stands in for the name until that has been read, so an unnamed third entry
		// is reported as "variable 2".
		const FString Where = FString::Printf(TEXT("variable %d"), Index);
		const TSharedPtr<FJsonObject>* Variable = nullptr;
		FString Name;
		if (!(*Variables)[Index]->TryGetObject(Variable) || !(*Variable)->TryGetStringField(TEXT("Name"), Name) || Name.IsEmpty())
		{
			return Fail(Where + TEXT(" needs a \"Name\""));
		}
		const FString Named = TEXT("variable ") + Name;
		FEdGraphPinType Type;
		FString Default;
		(*Variable)->TryGetStringField(TEXT("Default"), Default);
		if (!ReadType(**Variable, Type, Named))
		{
			return false;
		}
		// The default is handed over as text, and is empty when the declaration gives none.
		if (!FBlueprintEditorUtils::AddMemberVariable(&Blueprint, FName(*Name), Type, Default))
		{
			return Fail(Named + TEXT(" is declared twice"));
		}
		bool bSaveGame = false;
		if ((*Variable)->TryGetBoolField(TEXT("SaveGame"), bSaveGame) && bSaveGame)
		{
			// Last() is the variable just added, since new ones go to the end of the list.
			Blueprint.NewVariables.Last().PropertyFlags |= CPF_SaveGame;
		}
	}
	return true;
}

// Reads "<category>" or "<category>:<object path>", with an optional container.
// "struct:/Script/CoreUObject.Vector" gives the category "struct" and the path of Vector; "int"
// has no colon, so Split leaves Category as the whole text and ObjectPath empty.
bool FReadableBlueprintGraphs::ReadType(const FJsonObject& Declaration, FEdGraphPinType& OutType, const FString& Where)
{
	FString Text;
	if (!Declaration.TryGetStringField(TEXT("Type"), Text) || Text.IsEmpty())
	{
		return Fail(Where + TEXT(" needs a \"Type\""));
	}
	FString Category = Text;
	FString ObjectPath;
	Text.Split(TEXT(":"), &Category, &ObjectPath);
	bool bNeedsObject = false;
	if (!IsKnownCategory(FName(*Category), bNeedsObject))
	{
		return Fail(Where + TEXT(" has the unknown type ") + Text);
	}
	UObject* SubObject = ObjectPath.IsEmpty() ? nullptr : FObjectPropertyBase::FindImportedObject(ObjectPath, nullptr);
	// An object must be found exactly when the category needs one. A bare "struct" fails because
	// nothing was found, and "int" followed by a path fails whether or not the path resolves.
	// Plain "int" passes.
	if (bNeedsObject != (SubObject != nullptr) || (!ObjectPath.IsEmpty() && !SubObject))
	{
		return Fail(Where + TEXT(" has the type ") + Text + (bNeedsObject ? TEXT(", which needs an existing class, struct or enum after ':'") : TEXT(", which takes nothing after ':'")));
	}
	FString Container;
	Declaration.TryGetStringField(TEXT("Container"), Container);
	EPinContainerType ContainerType = EPinContainerType::None;
	if (Container == TEXT("Array") || Container == TEXT("Set"))
	{
		ContainerType = Container == TEXT("Array") ? EPinContainerType::Array : EPinContainerType::Set;
	}
	else if (!Container.IsEmpty())
	{
		return Fail(Where + TEXT(" has the unknown container ") + Container + TEXT(" (Array or Set)"));
	}
	bool bByRef = false;
	Declaration.TryGetBoolField(TEXT("ByRef"), bByRef);
	// Without "Container" and "ByRef" the type is a single value passed by value.
	OutType = FEdGraphPinType(FName(*Category), NAME_None, SubObject, ContainerType, bByRef, false);
	return true;
}

bool FReadableBlueprintGraphs::AddParameters(const FJsonObject& Function, const TCHAR* Field, UEdGraphNode& Terminator, EEdGraphPinDirection Direction,
	const FString& Where)
{
	const TArray<TSharedPtr<FJsonValue>>* Parameters = nullptr;
	if (!Function.HasField(Field))
	{
		return true;
	}
	if (!Function.TryGetArrayField(Field, Parameters))
	{
		return Fail(Where + TEXT(": \"") + Field + TEXT("\" is not an array"));
	}
	for (int32 Index = 0; Index < Parameters->Num(); ++Index)
	{
		const TSharedPtr<FJsonObject>* Parameter = nullptr;
		FString Name;
		if (!(*Parameters)[Index]->TryGetObject(Parameter) || !(*Parameter)->TryGetStringField(TEXT("Name"), Name) || Name.IsEmpty())
		{
			return Fail(FString::Printf(TEXT("%s: %s %d needs a \"Name\""), *Where, Field, Index));
		}
		FEdGraphPinType Type;
		if (!ReadType(**Parameter, Type, Where + TEXT(": parameter ") + Name))
		{
			return false;
		}
		// The search covers all pins of the node, so a parameter cannot take the name of a pin
		// that was there before, either.
		if (Terminator.FindPin(FName(*Name)))
		{
			return Fail(Where + TEXT(": parameter ") + Name + TEXT(" is declared twice"));
		}
		// The cast asserts on any other kind of node; AddFunction passes the graph's entry and
		// result.
		CastChecked<UK2Node_FunctionTerminator>(&Terminator)->CreateUserDefinedPin(FName(*Name), Type, Direction);
	}
	return true;
}

bool FReadableBlueprintGraphs::AddFunction(const TSharedPtr<FJsonValue>& Value, int32 Index)
{
	const TSharedPtr<FJsonObject>* Function = nullptr;
	FString Name;
	if (!Value->TryGetObject(Function) || !(*Function)->TryGetStringField(TEXT("Name"), Name) || Name.IsEmpty())
	{
		return Fail(FString::Printf(TEXT("function %d needs a \"Name\""), Index));
	}
	const FString Where = TEXT("function ") + Name;
	TArray<UEdGraph*> Graphs;
	Blueprint.GetAllGraphs(Graphs);
	// The names of all graphs are compared, not just those of functions, as the new graph is
	// created under this name.
	for (const UEdGraph* Existing : Graphs)
	{
		if (Existing->GetName() == Name)
		{
			return Fail(Where + TEXT(" is declared twice"));
		}
	}
	// A function of the parent class's name overrides it and takes its parameters.
	UClass* Parent = Blueprint.ParentClass.Get();
	const bool bOverride = Parent && Parent->FindFunctionByName(FName(*Name));
	if (bOverride && ((*Function)->HasField(TEXT("Inputs")) || (*Function)->HasField(TEXT("Outputs"))))
	{
		return Fail(Where + TEXT(" overrides the parent's function and takes its parameters: it declares no \"Inputs\" or \"Outputs\""));
	}
	UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(&Blueprint, FName(*Name), S::StaticClass());
	// For an override the parent class is passed as the source of the signature, which is why the
	// JSON may not declare parameters of its own.
	FBlueprintEditorUtils::AddFunctionGraph(&Blueprint, Graph, true, bOverride ? Parent : nullptr);
	FNodes Nodes;
	// Registering the two nodes lets the JSON link to them and set their defaults without
	// declaring a class for them.
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		if (Cast<UK2Node_FunctionEntry>(Node))
		{
			Nodes.Add(EntryName, Node);
		}
		else if (Cast<UK2Node_FunctionResult>(Node))
		{
			Nodes.Add(ResultName, Node);
		}
	}
	// The directions look reversed but are seen from the graph: a function's input flows out of
	// the entry node, and its output flows into the result node. The pins must exist before
	// FillGraph, whose links may name them.
	if (!AddParameters(**Function, TEXT("Inputs"), *Nodes.FindChecked(EntryName), EGPD_Output, Where)
		|| !AddParameters(**Function, TEXT("Outputs"), *Nodes.FindChecked(ResultName), EGPD_Input, Where))
	{
		return false;
	}
	return FillGraph(*Graph, **Function, Nodes, Where);
}

bool FReadableBlueprintGraphs::AddEventGraph(const FJsonObject& Body)
{
	// An event graph page the Blueprint already has is reused, so that no second one is made.
	UEdGraph* Graph = Blueprint.UbergraphPages.IsEmpty() ? nullptr : Blueprint.UbergraphPages[0];
	if (!Graph)
	{
		Graph = FBlueprintEditorUtils::CreateNewGraph(&Blueprint, FName(TEXT("EventGraph")), S::StaticClass());
		FBlueprintEditorUtils::AddUbergraphPage(&Blueprint, Graph);
	}
	// The map starts empty, so unlike in a function the first mention of a node has to give its
	// "Class".
	FNodes Nodes;
	return FillGraph(*Graph, Body, Nodes, TEXT("the event graph"));
}

bool FReadableBlueprintGraphs::FillGraph(UEdGraph& Graph, const FJsonObject& Body, FNodes& Nodes, const FString& Where)
{
	const TArray<TSharedPtr<FJsonValue>>* NodeList = nullptr;
	const TArray<TSharedPtr<FJsonValue>>* Links = nullptr;
	if ((Body.HasField(TEXT("Nodes")) && !Body.TryGetArrayField(TEXT("Nodes"), NodeList)) || (Body.HasField(TEXT("Links")) && !Body.TryGetArrayField(TEXT("Links"), Links)))
	{
		return Fail(Where + TEXT(": \"Nodes\" and \"Links\" are arrays"));
	}
	for (int32 Index = 0; NodeList && Index < NodeList->Num(); ++Index)
	{
		if (!AddNode(Graph, (*NodeList)[Index], Index, Nodes, Where))
		{
			return false;
		}
	}
	// Links wait until all nodes exist, so the order of the nodes in the JSON does not matter.
	for (int32 Index = 0; Links && Index < Links->Num(); ++Index)
	{
		if (!AddLink((*Links)[Index], Index, Nodes, Where))
		{
			return false;
		}
	}
	return true;
}

bool FReadableBlueprintGraphs::AddNode(UEdGraph& Graph, const TSharedPtr<FJsonValue>& Value, int32 Index, FNodes& Nodes, const FString& Where)
{
	const TSharedPtr<FJsonObject>* Fields = nullptr;
	FString Name;
	// A dot is barred because FindPin cuts a link end at its first dot, and such a node could not
	// be addressed.
	if (!Value->TryGetObject(Fields) || !(*Fields)->TryGetStringField(TEXT("Name"), Name) || Name.IsEmpty() || Name.Contains(TEXT(".")))
	{
		return Fail(FString::Printf(TEXT("%s: node %d needs a \"Name\" without '.'"), *Where, Index));
	}
	const FString Named = Where + TEXT(": node ") + Name;
	const TSharedPtr<FJsonObject>* Defaults = nullptr;
	if ((*Fields)->HasField(TEXT("Defaults")) && !(*Fields)->TryGetObjectField(TEXT("Defaults"), Defaults))
	{
		return Fail(Named + TEXT(": \"Defaults\" is not an object"));
	}
	FString ClassPath;
	if (!(*Fields)->TryGetStringField(TEXT("Class"), ClassPath))
	{
		// A node the graph already has (a function's entry and result) takes properties (its GUID)
		// and defaults.
		UEdGraphNode** Existing = Nodes.Find(Name);
		// Without a class the entry means a node already in the map, which may also be one
		// declared earlier in the same list.
		if (!Existing)
		{
			return Fail(Named + TEXT(" needs a \"Class\""));
		}
		const TSharedPtr<FJsonObject>* Properties = nullptr;
		if ((*Fields)->TryGetObjectField(TEXT("Properties"), Properties)
			&& !FJsonObjectConverter::JsonObjectToUStruct(Properties->ToSharedRef(), (*Existing)->GetClass(), *Existing))
		{
			return Fail(Named + TEXT(": the properties do not fit ") + (*Existing)->GetClass()->GetName());
		}
		return !Defaults || SetDefaults(**Existing, **Defaults, Named);
	}
	// This looks at the JSON names, among them "Entry" and "Result"; the later FindObject test
	// looks at the names of objects in the graph, which can differ.
	if (Nodes.Contains(Name))
	{
		return Fail(Named + TEXT(" is declared twice"));
	}
	// A short class name is taken from the BlueprintGraph module: "K2Node_CallFunction" becomes
	// "/Script/BlueprintGraph.K2Node_CallFunction".
	if (!ClassPath.Contains(TEXT("/")))
	{
		ClassPath = TEXT("/Script/BlueprintGraph.") + ClassPath;
	}
	UClass* Class = FindObject<UClass>(nullptr, *ClassPath);
	if (!Class || !Class->IsChildOf(UK2Node::StaticClass()) || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		return Fail(Named + TEXT(" has the class ") + ClassPath + TEXT(", which is not a node class that exists"));
	}
	if (FindObject<UObject>(&Graph, *Name))
	{
		return Fail(Named + TEXT(" is declared twice"));
	}
	UEdGraphNode* Node = NewObject<UEdGraphNode>(&Graph, Class, FName(*Name), RF_Transactional);
	// Comes before the properties, so a GUID given there replaces the new one.
	Node->CreateNewGuid();
	const TSharedPtr<FJsonObject>* Properties = nullptr;
	// The properties must be set before the pins are allocated, because they decide which pins the
	// node has: a call's pins follow from the function it refers to.
	if ((*Fields)->TryGetObjectField(TEXT("Properties"), Properties) && !FJsonObjectConverter::JsonObjectToUStruct(Properties->ToSharedRef(), Class, Node))
	{
		// The graph does not list the node yet, so marking it is the only cleanup.
		Node->MarkAsGarbage();
		return Fail(Named + TEXT(": the properties do not fit ") + Class->GetName());
	}
	Graph.AddNode(Node, false, false);
	if (UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node))
	{
		// A call of another class's function names one that exists; the Blueprint's own functions
		// exist once it compiles, which reports a call that stays unresolved.
		const UFunction* Function = Call->GetTargetFunction();
		if (!Function && !Call->FunctionReference.IsSelfContext())
		{
			return Fail(Named + TEXT(" calls ") + Call->FunctionReference.GetMemberName().ToString() + TEXT(", which is not a function that exists"));
		}
		// A pure function's call has no execution pins, as the editor places it.
		if (Function && !(Properties && (*Properties)->HasField(TEXT("bIsPureFunc"))))
		{
			// A "bIsPureFunc" written in the JSON wins over the function's own flag. The value has
			// to be final before AllocateDefaultPins.
			Call->bIsPureFunc = Function->HasAnyFunctionFlags(FUNC_BlueprintPure);
		}
	}
	Node->AllocateDefaultPins();
	Node->PostPlacedNewNode();
	Nodes.Add(Name, Node);
	// Defaults come last, since they are written into pins that did not exist earlier.
	return !Defaults || SetDefaults(*Node, **Defaults, Named);
}

bool FReadableBlueprintGraphs::SetDefaults(UEdGraphNode& Node, const FJsonObject& Defaults, const FString& Where)
{
	const S* Schema = GetDefault<S>();
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Default : Defaults.Values)
	{
		UEdGraphPin* Pin = Node.FindPin(FName(*Default.Key), EGPD_Input);
		FString Text;
		// An execution pin carries control and no value, so it is refused like a missing pin.
		// Output pins are already left out by the search.
		if (!Pin || Pin->PinType.PinCategory == S::PC_Exec)
		{
			return Fail(Where + TEXT(" has no input pin ") + Default.Key + TEXT(" that takes a default"));
		}
		if (!Default.Value->TryGetString(Text))
		{
			return Fail(Where + TEXT(": the default of pin ") + Default.Key + TEXT(" is not a string"));
		}
		if (IsObjectCategory(Pin->PinType.PinCategory))
		{
			// An empty text clears the reference, while any other text has to name an object that
			// is found.
			UObject* Object = Text.IsEmpty() ? nullptr : FObjectPropertyBase::FindImportedObject(Text, nullptr);
			if (!Text.IsEmpty() && !Object)
			{
				return Fail(Where + TEXT(": the default of pin ") + Default.Key + TEXT(" names no object that exists: ") + Text);
			}
			Schema->TrySetDefaultObject(*Pin, Object, false);
		}
		else if (Pin->PinType.PinCategory == S::PC_Text)
		{
			Schema->TrySetDefaultText(*Pin, FText::FromString(Text), false);
		}
		else
		{
			Schema->TrySetDefaultValue(*Pin, Text, false);
			// The value is read back to learn whether the schema accepted it. The text must
			// therefore be written as the pin stores it; one that the schema stored in another
			// spelling would be refused too.
			if (Pin->DefaultValue != Text)
			{
				return Fail(Where + TEXT(": pin ") + Default.Key + TEXT(" does not take the default ") + Text);
			}
		}
	}
	return true;
}

// Returns null after recording the reason in Error, so callers just pass the failure on.
UEdGraphPin* FReadableBlueprintGraphs::FindPin(const FString& End, const FNodes& Nodes, const FString& Where)
{
	FString NodeName;
	FString PinName;
	// "Add.ReturnValue" gives the node "Add" and the pin "ReturnValue". The cut is at the first
	// dot, so a pin name may contain further dots.
	if (!End.Split(TEXT("."), &NodeName, &PinName))
	{
		Fail(Where + TEXT(": the link end ") + End + TEXT(" is not \"<node>.<pin>\""));
		return nullptr;
	}
	UEdGraphNode* const* Node = Nodes.Find(NodeName);
	if (!Node)
	{
		Fail(Where + TEXT(": the link end ") + End + TEXT(" names no node of the graph"));
		return nullptr;
	}
	UEdGraphPin* Pin = (*Node)->FindPin(FName(*PinName));
	if (!Pin)
	{
		Fail(Where + TEXT(": node ") + NodeName + TEXT(" has no pin ") + PinName);
	}
	return Pin;
}

bool FReadableBlueprintGraphs::AddLink(const TSharedPtr<FJsonValue>& Value, int32 Index, const FNodes& Nodes, const FString& Where)
{
	const TArray<TSharedPtr<FJsonValue>>* Ends = nullptr;
	FString From;
	FString To;
	if (!Value->TryGetArray(Ends) || Ends->Num() != 2 || !(*Ends)[0]->TryGetString(From) || !(*Ends)[1]->TryGetString(To))
	{
		return Fail(FString::Printf(TEXT("%s: link %d is not [\"<node>.<pin>\", \"<node>.<pin>\"]"), *Where, Index));
	}
	UEdGraphPin* A = FindPin(From, Nodes, Where);
	// The second end is not looked up when the first is missing, which keeps the message about the
	// first.
	UEdGraphPin* B = A ? FindPin(To, Nodes, Where) : nullptr;
	if (!B)
	{
		return false;
	}
	const S* Schema = GetDefault<S>();
	// Asked before connecting because the response carries the schema's reason, which goes into
	// the error.
	const FPinConnectionResponse Response = Schema->CanCreateConnection(A, B);
	if (Response.IsFatal() || !Schema->TryCreateConnection(A, B))
	{
		return Fail(Where + TEXT(": cannot link ") + From + TEXT(" to ") + To + (Response.Message.IsEmpty() ? FString() : TEXT(": ") + Response.Message.ToString()));
	}
	return true;
}

// Detaches the graphs so that a later save of the package leaves them out. It takes the Blueprint
// as an argument and needs no builder, so the cooker can call it on any Blueprint.
void FReadableBlueprintGraphs::DropGraphs(UBlueprint& Blueprint)
{
	TArray<UObject*> Inner;
	// Only direct children are gathered, as a nested graph moves along with the one that holds it.
	// The list is made first because the renames below change what lies in the Blueprint.
	GetObjectsWithOuter(&Blueprint, Inner, false);
	for (UObject* Object : Inner)
	{
		if (UEdGraph* Graph = Cast<UEdGraph>(Object))
		{
			// The new outer takes the graph out of the package; the name is made unique because
			// graphs of many Blueprints can meet in the transient package.
			Graph->Rename(*MakeUniqueObjectName(GetTransientPackage(), UEdGraph::StaticClass(), Graph->GetFName()).ToString(), GetTransientPackage());
			Graph->ClearFlags(RF_Standalone | RF_Public);
			Graph->MarkAsGarbage();
		}
	}
	// The lists would otherwise still point to the graphs just marked as garbage.
	Blueprint.UbergraphPages.Reset();
	Blueprint.FunctionGraphs.Reset();
}
