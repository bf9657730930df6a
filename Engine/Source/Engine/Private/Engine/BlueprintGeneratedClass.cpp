/*
 * Builds classes for Blueprints at run time and gives their actors the components that
 * construction scripts describe. CreateGeneratedClass makes the class; once its fields are added,
 * LinkGeneratedClass fixes the layout, creates the default object and fills it from the parent's.
 * For an actor, CreateComponentsForActor runs the scripts of the class chain from the topmost
 * parent down, and each script turns its node tree into attached components. The template lookups
 * search the same node trees by variable name.
 */
#include "Engine/BlueprintGeneratedClass.h"

#include "Components/SceneComponent.h"
#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

UBlueprintGeneratedClass* UBlueprintGeneratedClass::CreateGeneratedClass(UObject* Outer, FName Name, UClass* Parent, UBlueprint* GeneratedBy)
{
	checkf(Outer && Parent, TEXT("CreateGeneratedClass may only be called with an outer and a parent class"));
	checkf(Parent->ClassConstructor, TEXT("CreateGeneratedClass may only be called with a parent class that has a layout (%s)"), *Parent->GetName());
	UBlueprintGeneratedClass* Class = NewObject<UBlueprintGeneratedClass>(Outer, Name, RF_Public);
	Class->SetSuperStruct(Parent);
	// Native and abstract are properties of the parent alone: the new class is not native, and it
	// can be instantiated even if its parent cannot.
	Class->ClassFlags = EClassFlags((Parent->ClassFlags & ~(CLASS_Native | CLASS_Abstract)) | CLASS_CompiledFromBlueprint);
	Class->ClassWithin = Parent->ClassWithin;
	Class->ClassConfigName = Parent->ClassConfigName;
	Class->ClassGeneratedBy = GeneratedBy;
	Class->PropertiesSize = Parent->GetPropertiesSize();
	Class->MinAlignment = Parent->GetMinAlignment();
	Class->StaticLink(true);
	return Class;
}

UActorComponent* UBlueprintGeneratedClass::FindComponentTemplateByName(FName TemplateName) const
{
	for (UActorComponent* Template : ComponentTemplates)
	{
		if (Template && Template->GetFName() == TemplateName)
		{
			return Template;
		}
	}
	return nullptr;
}

void UBlueprintGeneratedClass::LinkGeneratedClass()
{
	// The default object's memory has the class's size, so the layout is final before it exists.
	checkf(!GetDefaultObject(false), TEXT("LinkGeneratedClass may only be called before the class default object of %s exists"), *GetName());
	UClass* Parent = GetSuperClass();
	checkf(Parent, TEXT("Internal error: the generated class %s has no parent"), *GetName());
	// The layout starts again from the parent's size, so the properties added since
	// CreateGeneratedClass are placed behind the parent's part.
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
	// Lookups made before the functions were in place may have been cached. The default object
	// comes last, as it is allocated with the final size.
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
	// Covers the parent's properties, inherited ones included; those the class itself declares
	// keep their initial values.
	for (TFieldIterator<FProperty> It(Parent); It; ++It)
	{
		It->CopyCompleteValue_InContainer(Default, ParentDefault);
	}
	// References to the parent default's sub-objects (a native parent's components) point to this
	// default's own sub-objects of the same names, so the class's actors get their own in turn.
	TArray<UObject*> ParentSubobjects;
	ParentDefault->GetDefaultSubobjects(ParentSubobjects);
	TMap<UObject*, UObject*> Own;
	for (UObject* Subobject : ParentSubobjects)
	{
		// A sub-object without a namesake is not mapped, so references to it stay as copied.
		if (UObject* Found = Default->GetDefaultSubobjectByName(Subobject->GetFName()))
		{
			Own.Add(Subobject, Found);
		}
	}
	if (!Own.IsEmpty())
	{
		ReplaceObjectReferences(Default, Own);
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
		// The binding class must match exactly, and only ThisClass's own list is searched, not its
		// parents'.
		if (Binding && Binding->GetClass() == BindingClass)
		{
			return Binding;
		}
	}
	return nullptr;
}

