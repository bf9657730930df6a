/*
 * Turns Blueprint declarations, graphs and nodes into canonical text and hashes it with SHA-256,
 * so that two states can be compared by digest. DeclarationLines describes the outward shape,
 * while GraphSignature and the event graph signatures describe nodes, pins and links. Lists whose
 * order has no meaning pass through JoinSorted before they are hashed; pins are left in node order
 * where their order is part of a signature. Changing a separator, a label or the order of parts
 * changes the digests, and those already published would then no longer match.
 */
#include "Policy/QuorvelBlueprintSignatures.h"

#include "Adapters/QuorvelOwnedSource.h"
#include "Adapters/QuorvelSourceText.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "K2Node.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "QuorvelFiles.h"
#include "QuorvelTypes.h"
#include "UObject/UnrealType.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	FString GuidText(const UEdGraphNode* Node)
	{
		return Node ? Node->NodeGuid.ToString(EGuidFormats::Digits) : FString();
	}

	FString PathOf(const UObject* Object)
	{
		return Object ? Object->GetPathName() : FString();
	}

	const UBlueprint* OuterBlueprint(const UEdGraph* Graph)
	{
		// Climbs through the outers because a collapsed or nested graph sits inside another graph,
		// not directly in the Blueprint.
		for (const UObject* Outer = Graph->GetOuter(); Outer != nullptr; Outer = Outer->GetOuter())
		{
			if (const UBlueprint* Blueprint = Cast<UBlueprint>(Outer))
			{
				return Blueprint;
			}
		}
		return nullptr;
	}

	// The linked pins as "<node guid>:<pin>", sorted; links to nodes outside Nodes are left out
	// when Nodes is given.
	FString LinksText(const UEdGraphPin* Pin, const TSet<UEdGraphNode*>* Nodes)
	{
		TArray<FString> Links;
		for (const UEdGraphPin* Linked : Pin->LinkedTo)
		{
			if (Linked == nullptr)
			{
				continue;
			}
			// The unchecked getter may return null; GuidText then gives an empty text and the link
			// reads ":Pin".
			UEdGraphNode* Owner = Linked->GetOwningNodeUnchecked();
			if (Nodes != nullptr && !Nodes->Contains(Owner))
			{
				continue;
			}
			Links.Add(GuidText(Owner) + TEXT(":") + Linked->PinName.ToString());
		}
		// Sorted, so making the same links in another order leaves the text unchanged.
		return JoinSorted(Links, TEXT(","));
	}

	// "|" + the resolved target function's or variable's path name, when it resolves.
	FString MemberTargetText(const UEdGraphNode* Node)
	{
		// The resolved path separates members that share a name: pointing a call at a function
		// Fire of another class changes the text. Nodes of other kinds, and members that do not
		// resolve, add nothing.
		if (const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node))
		{
			if (const UFunction* Function = Call->GetTargetFunction())
			{
				return TEXT("|") + Function->GetPathName();
			}
		}
		else if (const UK2Node_Variable* Variable = Cast<UK2Node_Variable>(Node))
		{
			if (const FProperty* Property = Variable->GetPropertyForVariable())
			{
				return TEXT("|") + Property->GetPathName();
			}
		}
		return FString();
	}

	// A pin's type beyond its category and sub-category object, when it holds more: its
	// sub-category, container (with a map's value type), reference or const mark change what the
	// node compiles to. A plain pin adds nothing. Its friendly name and hidden mark are display
	// only and take no part.
	FString PinShapeText(const UEdGraphPin* Pin, const UObject* Owner)
	{
		const FEdGraphPinType& Type = Pin->PinType;
		// An integer pin returns here with nothing, while an array of integers goes on to write
		// its full type.
		if (Type.PinSubCategory.IsNone() && !Type.IsContainer() && !Type.bIsReference && !Type.bIsConst)
		{
			return FString();
		}
		return TEXT("|Type=") + PinTypeText(Pin, const_cast<UObject*>(Owner));
	}

	// What of a variable the compiler gives its property besides type and flags: its replication
	// notify, its category and its metadata entries (the typed-name rules read theirs from the
	// property). Only what is set is written (the editor's own "Default" category counts as
	// unset), so a variable with none keeps the plain line.
	FString VariableExtrasText(const FBPVariableDescription& Variable)
	{
		FString Text;
		if (!Variable.RepNotifyFunc.IsNone())
		{
			Text += TEXT("|RepNotifyFunc=") + Variable.RepNotifyFunc.ToString();
		}
		if (!Variable.Category.IsEmpty() && !Variable.Category.ToString().Equals(TEXT("Default"), ESearchCase::CaseSensitive))
		{
			Text += TEXT("|Category=") + Variable.Category.ToString();
		}
		TArray<FString> Entries;
		for (const FBPVariableMetaDataEntry& Entry : Variable.MetaDataArray)
		{
			// Gathered first and sorted below, so the order in which metadata was added does not
			// count.
			Entries.Add(Entry.DataKey.ToString() + TEXT("=") + Entry.DataValue);
		}
		if (!Entries.IsEmpty())
		{
			Text += TEXT("|MetaData=") + JoinSorted(Entries, TEXT(","));
		}
		return Text;
	}

	bool IsSignatureNode(const UEdGraphNode* Node)
	{
		// Nodes whose pins declare parameters or results. Ordinary event nodes are not among them,
		// so declaration lines leave those out.
		return Node->IsA<UK2Node_FunctionEntry>() || Node->IsA<UK2Node_FunctionResult>() || Node->IsA<UK2Node_CustomEvent>();
	}

	FString CurveEntries(const UBlueprint* Blueprint, const UTimelineTemplate* Template)
	{
		// A set has no order to rely on, so the entries are sorted before they are joined.
		TSet<UCurveBase*> Curves;
		Template->GetAllCurves(Curves);
		TArray<FString> Entries;
		for (const UCurveBase* Curve : Curves)
		{
			if (Curve != nullptr)
			{
				// The path is taken relative to the Blueprint, so a curve stored inside it does
				// not carry the Blueprint's own package name into the text.
				Entries.Add(Curve->GetPathName(Blueprint) + TEXT("=") + NodeSourceText(Curve, Blueprint));
			}
		}
		return JoinSorted(Entries, TEXT("|"));
	}

	FString TimelineText(const UBlueprint* Blueprint, const UK2Node_Timeline* Node)
	{
		const UTimelineTemplate* Template = nullptr;
		if (Blueprint != nullptr)
		{
			// The node holds just the timeline's name, while its tracks and curves live in a
			// template on the Blueprint. Without this lookup an edited curve would leave the
			// node's own text as it was.
			for (const UTimelineTemplate* Candidate : Blueprint->Timelines)
			{
				if (Candidate != nullptr && Candidate->VariableName == Node->TimelineName)
				{
					Template = Candidate;
					break;
				}
			}
		}
		if (Template == nullptr)
		{
			// A fixed marker, so losing the template changes the signature instead of passing
			// unnoticed.
			return MissingTimeline;
		}
		return TEXT("|Timeline=") + NodeSourceText(Template, Blueprint) + TEXT("|Curves=") + CurveEntries(Blueprint, Template);
	}
}

