/*
 * Compiles a Blueprint into a new generated class and a skeleton class that carries declarations
 * without code. Compile clears old messages and runs FBlueprintCompile, which moves earlier
 * classes aside, adds variables and components, duplicates and expands the graphs, and turns the
 * duplicates into functions and one shared event graph. The context joins the steps: GraphCopies
 * maps author graphs to duplicates, and IntermediateSources maps working nodes back, so messages
 * end on the author's nodes. Apart from a missing parent class, errors do not stop the run, but
 * they leave the new class without code.
 */
#include "KismetCompiler.h"

#include "Compiler/GraphCodeGenerator.h"
#include "Compiler/PinTypeProperties.h"
#include "EdGraphSchema_K2.h"
#include "Editor/EditorHookSlots.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Misc.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"

namespace
{
	using S = UEdGraphSchema_K2;

	// Holds bBeingCompiled for the whole compile.
	struct FCompileScope
	{
		// Remembers the earlier flag instead of assuming false, so a compile started inside
		// another leaves it set for the outer one.
		explicit FCompileScope(UBlueprint* InBlueprint) : Blueprint(InBlueprint), bWasCompiling(InBlueprint->bBeingCompiled) { Blueprint->bBeingCompiled = true; }
		~FCompileScope() { Blueprint->bBeingCompiled = bWasCompiling; }
		UBlueprint* Blueprint;
		bool bWasCompiling;
	};

	// Makes room for a class named Name in Outer: an earlier class of that name is moved away (its
	// objects keep it) so the new one can take the name.
	void RetireClass(UObject* Outer, FName Name)
	{
		if (UClass* Old = FindObject<UClass>(Outer, *Name.ToString()))
		{
			// The link is cut so that the retired class no longer counts as this Blueprint's;
			// PinObjectClass, for one, follows it from class to Blueprint.
			Old->ClassGeneratedBy = nullptr;
			const FString Retired = MakeUniqueObjectName(GetTransientPackage(), Old->GetClass(), FName(*(TEXT("REINST_") + Name.ToString()))).ToString();
			// The default object moves with its class, which keeps the pairing of Default__ and
			// class name and frees the old default's name for the new class. Passing false avoids
			// creating a default object only to retire it.
			if (UObject* OldDefault = Old->GetDefaultObject(false))
			{
				OldDefault->Rename(*(TEXT("Default__") + Retired), GetTransientPackage());
			}
			Old->Rename(*Retired, GetTransientPackage());
		}
	}

	// A by-value input is CPF_Parm alone and an output adds CPF_OutParm. A by-reference pin gets
	// CPF_OutParm too, and CPF_ReferenceParm is then what tells it from a plain output when a call
	// to the function is generated.
	EPropertyFlags ParamFlags(const UEdGraphPin* Pin, bool bOutput)
	{
		EPropertyFlags Flags = CPF_Parm;
		if (bOutput)
		{
			Flags = EPropertyFlags(Flags | CPF_OutParm);
		}
		if (Pin->PinType.bIsReference)
		{
			Flags = EPropertyFlags(Flags | CPF_OutParm | CPF_ReferenceParm);
		}
		return Flags;
	}
}

void FCompilerResultsLog::Add(ESeverity Severity, const TCHAR* Format, UEdGraphNode* Node)
{
	FString Text(Format);
	// Each @@ in the text becomes the node's name, or (none) when there is no node. Notes are
	// stored but not counted, so they change neither the result of a compile nor its status.
	Text.ReplaceInline(TEXT("@@"), Node ? *Node->GetName() : TEXT("(none)"));
	Messages.Add({Severity, Text, Node});
	if (Severity == ESeverity::Error)
	{
		++NumErrors;
	}
	else if (Severity == ESeverity::Warning)
	{
		++NumWarnings;
	}
}

FKismetCompilerContext::FKismetCompilerContext(UBlueprint* InBlueprint, FCompilerResultsLog& InMessageLog) : Blueprint(InBlueprint), MessageLog(InMessageLog)
{
	checkf(Blueprint, TEXT("FKismetCompilerContext may only be made for a Blueprint"));
}

FKismetCompilerContext::~FKismetCompilerContext()
{
	// The duplicates serve one compile only. Messages must refer to author nodes by this time,
	// which Compile sees to before it returns.
	for (const TPair<UEdGraph*, UEdGraph*>& Copy : GraphCopies)
	{
		Copy.Value->MarkAsGarbage();
	}
}

void FKismetCompilerContext::RecordIntermediate(UEdGraphNode* Node, UEdGraphNode* SourceNode)
{
	// The source is resolved now, so a later lookup takes one step: a node made for a node that
	// was itself made for author node X is stored with X.
	IntermediateSources.Add(Node, SourceNode ? GetSourceNode(SourceNode) : nullptr);
	// The node joins the graph's list before PostPlacedNewNode, whose overrides may look at the
	// graph around them.
	Node->GetGraph()->AddNode(Node);
	Node->PostPlacedNewNode();
}

UEdGraphNode* FKismetCompilerContext::GetSourceNode(UEdGraphNode* Node) const
{
	UEdGraphNode* const* Found = IntermediateSources.Find(Node);
	// A node without an entry, or recorded without a source, stands for itself, so author nodes
	// can be passed in as well.
	return Found && *Found ? *Found : Node;
}

