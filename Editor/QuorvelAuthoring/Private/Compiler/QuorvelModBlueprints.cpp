/*
 * Judges one Blueprint against the Contract and reports what it may not do as lines in the
 * caller's list. ValidateModBlueprint drives it: the dependency policy comes first, then the null
 * tests, then a FModBlueprintCheck that looks at the host asset, the class and its function
 * overrides, and last at each node ForEachAuthoredNode hands it. A failure in the early stages
 * ends the run, while later rules keep adding findings, so one call can report many. The node
 * rules settle which class a member is reached through before asking the member access functions.
 * One flag, raised by FDependenciesCheckedScope, is shared between calls and spares the repeated
 * dependency validation.
 */
#include "Compiler/QuorvelModBlueprints.h"
#include "Common/QuorvelCheckDepth.h"
#include "Policy/QuorvelAssetPolicy.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "Components/ActorComponent.h"
#include "GameFramework/Actor.h"
#include "K2Node_AddComponent.h"
#include "K2Node_BaseAsyncTask.h"
#include "K2Node_CallFunction.h"
#include "K2Node_ConstructObjectFromClass.h"
#include "K2Node_SpawnActor.h"
#include "K2Node_Event.h"
#include "K2Node_Variable.h"
#include "QuorvelAuthoringBases.h"
#include "QuorvelContract.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	// Only FDependenciesCheckedScope writes this. It is one plain value for the whole process, so
	// a scope has to be opened and closed on the thread that runs the validation.
	bool GDependenciesChecked = false;

	// One of these flags is enough to leave a property out of the comparison. Instanced subobjects
	// belong to the default object that holds them, so child and parent point to different ones
	// even when nothing was edited.
	constexpr EPropertyFlags SkippedDefaultFlags = EPropertyFlags(CPF_Transient | CPF_InstancedReference | CPF_Deprecated | CPF_ContainsInstancedReference);
	// Subobjects still met inside a value are compared by content instead of by pointer.
	constexpr uint32 DefaultComparisonPortFlags = PPF_DeepComparison;
	const FName UserConstructionScript(TEXT("UserConstructionScript"));

	bool IsModClass(const UClass* Class, const FString& ModRoot)
	{
		// Both slashes matter: with ModRoot "Foo", "/Foo/BP_A.BP_A_C" is the Mod's, but
		// "/FooBar/BP_A.BP_A_C" is not. A null class is never the Mod's.
		return Class != nullptr && Class->GetPathName().StartsWith(TEXT("/") + ModRoot + TEXT("/"), ESearchCase::IgnoreCase);
	}

	// Engine properties whose Blueprint defaults are editor bookkeeping, not the author's change.
	bool IsIgnoredDefault(const FProperty* Property)
	{
		// The owner is the class that declares the property, so ActorLabel is recognised in a
		// Blueprint any number of levels below Actor, and a property of the same name declared
		// elsewhere is not.
		const UClass* Owner = Property->GetOwnerClass();
		const FString OwnerPath = Owner != nullptr ? Owner->GetPathName() : FString();
		const FString Name = Property->GetName();
		return (OwnerPath == TEXT("/Script/Engine.Actor") && Name == TEXT("ActorLabel"))
			|| (OwnerPath == TEXT("/Script/UMG.UserWidget") && (Name == TEXT("bHasScriptImplementedTick") || Name == TEXT("bHasScriptImplementedPaint")));
	}

	bool IsReroute(const UEdGraphNode* Node)
	{
		return Node != nullptr && Node->GetClass()->GetName().Contains(TEXT("Knot"), ESearchCase::IgnoreCase);
	}

	// From the outputs of a read of a read-only member, through reroutes, to the first input that
	// takes a non-const reference.
	const UEdGraphNode* FindMutableReference(const UEdGraphNode* Start)
	{
		// Holds the pins at the far end of the links, still to be looked at. Visited keeps
		// reroutes that lead back to each other from looping forever.
		TArray<const UEdGraphPin*> Stack;
		TSet<const UEdGraphPin*> Visited;
		const auto PushOutputs = [&Stack](const UEdGraphNode* Node) {
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin != nullptr && Pin->Direction == EGPD_Output)
				{
					for (const UEdGraphPin* Linked : Pin->LinkedTo)
					{
						Stack.Add(Linked);
					}
				}
			}
		};
		PushOutputs(Start);
		while (Stack.Num() > 0)
		{
			// The last link added is looked at first: with an output linked to A and then B, both
			// taking a mutable reference, B is returned. One read therefore yields at most one
			// taker.
			const UEdGraphPin* Pin = Stack.Pop(false);
			if (Pin == nullptr || Visited.Contains(Pin))
			{
				continue;
			}
			Visited.Add(Pin);
			const UEdGraphNode* Owner = Pin->GetOwningNodeUnchecked();
			if (Pin->PinType.bIsReference && !Pin->PinType.bIsConst)
			{
				return Owner;
			}
			// Only reroutes pass the reference on unchanged. At any other node the path ends, and
			// what its own outputs carry is not followed.
			if (IsReroute(Owner))
			{
				PushOutputs(Owner);
			}
		}
		return nullptr;
	}

	// The host asset the policy validates for a host Blueprint: the Blueprint, or the world of a
	// level Blueprint.
	const UObject* HostAsset(const UBlueprint* Blueprint)
	{
		// The cast gives both branches of the conditional a common type. The result is null when a
		// level Blueprint has no world around it, which CheckHostAsset treats as a failure.
		return Blueprint->BlueprintType == BPTYPE_LevelScript ? static_cast<const UObject*>(Blueprint->GetTypedOuter<UWorld>()) : Blueprint;
	}
}

