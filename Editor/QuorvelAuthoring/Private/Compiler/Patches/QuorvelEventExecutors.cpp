/*
 * Builds one generated Blueprint per host that runs copies of the host's replaced event bodies
 * when those bodies wait. BuildEventExecutors first plans which nodes are executed, then creates
 * the Blueprint, has FExecutorPage copy and rewire each page that holds such a node, copies the
 * timelines and compiles. Node GUIDs tie host nodes to their copies, so they must survive the
 * duplication. The planned replacements receive the executor class once the compile has succeeded;
 * replacements whose events do not wait are left as they were.
 */
#include "Compiler/Patches/QuorvelEventExecutors.h"

#include "Compiler/Patches/QuorvelAsyncActionNode.h"
#include "Compiler/Patches/QuorvelGeneratedAssets.h"
#include "Compiler/Patches/QuorvelGraphCopies.h"
#include "Policy/QuorvelReachableNodes.h"
#include "QuorvelAsyncOperations.h"
#include "QuorvelContract.h"
#include "QuorvelEventExecutor.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelTypes.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "K2Node_BaseAsyncTask.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	const FName LatentKey(TEXT("Latent"));
	const FName DefaultToSelfKey(TEXT("DefaultToSelf"));
	const FString DelayOwner(TEXT("/Script/Engine.KismetSystemLibrary"));
	const FName ExecutionHostFunction(TEXT("GetExecutionHost"));

	const FQuorvelAssetInfo* FindPolicy(const UQuorvelContract& Contract, const UBlueprint* Blueprint)
	{
		const FString Path = Blueprint->GetPathName();
		return Contract.AssetPolicies.FindByPredicate([&Path](const FQuorvelAssetInfo& Policy) { return Policy.ObjectPath.Equals(Path, ESearchCase::IgnoreCase); });
	}

	const FQuorvelEventInfo* FindPolicyEvent(const FQuorvelAssetInfo& Policy, const FString& EventId)
	{
		return Policy.Events.FindByPredicate([&EventId](const FQuorvelEventInfo& Candidate) { return Candidate.EventId.Equals(EventId, ESearchCase::IgnoreCase); });
	}

	const UFunction* TargetOf(const UEdGraphNode* Node)
	{
		const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node);
		return Call != nullptr ? Call->GetTargetFunction() : nullptr;
	}

	// Timelines and async tasks are not function call nodes, so TargetOf gives null for them and
	// their node class decides. For calls the Latent metadata of the target function decides.
	bool Waits(const UEdGraphNode* Node)
	{
		if (Node->IsA<UK2Node_Timeline>() || Node->IsA<UK2Node_BaseAsyncTask>())
		{
			return true;
		}
		const UFunction* Target = TargetOf(Node);
		return Target != nullptr && Target->HasMetaData(LatentKey);
	}

	// The partners are copied first because breaking the links empties LinkedTo. Links that To
	// already has are kept, so several pins can be merged into one.
	void MoveLinks(UEdGraphPin* From, UEdGraphPin* To)
	{
		const TArray<UEdGraphPin*> Partners(From->LinkedTo);
		From->BreakAllPinLinks();
		for (UEdGraphPin* Partner : Partners)
		{
			To->MakeLinkTo(Partner);
		}
	}

	// The links go first, so that no surviving pin keeps a pointer to a pin of the removed node.
	void RemoveNode(UEdGraph* Graph, UEdGraphNode* Node)
	{
		Node->BreakAllNodeLinks();
		Graph->RemoveNode(Node);
	}

	// Setup runs between creation and Finalize because Finalize allocates the pins, and these
	// depend on what Setup fills in, such as the function reference or the cast's target type.
	template <typename T>
	T* AddNode(UEdGraph* Graph, TFunctionRef<void(T&)> Setup)
	{
		FGraphNodeCreator<T> Creator(*Graph);
		T* Node = Creator.CreateNode(false);
		Setup(*Node);
		Creator.Finalize();
		return Node;
	}

	// What the executor build gathers from the host before it creates anything.
	struct FExecutorPlan
	{
		// Kept as GUIDs, not pointers, because both the host's nodes and their copies are looked
		// up here.
		TSet<FGuid> Executed;
		// Indexes into the Functions array of BuildEventExecutors, which therefore must not be
		// reordered between the plan and the final write of the executor class.
		TArray<int32> Replacements;
		// Host event node GUID to the replacements that it serves.
		TMap<FGuid, TArray<int32>> EventMap;
	};

	// The copy of one host event graph page inside the executor Blueprint.
	class FExecutorPage
	{
	public:
		// Keeps references only, so the host, the policy, the replacements and the plan must
		// outlive the object.
		FExecutorPage(UBlueprint& InHost, const FQuorvelAssetInfo& InPolicy, const TArray<FQuorvelFunctionReplacement>& InFunctions, const FExecutorPlan& InPlan)
			: Host(InHost), Policy(InPolicy), Functions(InFunctions), Plan(InPlan)
		{
		}

		void Build(UBlueprint& Executor, UEdGraph& Page);

	private:
		void ReplaceEvent(UEdGraphNode* Node, const TArray<int32>& Served);
		void ReplaceAsyncTask(UK2Node_BaseAsyncTask* Node);

		UBlueprint& Host;
		const FQuorvelAssetInfo& Policy;
		const TArray<FQuorvelFunctionReplacement>& Functions;
		const FExecutorPlan& Plan;
		// Copy and HostPin belong to the page being built. Build sets both anew for each page,
		// before it calls ReplaceEvent or ReplaceAsyncTask, which rely on them.
		UEdGraph* Copy = nullptr;
		UEdGraphPin* HostPin = nullptr;
	};

	// Duplicates the page, drops the copied nodes that are not executed and turns the rest from
	// "self is the executor" to "self is the host object behind HostPin". The first matching case
	// wins, so a node found in EventMap is handled as an event whatever its class.
	void FExecutorPage::Build(UBlueprint& Executor, UEdGraph& Page)
	{
		TMap<FGuid, UEdGraphNode*> Sources;
		for (UEdGraphNode* Node : Page.Nodes)
		{
			if (Node != nullptr)
			{
				Sources.Add(Node->NodeGuid, Node);
			}
		}
		// The copy takes the name of the host's page, so that name must be free inside the
		// executor Blueprint by now.
		Copy = Cast<UEdGraph>(QuorvelCompiler::DuplicateKeepingNodeGuids(&Page, &Executor, Page.GetFName()));
		FBlueprintEditorUtils::AddUbergraphPage(&Executor, Copy);
		// Listed before the host nodes are added: their GUIDs are not in the plan, so the loop
		// would remove them again. The separate list also allows nodes to be added and removed
		// during the loop.
		const TArray<UEdGraphNode*> Copied(Copy->Nodes);
		HostPin = QuorvelCompiler::AddExecutionHostNode(Copy, Host.GeneratedClass);

		for (UEdGraphNode* Node : Copied)
		{
			if (Node == nullptr)
			{
				continue;
			}
			UEdGraphNode* const* Source = Sources.Find(Node->NodeGuid);
			if (Source == nullptr || !Plan.Executed.Contains(Node->NodeGuid))
			{
				RemoveNode(Copy, Node);
			}
			else if (const TArray<int32>* Served = Plan.EventMap.Find(Node->NodeGuid))
			{
				ReplaceEvent(Node, *Served);
			}
			else if (UK2Node_Self* Self = Cast<UK2Node_Self>(Node))
			{
				// In the copy a Self node would yield the executor, so everything linked to it is
				// moved to the host pin.
				for (UEdGraphPin* Pin : TArray<UEdGraphPin*>(Self->Pins))
				{
					MoveLinks(Pin, HostPin);
				}
				RemoveNode(Copy, Self);
			}
			else if (UK2Node_BaseAsyncTask* Async = Cast<UK2Node_BaseAsyncTask>(Node))
			{
				ReplaceAsyncTask(Async);
			}
			else if (UK2Node_Variable* Variable = Cast<UK2Node_Variable>(Node); Variable != nullptr && Variable->VariableReference.IsSelfContext())
			{
				// A self-context reference would now be looked up in the executor's class. Naming
				// the host's class and reconstructing the node gives it a self pin for that class,
				// which can only then be wired.
				Variable->VariableReference.SetExternalMember(Variable->GetVarName(), Host.GeneratedClass);
				Variable->ReconstructNode();
				QuorvelCompiler::WireSelfPinToHost(Variable, HostPin);
			}
			else if (UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node))
			{
				// The target is read from the host's own node, because the copy would resolve a
				// self-context call against the executor. Static functions need no target object
				// and stay as copied.
				const UFunction* Target = TargetOf(*Source);
				if (Target != nullptr && !Target->HasAnyFunctionFlags(FUNC_Static))
				{
					Call->FunctionReference.SetExternalMember(Target->GetFName(), Target->GetOwnerClass());
					Call->ReconstructNode();
					QuorvelCompiler::WireSelfPinToHost(Call, HostPin);
				}
			}
		}
	}

	// Puts one custom event, named after the replacement's ImplementationName, in place of the
	// host event for each replacement served, then removes the copied event node.
	void FExecutorPage::ReplaceEvent(UEdGraphNode* Node, const TArray<int32>& Served)
	{
		for (const int32 Index : Served)
		{
			const FQuorvelFunctionReplacement& Replacement = Functions[Index];
			const FQuorvelEventInfo* Event = FindPolicyEvent(Policy, Replacement.EventId);
			const FName ExecPin = Event != nullptr ? Event->ExecPin : NAME_None;
			const UFunction* HostFunction = Host.GeneratedClass->FindFunctionByName(Replacement.FunctionName);
			UK2Node_CustomEvent* Custom = AddNode<UK2Node_CustomEvent>(Copy, [&Replacement](UK2Node_CustomEvent& New) { New.CustomFunctionName = Replacement.ImplementationName; });
			for (UEdGraphPin* Pin : TArray<UEdGraphPin*>(Node->Pins))
			{
				if (Pin == nullptr || Pin->Direction != EGPD_Output)
				{
					continue;
				}
				UEdGraphPin* Target = nullptr;
				if (UEdGraphSchema_K2::IsExecPin(*Pin))
				{
					// Without a named exec pin every exec output leads into the custom event. With
					// one, say Pressed, a Released pin gets no target here, and its remaining
					// links go with the node.
					Target = ExecPin.IsNone() || Pin->PinName == ExecPin ? Custom->GetThenPin() : nullptr;
				}
				else if (HostFunction != nullptr && FindFProperty<FProperty>(HostFunction, Pin->PinName) != nullptr)
				{
					// Data pins are carried over only when the host function has a property of the
					// same name. Both lists grow together, so the same index in each describes one
					// parameter.
					Custom->ParameterNames.Add(Pin->PinName);
					Custom->ParameterTypes.Add(Pin->PinType);
					Target = Custom->CreatePin(EGPD_Output, Pin->PinType, Pin->PinName);
				}
				if (Target != nullptr)
				{
					MoveLinks(Pin, Target);
				}
			}
		}
		RemoveNode(Copy, Node);
	}

	// Swaps an engine async node for UQuorvelAsyncActionNode, which registers its operation when
	// it expands.
	void FExecutorPage::ReplaceAsyncTask(UK2Node_BaseAsyncTask* Node)
	{
		UQuorvelAsyncActionNode* Action = NewObject<UQuorvelAsyncActionNode>(Copy, MakeUniqueObjectName(Copy, UQuorvelAsyncActionNode::StaticClass()));
		// The proxy fields must be set before AllocateDefaultPins, since the pins are derived from
		// the factory function and the proxy class.
		Action->ProxyFactoryFunctionName = Node->ProxyFactoryFunctionName;
		Action->ProxyFactoryClass = Node->ProxyFactoryClass;
		Action->ProxyClass = Node->ProxyClass;
		Action->ProxyActivateFunctionName = Node->ProxyActivateFunctionName;
		Action->NodeGuid = Node->NodeGuid;
		Copy->AddNode(Action, false, false);
		Action->AllocateDefaultPins();
		for (UEdGraphPin* Pin : TArray<UEdGraphPin*>(Node->Pins))
		{
			UEdGraphPin* Taken = Pin != nullptr ? Action->FindPin(Pin->PinName, Pin->Direction) : nullptr;
			// A pin without a namesake of the same direction on the new node is skipped, and its
			// links go with the old node.
			if (Taken == nullptr)
			{
				continue;
			}
			Taken->DefaultValue = Pin->DefaultValue;
			Taken->DefaultObject = Pin->DefaultObject;
			Taken->DefaultTextValue = Pin->DefaultTextValue;
			MoveLinks(Pin, Taken);
		}
		const UFunction* Factory = QuorvelCompiler::FindProxyFactory(Action);
		// A parameter marked DefaultToSelf would otherwise receive the executor. It is given the
		// host object unless a link or a default object is already there.
		if (Factory != nullptr && Factory->HasMetaData(DefaultToSelfKey))
		{
			UEdGraphPin* SelfParameter = Action->FindPin(FName(*Factory->GetMetaData(DefaultToSelfKey)), EGPD_Input);
			if (SelfParameter != nullptr && SelfParameter->LinkedTo.IsEmpty() && SelfParameter->DefaultObject == nullptr)
			{
				SelfParameter->MakeLinkTo(HostPin);
			}
		}
		RemoveNode(Copy, Node);
	}

	// Gathers the executed nodes and executor replacements; false with OutError on a node that an
	// executor cannot run.
	bool PlanExecutor(UBlueprint* Host, const UQuorvelContract& Contract, const FQuorvelAssetInfo& Policy, const TArray<FQuorvelFunctionReplacement>& Functions,
		FExecutorPlan& Plan, FString& OutError)
	{
		for (int32 Index = 0; Index < Functions.Num(); ++Index)
		{
			const FQuorvelFunctionReplacement& Replacement = Functions[Index];
			// Replacements without an event, or whose event body does not wait, stay out of the
			// plan. An empty plan is therefore a success.
			if (Replacement.EventId.IsEmpty() || !QuorvelCompiler::EventNeedsExecutor(Host, Replacement.EventId, Contract))
			{
				continue;
			}
			// EventNeedsExecutor returned true, which proves that the policy event and its node
			// both exist, so neither is tested again here.
			const FQuorvelEventInfo& Event = *FindPolicyEvent(Policy, Replacement.EventId);
			UEdGraphNode* EventNode = QuorvelCompiler::FindEventNode(Host, Event);
			TSet<UEdGraphNode*> Body;
			QuorvelCompiler::CollectReachableNodes(EventNode, Event.ExecPin, Body);
			for (UEdGraphNode* Node : Body)
			{
				// One unsupported node refuses the executor for the whole host, not just for its
				// own event. Plan may be partly filled at that point.
				if (!QuorvelCompiler::IsExecutorNodeSupported(Node))
				{
					OutError = QuorvelCompiler::UnsupportedExecutorNode + Host->GetPathName() + TEXT(" NodeGuid=") + Node->NodeGuid.ToString(EGuidFormats::Digits)
						+ TEXT(" :: ") + Node->GetName();
					return false;
				}
				Plan.Executed.Add(Node->NodeGuid);
			}
			Plan.Replacements.Add(Index);
			// Several replacements can share one event node: if those at indexes 1 and 3 do, its
			// entry becomes {1, 3} and ReplaceEvent makes two custom events.
			Plan.EventMap.FindOrAdd(EventNode->NodeGuid).Add(Index);
		}
		return true;
	}

	bool HoldsExecutedNode(const UEdGraph* Page, const FExecutorPlan& Plan)
	{
		for (const UEdGraphNode* Node : Page->Nodes)
		{
			if (Node != nullptr && Plan.Executed.Contains(Node->NodeGuid))
			{
				return true;
			}
		}
		return false;
	}

	// Host timelines that executed timeline nodes use, copied into the executor.
	void CopyTimelines(const UBlueprint& Host, UBlueprint& Executor, const FExecutorPlan& Plan)
	{
		// A timeline node only names its template, which is stored on the Blueprint and does not
		// come along with a copied page. The names in use are gathered first, then the matching
		// templates are duplicated.
		TSet<FName> Used;
		for (const UEdGraph* Page : Host.UbergraphPages)
		{
			for (const UEdGraphNode* Node : Page != nullptr ? Page->Nodes : TArray<UEdGraphNode*>())
			{
				const UK2Node_Timeline* Timeline = Cast<UK2Node_Timeline>(Node);
				if (Timeline != nullptr && Plan.Executed.Contains(Timeline->NodeGuid))
				{
					Used.Add(Timeline->TimelineName);
				}
			}
		}
		for (UTimelineTemplate* Template : Host.Timelines)
		{
			if (Template != nullptr && Used.Contains(Template->VariableName))
			{
				Executor.Timelines.Add(Cast<UTimelineTemplate>(StaticDuplicateObject(Template, Executor.GeneratedClass, Template->GetFName(), RF_AllFlags)));
			}
		}
	}
}