void FKismetCompilerContext::MapToSource(UEdGraphNode* Copy, UEdGraphNode* Source)
{
	IntermediateSources.Add(Copy, Source);
}

bool FKismetCompilerContext::MovePinLinksToIntermediate(UEdGraphPin& SourcePin, UEdGraphPin& IntermediatePin)
{
	const bool bLinked = CopyPinLinksToIntermediate(SourcePin, IntermediatePin);
	// The links are broken only after the copy has read them; the other order would leave nothing
	// to move.
	SourcePin.BreakAllPinLinks();
	return bLinked;
}

bool FKismetCompilerContext::CopyPinLinksToIntermediate(UEdGraphPin& SourcePin, UEdGraphPin& IntermediatePin)
{
	IntermediatePin.DefaultValue = SourcePin.DefaultValue;
	IntermediatePin.DefaultObject = SourcePin.DefaultObject;
	IntermediatePin.DefaultTextValue = SourcePin.DefaultTextValue;
	// The loop runs over a snapshot because MakeLinkTo edits link lists. With no links it does
	// nothing, and the defaults copied above then carry the pin's literal value.
	for (UEdGraphPin* Other : TArray<TObjectPtr<UEdGraphPin>>(SourcePin.LinkedTo))
	{
		IntermediatePin.MakeLinkTo(Other);
	}
	return true;
}

namespace
{
	// The compile itself, step by step; FKismetCompilerContext holds what expansion code reaches.
	class FBlueprintCompile
	{
	public:
		explicit FBlueprintCompile(FKismetCompilerContext& InContext) : Context(InContext), Blueprint(InContext.Blueprint), Log(InContext.MessageLog) {}

		bool Run()
		{
			UClass* Parent = Blueprint->ParentClass.Get();
			// Checked before any class is renamed, so the Blueprint keeps its present classes when
			// this fails.
			if (!Parent)
			{
				Log.Error(TEXT("The Blueprint has no parent class"));
				return false;
			}
			const FString AssetName = Blueprint->GetName();
			// The classes live in the Blueprint's package, beside a Level Blueprint's world too.
			UObject* Outer = Blueprint->GetOutermost();
			const FName ClassName(*UBlueprint::GetGeneratedClassName(AssetName));
			const FName SkeletonName(*UBlueprint::GetSkeletonClassName(AssetName));
			// Must be looked up before RetireClass takes the name away, since
			// KeepInheritedDefaults reads this class's default object later.
			UClass* OldClass = FindObject<UClass>(Outer, *ClassName.ToString());
			RetireClass(Outer, ClassName);
			RetireClass(Outer, SkeletonName);
			UBlueprintGeneratedClass* Class = UBlueprintGeneratedClass::CreateGeneratedClass(Outer, ClassName, Parent, Blueprint);
			UBlueprintGeneratedClass* Skeleton = UBlueprintGeneratedClass::CreateGeneratedClass(Outer, SkeletonName, Parent, Blueprint);
			Context.NewClass = Class;
			Blueprint->GeneratedClass = Class;
			Blueprint->SkeletonGeneratedClass = Skeleton;

			// Both classes get the variables before any graph is handled, because the code
			// generator looks up self variables on the class.
			for (UBlueprintGeneratedClass* Target : {Skeleton, Class})
			{
				AddVariables(Target);
			}
			CopyComponentTemplates(Class);
			CopyConstructionScript(Class);
			CopyAndExpandGraphs();
			ValidateGraphs();
			for (const TPair<UEdGraph*, UEdGraph*>& Copy : Context.GraphCopies)
			{
				// GraphCopies holds graphs of other kinds too, so the author's graph is looked up
				// among the functions. Its name is passed on because the duplicate's differs: a
				// graph Open is duplicated under a name built from Open_Compile, yet its function
				// must be called Open.
				if (Blueprint->FunctionGraphs.Contains(Copy.Key))
				{
					CompileFunctionGraph(Class, Skeleton, Copy.Value, Copy.Key->GetFName());
				}
			}
			CompileEventGraphs(Class, Skeleton);

			// Linking waits until variables and functions have been added, and the default values
			// wait for linking, as they are stored through the linked properties. Inherited values
			// go in first, then the Blueprint's own.
			Skeleton->LinkGeneratedClass();
			Class->LinkGeneratedClass();
			KeepInheritedDefaults(OldClass, Class);
			ApplyVariableDefaults(Class);
			if (Log.NumErrors > 0)
			{
				// A failed compile runs nothing: no function keeps code.
				for (UField* Child = Class->Children; Child; Child = Child->Next)
				{
					if (UFunction* Function = Cast<UFunction>(Child))
					{
						Function->Script.Empty();
						Function->EventGraphFunction = nullptr;
					}
				}
			}
			return Log.NumErrors == 0;
		}

	private:
		void AddVariables(UBlueprintGeneratedClass* Target)
		{
			for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
			{
				FProperty* Property = KismetPinTypes::CreateProperty(Target, Variable.VarName, Variable.VarType, EPropertyFlags(Variable.PropertyFlags));
				if (!Property)
				{
					Log.Error(*FString::Printf(TEXT("Variable %s has a type the compiler cannot hold"), *Variable.VarName.ToString()));
					// The loop goes on after a failure, so one compile reports each variable whose
					// type cannot be held.
					continue;
				}
				// The variable's metadata goes with its property, as for native members.
				for (const FBPVariableMetaDataEntry& Entry : Variable.MetaDataArray)
				{
					Property->SetMetaData(Entry.DataKey, Entry.DataValue);
				}
			}
		}