QuorvelCompiler::FDependenciesCheckedScope::FDependenciesCheckedScope()
	: bPrevious(GDependenciesChecked)
{
	GDependenciesChecked = true;
}

QuorvelCompiler::FDependenciesCheckedScope::~FDependenciesCheckedScope()
{
	// Restores the saved value instead of false, so scopes can nest: an inner scope saves true and
	// puts true back, and the outer one stays in force.
	GDependenciesChecked = bPrevious;
}

bool QuorvelCompiler::AreDependenciesChecked()
{
	return GDependenciesChecked;
}

void QuorvelCompiler::AddBlueprintError(TArray<FString>& OutErrors, const UBlueprint* Blueprint, const UEdGraphNode* Node, const FString& Message)
{
	// A null Blueprint leaves the first field empty but keeps the separators, so the line still
	// splits into the same three fields.
	FString Line = (Blueprint != nullptr ? Blueprint->GetPathName() : FString()) + TEXT(" :: ") + (Node != nullptr ? Node->GetName() : FString(TEXT("Class")))
		+ TEXT(" :: ") + Message;
	if (Node != nullptr)
	{
		Line += TEXT(" NodeGuid=") + Node->NodeGuid.ToString(EGuidFormats::Digits);
	}
	OutErrors.Add(MoveTemp(Line));
}

const UClass* QuorvelCompiler::GetNodeContextClass(const UEdGraphNode* Node, const UClass* GeneratedClass, const UClass* Owner)
{
	// The sources are tried from the most to the least specific: the implicit self, the type of
	// the linked pin, the pin's own type, and last the declaring class.
	const UEdGraphPin* Self = Node != nullptr ? Node->FindPin(UEdGraphSchema_K2::PN_Self) : nullptr;
	if (Self == nullptr)
	{
		return Owner;
	}
	// Nothing is linked and the pin stands for the Blueprint itself, so the member is reached
	// through the class being checked, which may lie far below Owner.
	if (Self->LinkedTo.Num() == 0 && Self->PinType.PinSubCategory == UEdGraphSchema_K2::PSC_Self)
	{
		return GeneratedClass;
	}
	if (Self->LinkedTo.Num() > 0 && Self->LinkedTo[0] != nullptr)
	{
		// The linked pin's type can be a class derived from the one this pin asks for, and the
		// published record of that narrower class is the one to start from.
		if (const UClass* Linked = Cast<UClass>(Self->LinkedTo[0]->PinType.PinSubCategoryObject.Get()))
		{
			return Linked;
		}
	}
	if (const UClass* Own = Cast<UClass>(Self->PinType.PinSubCategoryObject.Get()))
	{
		return Own;
	}
	return Owner;
}

