#include "Adapters/QuorvelGraphSource.h"

#include "Adapters/QuorvelCaptureScope.h"
#include "Adapters/QuorvelClassPaths.h"
#include "Adapters/QuorvelOwnedSource.h"
#include "Adapters/QuorvelSourceText.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphSchema.h"
#include "Engine/Blueprint.h"
#include "UObject/Package.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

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

	// What an object of the owned source is to the graph source: a graph, an expression of a graph
	// kept as objects (material, sound, behaviour tree), or neither (graph nodes included).
	enum class ESourceKind : uint8
	{
		Graph,
		Expression,
		Other,
	};

	// What one capture reads repeatedly: the text export of each distinct pin type, each class's
	// path and what a class's objects are to the source. Nothing changes during a capture.
	struct FGraphCapture
	{
		explicit FGraphCapture(UObject* InAsset)
			: Asset(InAsset)
		{
		}

		UObject* Asset;
		TMap<FPinTypeKey, FString> PinTypeTexts;
		// Held apart from the map, so a path stays where it is while records refer to it.
		TMap<const UClass*, TUniquePtr<FString>> ClassPaths;
		TMap<const UClass*, ESourceKind> SourceKinds;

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
			if (Class != LastPathClass)
			{
				const TUniquePtr<FString>* Known = ClassPaths.Find(Class);
				LastPath = Known != nullptr ? Known->Get() : ClassPaths.Add(Class, MakeUnique<FString>(Class->GetPathName())).Get();
				LastPathClass = Class;
			}
			return *LastPath;
		}

		ESourceKind SourceKind(const UObject* Object)
		{
			const UClass* Class = Object->GetClass();
			if (Class == LastKindClass)
			{
				return LastKind;
			}
			if (const ESourceKind* Known = SourceKinds.Find(Class))
			{
				LastKind = *Known;
			}
			else
			{
				if (Class->IsChildOf(UEdGraph::StaticClass()))
				{
					LastKind = ESourceKind::Graph;
				}
				else if (!Class->IsChildOf(UEdGraphNode::StaticClass())
					&& (DerivesFromPath(Class, TEXT("/Script/Engine.MaterialExpression")) || DerivesFromPath(Class, TEXT("/Script/Engine.SoundNode"))
						|| DerivesFromPath(Class, TEXT("/Script/AIModule.BTNode"))))
				{
					LastKind = ESourceKind::Expression;
				}
				else
				{
					LastKind = ESourceKind::Other;
				}
				SourceKinds.Add(Class, LastKind);
			}
			LastKindClass = Class;
			return LastKind;
		}

		// The class asked about last, with its answer: the objects of one class often come in a row.
		const UClass* LastPathClass = nullptr;
		const FString* LastPath = nullptr;
		const UClass* LastKindClass = nullptr;
		ESourceKind LastKind = ESourceKind::Other;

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

	// One record of the graph source. Every record begins with its key, LP(path of its object below
	// the asset). A graph record holds its whole text; an expression record's key lies in the
	// records' shared key text, and the class path and canonical text that follow it are referred to.
	struct FSourceRecord
	{
		FString Text;
		int32 KeyStart = 0;
		int32 KeyLength = 0;
		const FString* ClassPath = nullptr;
		const FString* Properties = nullptr;
	};

	struct FSourceRecords
	{
		TArray<FSourceRecord> Records;
		// The keys of the expression records one after another: one text for them all.
		FString ExpressionKeys;

		FStringView Key(const FSourceRecord& Record) const
		{
			return Record.ClassPath != nullptr ? FStringView(*ExpressionKeys + Record.KeyStart, Record.KeyLength) : FStringView(*Record.Text, Record.KeyLength);
		}

		FString Whole(const FSourceRecord& Record) const
		{
			if (Record.ClassPath == nullptr)
			{
				return Record.Text;
			}
			FString Out(Key(Record));
			AppendLengthPrefixed(Out, *Record.ClassPath);
			AppendLengthPrefixed(Out, *Record.Properties);
			return Out;
		}
	};

	// Asks for the cache line holding Address, where the processor takes such hints.
	void Prefetch(const void* Address)
	{
#if defined(__SSE2__) || defined(_M_X64)
		_mm_prefetch(static_cast<const char*>(Address), _MM_HINT_T0);
#endif
	}

	// The units of the length-prefixed text at the start of Text.
	int32 LengthPrefixedUnits(const FString& Text)
	{
		int32 Count = 0;
		int32 Index = 0;
		for (; Index < Text.Len() && Text[Index] != TEXT(':'); ++Index)
		{
			Count = Count * 10 + (Text[Index] - TEXT('0'));
		}
		return Index + 1 + Count;
	}

	// The digest of the records sorted and joined. Keys are length-prefixed, so no key begins
	// another: when no two keys are equal ignoring case, the keys alone order the records, which
	// are then sorted by key and hashed piece by piece without being joined or even built whole.
	FString DigestRecords(const FSourceRecords& Source)
	{
		const TArray<FSourceRecord>& Records = Source.Records;
		TArray<FStringView> Keys;
		Keys.Reserve(Records.Num());
		for (const FSourceRecord& Record : Records)
		{
			Keys.Add(Source.Key(Record));
		}
		TArray<int32> Order;
		if (SortViewsIgnoringCase(Keys, Order))
		{
			FSha256TextStream Stream;
			for (int32 Position = 0; Position < Order.Num(); ++Position)
			{
				// The records are read in another order than they were made in, and the time went
				// to waiting for their memory: ask for it a few records ahead, the record first, then
				// its key and the canonical text it refers to, then that text's first units.
				if (Position + 12 < Order.Num())
				{
					Prefetch(&Records[Order[Position + 12]]);
				}
				if (Position + 8 < Order.Num())
				{
					const FSourceRecord& Ahead = Records[Order[Position + 8]];
					Prefetch(Ahead.Properties != nullptr ? static_cast<const void*>(Ahead.Properties) : *Ahead.Text);
					Prefetch(Keys[Order[Position + 8]].GetData());
				}
				if (Position + 4 < Order.Num() && Records[Order[Position + 4]].Properties != nullptr)
				{
					const FString& Properties = *Records[Order[Position + 4]].Properties;
					for (int32 Unit = 0; Unit < FMath::Min(Properties.Len(), 96); Unit += 32)
					{
						Prefetch(*Properties + Unit);
					}
				}
				const int32 Index = Order[Position];
				const FSourceRecord& Record = Records[Index];
				if (Record.ClassPath != nullptr)
				{
					Stream.Append(Keys[Index]);
					Stream.AppendLengthPrefixed(*Record.ClassPath);
					Stream.AppendLengthPrefixed(*Record.Properties);
				}
				else
				{
					Stream.Append(*Record.Text, Record.Text.Len());
				}
			}
			FString Digest;
			if (Stream.Finish(Digest))
			{
				return Digest;
			}
		}
		// The whole records decide the order of those whose keys tie.
		TArray<FString> Whole;
		Whole.Reserve(Records.Num());
		for (const FSourceRecord& Record : Records)
		{
			Whole.Add(Source.Whole(Record));
		}
		return Sha256JoinedCanonical(Whole);
	}

	// The candidates, and for the owned source of an asset that is no Blueprint the canonical
	// result of each, which the collection has taken already.
	bool Candidates(UObject* Asset, TArray<UObject*>& OutCandidates, TArray<const FCaptureScope::FCanonicalText*>& OutTexts, FString& OutError)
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
		const FCaptureScope::FOwnedSource& Owned = OwnedSourceOf(Asset, Asset);
		OutError = Owned.Error;
		if (!Owned.bCollected)
		{
			return false;
		}
		OutCandidates = Owned.Objects;
		OutTexts = Owned.Texts;
		return true;
	}
}