		// The class makes its add-component calls' components from its own copies of the
		// Blueprint's templates, under the names the calls use.
		void CopyComponentTemplates(UBlueprintGeneratedClass* Class)
		{
			for (UActorComponent* Template : Blueprint->ComponentTemplates)
			{
				if (Template == nullptr)
				{
					continue;
				}
				UActorComponent* Copy = DuplicateObject(Template, Class, Template->GetFName());
				// Only the Blueprint's own templates take part in undo; the class's copies are
				// made anew by each compile.
				Copy->ClearFlags(RF_Transactional);
				Class->ComponentTemplates.Add(Copy);
			}
		}

		// The class's actors get their components from the class's own copy of the Blueprint's
		// construction script: the same tree of nodes, each with a copy of its template owned by the
		// class (named "<Variable>_GEN_VARIABLE"), so the class needs nothing of the Blueprint.
		void CopyConstructionScript(UBlueprintGeneratedClass* Class)
		{
			const USimpleConstructionScript* Source = Blueprint->SimpleConstructionScript;
			// The new class is then given no construction script at all, rather than an empty one.
			if (Source == nullptr || Source->RootNodes.IsEmpty())
			{
				return;
			}
			USimpleConstructionScript* Script = NewObject<USimpleConstructionScript>(Class, FName(TEXT("SimpleConstructionScript")));
			// Nodes are all copied before any link is made, since a child may come before its
			// parent in the list. This map from source to copy then rebuilds the tree: child links
			// first, root nodes after.
			TMap<const USCS_Node*, USCS_Node*> Copies;
			for (const USCS_Node* Node : Source->GetAllNodes())
			{
				USCS_Node* Copy = Script->CreateNode(Node->ComponentClass.Get(), Node->GetVariableName());
				// These fields are names and a flag, not node pointers, so they can be taken over
				// as they are; only the links between nodes have to be translated.
				Copy->AttachToName = Node->AttachToName;
				Copy->ParentComponentOrVariableName = Node->ParentComponentOrVariableName;
				Copy->ParentComponentOwnerClassName = Node->ParentComponentOwnerClassName;
				Copy->bIsParentComponentNative = Node->bIsParentComponentNative;
				if (Node->ComponentTemplate != nullptr)
				{
					const FString TemplateName = Node->GetVariableName().ToString() + TEXT("_GEN_VARIABLE");
					UObject* Template = DuplicateObject(Node->ComponentTemplate, Class, MakeUniqueObjectName(Class, Node->ComponentTemplate->GetClass(), FName(*TemplateName)));
					Template->ClearFlags(RF_Transactional);
					Copy->ComponentTemplate = Template;
				}
				Copies.Add(Node, Copy);
			}
			for (const TPair<const USCS_Node*, USCS_Node*>& Pair : Copies)
			{
				for (const USCS_Node* Child : Pair.Key->ChildNodes)
				{
					// A child or root that GetAllNodes did not give has no copy and is passed
					// over.
					if (USCS_Node* const* ChildCopy = Copies.Find(Child))
					{
						Pair.Value->AddChildNode(*ChildCopy);
					}
				}
			}
			for (const USCS_Node* Root : Source->RootNodes)
			{
				if (USCS_Node* const* RootCopy = Copies.Find(Root))
				{
					Script->AddNode(*RootCopy);
				}
			}
			Class->SimpleConstructionScript = Script;
		}

		// Defaults the author gave inherited properties on the class default object survive the
		// recompile, as the editor's reinstancing keeps them; the Blueprint's own variables take
		// their declared defaults below. Properties are matched by name and type, since a parent
		// Blueprint that was compiled again is a new class with its own properties; a value equal
		// to the old parent's default was inherited, not given, and follows the new parent.
		void KeepInheritedDefaults(UClass* OldClass, UBlueprintGeneratedClass* Class)
		{
			// Null on a first compile, when there is no earlier class and nothing to keep.
			UObject* OldDefault = OldClass ? OldClass->GetDefaultObject(false) : nullptr;
			UClass* Parent = Class->GetSuperClass();
			if (OldDefault == nullptr || Parent == nullptr)
			{
				return;
			}
			UClass* OldParent = OldClass->GetSuperClass();
			// Taken from the old class's own parent, because that is where the old values were
			// inherited from; the new parent may already have other defaults.
			const UObject* OldParentDefault = OldParent ? OldParent->GetDefaultObject(false) : nullptr;
			UObject* Default = Class->GetDefaultObject();
			// The new parent's properties are visited, its own inherited ones included. Variables
			// that the Blueprint declares are left to ApplyVariableDefaults.
			for (TFieldIterator<FProperty> It(Parent); It; ++It)
			{
				const FProperty* OldProperty = OldClass->FindPropertyByName(It->GetFName());
				// With an old parent default of 100, an old value of 250 was given and is copied,
				// while 100 was inherited and is skipped, so a new parent default of 120 shows
				// through. The pointer comparison proves that OldProperty belongs to the old
				// parent. A property added by the old class itself has no storage in the parent's
				// default object and must not be read there.
				if (OldProperty == nullptr || !It->SameType(OldProperty) || (OldParentDefault && OldParent->FindPropertyByName(It->GetFName()) == OldProperty && OldProperty->Identical_InContainer(OldDefault, OldParentDefault)))
				{
					continue;
				}
				// Subobjects of the old default stay its own; the new default made its own.
				const FObjectPropertyBase* Reference = CastField<FObjectPropertyBase>(OldProperty);
				const UObject* Value = Reference ? Reference->GetObjectPropertyValue(Reference->ContainerPtrToValuePtr<void>(OldDefault)) : nullptr;
				// Copying an instanced reference would make the new default object share a
				// subobject with the retired one, and transient values are no settings of the
				// author.
				if (It->HasAnyPropertyFlags(CPF_Transient | CPF_InstancedReference | CPF_ContainsInstancedReference) || (Value != nullptr && Value->IsIn(OldDefault)))
				{
					continue;
				}
				// Each side computes the address with its own property, since the two classes may
				// place the member at different offsets.
				It->CopyCompleteValue(It->ContainerPtrToValuePtr<void>(Default), OldProperty->ContainerPtrToValuePtr<void>(OldDefault));
			}
		}