void QuorvelCompiler::ForEachAuthoredNode(const UBlueprint& Blueprint, const UQuorvelContract& Contract, EQuorvelBlueprintRole Role,
	TFunctionRef<void(const UEdGraph& Graph, const UEdGraphNode& Node)> Visit)
{
	TArray<UEdGraph*> Graphs;
	// Takes in nested graphs as well, so nodes inside a collapsed graph are visited too.
	Blueprint.GetAllGraphs(Graphs);
	for (const UEdGraph* Graph : Graphs)
	{
		// The conditional yields a temporary array that the loop keeps alive: a copy of the
		// graph's nodes, or an empty array for a null graph.
		for (const UEdGraphNode* Node : Graph != nullptr ? Graph->Nodes : TArray<UEdGraphNode*>())
		{
			// For the Mod's own Blueprint the first test settles it and the asset policy is not
			// asked.
			if (Node != nullptr && (Role == EQuorvelBlueprintRole::ModOwned || QuorvelAssetPolicy::CanEditNode(Contract, Node, EQuorvelNodeEdit::Contents)))
			{
				Visit(*Graph, *Node);
			}
		}
	}
}

const UClass* QuorvelCompiler::GetNodeMadeClass(const UEdGraphNode& Node)
{
	// The class a wired class pin may carry: the linked pin's class type, else what the pin accepts.
	const auto WiredClass = [](const UEdGraphPin* Pin, const UClass* Accepted) -> const UClass* {
		const UEdGraphPin* Linked = Pin != nullptr && Pin->LinkedTo.Num() > 0 ? Pin->LinkedTo[0] : nullptr;
		// The category has to be a class pin. An object pin also names a class there, but as the
		// type of the instance it carries, not as a class to make objects of.
		const UClass* Typed = Linked != nullptr && Linked->PinType.PinCategory == UEdGraphSchema_K2::PC_Class ? Cast<UClass>(Linked->PinType.PinSubCategoryObject.Get()) : nullptr;
		return Typed != nullptr ? Typed : Accepted;
	};
	if (const UK2Node_ConstructObjectFromClass* Construct = Cast<UK2Node_ConstructObjectFromClass>(&Node))
	{
		const UEdGraphPin* ClassPin = Construct->FindPin(UK2Node_ConstructObjectFromClass::PN_Class);
		// The node's own answer wins; the link is looked at only when the node cannot name a
		// class.
		if (const UClass* Chosen = Construct->GetClassToSpawn())
		{
			return Chosen;
		}
		return ClassPin != nullptr && ClassPin->LinkedTo.Num() > 0 ? WiredClass(ClassPin, Construct->GetClassPinBaseClass()) : nullptr;
	}
	if (const UK2Node_SpawnActor* Spawn = Cast<UK2Node_SpawnActor>(&Node))
	{
		// A wired Blueprint names no class before the game runs: judged as any actor.
		const UEdGraphPin* BlueprintPin = Spawn->FindPin(UK2Node_SpawnActor::PN_Blueprint);
		if (const UClass* Chosen = Spawn->GetClassToSpawn())
		{
			return Chosen;
		}
		// Naming the base of all actors is the strict choice: CheckNode then accepts the node only
		// if the Contract publishes AActor itself for instantiation.
		return BlueprintPin != nullptr && BlueprintPin->LinkedTo.Num() > 0 ? AActor::StaticClass() : nullptr;
	}
	if (const UK2Node_AddComponent* Add = Cast<UK2Node_AddComponent>(&Node))
	{
		const UActorComponent* Template = Add->GetTemplateFromNode();
		return Template != nullptr ? Template->GetClass() : nullptr;
	}
	return nullptr;
}

bool QuorvelCompiler::IsInstantiationAllowed(const UQuorvelContract& Contract, const UClass* Class)
{
	// The look-up is by exact path and does not climb to parents, so an unpublished child of an
	// instantiable class is refused. A skeleton class is resolved first because its path differs
	// from the generated class's path.
	const FQuorvelTypeInfo* Type = Class != nullptr ? Contract.FindType(ResolveGeneratedClass(Class)->GetPathName()) : nullptr;
	return Type != nullptr && Type->bAllowInstantiation && !Type->bAbstract;
}

bool QuorvelCompiler::IsConstructionScriptParentCall(const UEdGraph& Graph, const UEdGraphNode& Node, const UFunction& Target)
{
	// All three conditions are needed: a parent call to the construction script from another
	// graph, or another parent call inside the construction script, goes through the ordinary call
	// rules.
	return Node.IsA<UK2Node_CallParentFunction>() && Graph.GetFName() == UserConstructionScript && Target.GetFName() == UserConstructionScript;
}