// Searches the event graph pages only, not the function graphs, and treats a null page as empty.
UEdGraphNode* QuorvelCompiler::FindEventNode(UBlueprint* Blueprint, const FQuorvelEventInfo& Event)
{
	for (UEdGraph* Page : Blueprint->UbergraphPages)
	{
		for (UEdGraphNode* Node : Page != nullptr ? Page->Nodes : TArray<UEdGraphNode*>())
		{
			if (Node != nullptr && Node->NodeGuid == Event.NodeGuid)
			{
				return Node;
			}
		}
	}
	return nullptr;
}

// A missing policy, event or node gives false, the same answer as a body that never waits, so
// false does not prove that the event exists.
bool QuorvelCompiler::EventNeedsExecutor(UBlueprint* HostBlueprint, const FString& EventId, const UQuorvelContract& Contract)
{
	const FQuorvelAssetInfo* Policy = FindPolicy(Contract, HostBlueprint);
	const FQuorvelEventInfo* Event = Policy != nullptr ? FindPolicyEvent(*Policy, EventId) : nullptr;
	UEdGraphNode* Node = Event != nullptr ? FindEventNode(HostBlueprint, *Event) : nullptr;
	if (Node == nullptr)
	{
		return false;
	}
	TSet<UEdGraphNode*> Body;
	CollectReachableNodes(Node, Event->ExecPin, Body);
	for (const UEdGraphNode* BodyNode : Body)
	{
		if (Waits(BodyNode))
		{
			return true;
		}
	}
	return false;
}