		void ApplyVariableDefaults(UBlueprintGeneratedClass* Class)
		{
			UObject* Default = Class->GetDefaultObject();
			for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
			{
				FProperty* Property = Class->FindPropertyByName(Variable.VarName);
				// Empty text leaves the value the default object was constructed with. A missing
				// property is skipped without a message, as AddVariables has already reported it.
				if (Property && !Variable.DefaultValue.IsEmpty() && !Property->ImportText_InContainer(*Variable.DefaultValue, Default, Default, PPF_None))
				{
					Log.Error(*FString::Printf(TEXT("The default value of %s cannot be read: %s"), *Variable.VarName.ToString(), *Variable.DefaultValue));
				}
			}
		}

		// A trashed pin is no longer its node's: nothing compiles from it or through its links.
		static void RemoveTrashedPins(UEdGraph& Graph)
		{
			for (UEdGraphNode* Node : Graph.Nodes)
			{
				if (Node == nullptr)
				{
					continue;
				}
				for (UEdGraphPin* Pin : Node->Pins)
				{
					if (Pin != nullptr && Pin->bWasTrashed)
					{
						// A link is held at both ends, so it is broken before the pin goes;
						// removing the pin alone would leave the other pin pointing at it.
						Pin->BreakAllPinLinks();
					}
				}
				// Null entries are dropped as well, since later steps use each pin without testing
				// it.
				Node->Pins.RemoveAll([](const UEdGraphPin* Pin) { return Pin == nullptr || Pin->bWasTrashed; });
			}
		}

		void CopyAndExpandGraphs()
		{
			TArray<UEdGraph*> Graphs;
			Blueprint->GetAllGraphs(Graphs);
			for (UEdGraph* Graph : Graphs)
			{
				UEdGraph* Copy = DuplicateObject(Graph, Blueprint, MakeUniqueObjectName(Blueprint, UEdGraph::StaticClass(), FName(*(Graph->GetName() + TEXT("_Compile")))));
				// Transient keeps the duplicate out of the saved package, and without
				// RF_Transactional the changes expansion makes stay out of undo.
				Copy->SetFlags(RF_Transient);
				Copy->ClearFlags(RF_Transactional);
				Context.GraphCopies.Add(Graph, Copy);
				// Findings on a copied node are the author's node's.
				for (int32 Index = 0; Index < Copy->Nodes.Num() && Index < Graph->Nodes.Num(); ++Index)
				{
					Context.MapToSource(Copy->Nodes[Index], Graph->Nodes[Index]);
				}
				RemoveTrashedPins(*Copy);
			}
			// A separate loop, so that each graph has its duplicate before the hook or an
			// expansion runs.
			for (const TPair<UEdGraph*, UEdGraph*>& Copy : Context.GraphCopies)
			{
				FEditorHookSlots::BlueprintCompileGraph.ExecuteIfBound(Context, Copy.Value);
				// The snapshot is needed because expansion edits the node list. It also means that
				// nodes added by ExpandNode are not visited, and so not expanded in turn, by this
				// loop.
				for (UEdGraphNode* Node : TArray<TObjectPtr<UEdGraphNode>>(Copy.Value->Nodes))
				{
					UK2Node* K2Node = Cast<UK2Node>(Node);
					if (!K2Node)
					{
						continue;
					}
					// A node that reports an error while expanding is removed like an expanded
					// one, so validation and code generation do not report it again. The count is
					// compared with its earlier value because the log may already hold errors from
					// other nodes.
					const int32 ErrorsBefore = Log.NumErrors;
					K2Node->ExpandNode(Context, Copy.Value);
					if (K2Node->IsExpandedByCompiler() || Log.NumErrors != ErrorsBefore)
					{
						Copy.Value->RemoveNode(K2Node);
					}
				}
			}
		}

		// The class an object pin's type names: a skeleton class stands for its Blueprint's class.
		static const UClass* PinObjectClass(const FEdGraphPinType& Type)
		{
			const UClass* Class = Cast<UClass>(Type.PinSubCategoryObject.Get());
			const UBlueprint* Owner = Class ? Cast<UBlueprint>(Class->ClassGeneratedBy) : nullptr;
			// Both ends of a link go through this, so a skeleton class on one pin and the compiled
			// class on the other compare as the same class.
			return Owner && Class == Owner->SkeletonGeneratedClass && Owner->GeneratedClass ? Owner->GeneratedClass.Get() : Class;
		}