void QuorvelCompiler::GetAssetBlueprints(UObject* Object, TArray<UBlueprint*>& OutBlueprints)
{
	if (Object == nullptr)
	{
		return;
	}
	if (UBlueprint* Blueprint = Cast<UBlueprint>(Object))
	{
		OutBlueprints.AddUnique(Blueprint);
	}
	if (const UClass* Class = Cast<UClass>(Object))
	{
		UBlueprint* Generator = Cast<UBlueprint>(Class->ClassGeneratedBy);
		// A class can point to a Blueprint of another package; that Blueprint belongs to another
		// asset and is not collected here.
		if (Generator != nullptr && Generator->GetOutermost() == Class->GetOutermost())
		{
			OutBlueprints.AddUnique(Generator);
		}
	}
	if (const UWorld* World = Cast<UWorld>(Object))
	{
		TArray<ULevel*> Levels;
		// GetLevels may name the persistent level again. The second pass over it adds nothing,
		// because AddUnique drops the repeated Blueprint.
		Levels.Add(World->PersistentLevel);
		Levels.Append(World->GetLevels());
		for (ULevel* Level : Levels)
		{
			if (Level == nullptr)
			{
				continue;
			}
			// A level's script Blueprint lives inside the level; none is made here.
			ForEachObjectWithOuter(Level, [&OutBlueprints](UObject* Inner) {
				// The walk covers only objects directly inside the level (the false argument
				// below), so Blueprints nested deeper are not met.
				UBlueprint* LevelBlueprint = Cast<UBlueprint>(Inner);
				if (LevelBlueprint != nullptr && LevelBlueprint->BlueprintType == BPTYPE_LevelScript)
				{
					OutBlueprints.AddUnique(LevelBlueprint);
				}
			}, false);
		}
	}
}

namespace QuorvelCompiler
{
	namespace
	{
		// One Blueprint's check against the Contract: each rule appends its findings to the caller's list.
		class FModBlueprintCheck
		{
		public:
			// Keeps references to the Mod name, the Contract and the list, so all three must
			// outlive the check. Both classes are used later without null tests;
			// ValidateModBlueprint makes sure of them before it constructs this.
			FModBlueprintCheck(UBlueprint& InBlueprint, const FString& InModRoot, const UQuorvelContract& InContract, TArray<FString>& InErrors, EQuorvelBlueprintRole InRole)
				: Blueprint(&InBlueprint)
				, ModRoot(InModRoot)
				, Contract(InContract)
				, OutErrors(InErrors)
				, Role(InRole)
				, bHostBlueprint(InRole == EQuorvelBlueprintRole::HostOverride)
				, Generated(InBlueprint.GeneratedClass)
				, ParentClass(InBlueprint.ParentClass)
			{
			}

			// An overridden host Blueprint is refused whole when its host asset fails the asset policy.
			bool CheckHostAsset() const
			{
				// The Mod's own Blueprint has no host asset and passes at once.
				if (!bHostBlueprint)
				{
					return true;
				}
				FString Error;
				const UObject* Host = HostAsset(Blueprint);
				if (Host == nullptr || !QuorvelAssetPolicy::Validate(Host, Contract, Error))
				{
					AddBlueprintError(OutErrors, Blueprint, nullptr, Error);
					return false;
				}
				return true;
			}

