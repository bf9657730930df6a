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

	// A pin type as a map key. Equal pin types (every reflected member equal) export equal texts,
	// and the hash reads only members that equality compares.
	struct FPinTypeKey
	{
		FEdGraphPinType Type;

		bool operator==(const FPinTypeKey& Other) const { return Type == Other.Type; }
		friend uint32 GetTypeHash(const FPinTypeKey& Key)
		{
			uint32 Hash = HashCombine(GetTypeHash(Key.Type.PinCategory), GetTypeHash(Key.Type.PinSubCategory));
			Hash = HashCombine(Hash, GetTypeHash(Key.Type.PinSubCategoryObject.Get()));
			return HashCombine(Hash, static_cast<uint32>(Key.Type.ContainerType) * 4u + (Key.Type.bIsReference ? 2u : 0u) + (Key.Type.bIsConst ? 1u : 0u));
		}
	};

	// What one capture reads repeatedly: the text export of each distinct pin type, each class's
	// path and whether a class is an expression class. Nothing changes during a capture.
	struct FGraphCapture
	{
		explicit FGraphCapture(UObject* InAsset)
			: Asset(InAsset)
		{
		}

		UObject* Asset;
		TMap<FPinTypeKey, FString> PinTypeTexts;
		TMap<const UClass*, FString> ClassPaths;
		TMap<const UClass*, bool> ExpressionClasses;

		const FString& PinTypeText(const FEdGraphPinType& Type)
		{
			const FPinTypeKey Key{Type};
			if (const FString* Known = PinTypeTexts.Find(Key))
			{
				return *Known;
			}
			return PinTypeTexts.Add(Key, Type.ExportText());
		}

		const FString& ClassPath(const UClass* Class)
		{
			if (const FString* Known = ClassPaths.Find(Class))
			{
				return *Known;
			}
			return ClassPaths.Add(Class, Class->GetPathName());
		}

		bool IsExpression(const UObject* Object)
		{
			const UClass* Class = Object->GetClass();
			if (const bool* Known = ExpressionClasses.Find(Class))
			{
				return *Known;
			}
			const bool bExpression = DerivesFromPath(Class, TEXT("/Script/Engine.MaterialExpression")) || DerivesFromPath(Class, TEXT("/Script/Engine.SoundNode"))
				|| DerivesFromPath(Class, TEXT("/Script/AIModule.BTNode"));
			return ExpressionClasses.Add(Class, bExpression);
		}

		void PinRecord(const UEdGraphPin* Pin, FString& Record)
		{
			TArray<FString> Links;
			for (const UEdGraphPin* Linked : Pin->LinkedTo)
			{
				if (Linked != nullptr)
				{
					FString Link = NodeGuidText(Linked->GetOwningNodeUnchecked());
					Link.AppendChar(TEXT(':'));
					Linked->PinName.AppendString(Link);
					Links.Add(MoveTemp(Link));
				}
			}
			SortCanonical(Links);
			AppendLengthPrefixedName(Record, Pin->PinName);
			AppendLengthPrefixed(Record, PinTypeText(Pin->PinType));
			AppendLengthPrefixedNumber(Record, static_cast<int32>(Pin->Direction.GetValue()));
			AppendLengthPrefixed(Record, Pin->DefaultValue);
			AppendLengthPrefixed(Record, Pin->DefaultTextValue.ToString());
			AppendLengthPrefixed(Record, ObjectIdentity(Pin->DefaultObject, Asset));
			AppendLengthPrefixed(Record, FString::Join(Links, TEXT("|")));
		}

		bool NodeRecord(UEdGraphNode* Node, FString& OutRecord, FString& OutError)
		{
			TArray<FString> Pins;
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin != nullptr && !Pin->bWasTrashed)
				{
					PinRecord(Pin, Pins.AddDefaulted_GetRef());
				}
			}
			FString Properties;
			if (!TryCanonicalProperties(Node, Asset, Properties, OutError))
			{
				return false;
			}
			OutRecord.Reset();
			AppendLengthPrefixed(OutRecord, NodeGuidText(Node));
			AppendLengthPrefixed(OutRecord, ClassPath(Node->GetClass()));
			AppendLengthPrefixed(OutRecord, Properties);
			AppendLengthPrefixedJoin(OutRecord, Pins);
			return true;
		}

		bool GraphRecord(UEdGraph* Graph, FString& OutRecord, FString& OutError)
		{
			TArray<FString> Nodes;
			for (UEdGraphNode* Node : Graph->Nodes)
			{
				if (Node == nullptr)
				{
					continue;
				}
				if (!NodeRecord(Node, Nodes.AddDefaulted_GetRef(), OutError))
				{
					return false;
				}
			}
			OutRecord.Reset();
			AppendLengthPrefixed(OutRecord, Graph->GetPathName(Asset));
			AppendLengthPrefixed(OutRecord, ClassPath(Graph->GetClass()));
			AppendLengthPrefixedJoin(OutRecord, Nodes);
			return true;
		}
	};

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
	FGraphCapture Capture(Asset);
	TArray<FString> Records;
	for (UObject* Object : Objects)
	{
		FString Record;
		if (UEdGraph* Graph = Cast<UEdGraph>(Object))
		{
			if (!Capture.GraphRecord(Graph, Record, OutError))
			{
				return false;
			}
		}
		else if (Object != Asset && !Object->IsA<UEdGraphNode>() && Capture.IsExpression(Object))
		{
			const FCaptureScope::FCanonicalText& Properties = CanonicalTextOf(Object, Asset);
			if (!Properties.bCaptured)
			{
				OutError = Properties.Error;
				return false;
			}
			thread_local FString Path;
			Path.Reset();
			Object->GetPathName(Asset, Path);
			const FString& ClassPath = Capture.ClassPath(Object->GetClass());
			Record.Reserve(Path.Len() + ClassPath.Len() + Properties.Text.Len() + 36);
			AppendLengthPrefixed(Record, Path);
			AppendLengthPrefixed(Record, ClassPath);
			AppendLengthPrefixed(Record, Properties.Text);
		}
		else
		{
			continue;
		}
		Records.Add(MoveTemp(Record));
	}
	OutDigest = Sha256JoinedCanonical(Records);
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