		// A member's target fed by an object of a class that does not derive from the class the
		// member belongs to: the link was made past the schema's check (or its types changed since),
		// and the code would reach members of a class the object is not.
		void ValidateTargetLinks(const UEdGraph& Graph)
		{
			for (UEdGraphNode* Node : Graph.Nodes)
			{
				for (const UEdGraphPin* Pin : Node->Pins)
				{
					if (Pin->Direction != EGPD_Input || Pin->PinName != S::PN_Self || Pin->PinType.PinCategory != S::PC_Object
						|| Pin->PinType.PinSubCategory == S::PSC_Self)
					{
						continue;
					}
					const UClass* Accepted = PinObjectClass(Pin->PinType);
					for (const UEdGraphPin* Linked : Pin->LinkedTo)
					{
						const UClass* Given = Linked && Linked->PinType.PinCategory == S::PC_Object && Linked->PinType.PinSubCategory != S::PSC_Self
							? PinObjectClass(Linked->PinType)
							: nullptr;
						// The given class may be more derived: a target of type APawn accepts an
						// ACharacter, while an AActor is an error. Where either class is not
						// known, the link passes.
						if (Accepted && Given && !Given->IsChildOf(Accepted))
						{
							Log.Error(*FString::Printf(TEXT("Pin %s of @@ takes a %s and cannot be linked to a %s"), *Pin->PinName.ToString(), *Accepted->GetName(), *Given->GetName()),
								Node);
						}
					}
				}
			}
		}

		void ValidateGraphs()
		{
			for (const TPair<UEdGraph*, UEdGraph*>& Copy : Context.GraphCopies)
			{
				// The author's graphs are checked, not the duplicates, because expansion has
				// already moved and removed links there. The nodes in these messages therefore
				// need no mapping.
				ValidateTargetLinks(*Copy.Key);
			}
			for (const TPair<UEdGraph*, UEdGraph*>& Copy : Context.GraphCopies)
			{
				for (UEdGraphNode* Node : Copy.Value->Nodes)
				{
					for (UEdGraphPin* Pin : Node->Pins)
					{
						// An orphaned pin is an error only when linked; without links it is left
						// alone.
						if (Pin->bOrphanedPin && !Pin->LinkedTo.IsEmpty())
						{
							Log.Error(*FString::Printf(TEXT("@@ has a linked pin %s that no longer exists"), *Pin->PinName.ToString()), Context.GetSourceNode(Node));
						}
						else if (S::IsWildcard(Pin->PinType) && !Pin->LinkedTo.IsEmpty() && !Cast<UK2Node_Knot>(Node))
						{
							// Linked knots may stay undetermined, as the generator goes through
							// them to the pin behind.
							Log.Error(*FString::Printf(TEXT("The type of pin %s of @@ is undetermined"), *Pin->PinName.ToString()), Context.GetSourceNode(Node));
						}
					}
				}
			}
		}

		// A function with a parameter per data pin of the entry (inputs) and result (outputs).
		UFunction* DeclareFunction(UClass* Target, FName FunctionName, UK2Node_FunctionEntry* Entry, UK2Node_FunctionResult* Result)
		{
			UClass* Parent = Blueprint->ParentClass.Get();
			UFunction* Overridden = Parent->FindFunctionByName(FunctionName);
			// An unbound hook permits the override. A refusal is logged and the declaration goes
			// on, so later steps still have a function to work with.
			if (Overridden && FEditorHookSlots::FunctionOverride.IsBound() && !FEditorHookSlots::FunctionOverride.Execute(Blueprint, Overridden))
			{
				Log.Error(TEXT("@@ overrides a function the Blueprint may not override"), Context.GetSourceNode(Entry));
			}
			// An inherited function of the same name makes this an override. A new function takes
			// the entry node's ExtraFlags, where 0 stands for public and callable from Blueprints.
			UFunction* Function = Overridden ? FScriptAssembler::CreateOverride(Target, Overridden)
											 : FScriptAssembler::CreateFunction(Target, FunctionName, EFunctionFlags(Entry->ExtraFlags ? Entry->ExtraFlags : int32(FUNC_Public | FUNC_BlueprintCallable)));
			for (UEdGraphPin* Pin : Entry->Pins)
			{
				if (Pin->Direction == EGPD_Output && !Pin->IsExec())
				{
					AddParameter(Function, Pin, false);
				}
			}
			if (Result)
			{
				for (UEdGraphPin* Pin : Result->Pins)
				{
					if (Pin->Direction == EGPD_Input && !Pin->IsExec())
					{
						FProperty* Param = AddParameter(Function, Pin, true);
						// Only an override gets a true return value, to match the signature it
						// replaces; in a new function an output named ReturnValue stays an
						// ordinary out parameter. CPF_OutParm remains set as well, which EmitNode
						// requires of a property that a result node writes.
						if (Param && Overridden && Pin->PinName == S::PN_ReturnValue)
						{
							Param->SetPropertyFlags(CPF_ReturnParm);
						}
					}
				}
			}
			return Function;
		}