			// The first parent that is not the Mod's must be open to inheritance; the compile must
			// have passed; the host type's read-only defaults stay as they are.
			void CheckClass() const
			{
				// Climbs past the Mod's own parents: for BP_B deriving from BP_A deriving from a
				// game class, with both Blueprints in the Mod, the game class is the one judged.
				const UClass* FirstHost = ParentClass;
				while (FirstHost != nullptr && IsModClass(FirstHost, ModRoot))
				{
					FirstHost = FirstHost->GetSuperClass();
				}
				// The Contract is searched by path, so a skeleton parent has to be exchanged for
				// its generated class before the look-ups below.
				FirstHost = ResolveGeneratedClass(FirstHost);
				const FQuorvelTypeInfo* HostType = bHostBlueprint ? Contract.FindType(Generated->GetPathName())
																  : (FirstHost != nullptr ? Contract.FindType(FirstHost->GetPathName()) : nullptr);

				if (!bHostBlueprint && (FirstHost == nullptr || !QuorvelAuthoringBases::IsPermitted(Contract, FirstHost->GetPathName())))
				{
					AddBlueprintError(OutErrors, Blueprint, nullptr, ParentNotInheritable);
				}
				// Applies to both roles and does not stop the check, so a Blueprint that fails to
				// compile still gets its other findings listed.
				if (Blueprint->Status == BS_Error)
				{
					AddBlueprintError(OutErrors, Blueprint, nullptr, CompileError);
				}
				if (!bHostBlueprint && HostType != nullptr)
				{
					CheckReadOnlyDefaults(*HostType);
				}
			}

			void CheckReadOnlyDefaults(const FQuorvelTypeInfo& HostType) const
			{
				// Compares with the direct parent, not with the host class. A default changed in
				// BP_A is reported for BP_A and not again for a child BP_B that merely inherits
				// it.
				const UObject* Defaults = Generated->GetDefaultObject();
				const UObject* ParentDefaults = ParentClass->GetDefaultObject();
				// Walks the parent's properties, inherited ones included, and not the variables
				// this Blueprint adds: both default objects must contain the property for the
				// comparison to be valid. If either default object is missing, the loop does not
				// run.
				for (TFieldIterator<FProperty> It(ParentClass); Defaults != nullptr && ParentDefaults != nullptr && It; ++It)
				{
					const FProperty* Property = *It;
					if (IsIgnoredDefault(Property) || Property->HasAnyPropertyFlags(SkippedDefaultFlags))
					{
						continue;
					}
					// A property without a record in the host type is passed over here; only a
					// record that marks it as not writable can lead to a finding.
					const FQuorvelMemberInfo* Member = HostType.Members.FindByPredicate([Property](const FQuorvelMemberInfo& Record) {
						return Record.Kind == EQuorvelMemberKind::Property && Record.Name == Property->GetFName();
					});
					if (Member != nullptr && !Member->bWritable && !Property->Identical_InContainer(Defaults, ParentDefaults, 0, DefaultComparisonPortFlags))
					{
						AddBlueprintError(OutErrors, Blueprint, nullptr, ReadOnlyDefaultChanged + Property->GetName());
					}
				}
			}

			// A function graph named after a parent's function overrides it.
			void CheckFunctionOverrides() const
			{
				if (bHostBlueprint)
				{
					return;
				}
				for (const UEdGraph* Graph : Blueprint->FunctionGraphs)
				{
					// The construction script shares its name with the parent's function by design
					// of the engine, so it would otherwise count as an override.
					if (Graph == nullptr || Graph->GetFName() == UserConstructionScript)
					{
						continue;
					}
					// The search includes the parent's own ancestors. When it finds nothing, the
					// graph is a new function of the Blueprint and needs no permission.
					const UFunction* Parent = ParentClass->FindFunctionByName(Graph->GetFName());
					if (Parent != nullptr && !CanOverrideModFunction(Blueprint, ModRoot, Contract, Parent, EQuorvelBlueprintRole::ModOwned))
					{
						AddBlueprintError(OutErrors, Blueprint, nullptr, OverrideNotPermitted + Graph->GetName());
					}
				}
			}

			// One rule per kind of node, in the order the header lists them.
			void CheckNode(const UEdGraph& Graph, const UEdGraphNode& Node) const
			{
				// Each branch returns, so a node is judged by the first rule that fits it and by
				// no other.
				if (const UK2Node_Event* Event = Cast<UK2Node_Event>(&Node))
				{
					CheckEvent(*Event);
					return;
				}
				if (const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(&Node))
				{
					CheckCall(Graph, Node, Call->GetTargetFunction(), Node.IsA<UK2Node_CallParentFunction>());
					return;
				}
				if (const UK2Node_BaseAsyncTask* Async = Cast<UK2Node_BaseAsyncTask>(&Node))
				{
					CheckCall(Graph, Node, Async->GetFactoryFunction(), false);
					return;
				}
				// Null also covers nodes that make nothing. They go on to CheckMemberUse, which
				// ignores whatever is neither a variable nor a delegate binding.
				if (const UClass* Made = GetNodeMadeClass(Node))
				{
					if (!IsModClass(Made, ModRoot) && !IsInstantiationAllowed(Contract, Made))
					{
						AddBlueprintError(OutErrors, Blueprint, &Node, InstantiationDenied + Made->GetPathName());
					}
					return;
				}
				CheckMemberUse(Node);
			}

