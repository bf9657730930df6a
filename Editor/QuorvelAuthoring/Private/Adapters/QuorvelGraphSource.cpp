#include "Adapters/QuorvelGraphSource.h"

#include "Adapters/QuorvelClassPaths.h"
#include "Adapters/QuorvelOwnedSource.h"
#include "Adapters/QuorvelSourceText.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphSchema.h"
#include "Engine/Blueprint.h"
#include "UObject/Package.h"

namespace
{
	using namespace QuorvelAssetAdapters;

	FString NodeGuidText(const UEdGraphNode* Node)
	{
		return Node ? Node->NodeGuid.ToString(EGuidFormats::Digits) : FString();
	}

	FString PinRecord(const UEdGraphPin* Pin, const UObject* Asset)
	{
		TArray<FString> Links;
		for (const UEdGraphPin* Linked : Pin->LinkedTo)
		{
			if (Linked != nullptr)
			{
				Links.Add(NodeGuidText(Linked->GetOwningNodeUnchecked()) + TEXT(":") + Linked->PinName.ToString());
			}
		}
		SortCanonical(Links);
		FString Record;
		AppendLengthPrefixed(Record, Pin->PinName.ToString());
		AppendLengthPrefixed(Record, Pin->PinType.ExportText());
		AppendLengthPrefixed(Record, FString::FromInt(static_cast<int32>(Pin->Direction.GetValue())));
		AppendLengthPrefixed(Record, Pin->DefaultValue);
		AppendLengthPrefixed(Record, Pin->DefaultTextValue.ToString());
		AppendLengthPrefixed(Record, ObjectIdentity(Pin->DefaultObject, Asset));
		AppendLengthPrefixed(Record, FString::Join(Links, TEXT("|")));
		return Record;
	}

	bool NodeRecord(UEdGraphNode* Node, UObject* Asset, FString& OutRecord, FString& OutError)
	{
		TArray<FString> Pins;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin != nullptr && !Pin->bWasTrashed)
			{
				Pins.Add(PinRecord(Pin, Asset));
			}
		}
		FString Properties;
		if (!TryCanonicalProperties(Node, Asset, Properties, OutError))
		{
			return false;
		}
		OutRecord.Reset();
		AppendLengthPrefixed(OutRecord, NodeGuidText(Node));
		AppendLengthPrefixed(OutRecord, Node->GetClass()->GetPathName());
		AppendLengthPrefixed(OutRecord, Properties);
		AppendLengthPrefixed(OutRecord, JoinCanonical(Pins));
		return true;
	}

	bool GraphRecord(UEdGraph* Graph, UObject* Asset, FString& OutRecord, FString& OutError)
	{
		TArray<FString> Nodes;
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (Node == nullptr)
			{
				continue;
			}
			FString Record;
			if (!NodeRecord(Node, Asset, Record, OutError))
			{
				return false;
			}
			Nodes.Add(MoveTemp(Record));
		}
		OutRecord.Reset();
		AppendLengthPrefixed(OutRecord, Graph->GetPathName(Asset));
		AppendLengthPrefixed(OutRecord, Graph->GetClass()->GetPathName());
		AppendLengthPrefixed(OutRecord, JoinCanonical(Nodes));
		return true;
	}

	bool IsExpression(const UObject* Object)
	{
		return IsInstanceOfPath(Object, TEXT("/Script/Engine.MaterialExpression")) || IsInstanceOfPath(Object, TEXT("/Script/Engine.SoundNode"))
			|| IsInstanceOfPath(Object, TEXT("/Script/AIModule.BTNode"));
	}

	bool Candidates(UObject* Asset, TArray<UObject*>& OutCandidates, FString& OutError)
	{
		if (const UBlueprint* Blueprint = Cast<UBlueprint>(Asset))
		{
			TArray<UEdGraph*> Graphs;
			Blueprint->GetAllGraphs(Graphs);
			for (UEdGraph* Graph : Graphs)
			{
				if (Graph != nullptr)
				{
					OutCandidates.Add(Graph);
				}
			}
			return true;
		}
		return CollectOwnedSource(Asset, Asset, OutCandidates, OutError);
	}
}

bool QuorvelAssetAdapters::CaptureGraphSource(UObject* Asset, FString& OutDigest, FString& OutError)
{
	TArray<UObject*> Objects;
	if (!Candidates(Asset, Objects, OutError))
	{
		return false;
	}
	TArray<FString> Records;
	for (UObject* Object : Objects)
	{
		FString Record;
		if (UEdGraph* Graph = Cast<UEdGraph>(Object))
		{
			if (!GraphRecord(Graph, Asset, Record, OutError))
			{
				return false;
			}
		}
		else if (Object != Asset && !Object->IsA<UEdGraphNode>() && IsExpression(Object))
		{
			FString Properties;
			if (!TryCanonicalProperties(Object, Asset, Properties, OutError))
			{
				return false;
			}
			AppendLengthPrefixed(Record, Object->GetPathName(Asset));
			AppendLengthPrefixed(Record, Object->GetClass()->GetPathName());
			AppendLengthPrefixed(Record, Properties);
		}
		else
		{
			continue;
		}
		Records.Add(MoveTemp(Record));
	}
	OutDigest = Sha256Text(JoinCanonical(Records));
	return true;
}

FString QuorvelAssetAdapters::GraphDomain(const UObject* Asset, const UEdGraph* Graph)
{
	if (Asset == nullptr || Graph == nullptr)
	{
		return FString();
	}
	if (IsInstanceOfPath(Graph, TEXT("/Script/ControlRigDeveloper.ControlRigGraph")))
	{
		return TEXT("$Semantic.RigVM");
	}
	const UClass* Schema = Graph->Schema.Get();
	if (Schema != nullptr)
	{
		for (const UStruct* Class = Schema; Class != nullptr; Class = Class->GetSuperStruct())
		{
			if (Class->GetOutermost()->GetName().Equals(TEXT("/Script/AnimGraph"), ESearchCase::IgnoreCase))
			{
				return TEXT("$Semantic.Graphs");
			}
		}
	}
	return FString();
}