void USCS_Node::AddChildNode(USCS_Node* Child)
{
	// Refuses null, the node itself and duplicates. Longer cycles are not detected here, which is
	// why GetAllNodes and MakeNodeTree remember the nodes they have visited.
	if (Child != nullptr && Child != this && !ChildNodes.Contains(Child))
	{
		ChildNodes.Add(Child);
	}
}

namespace
{
	const USCS_Node* FindNodeByVariable(const USimpleConstructionScript* Script, FName VariableName)
	{
		// An empty name is turned away, as it would match the first unnamed node.
		if (Script == nullptr || VariableName.IsNone())
		{
			return nullptr;
		}
		for (const USCS_Node* Node : Script->GetAllNodes())
		{
			if (Node->GetVariableName() == VariableName)
			{
				return Node;
			}
		}
		return nullptr;
	}
}

UObject* USCS_Node::GetParentComponentTemplate(const UBlueprint* Blueprint) const
{
	if (Blueprint == nullptr || ParentComponentOrVariableName.IsNone())
	{
		return nullptr;
	}
	// The search starts at the parent class because the component sought belongs to an ancestor,
	// not to this Blueprint.
	for (UClass* Class = Blueprint->ParentClass.Get(); Class != nullptr; Class = Class->GetSuperClass())
	{
		if (bIsParentComponentNative)
		{
			// A native component is a default subobject of the first parent class that holds it.
			if (UObject* Found = StaticFindObjectFast(UObject::StaticClass(), Class->GetDefaultObject(), ParentComponentOrVariableName))
			{
				return Found;
			}
			continue;
		}
		const UBlueprintGeneratedClass* Generated = Cast<UBlueprintGeneratedClass>(Class);
		// A given owner class name restricts the search to that class; without one, the nearest
		// ancestor with a matching variable wins.
		if (Generated == nullptr || (!ParentComponentOwnerClassName.IsNone() && Generated->GetFName() != ParentComponentOwnerClassName))
		{
			continue;
		}
		const UBlueprint* Owner = Cast<UBlueprint>(Generated->ClassGeneratedBy);
		// The generated class's own script is preferred, with the script of its Blueprint as the
		// fallback.
		const USimpleConstructionScript* Script = Generated->SimpleConstructionScript != nullptr ? Generated->SimpleConstructionScript
			: Owner != nullptr ? Owner->SimpleConstructionScript : nullptr;
		if (const USCS_Node* Node = FindNodeByVariable(Script, ParentComponentOrVariableName))
		{
			return Node->ComponentTemplate;
		}
	}
	return nullptr;
}

UObject* USCS_Node::GetActualComponentTemplate(const UBlueprintGeneratedClass* ActualClass) const
{
	const USimpleConstructionScript* Script = Cast<USimpleConstructionScript>(GetOuter());
	const UBlueprint* Blueprint = Script != nullptr ? Cast<UBlueprint>(Script->GetOuter()) : nullptr;
	// A node whose script is not inside a Blueprint has no separate copy to look up, so its own
	// template is the answer.
	if (Blueprint == nullptr)
	{
		return ComponentTemplate;
	}
	const UBlueprintGeneratedClass* Owner = nullptr;
	// Finds the class in ActualClass's chain that this Blueprint generated. If there is none, the
	// Blueprint's current generated class is used, and the node of the same variable name there
	// supplies the template.
	for (const UClass* Class = ActualClass; Class != nullptr && Owner == nullptr; Class = Class->GetSuperClass())
	{
		Owner = Class->ClassGeneratedBy == Blueprint ? Cast<UBlueprintGeneratedClass>(Class) : nullptr;
	}
	if (Owner == nullptr)
	{
		Owner = Cast<UBlueprintGeneratedClass>(Blueprint->GeneratedClass.Get());
	}
	const USCS_Node* Copy = Owner != nullptr ? FindNodeByVariable(Owner->SimpleConstructionScript, GetVariableName()) : nullptr;
	return Copy != nullptr ? Copy->ComponentTemplate : nullptr;
}