		private:
			void CheckEvent(const UK2Node_Event& Event) const
			{
				// Custom events are event nodes too, but override nothing, and ghost nodes are
				// placeholders the editor places by itself; neither uses a member of the game.
				if (Event.IsAutomaticallyPlacedGhostNode() || !Event.bOverrideFunction)
				{
					return;
				}
				// Resolved from the parent class, so that the inherited function is found and not
				// this Blueprint's own implementation of it.
				const UFunction* Overridden = Event.EventReference.ResolveFunction(ParentClass);
				if (!CanOverrideModFunction(Blueprint, ModRoot, Contract, Overridden, Role))
				{
					AddBlueprintError(OutErrors, Blueprint, &Event, EventOverrideDenied + Event.EventReference.GetMemberName().ToString());
				}
			}

			// A call of a function (a parent call included) or the factory of an asynchronous action.
			void CheckCall(const UEdGraph& Graph, const UEdGraphNode& Node, const UFunction* Target, bool bParentCall) const
			{
				if (Target == nullptr)
				{
					AddBlueprintError(OutErrors, Blueprint, &Node, UnresolvedFunction);
					return;
				}
				// Comes before the Contract is asked, so the chain to the parent's construction
				// script needs no published record.
				if (IsConstructionScriptParentCall(Graph, Node, *Target))
				{
					return;
				}
				// Asked before the general call rule so that these functions get their own
				// message, whatever the Contract says about their class.
				if (IsDeniedEngineFunction(Target))
				{
					AddBlueprintError(OutErrors, Blueprint, &Node, SystemCapabilityDenied + Target->GetPathName());
					return;
				}
				const UClass* TargetOwner = Target->GetOwnerClass();
				// A skeleton class only carries declarations for the editor. The call is judged by
				// the compiled function instead, whose owner has the path the Contract and the Mod
				// test know.
				if (TargetOwner != nullptr && TargetOwner->GetName().StartsWith(TEXT("SKEL_"), ESearchCase::IgnoreCase))
				{
					const UFunction* Compiled = Generated->FindFunctionByName(Target->GetFName());
					const UClass* CompiledOwner = Compiled != nullptr ? Compiled->GetOwnerClass() : nullptr;
					// The same name is not enough: if a parameter's type was changed since the
					// last compile, the two signatures disagree and the call is reported as
					// unresolved.
					if (CompiledOwner == nullptr || !Generated->IsChildOf(CompiledOwner) || !Compiled->IsSignatureCompatibleWith(Target))
					{
						AddBlueprintError(OutErrors, Blueprint, &Node, UnresolvedBlueprintFunction);
						return;
					}
					// Must happen before the context is determined, since the owner passed on
					// below and the path in the message both come from Target.
					Target = Compiled;
				}
				const UClass* Context = GetNodeContextClass(&Node, Generated, Target->GetOwnerClass());
				if (!CanCallModFunction(Blueprint, ModRoot, Contract, Target, Context, bParentCall))
				{
					AddBlueprintError(OutErrors, Blueprint, &Node, CallDenied + Target->GetPathName());
				}
			}