// Reads the two properties by name through reflection, so it accepts a node of any class and gives
// null when the class lacks them or either one is unset.
UFunction* QuorvelCompiler::FindProxyFactory(UK2Node* AsyncNode)
{
	if (AsyncNode == nullptr)
	{
		return nullptr;
	}
	const FObjectPropertyBase* ClassProperty = FindFProperty<FObjectPropertyBase>(AsyncNode->GetClass(), TEXT("ProxyFactoryClass"));
	const FNameProperty* NameProperty = FindFProperty<FNameProperty>(AsyncNode->GetClass(), TEXT("ProxyFactoryFunctionName"));
	if (ClassProperty == nullptr || NameProperty == nullptr)
	{
		return nullptr;
	}
	UClass* FactoryClass = Cast<UClass>(ClassProperty->GetObjectPropertyValue(ClassProperty->ContainerPtrToValuePtr<void>(AsyncNode)));
	const FName FunctionName = *NameProperty->ContainerPtrToValuePtr<FName>(AsyncNode);
	return FactoryClass != nullptr && !FunctionName.IsNone() ? FactoryClass->FindFunctionByName(FunctionName) : nullptr;
}

bool QuorvelCompiler::IsExecutorNodeSupported(UEdGraphNode* Node)
{
	if (UK2Node_BaseAsyncTask* Async = Cast<UK2Node_BaseAsyncTask>(Node))
	{
		const UClass* Kind = Async->GetClass();
		// The classes are compared exactly, because a subclass may expand in its own way, which
		// would be lost when ReplaceAsyncTask swaps the node.
		if (Kind != UK2Node_AsyncAction::StaticClass() && Kind != UQuorvelAsyncActionNode::StaticClass())
		{
			return false;
		}
		const UFunction* Factory = FindProxyFactory(Async);
		const FObjectPropertyBase* Returned = Factory != nullptr ? CastField<FObjectPropertyBase>(Factory->GetReturnProperty()) : nullptr;
		// The returned object is what the expanded node passes to RegisterAsyncOperation, so its
		// class must be one that QuorvelAsyncOperations supports.
		return Factory != nullptr && Factory->HasAnyFunctionFlags(FUNC_Static) && Returned != nullptr && QuorvelAsyncOperations::Supports(Returned->PropertyClass);
	}
	// The executor derives from AQuorvelEventExecutor, so a parent call inside it could not reach
	// the host's parent class. The node is itself a function call, so this test has to precede the
	// general one.
	if (Node->IsA<UK2Node_CallParentFunction>())
	{
		return false;
	}
	const UFunction* Target = TargetOf(Node);
	// Nodes that call nothing pass here, timelines among them: they wait, but CopyTimelines brings
	// their templates along.
	if (Target == nullptr || !Target->HasMetaData(LatentKey))
	{
		return true;
	}
	const FName Name = Target->GetFName();
	// Of the latent functions only these two are accepted; MoveComponentTo, from the same library,
	// is refused.
	return Target->GetOwnerClass()->GetPathName().Equals(DelayOwner, ESearchCase::IgnoreCase) && (Name == TEXT("Delay") || Name == TEXT("RetriggerableDelay"));
}