		FProperty* AddParameter(UFunction* Function, UEdGraphPin* Pin, bool bOutput)
		{
			FProperty* Param = KismetPinTypes::CreateProperty(Function, Pin->PinName, Pin->PinType, ParamFlags(Pin, bOutput));
			// Null is handed back after the report; the function is declared without this
			// parameter, and the logged error keeps its code from being used.
			if (!Param)
			{
				Log.Error(*FString::Printf(TEXT("Parameter %s of @@ has a type the compiler cannot hold"), *Pin->PinName.ToString()), Context.GetSourceNode(Pin->GetOwningNode()));
			}
			return Param;
		}

		void CompileFunctionGraph(UBlueprintGeneratedClass* Class, UBlueprintGeneratedClass* Skeleton, UEdGraph* Graph, FName FunctionName)
		{
			TArray<UK2Node_FunctionEntry*> Entries;
			TArray<UK2Node_FunctionResult*> Results;
			Graph->GetNodesOfClass(Entries);
			Graph->GetNodesOfClass(Results);
			if (Entries.Num() != 1)
			{
				Log.Error(*FString::Printf(TEXT("Function graph %s needs exactly one entry node"), *FunctionName.ToString()));
				return;
			}
			// The first result node declares the outputs. Further ones write to the same
			// properties, found by pin name.
			UK2Node_FunctionResult* Result = Results.IsEmpty() ? nullptr : Results[0];
			// The skeleton's function can be linked at once because nothing more is added to it;
			// the class's function still gets locals.
			FScriptAssembler::LinkFunction(DeclareFunction(Skeleton, FunctionName, Entries[0], Result));
			UFunction* Function = DeclareFunction(Class, FunctionName, Entries[0], Result);
			FGraphCodeGenerator Generator(Function, Class, Log);
			for (const FBPVariableDescription& Local : Entries[0]->LocalVariables)
			{
				// A name already taken by a parameter or an earlier local gives null and so shares
				// the error below.
				FProperty* Property = Function->FindPropertyByName(Local.VarName) ? nullptr : KismetPinTypes::CreateProperty(Function, Local.VarName, Local.VarType, CPF_None);
				if (!Property)
				{
					Log.Error(*FString::Printf(TEXT("Local variable %s of @@ has a type the compiler cannot hold or a name already taken"), *Local.VarName.ToString()), Context.GetSourceNode(Entries[0]));
					continue;
				}
				if (!Local.DefaultValue.IsEmpty())
				{
					Generator.AddLocalDefault(Property, Local.VarType, Local.DefaultValue, Entries[0]);
				}
			}
			for (UEdGraphPin* Pin : Entries[0]->Pins)
			{
				// Parameters are the entry's data outputs. Binding them makes a linked input read
				// the parameter, where EmitOutputValue would otherwise look for code to generate.
				if (FProperty* Param = Pin->Direction == EGPD_Output && !Pin->IsExec() ? Function->FindPropertyByName(Pin->PinName) : nullptr)
				{
					Generator.BindPin(Pin, Param);
				}
			}
			// The order is fixed from here: temporaries are properties of the function, linking
			// lays out the properties it finds, and the emitted code refers to them.
			Generator.CreateTemporaries(Graph);
			FScriptAssembler::LinkFunction(Function);
			Generator.EmitEntry(TEXT("__Entry"), Entries[0]->GetThenPin());
			// The result can be ignored, since the generator's failures are also counted in Log.
			Generator.Finish();
		}

		// One way into the event graph. An input node with both outputs linked yields two entries
		// with the same Node but different ExecOut and FunctionName. Label stays empty until the
		// entry's code is emitted.
		struct FEventEntry
		{
			UEdGraphNode* Node;
			UEdGraphPin* ExecOut;
			FName FunctionName;
			FString Label;
		};