bool QuorvelAssetPolicy::IsSignaturePin(const UEdGraphPin* Pin)
{
	// A trashed pin is already discarded by the editor but may linger in memory, and it must not
	// affect a digest.
	return Pin != nullptr && !Pin->bWasTrashed;
}

FString QuorvelAssetPolicy::PinTypeText(const UEdGraphPin* Pin, UObject* Owner)
{
	// A temporary property describing the pin type struct, made only to use the engine's text
	// export on a value that no reflected property is at hand for.
	const FStructProperty Property(FFieldVariant(), NAME_None, RF_Public, 0, CPF_None, FEdGraphPinType::StaticStruct());
	FString Text;
	Property.ExportTextItem(Text, &Pin->PinType, nullptr, Owner, PPF_None, nullptr);
	return Text;
}

FString QuorvelAssetPolicy::NodeSourceText(const UObject* Node, const UObject* Owner)
{
	FString Text;
	FString Error;
	(void)QuorvelAssetAdapters::TryCanonicalProperties(const_cast<UObject*>(Node), Owner, Text, Error);
	// A failure puts its error text in place of the properties, so the node still contributes
	// something to the digest that differs from a successful capture.
	return Error.IsEmpty() ? Text : Error;
}

FString QuorvelAssetPolicy::JoinSorted(TArray<FString>& Lines, const TCHAR* Separator)
{
	// Sorts the caller's array in place; callers pass lists they no longer need in their first
	// order.
	QuorvelAssetAdapters::SortCanonical(Lines);
	return FString::Join(Lines, Separator);
}