// Adds a call of GetExecutionHost and a cast of its result to the host's class. Both nodes are
// pure, so they need no exec links and are evaluated where the returned pin is read.
UEdGraphPin* QuorvelCompiler::AddExecutionHostNode(UEdGraph* Graph, UClass* HostClass)
{
	UK2Node_CallFunction* Call = AddNode<UK2Node_CallFunction>(Graph, [](UK2Node_CallFunction& Node) {
		Node.FunctionReference.SetExternalMember(ExecutionHostFunction, AQuorvelEventExecutor::StaticClass());
		Node.bIsPureFunc = true;
	});
	UK2Node_DynamicCast* HostCast = AddNode<UK2Node_DynamicCast>(Graph, [HostClass](UK2Node_DynamicCast& Node) {
		Node.TargetType = HostClass;
		Node.bIsPureCast = true;
	});
	UEdGraphPin* Source = HostCast->GetCastSourcePin();
	// The pins are linked directly, without the schema, so the cast's source pin is given its type
	// by hand.
	Source->PinType = Call->GetReturnValuePin()->PinType;
	Source->MakeLinkTo(Call->GetReturnValuePin());
	return HostCast->GetCastResultPin();
}

// Fills only an empty self pin. A target that is already linked or set stays, and a node without a
// self pin is left alone.
void QuorvelCompiler::WireSelfPinToHost(UEdGraphNode* Node, UEdGraphPin* HostPin)
{
	UEdGraphPin* Self = Node->FindPin(UEdGraphSchema_K2::PN_Self, EGPD_Input);
	if (Self != nullptr && Self->LinkedTo.IsEmpty() && Self->DefaultObject == nullptr && Self->DefaultValue.IsEmpty())
	{
		Self->MakeLinkTo(HostPin);
	}
}