			// A variable get or set, or binding to a delegate, of a member of the game.
			void CheckMemberUse(const UEdGraphNode& NodeRef) const
			{
				const UEdGraphNode* Node = &NodeRef;
				const UK2Node_Variable* Variable = Cast<UK2Node_Variable>(Node);
				const UK2Node_AddDelegate* Bind = Cast<UK2Node_AddDelegate>(Node);
				// No property was found, so the name in the message has to come from the node's
				// reference.
				if (Bind != nullptr && Bind->GetDelegateProperty() == nullptr)
				{
					AddBlueprintError(OutErrors, Blueprint, Node, PropertyAccessDenied + Bind->DelegateReference.GetMemberName().ToString());
					return;
				}
				const FProperty* Property = Variable != nullptr ? Variable->GetPropertyForVariable() : Bind != nullptr ? Bind->GetDelegateProperty() : nullptr;
				const UClass* PropertyOwner = Property != nullptr ? Property->GetOwnerClass() : nullptr;
				// Nodes of other kinds leave Property null and end here, as do members the Mod
				// declares itself.
				if (PropertyOwner == nullptr || IsModClass(PropertyOwner, ModRoot))
				{
					return;
				}
				// Binding to or unbinding from a delegate reads the delegate property.
				const bool bWrite = Node->IsA<UK2Node_VariableSet>();
				const UClass* Context = GetNodeContextClass(Node, Generated, PropertyOwner);
				if (!CanAccessModProperty(Blueprint, ModRoot, Contract, Property, Context, bWrite))
				{
					AddBlueprintError(OutErrors, Blueprint, Node, PropertyAccessDenied + Property->GetName());
				}
				// Looked up even when access was just denied, so one read can produce both a
				// QV2207 and a QV2210 line.
				const FQuorvelMemberInfo* Member = FindPublishedMember(Contract, Context, PropertyOwner, Property->GetFName(), EQuorvelMemberKind::Property);
				// A permitted read can still end in a change when its value is passed on as a
				// mutable reference. Writes are already settled by the access test above.
				if (Variable != nullptr && !bWrite && Member != nullptr && !Member->bWritable)
				{
					if (const UEdGraphNode* Taker = FindMutableReference(Node))
					{
						// Reported on the node that takes the reference, so the line's NodeGuid
						// leads to the link at issue and not to the harmless read.
						AddBlueprintError(OutErrors, Blueprint, Taker, MutableReference + Property->GetName());
					}
				}
			}

			UBlueprint* Blueprint;
			const FString& ModRoot;
			const UQuorvelContract& Contract;
			TArray<FString>& OutErrors;
			const EQuorvelBlueprintRole Role;
			const bool bHostBlueprint;
			UClass* Generated;
			UClass* ParentClass;
		};

		// The loaded SDK dependencies must pass before any Blueprint of the Mod is judged.
		bool CheckDependencyPolicy(const UQuorvelContract& Contract, TArray<FString>& OutErrors)
		{
			FString Error;
			// Asked on every call, even when the dependencies count as checked: without the policy
			// the later asset checks have nothing to rest on.
			if (!QuorvelAssetPolicy::IsDependencyPolicyAvailable(&Error))
			{
				OutErrors.Add(Error);
				return false;
			}
			// The validation runs last in the condition, so it is skipped when either earlier test
			// shows that an enclosing run takes care of it.
			if (!AreDependenciesChecked() && QuorvelPackageChecks::GetCapabilityCheckDepth() <= 0
				&& !QuorvelAssetPolicy::ValidateLoadedAutomaticDependencies(Contract, Error))
			{
				// Added as it is, without the Blueprint prefix, because the finding concerns the
				// loaded dependencies and no single Blueprint.
				OutErrors.Add(Error);
				return false;
			}
			return true;
		}
	}
}

bool QuorvelCompiler::ValidateModBlueprint(UBlueprint* Blueprint, const FString& ModRoot, const UQuorvelContract& Contract, TArray<FString>& OutErrors, EQuorvelBlueprintRole Role)
{
	if (!CheckDependencyPolicy(Contract, OutErrors))
	{
		return false;
	}
	// The list may already hold findings from other Blueprints, so success is measured by growth:
	// 3 lines before and 3 after is a pass, 3 before and 5 after a failure.
	const int32 Before = OutErrors.Num();
	if (Blueprint == nullptr || Blueprint->GeneratedClass == nullptr || Blueprint->ParentClass == nullptr)
	{
		OutErrors.Add(NoCompiledClass);
		return false;
	}
	const FModBlueprintCheck Check(*Blueprint, ModRoot, Contract, OutErrors, Role);
	// A refused host asset ends the check, so its class and nodes add no further lines.
	if (!Check.CheckHostAsset())
	{
		return false;
	}
	Check.CheckClass();
	Check.CheckFunctionOverrides();
	ForEachAuthoredNode(*Blueprint, Contract, Role, [&Check](const UEdGraph& Graph, const UEdGraphNode& Node) { Check.CheckNode(Graph, Node); });
	return OutErrors.Num() == Before;
}