TArray<FString> QuorvelAssetPolicy::DeclarationLines(const UBlueprint* Blueprint)
{
	TArray<FString> Lines;
	// Without a generated class there are no lines at all, and DeclarationsDigest then hashes an
	// empty text.
	if (Blueprint == nullptr || Blueprint->GeneratedClass == nullptr)
	{
		return Lines;
	}
	UBlueprint* Owner = const_cast<UBlueprint*>(Blueprint);
	Lines.Add(TEXT("Parent|") + PathOf(Blueprint->ParentClass.Get()));
	// The enum's number is written, so a normal Blueprint gives "Kind|0".
	Lines.Add(TEXT("Kind|") + FString::FromInt(static_cast<int32>(Blueprint->BlueprintType.GetValue())));
	for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
	{
		const FStructProperty Property(FFieldVariant(), NAME_None, RF_Public, 0, CPF_None, FEdGraphPinType::StaticStruct());
		FString TypeText;
		Property.ExportTextItem(TypeText, &Variable.VarType, nullptr, Owner, PPF_None, nullptr);
		// Name, type text and property flags, then the extras that are set. The variable's default
		// value is not written, so changing it alone leaves the declarations as they are.
		Lines.Add(FString::Printf(TEXT("Variable|%s|%s|%llu"), *Variable.VarName.ToString(), *TypeText, static_cast<unsigned long long>(Variable.PropertyFlags))
			+ VariableExtrasText(Variable));
	}
	for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
	{
		if (Interface.Interface != nullptr)
		{
			Lines.Add(TEXT("Interface|") + Interface.Interface->GetPathName());
		}
	}
	if (const USimpleConstructionScript* Script = Blueprint->SimpleConstructionScript)
	{
		for (const USCS_Node* Node : Script->GetAllNodes())
		{
			TArray<FString> Children;
			// Children are listed by name, so moving a component to another parent changes the
			// lines of both parents. The values set on the component's template take no part.
			for (const USCS_Node* Child : Node->ChildNodes)
			{
				if (Child != nullptr)
				{
					Children.Add(Child->GetVariableName().ToString());
				}
			}
			Lines.Add(TEXT("Component|") + Node->GetVariableName().ToString() + TEXT("|") + PathOf(Node->ComponentClass.Get()) + TEXT("|")
				+ JoinSorted(Children, TEXT(",")));
		}
	}
	TArray<UEdGraph*> Graphs;
	Blueprint->GetAllGraphs(Graphs);
	for (const UEdGraph* Graph : Graphs)
	{
		if (Graph == nullptr)
		{
			continue;
		}
		const FString GraphName = Graph->GetName();
		// Written for event graphs as well, so adding, removing or renaming a graph of either sort
		// changes the digest.
		Lines.Add(TEXT("Graph|") + GraphName + TEXT("|") + Graph->GetClass()->GetPathName());
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			if (Node == nullptr || !IsSignatureNode(Node))
			{
				continue;
			}
			FString Line = TEXT("Signature|") + GraphName + TEXT("|") + Node->GetClass()->GetPathName();
			// A graph can hold several custom events, so the name tells them apart; entry and
			// result nodes are placed by the graph name alone.
			if (const UK2Node_CustomEvent* Custom = Cast<UK2Node_CustomEvent>(Node))
			{
				Line += TEXT("|") + Custom->CustomFunctionName.ToString();
			}
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (IsSignaturePin(Pin))
				{
					// Pins are not sorted here, because swapping two parameters changes the
					// signature. An input pin Amount is written as "|Amount:0:" followed by its
					// type text.
					Line += FString::Printf(TEXT("|%s:%d:%s"), *Pin->PinName.ToString(), static_cast<int32>(Pin->Direction.GetValue()), *PinTypeText(Pin, Owner));
				}
			}
			Lines.Add(MoveTemp(Line));
		}
	}
	return Lines;
}