// Returns true with Functions unchanged when no replaced event waits. A host without a policy
// gives false and leaves OutError untouched.
bool QuorvelCompiler::BuildEventExecutors(UBlueprint* HostBlueprint, const UQuorvelContract& Contract, const FString& ModRoot, TArray<FQuorvelFunctionReplacement>& Functions,
	FString& OutError, EQuorvelPatchOutput Output)
{
	const FQuorvelAssetInfo* Policy = FindPolicy(Contract, HostBlueprint);
	if (Policy == nullptr)
	{
		return false;
	}
	FExecutorPlan Plan;
	// Planning comes before any package is made, so a refused node leaves no half-built asset
	// behind.
	if (!PlanExecutor(HostBlueprint, Contract, *Policy, Functions, Plan, OutError))
	{
		return false;
	}
	if (Plan.Replacements.IsEmpty())
	{
		return true;
	}

	const FString HostPath = HostBlueprint->GetPathName();
	const FString Name = TEXT("Executor_") + HostHash(*HostBlueprint);
	UPackage* Package = PrepareGeneratedPackage(GeneratedPackageName(ModRoot, FunctionsFolder, TEXT("Executor_"), *HostBlueprint), Name);
	UBlueprint* Executor = FKismetEditorUtilities::CreateBlueprint(AQuorvelEventExecutor::StaticClass(), Package, FName(*Name), BPTYPE_Normal,
		UBlueprint::StaticClass(), UBlueprintGeneratedClass::StaticClass());
	checkf(Executor != nullptr, TEXT("Internal error: no Blueprint can be made from the event executor class"));
	// A new Blueprint may come with an event graph of its own. The loop runs over a copy because
	// RemoveGraph changes the array.
	for (UEdGraph* Page : TArray<UEdGraph*>(Executor->UbergraphPages))
	{
		FBlueprintEditorUtils::RemoveGraph(Executor, Page);
		// The host's pages come in under their own names, which the removed page may hold.
		Page->Rename(*MakeUniqueObjectName(GetTransientPackage(), Page->GetClass(), Page->GetFName()).ToString(), GetTransientPackage());
	}
	FExecutorPage Pages(*HostBlueprint, *Policy, Functions, Plan);
	for (UEdGraph* Page : TArray<UEdGraph*>(HostBlueprint->UbergraphPages))
	{
		if (Page != nullptr && HoldsExecutedNode(Page, Plan))
		{
			Pages.Build(*Executor, *Page);
		}
	}
	// Pages and timelines must all be in place before the compile, which builds the executor's
	// class from them.
	CopyTimelines(*HostBlueprint, *Executor, Plan);
	FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Executor);
	FKismetEditorUtilities::CompileBlueprint(Executor);
	if (Executor->Status == BS_Error || Executor->GeneratedClass == nullptr)
	{
		OutError = ExecutorDidNotCompile + HostPath;
		return false;
	}
	const FSoftClassPath ExecutorClass(Executor->GeneratedClass->GetPathName());
	// Written after the compile check, so a failed compile leaves each entry as it was. A failed
	// save further down returns false with the class already set.
	for (const int32 Index : Plan.Replacements)
	{
		Functions[Index].ExecutorClass = ExecutorClass;
	}
	// With any other output the executor exists only in memory, and success means that it
	// compiled.
	if (Output == EQuorvelPatchOutput::Saved)
	{
		AnnounceCreated(Executor);
		return SaveGeneratedPackage(Executor, CannotSaveExecutor, OutError);
	}
	return true;
}