UObject* UBlueprintGeneratedClass::FindArchetype(const UClass* ArchetypeClass, FName ArchetypeName) const
{
	for (const UClass* Class = this; Class != nullptr; Class = Class->GetSuperClass())
	{
		const UBlueprintGeneratedClass* Generated = Cast<UBlueprintGeneratedClass>(Class);
		if (const USCS_Node* Node = Generated != nullptr ? FindNodeByVariable(Generated->SimpleConstructionScript, ArchetypeName) : nullptr)
		{
			UObject* Template = Node->GetActualComponentTemplate(this);
			// The nearest class with a node of this name decides: if its template has another
			// class, the result is null and the search does not go on to the parents.
			return Template != nullptr && Template->GetClass() == ArchetypeClass ? Template : nullptr;
		}
	}
	return nullptr;
}

USCS_Node* USimpleConstructionScript::FindParentNode(const USCS_Node* Node) const
{
	for (USCS_Node* Candidate : GetAllNodes())
	{
		// Root nodes are nobody's child, so they give null, as does a null argument.
		if (Node != nullptr && Candidate->ChildNodes.Contains(Node))
		{
			return Candidate;
		}
	}
	return nullptr;
}

USCS_Node* USimpleConstructionScript::CreateNode(UClass* NewComponentClass, FName VariableName)
{
	// The script is the node's outer, which GetActualComponentTemplate relies on to reach the
	// Blueprint. The node joins the tree only when the caller adds it to a root or parent.
	USCS_Node* Node = NewObject<USCS_Node>(this, MakeUniqueObjectName(this, USCS_Node::StaticClass(), FName(TEXT("SCS_Node"))));
	Node->ComponentClass = NewComponentClass;
	Node->InternalVariableName = VariableName;
	return Node;
}

TArray<USCS_Node*> USimpleConstructionScript::GetAllNodes() const
{
	TArray<USCS_Node*> Nodes;
	TArray<USCS_Node*> Pending;
	// Pushing in reverse makes Pop return nodes in their listed order, each parent before its
	// children: roots A and B, with C under A, give A, C, B.
	for (int32 Index = RootNodes.Num() - 1; Index >= 0; --Index)
	{
		Pending.Add(RootNodes[Index]);
	}
	while (!Pending.IsEmpty())
	{
		USCS_Node* Node = Pending.Pop();
		// Skipping visited nodes lists a shared node once and ends the walk if the tree has a
		// cycle.
		if (Node == nullptr || Nodes.Contains(Node))
		{
			continue;
		}
		Nodes.Add(Node);
		for (int32 Index = Node->ChildNodes.Num() - 1; Index >= 0; --Index)
		{
			Pending.Add(Node->ChildNodes[Index]);
		}
	}
	return Nodes;
}

void UBlueprintGeneratedClass::CreateComponentsForActor(const UClass* ThisClass, AActor* Actor)
{
	TArray<const UBlueprintGeneratedClass*> Classes;
	for (const UClass* Class = ThisClass; Class != nullptr; Class = Class->GetSuperClass())
	{
		if (const UBlueprintGeneratedClass* Generated = Cast<UBlueprintGeneratedClass>(Class); Generated && Generated->SimpleConstructionScript)
		{
			// Inserting at the front puts the topmost parent first, so inherited components exist
			// before a child class's nodes look for them to attach to.
			Classes.Insert(Generated, 0);
		}
	}
	for (const UBlueprintGeneratedClass* Generated : Classes)
	{
		Generated->SimpleConstructionScript->ExecuteScriptOnActor(Actor);
	}
}