bool QuorvelAssetAdapters::CaptureGraphSource(UObject* Asset, FString& OutDigest, FString& OutError)
{
	// The records refer to canonical texts the scope holds until the digest is taken.
	const FCaptureScope Scope;
	TArray<UObject*> Objects;
	TArray<const FCaptureScope::FCanonicalText*> Texts;
	if (!Candidates(Asset, Objects, Texts, OutError))
	{
		return false;
	}
	FGraphCapture Capture(Asset);
	FSourceRecords Records;
	Records.Records.Reserve(Objects.Num());
	for (int32 Index = 0; Index < Objects.Num(); ++Index)
	{
		UObject* Object = Objects[Index];
		const ESourceKind Kind = Capture.SourceKind(Object);
		if (Kind == ESourceKind::Graph)
		{
			FSourceRecord& Record = Records.Records.AddDefaulted_GetRef();
			if (!Capture.GraphRecord(static_cast<UEdGraph*>(Object), Record.Text, OutError))
			{
				return false;
			}
			Record.KeyLength = LengthPrefixedUnits(Record.Text);
		}
		else if (Kind == ESourceKind::Expression && Object != Asset)
		{
			const FCaptureScope::FCanonicalText& Properties = Texts.IsEmpty() ? CanonicalTextOf(Object, Asset) : *Texts[Index];
			if (!Properties.bCaptured)
			{
				OutError = Properties.Error;
				return false;
			}
			FSourceRecord& Record = Records.Records.AddDefaulted_GetRef();
			Record.KeyStart = Records.ExpressionKeys.Len();
			Object->GetPathName(Asset, Records.ExpressionKeys);
			PrefixTail(Records.ExpressionKeys, Record.KeyStart);
			Record.KeyLength = Records.ExpressionKeys.Len() - Record.KeyStart;
			Record.ClassPath = &Capture.ClassPath(Object->GetClass());
			Record.Properties = &Properties.Text;
		}
	}
	OutDigest = DigestRecords(Records);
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