		void CompileEventGraphs(UBlueprintGeneratedClass* Class, UBlueprintGeneratedClass* Skeleton)
		{
			TArray<FEventEntry> Events;
			TArray<UEdGraph*> Pages;
			for (UEdGraph* Page : Blueprint->UbergraphPages)
			{
				if (UEdGraph* Copy = Context.GraphCopies.FindRef(Page))
				{
					Pages.Add(Copy);
				}
			}
			// Events of all pages are gathered first, because they share one function, whose
			// locals must be complete before it is linked.
			for (UEdGraph* Page : Pages)
			{
				for (UEdGraphNode* Node : Page->Nodes)
				{
					CollectEvents(Class, Node, Events);
				}
			}
			// Without events neither the shared function nor a stub is made.
			if (Events.IsEmpty())
			{
				return;
			}
			UFunction* Ubergraph = FScriptAssembler::CreateFunction(Class, FName(*(S::FN_ExecuteUbergraphBase.ToString() + TEXT("_") + Blueprint->GetName())), EFunctionFlags(FUNC_Final | FUNC_UbergraphFunction));
			Class->UberGraphFunction = Ubergraph;
			FGraphCodeGenerator Generator(Ubergraph, Class, Log);
			// For a Blueprint BP_Door the shared function's name ends in _BP_Door, and that of its
			// first resume function in _BP_Door_Resume0.
			Generator.ResumeFunctionPrefix = Ubergraph->GetName() + TEXT("_Resume");
			// Event parameters are locals of the ubergraph with the parameters' names, so the VM
			// copies an event's arguments into them when the event enters the graph.
			for (const FEventEntry& Event : Events)
			{
				for (UEdGraphPin* Pin : Event.Node->Pins)
				{
					if (!UK2Node_Event::IsParameterPin(Pin))
					{
						continue;
					}
					FProperty* Local = Ubergraph->FindPropertyByName(Pin->PinName);
					if (!Local)
					{
						Local = KismetPinTypes::CreateProperty(Ubergraph, Pin->PinName, Pin->PinType, CPF_None);
					}
					if (Local)
					{
						Generator.BindPin(Pin, Local);
					}
				}
			}
			for (UEdGraph* Page : Pages)
			{
				Generator.CreateTemporaries(Page);
			}
			FScriptAssembler::LinkFunction(Ubergraph);
			for (int32 Index = 0; Index < Events.Num(); ++Index)
			{
				// One generator serves all the events, so its node labels are shared: code that
				// two events lead to is emitted for the first and jumped to by the second.
				Events[Index].Label = FString::Printf(TEXT("__Event%d"), Index);
				Generator.EmitEntry(Events[Index].Label, Events[Index].ExecOut);
			}
			Generator.Finish();

			// Stubs follow the emission because their offsets are known only then. The skeleton
			// gets the declaration alone, and only the class's stub is pointed at the code.
			for (const FEventEntry& Event : Events)
			{
				for (UBlueprintGeneratedClass* Target : {Skeleton, Class})
				{
					UFunction* Stub = DeclareEventStub(Target, Event);
					if (Target == Class && Stub)
					{
						Stub->EventGraphFunction = Ubergraph;
						Stub->EventGraphCallOffset = Generator.GetLabelOffset(Event.Label);
					}
				}
			}
			for (const FGraphCodeGenerator::FLatentResume& Resume : Generator.LatentResumes)
			{
				UFunction* Stub = FScriptAssembler::CreateFunction(Class, Resume.FunctionName, EFunctionFlags(FUNC_Final | FUNC_Private));
				// The latent action manager calls the function with the Linkage number as its
				// argument, so the stub needs one int32 parameter to receive it. Where to continue
				// comes from EventGraphCallOffset, not from this value.
				FScriptAssembler::AddProperty<int32>(Stub, TEXT("EntryPoint"), CPF_Parm);
				FScriptAssembler::LinkFunction(Stub);
				Stub->EventGraphFunction = Ubergraph;
				Stub->EventGraphCallOffset = Generator.GetLabelOffset(Resume.Label);
			}
		}

		void CollectEvents(UBlueprintGeneratedClass* Class, UEdGraphNode* Node, TArray<FEventEntry>& Events)
		{
			if (UK2Node_Event* Event = Cast<UK2Node_Event>(Node))
			{
				// The editor places ghost nodes by itself as placeholders; compiling one would
				// override the parent's event with an empty body.
				if (Event->IsAutomaticallyPlacedGhostNode())
				{
					return;
				}
				// An event is kept even when nothing is linked to it, unlike the outputs of input
				// nodes below; its code then only jumps to the end.
				Events.Add({Event, Event->GetThenPin(), Event->GetFunctionName(), FString()});
				if (UK2Node_InputAxisEvent* Axis = Cast<UK2Node_InputAxisEvent>(Event))
				{
					FBlueprintInputAxisDelegateBinding Record;
					Record.InputAxisName = Axis->InputAxisName;
					Record.bConsumeInput = Axis->bConsumeInput;
					// Input finds its handler by name, so this must be the same name as the
					// entry's FunctionName, from which the function is made.
					Record.FunctionNameToBind = Axis->GetFunctionName();
					FindOrAddBinding<UInputAxisDelegateBinding>(Class)->InputAxisDelegateBindings.Add(Record);
				}
				return;
			}
			if (UK2Node_InputKey* Key = Cast<UK2Node_InputKey>(Node))
			{
				// The helper decides which outputs count and names their handlers; the lambda adds
				// the kind of record that belongs to keys, so action nodes can use the same
				// helper.
				CollectPressedAndReleased(Key, Events, [Key, Class](EInputEvent KeyEvent, FName Handler) {
					FBlueprintInputKeyDelegateBinding Record;
					Record.InputChord.Key = Key->InputKey;
					Record.InputChord.bShift = Key->bShift;
					Record.InputChord.bCtrl = Key->bControl;
					Record.InputChord.bAlt = Key->bAlt;
					Record.InputChord.bCmd = Key->bCommand;
					Record.InputKeyEvent = KeyEvent;
					Record.FunctionNameToBind = Handler;
					FindOrAddBinding<UInputKeyDelegateBinding>(Class)->InputKeyDelegateBindings.Add(Record);
				});
				return;
			}
			if (UK2Node_InputAction* Action = Cast<UK2Node_InputAction>(Node))
			{
				CollectPressedAndReleased(Action, Events, [Action, Class](EInputEvent KeyEvent, FName Handler) {
					FBlueprintInputActionDelegateBinding Record;
					Record.InputActionName = Action->InputActionName;
					Record.InputKeyEvent = KeyEvent;
					Record.FunctionNameToBind = Handler;
					FindOrAddBinding<UInputActionDelegateBinding>(Class)->InputActionDelegateBindings.Add(Record);
				});
			}
		}