namespace
{
	UActorComponent* MakeNodeComponent(AActor* Actor, const USCS_Node* Node, USceneComponent* Parent)
	{
		UActorComponent* Template = Cast<UActorComponent>(Node->ComponentTemplate);
		// The template's class takes precedence over ComponentClass, so the new component matches
		// the template it is initialized from.
		UClass* Class = Template != nullptr ? Template->GetClass() : Node->ComponentClass.Get();
		if (Class == nullptr || !Class->IsChildOf(UActorComponent::StaticClass()) || Class->HasAnyClassFlags(CLASS_Abstract))
		{
			return nullptr;
		}
		FName Name = Node->GetVariableName();
		if (UObject* Existing = Name.IsNone() ? nullptr : StaticFindObjectFast(UObject::StaticClass(), Actor, Name))
		{
			// A component of the same class and name is reused as it stands, so a second run does
			// not duplicate it. If some other object holds the name, the new component gets a
			// unique one.
			if (Existing->GetClass() == Class)
			{
				return Cast<UActorComponent>(Existing);
			}
			Name = MakeUniqueObjectName(Actor, Class, Name);
		}
		UActorComponent* Component = NewObject<UActorComponent>(Actor, Class, Name, RF_NoFlags, Template);
		Component->CreationMethod = EComponentCreationMethod::SimpleConstructionScript;
		Actor->AddOwnedComponent(Component);
		if (USceneComponent* Scene = Cast<USceneComponent>(Component))
		{
			// A null parent means the actor has no root yet, so this scene component becomes the
			// root.
			if (Parent != nullptr)
			{
				Scene->SetupAttachment(Parent, Node->AttachToName);
			}
			else
			{
				Actor->SetRootComponent(Scene);
			}
		}
		return Component;
	}

	void MakeNodeTree(AActor* Actor, const USCS_Node* Node, USceneComponent* Parent, TArray<const USCS_Node*>& Made)
	{
		if (Node == nullptr || Made.Contains(Node))
		{
			return;
		}
		// Marked before its children are visited, so a cycle back to this node stops here.
		Made.Add(Node);
		UActorComponent* Component = MakeNodeComponent(Actor, Node, Parent);
		// A node that yields no component takes its whole subtree with it.
		if (Component == nullptr)
		{
			return;
		}
		USceneComponent* Scene = Cast<USceneComponent>(Component);
		for (const USCS_Node* Child : Node->ChildNodes)
		{
			// Children of a component that is not a scene component attach to the nearest scene
			// component above it.
			MakeNodeTree(Actor, Child, Scene != nullptr ? Scene : Parent, Made);
		}
	}
}

void USimpleConstructionScript::ExecuteScriptOnActor(AActor* Actor) const
{
	if (Actor == nullptr)
	{
		return;
	}
	// Shared by all root nodes, so a node reachable from two of them is made once.
	TArray<const USCS_Node*> Made;
	for (const USCS_Node* Node : RootNodes)
	{
		if (Node == nullptr)
		{
			continue;
		}
		USceneComponent* Parent = Node->ParentComponentOrVariableName.IsNone()
			? nullptr
			: Cast<USceneComponent>(StaticFindObjectFast(USceneComponent::StaticClass(), Actor, Node->ParentComponentOrVariableName));
		// The root component is read afresh for each node, because an earlier one may just have
		// set it. A named parent that cannot be found also falls back to the root.
		MakeNodeTree(Actor, Node, Parent != nullptr ? Parent : Actor->GetRootComponent(), Made);
	}
}

void UTimelineTemplate::GetAllCurves(TSet<UCurveBase*>& InOutCurves) const
{
	for (const FTTFloatTrack& Track : FloatTracks)
	{
		InOutCurves.Add(Track.CurveFloat);
	}
	for (const FTTVectorTrack& Track : VectorTracks)
	{
		InOutCurves.Add(Track.CurveVector);
	}
	for (const FTTLinearColorTrack& Track : LinearColorTracks)
	{
		InOutCurves.Add(Track.CurveLinearColor);
	}
	for (const FTTEventTrack& Track : EventTracks)
	{
		InOutCurves.Add(Track.CurveKeys);
	}
	// Tracks without a curve add null above, so it is removed once at the end; the set merges
	// curves shared between tracks.
	InOutCurves.Remove(nullptr);
}