FString QuorvelAssetPolicy::DeclarationsDigest(const UBlueprint* Blueprint)
{
	// The lines are sorted before hashing, so the order in which variables, interfaces or graphs
	// are stored does not matter.
	TArray<FString> Lines = DeclarationLines(Blueprint);
	return QuorvelFiles::Sha256Text(JoinSorted(Lines, TEXT("\n")));
}

FString QuorvelAssetPolicy::GraphSignature(const UEdGraph* Graph)
{
	if (Graph == nullptr)
	{
		// The same digest as a graph without nodes, whose list of entries also joins to an empty
		// text.
		return QuorvelFiles::Sha256Text(FString());
	}
	const UObject* Owner = OuterBlueprint(Graph);
	if (Owner == nullptr)
	{
		// A graph outside a Blueprint uses its direct outer as the owner its nodes are described
		// against.
		Owner = Graph->GetOuter();
	}
	TArray<FString> Entries;
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		if (Node == nullptr)
		{
			continue;
		}
		FString Header = GuidText(Node) + TEXT("|") + Node->GetClass()->GetPathName() + TEXT("|Source=") + NodeSourceText(Node, Owner) + MemberTargetText(Node);
		// Event nodes also carry the name of the event they implement, so retargeting one shows in
		// the header.
		if (const UK2Node_Event* Event = Cast<UK2Node_Event>(Node))
		{
			Header += TEXT("|") + Event->EventReference.GetMemberName().ToString();
		}
		TArray<FString> Pins;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (!IsSignaturePin(Pin))
			{
				continue;
			}
			FString Text = FString::Printf(TEXT("%s|%d|%s|%s|%s"), *Pin->PinName.ToString(), static_cast<int32>(Pin->Direction.GetValue()),
				*Pin->PinType.PinCategory.ToString(), *Pin->DefaultValue, *Pin->DefaultTextValue.ToString());
			if (Pin->DefaultObject != nullptr)
			{
				Text += TEXT("|") + Pin->DefaultObject->GetPathName();
			}
			if (const UObject* SubCategory = Pin->PinType.PinSubCategoryObject.Get())
			{
				Text += TEXT("|") + SubCategory->GetPathName();
			}
			// No node set is given, so links to nodes anywhere count. A link is held by both of
			// its pins, and adding one changes the entries of both nodes.
			Text += PinShapeText(Pin, Owner) + TEXT("|") + LinksText(Pin, nullptr);
			Pins.Add(MoveTemp(Text));
		}
		Entries.Add(Header + TEXT("\n") + JoinSorted(Pins, TEXT("\n")));
	}
	return QuorvelFiles::Sha256Text(JoinSorted(Entries, TEXT("\n")));
}

FString QuorvelAssetPolicy::EventGraphSignature(const UEdGraph* Graph, const TSet<UEdGraphNode*>* Nodes)
{
	if (Graph == nullptr)
	{
		return QuorvelFiles::Sha256Text(FString());
	}
	TArray<UEdGraphNode*> Members;
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		// With a set given, only its nodes are hashed, and the same set limits the links below: a
		// wire to a node outside it does not change the digest. A null set takes the whole graph.
		if (Node != nullptr && (Nodes == nullptr || Nodes->Contains(Node)))
		{
			Members.Add(Node);
		}
	}
	return EventGraphSignatureOfMembers(Graph, Members, Nodes);
}