		// A handler per linked "Pressed" or "Released" output, each with its binding record.
		template <typename TNode, typename TAddRecord>
		static void CollectPressedAndReleased(TNode* Node, TArray<FEventEntry>& Events, TAddRecord AddRecord)
		{
			for (const EInputEvent KeyEvent : {IE_Pressed, IE_Released})
			{
				UEdGraphPin* Out = Node->FindPin(KeyEvent == IE_Pressed ? TEXT("Pressed") : TEXT("Released"));
				// An unlinked output gets neither handler nor record, so a key used only for its
				// release adds a single binding.
				if (Out && !Out->LinkedTo.IsEmpty())
				{
					Events.Add({Node, Out, Node->GetHandlerName(KeyEvent), FString()});
					AddRecord(KeyEvent, Node->GetHandlerName(KeyEvent));
				}
			}
		}

		template <typename TBinding>
		static TBinding* FindOrAddBinding(UBlueprintGeneratedClass* Class)
		{
			// One object per binding type holds the records of the whole class. The cast below
			// holds because the search was made with TBinding's own class.
			if (UDynamicBlueprintBinding* Found = UBlueprintGeneratedClass::GetDynamicBindingObject(Class, TBinding::StaticClass()))
			{
				return static_cast<TBinding*>(Found);
			}
			TBinding* Binding = NewObject<TBinding>(Class, NAME_None, RF_Public);
			Class->DynamicBindingObjects.Add(Binding);
			return Binding;
		}

		// The function an event is entered by: an override of the parent's event, or a function of
		// the event's own with its parameters.
		UFunction* DeclareEventStub(UBlueprintGeneratedClass* Target, const FEventEntry& Event)
		{
			UK2Node_Event* EventNode = Cast<UK2Node_Event>(Event.Node);
			// Null for input nodes, which are no UK2Node_Event, and for events that override
			// nothing; both then get a function of their own.
			UFunction* Overridden = EventNode && EventNode->bOverrideFunction ? EventNode->FindEventSignatureFunction() : nullptr;
			if (EventNode && EventNode->bOverrideFunction && !Overridden)
			{
				Log.Error(TEXT("@@ overrides an event the parent class does not have"), Context.GetSourceNode(EventNode));
				return nullptr;
			}
			// Asked for the compiled class only: this method runs for the skeleton too and would
			// otherwise report the same refusal twice.
			if (Overridden && Target == Context.NewClass && FEditorHookSlots::FunctionOverride.IsBound() && !FEditorHookSlots::FunctionOverride.Execute(Blueprint, Overridden))
			{
				Log.Error(TEXT("@@ overrides an event the Blueprint may not override"), Context.GetSourceNode(EventNode));
			}
			// FUNC_BlueprintEvent without FUNC_Native makes EmitCall call such an event by name,
			// so a derived class can replace it.
			UFunction* Stub = Overridden ? FScriptAssembler::CreateOverride(Target, Overridden)
										 : FScriptAssembler::CreateFunction(Target, Event.FunctionName, EFunctionFlags(FUNC_Public | FUNC_BlueprintCallable | FUNC_BlueprintEvent | FUNC_Event));
			for (UEdGraphPin* Pin : Event.Node->Pins)
			{
				// Of an input node's pins only Key becomes a parameter of the stub, while an event
				// node's parameter pins are all declared.
				if (UK2Node_Event::IsParameterPin(Pin) && (Cast<UK2Node_Event>(Event.Node) || Pin->PinName == FName(TEXT("Key"))))
				{
					AddParameter(Stub, Pin, false);
				}
			}
			FScriptAssembler::LinkFunction(Stub);
			return Stub;
		}

		FKismetCompilerContext& Context;
		UBlueprint* Blueprint;
		FCompilerResultsLog& Log;
	};
}

bool FKismetCompilerContext::Compile()
{
	FCompileScope Scope(Blueprint);
	Blueprint->Status = BS_BeingCreated;
	for (UEdGraph* Graph : [this] {
			 TArray<UEdGraph*> Graphs;
			 Blueprint->GetAllGraphs(Graphs);
			 return Graphs;
		 }())
	{
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			// Marks of an earlier compile are cleared on the author's nodes first, so a node
			// without new findings shows none.
			Node->bHasCompilerMessage = false;
			Node->ErrorType = 0;
			Node->ErrorMsg.Empty();
		}
	}
	const bool bSucceeded = FBlueprintCompile(*this).Run() && MessageLog.NumErrors == 0;
	for (FCompilerResultsLog::FMessage& Message : MessageLog.Messages)
	{
		// The duplicates become garbage with the context, so each message is moved to the author's
		// node while both still exist. Notes keep their text in the log but leave the node
		// unmarked.
		UEdGraphNode* Source = Message.Node ? GetSourceNode(Message.Node) : nullptr;
		Message.Node = Source;
		if (Source && Message.Severity != FCompilerResultsLog::ESeverity::Note)
		{
			Source->bHasCompilerMessage = true;
			Source->ErrorType = Message.Severity == FCompilerResultsLog::ESeverity::Error ? 1 : 2;
			Source->ErrorMsg = Message.Text;
		}
	}
	// Warnings alone still count as success and change only the status.
	Blueprint->Status = bSucceeded ? (MessageLog.NumWarnings > 0 ? BS_UpToDateWithWarnings : BS_UpToDate) : BS_Error;
	return bSucceeded;
}
