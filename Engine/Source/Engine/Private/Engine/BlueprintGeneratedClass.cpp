#include "Engine/BlueprintGeneratedClass.h"

#include "Engine/Blueprint.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

UBlueprintGeneratedClass* UBlueprintGeneratedClass::CreateGeneratedClass(UObject* Outer, FName Name, UClass* Parent, UBlueprint* GeneratedBy)
{
	checkf(Outer && Parent, TEXT("CreateGeneratedClass may only be called with an outer and a parent class"));
	checkf(Parent->ClassConstructor, TEXT("CreateGeneratedClass may only be called with a parent class that has a layout (%s)"), *Parent->GetName());
	UBlueprintGeneratedClass* Class = NewObject<UBlueprintGeneratedClass>(Outer, Name, RF_Public);
	Class->SetSuperStruct(Parent);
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
	for (TFieldIterator<FProperty> It(Parent); It; ++It)
	{
		It->CopyCompleteValue_InContainer(Default, ParentDefault);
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
		if (Binding && Binding->GetClass() == BindingClass)
		{
			return Binding;
		}
	}
	return nullptr;
}

void USCS_Node::AddChildNode(USCS_Node* Child)
{
	if (Child != nullptr && Child != this && !ChildNodes.Contains(Child))
	{
		ChildNodes.Add(Child);
	}
}

UObject* USCS_Node::GetParentComponentTemplate(const UBlueprint* Blueprint) const
{
	if (Blueprint == nullptr || ParentComponentOrVariableName.IsNone())
	{
		return nullptr;
	}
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
		if (Generated == nullptr || (!ParentComponentOwnerClassName.IsNone() && Generated->GetFName() != ParentComponentOwnerClassName))
		{
			continue;
		}
		const UBlueprint* Owner = Cast<UBlueprint>(Generated->ClassGeneratedBy);
		const USimpleConstructionScript* Script = Generated->SimpleConstructionScript != nullptr ? Generated->SimpleConstructionScript
			: Owner != nullptr ? Owner->SimpleConstructionScript : nullptr;
		if (Script == nullptr)
		{
			continue;
		}
		for (const USCS_Node* Node : Script->GetAllNodes())
		{
			if (Node->GetVariableName() == ParentComponentOrVariableName)
			{
				return Node->ComponentTemplate;
			}
		}
	}
	return nullptr;
}

USCS_Node* USimpleConstructionScript::FindParentNode(const USCS_Node* Node) const
{
	for (USCS_Node* Candidate : GetAllNodes())
	{
		if (Node != nullptr && Candidate->ChildNodes.Contains(Node))
		{
			return Candidate;
		}
	}
	return nullptr;
}

USCS_Node* USimpleConstructionScript::CreateNode(UClass* NewComponentClass, FName VariableName)
{
	USCS_Node* Node = NewObject<USCS_Node>(this, MakeUniqueObjectName(this, USCS_Node::StaticClass(), FName(TEXT("SCS_Node"))));
	Node->ComponentClass = NewComponentClass;
	Node->InternalVariableName = VariableName;
	return Node;
}

TArray<USCS_Node*> USimpleConstructionScript::GetAllNodes() const
{
	TArray<USCS_Node*> Nodes;
	TArray<USCS_Node*> Pending;
	for (int32 Index = RootNodes.Num() - 1; Index >= 0; --Index)
	{
		Pending.Add(RootNodes[Index]);
	}
	while (!Pending.IsEmpty())
	{
		USCS_Node* Node = Pending.Pop();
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
	InOutCurves.Remove(nullptr);
}