FString QuorvelAssetPolicy::EventGraphSignatureOfMembers(const UEdGraph* Graph, const TArray<UEdGraphNode*>& Members, const TSet<UEdGraphNode*>* LinkScope)
{
	if (Graph == nullptr)
	{
		return QuorvelFiles::Sha256Text(FString());
	}
	const UBlueprint* Blueprint = FBlueprintEditorUtils::FindBlueprintForGraph(Graph);
	TArray<FString> Entries;
	Entries.Reserve(Members.Num());
	// Members must hold no null nodes, since each one is dereferenced at once; EventGraphSignature
	// filters them out first. Their order is free, because the entries are sorted at the end.
	for (UEdGraphNode* Node : Members)
	{
		FString Header = GuidText(Node) + TEXT("|") + Node->GetClass()->GetPathName() + TEXT("|Source=") + NodeSourceText(Node, Blueprint) + MemberTargetText(Node);
		// No name is passed, so this part reflects only the node's class, its own properties and
		// its pin types.
		Header += TEXT("|") + NodeSignature(Node, NAME_None);
		if (const UK2Node_Timeline* Timeline = Cast<UK2Node_Timeline>(Node))
		{
			Header += TimelineText(Blueprint, Timeline);
		}
		TArray<FString> Pins;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (!IsSignaturePin(Pin))
			{
				continue;
			}
			// Writes the full type for each pin, plain ones too, unlike GraphSignature, which adds
			// it only where PinShapeText finds more than a category. The two forms therefore never
			// give comparable digests for a graph with pins.
			FString Text = Pin->PinName.ToString() + TEXT("|") + PinTypeText(Pin, nullptr) + TEXT("|") + Pin->DefaultValue + TEXT("|") + Pin->DefaultTextValue.ToString();
			if (Pin->DefaultObject != nullptr)
			{
				Text += TEXT("|") + Pin->DefaultObject->GetPathName();
			}
			Text += TEXT("|") + LinksText(Pin, LinkScope);
			Pins.Add(MoveTemp(Text));
		}
		Entries.Add(Header + TEXT("\n") + JoinSorted(Pins, TEXT("\n")));
	}
	return QuorvelFiles::Sha256Text(JoinSorted(Entries, TEXT("\n")));
}

FString QuorvelAssetPolicy::NodeSignature(const UEdGraphNode* Node, FName Name)
{
	if (Node == nullptr)
	{
		return QuorvelFiles::Sha256Text(FString());
	}
	FString Text = Node->GetClass()->GetPathName() + TEXT("|") + Name.ToString();
	UObject* Parent = const_cast<UEdGraphNode*>(Node);
	// The iterator also visits inherited properties, which is why the base classes have to be
	// filtered out by owner below.
	for (TFieldIterator<FProperty> It(Node->GetClass()); It; ++It)
	{
		const FProperty* Property = *It;
		const UStruct* Owner = Property->GetOwnerStruct();
		// The base node classes hold editor state such as position and GUID. Leaving them out lets
		// a node be moved, or made again with the same settings, and keep this digest; transient
		// values are left out for the same reason.
		if (Owner == UEdGraphNode::StaticClass() || Owner == UK2Node::StaticClass() || Property->HasAnyPropertyFlags(CPF_Transient))
		{
			continue;
		}
		FString Value;
		Property->ExportText_Direct(Value, Property->ContainerPtrToValuePtr<void>(Node), nullptr, Parent, PPF_None);
		Text += TEXT("|") + Property->GetName() + TEXT("=") + Value;
	}
	// Pins follow in the node's own order, unsorted, so reordering them changes the digest.
	for (const UEdGraphPin* Pin : Node->Pins)
	{
		if (IsSignaturePin(Pin))
		{
			Text += TEXT("|") + Pin->PinName.ToString() + TEXT(":") + PinTypeText(Pin, nullptr);
		}
	}
	return QuorvelFiles::Sha256Text(Text);
}

bool QuorvelAssetPolicy::MatchesGraphFunctionMember(const FString& GraphName, const FQuorvelMemberInfo& Member)
{
	// The kind is checked as well, so a variable that shares the graph's name does not match. Case
	// is ignored, as engine names do: graph "Fire" matches function "fire".
	return Member.Kind == EQuorvelMemberKind::Function && Member.Name.ToString().Equals(GraphName, ESearchCase::IgnoreCase);
}
