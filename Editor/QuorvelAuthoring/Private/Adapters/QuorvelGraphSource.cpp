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

	// The units of the length-prefixed text at the start of Units (Count units).
	int32 LengthPrefixedUnits(const TCHAR* Units, int32 Count)
	{
		int32 Length = 0;
		int32 Index = 0;
		for (; Index < Count && Units[Index] != TEXT(':'); ++Index)
		{
			Length = Length * 10 + (Units[Index] - TEXT('0'));
		}
		return Index + 1 + Length;
	}

	int32 LengthPrefixedUnits(const FString& Text)
	{
		return LengthPrefixedUnits(*Text, Text.Len());
	}

	// The node records of one graph, kept compact and in the order they are joined in. The graph's
	// record is not joined into one text (as large as all its nodes together, written, grown step
	// by step and read again to be hashed), and a node record is no text of its own: its own units
	// lie one after another in a text all nodes share, and the long texts it repeats (its class
	// path, its canonical properties, its pins' types) are referred to where they lie.
	struct FGraphNodes
	{
		// Length units of a record: at Units, or, when Units is null, at Start in Own.
		struct FPiece
		{
			const TCHAR* Units = nullptr;
			int32 Start = 0;
			int32 Length = 0;
		};

		FString Own;
		TArray<FPiece> Pieces;
		// Node i's pieces run from NodeStarts[i] to NodeStarts[i + 1] (or the end).
		TArray<int32> NodeStarts;
		// Node indices in their canonical order.
		TArray<int32> Order;
		// The units of all records together.
		int32 Units = 0;

		// Referring costs a piece or two: a shorter text is copied.
		static constexpr int32 MinReferred = 24;

		void BeginNode() { NodeStarts.Add(Pieces.Num()); }

		void AddOwn(const TCHAR* Text, int32 Count)
		{
			if (Count == 0)
			{
				return;
			}
			if (Pieces.Num() == 0 || Pieces.Num() == NodeStarts.Last() || Pieces.Last().Units != nullptr)
			{
				Pieces.Add(FPiece{nullptr, Own.Len(), 0});
			}
			AppendShort(Own, Text, Count);
			Pieces.Last().Length += Count;
			Units += Count;
		}

		// The text, which stays where it is until the digest is taken.
		void AddText(const FString& Text)
		{
			if (Text.Len() < MinReferred)
			{
				AddOwn(*Text, Text.Len());
				return;
			}
			Pieces.Add(FPiece{*Text, 0, Text.Len()});
			Units += Text.Len();
		}

		void AddLengthPrefix(int32 Count)
		{
			TCHAR Prefix[21];
			TCHAR* const Colon = Prefix + 20;
			*Colon = TEXT(':');
			const TCHAR* Start = WriteDecimalBefore(Colon, Count);
			AddOwn(Start, static_cast<int32>(Colon + 1 - Start));
		}

		void AddLengthPrefixed(const FString& Text)
		{
			AddLengthPrefix(Text.Len());
			AddText(Text);
		}

		TArrayView<const FPiece> NodePieces(int32 Node) const
		{
			const int32 First = NodeStarts[Node];
			const int32 End = Node + 1 < NodeStarts.Num() ? NodeStarts[Node + 1] : Pieces.Num();
			return TArrayView<const FPiece>(Pieces.GetData() + First, End - First);
		}

		const TCHAR* PieceUnits(const FPiece& Piece) const { return Piece.Units != nullptr ? Piece.Units : *Own + Piece.Start; }

		FString NodeText(int32 Node) const
		{
			FString Out;
			for (const FPiece& Piece : NodePieces(Node))
			{
				Out.Append(PieceUnits(Piece), Piece.Length);
			}
			return Out;
		}

		// Every record begins with its key, LP(node GUID), in its first piece: no key begins
		// another, so when no two are equal ignoring case the keys alone give the records' order;
		// else the whole records do.
		void Sort()
		{
			TArray<FStringView> Keys;
			Keys.Reserve(NodeStarts.Num());
			for (int32 Node = 0; Node < NodeStarts.Num(); ++Node)
			{
				const FPiece& First = Pieces[NodeStarts[Node]];
				const TCHAR* Start = PieceUnits(First);
				Keys.Add(FStringView(Start, LengthPrefixedUnits(Start, First.Length)));
			}
			if (!SortViewsIgnoringCase(Keys, Order))
			{
				TArray<FString> Texts;
				Texts.Reserve(NodeStarts.Num());
				for (int32 Node = 0; Node < NodeStarts.Num(); ++Node)
				{
					Texts.Add(NodeText(Node));
				}
				Order.Sort([&Texts](int32 A, int32 B) { return CanonicalLess(Texts[A], Texts[B]); });
			}
		}

		// LP(the node records joined in order).
		void AppendJoined(FString& Out) const
		{
			Out.Reserve(Out.Len() + Units + 11);
			Out += FString::FromInt(Units);
			Out.AppendChar(TEXT(':'));
			for (const int32 Node : Order)
			{
				for (const FPiece& Piece : NodePieces(Node))
				{
					Out.Append(PieceUnits(Piece), Piece.Length);
				}
			}
		}

		void Hash(FSha256TextStream& Stream) const
		{
			Stream.AppendLengthPrefix(Units);
			for (const int32 Node : Order)
			{
				for (const FPiece& Piece : NodePieces(Node))
				{
					Stream.Append(PieceUnits(Piece), Piece.Length);
				}
			}
		}
	};

	// A graph's shared text and pieces are as large as its nodes together; the room of the largest
	// stays with the thread for the next capture. A large graph snapshotted again and again would
	// otherwise get fresh memory each time, the allocator does not always give the same room back,
	// and every fresh page costs a fault. Room above the bound is given back.
	struct FSpareRoom
	{
		static constexpr SIZE_T MaxBytes = SIZE_T(16) << 20;
		FString Own;
		TArray<FGraphNodes::FPiece> Pieces;

		void Lend(FGraphNodes& Nodes)
		{
			Nodes.Own = MoveTemp(Own);
			Nodes.Own.Reset();
			Nodes.Pieces = MoveTemp(Pieces);
			Nodes.Pieces.Reset();
		}

		void Keep(TArray<FGraphNodes>& Graphs)
		{
			for (FGraphNodes& Nodes : Graphs)
			{
				if (Nodes.Own.GetAllocatedSize() <= MaxBytes && Nodes.Own.GetAllocatedSize() > Own.GetAllocatedSize())
				{
					Own = MoveTemp(Nodes.Own);
				}
				if (Nodes.Pieces.GetAllocatedSize() <= MaxBytes && Nodes.Pieces.GetAllocatedSize() > Pieces.GetAllocatedSize())
				{
					Pieces = MoveTemp(Nodes.Pieces);
				}
			}
		}
	};
	thread_local FSpareRoom GSpareRoom;

	// One pin's record while its node's record is made: where its type's text lies in it.
	struct FPinText
	{
		FString Text;
		int32 TypeStart = 0;
		const FString* Type = nullptr;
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
		// Held apart from the maps, so a text stays where it is while records refer to it.
		TMap<FPinTypeKey, TUniquePtr<FString>> PinTypeTexts;
		TMap<const UClass*, TUniquePtr<FString>> ClassPaths;
		// The pins of the node being recorded; kept, so their texts' room is reused.
		TArray<FPinText> PinTexts;
		TMap<const UClass*, ESourceKind> SourceKinds;

		const FString& PinTypeText(const FEdGraphPinType& Type)
		{
			const FPinTypeKey Key{Type};
			if (const TUniquePtr<FString>* Known = PinTypeTexts.Find(Key))
			{
				return **Known;
			}
			return *PinTypeTexts.Add(Key, MakeUnique<FString>(Type.ExportText()));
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

		void PinRecord(const UEdGraphPin* Pin, FPinText& Out)
		{
			FString& Record = Out.Text;
			Record.Reset();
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
			Out.Type = &PinTypeText(Pin->PinType);
			AppendLengthPrefixed(Record, *Out.Type);
			Out.TypeStart = Record.Len() - Out.Type->Len();
			AppendLengthPrefixedNumber(Record, static_cast<int32>(Pin->Direction.GetValue()));
			AppendLengthPrefixed(Record, Pin->DefaultValue);
			AppendLengthPrefixed(Record, Pin->DefaultTextValue.ToString());
			AppendLengthPrefixed(Record, ObjectIdentity(Pin->DefaultObject, Asset));
			AppendLengthPrefixed(Record, FString::Join(Links, TEXT("|")));
		}

		bool NodeRecord(UEdGraphNode* Node, FGraphNodes& Out, FString& OutError)
		{
			int32 NumPins = 0;
			int32 PinUnits = 0;
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin != nullptr && !Pin->bWasTrashed)
				{
					FPinText& Text = NumPins < PinTexts.Num() ? PinTexts[NumPins] : PinTexts.AddDefaulted_GetRef();
					PinRecord(Pin, Text);
					PinUnits += Text.Text.Len();
					++NumPins;
				}
			}
			TArrayView<FPinText> Pins(PinTexts.GetData(), NumPins);
			Pins.Sort([](const FPinText& A, const FPinText& B) { return CanonicalLess(A.Text, B.Text); });
			// The text the scope holds: the capturability check has taken it already.
			const FCaptureScope::FCanonicalText& Properties = CanonicalTextOf(Node, Asset);
			if (!Properties.bCaptured)
			{
				OutError = Properties.Error;
				return false;
			}
			// LP(GUID) + LP(class path) + LP(canonical properties) + LP(pin records sorted and joined).
			Out.BeginNode();
			const FString Guid = NodeGuidText(Node);
			Out.AddLengthPrefix(Guid.Len());
			Out.AddOwn(*Guid, Guid.Len());
			Out.AddLengthPrefixed(ClassPath(Node->GetClass()));
			Out.AddLengthPrefixed(Properties.Text);
			Out.AddLengthPrefix(PinUnits);
			for (const FPinText& Pin : Pins)
			{
				const int32 TypeEnd = Pin.TypeStart + Pin.Type->Len();
				Out.AddOwn(*Pin.Text, Pin.TypeStart);
				Out.AddText(*Pin.Type);
				Out.AddOwn(*Pin.Text + TypeEnd, Pin.Text.Len() - TypeEnd);
			}
			return true;
		}

		// The graph's record but for its node records, which are hashed from where they lie:
		// OutHead is LP(path below the asset) + LP(class path), the record goes on with LP(the node
		// records sorted and joined).
		bool GraphRecord(UEdGraph* Graph, FString& OutHead, FGraphNodes& OutNodes, FString& OutError)
		{
			OutNodes.NodeStarts.Reserve(Graph->Nodes.Num());
			const TArray<TObjectPtr<UEdGraphNode>>& Nodes = Graph->Nodes;
			FCaptureScope* const Scope = FCaptureScope::Current();
			for (int32 Index = 0; Index < Nodes.Num(); ++Index)
			{
				PrefetchGraphNodes(*Scope, Nodes, Index, Asset);
				UEdGraphNode* Node = Nodes[Index];
				if (Node == nullptr)
				{
					continue;
				}
				if (!NodeRecord(Node, OutNodes, OutError))
				{
					return false;
				}
				if (OutNodes.NodeStarts.Num() == 1)
				{
					// Nodes of a graph are much alike: room for all of them as half as much again as
					// the first needed (whose pins may not be linked yet), so the shared text seldom
					// grows and is moved.
					const int64 Count = Nodes.Num();
					auto Room = [Count](int32 First) { return static_cast<int32>(FMath::Min<int64>((First * Count + Count) * 3 / 2, MAX_int32 / 4)); };
					OutNodes.Own.Reserve(Room(OutNodes.Own.Len()));
					OutNodes.Pieces.Reserve(Room(OutNodes.Pieces.Num()));
				}
			}
			OutNodes.Sort();
			OutHead.Reset();
			AppendLengthPrefixed(OutHead, Graph->GetPathName(Asset));
			AppendLengthPrefixed(OutHead, ClassPath(Graph->GetClass()));
			return true;
		}
	};

	// One record of the graph source. Every record begins with its key, LP(path of its object below
	// the asset). A graph record's text is its head, and its node records lie in the records' graph
	// nodes at KeyStart; an expression record's key lies in the records' shared key text, and the
	// class path and canonical text that follow it are referred to.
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
		TArray<FGraphNodes> Graphs;

		FStringView Key(const FSourceRecord& Record) const
		{
			return Record.ClassPath != nullptr ? FStringView(*ExpressionKeys + Record.KeyStart, Record.KeyLength) : FStringView(*Record.Text, Record.KeyLength);
		}

		FString Whole(const FSourceRecord& Record) const
		{
			if (Record.ClassPath == nullptr)
			{
				FString Out = Record.Text;
				Graphs[Record.KeyStart].AppendJoined(Out);
				return Out;
			}
			FString Out(Key(Record));
			AppendLengthPrefixed(Out, *Record.ClassPath);
			AppendLengthPrefixed(Out, *Record.Properties);
			return Out;
		}
	};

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
					Source.Graphs[Record.KeyStart].Hash(Stream);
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
	// result of each, which the collection has taken already. A Blueprint's graphs are gathered in
	// OwnGraphs; an owned source's lists are the scope's, read where they lie rather than copied.
	bool Candidates(UObject* Asset, TArray<UObject*>& OwnGraphs, TArrayView<UObject* const>& OutCandidates,
		TArrayView<const FCaptureScope::FCanonicalText* const>& OutTexts, FString& OutError)
	{
		if (const UBlueprint* Blueprint = Cast<UBlueprint>(Asset))
		{
			TArray<UEdGraph*> Graphs;
			Blueprint->GetAllGraphs(Graphs);
			for (UEdGraph* Graph : Graphs)
			{
				if (Graph != nullptr)
				{
					OwnGraphs.Add(Graph);
				}
			}
			OutCandidates = OwnGraphs;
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

void QuorvelAssetAdapters::PrefetchGraphNodes(const FCaptureScope& Scope, const TArray<TObjectPtr<UEdGraphNode>>& Nodes, int32 Index, const UObject* Root)
{
	if (Index + 8 < Nodes.Num() && Nodes[Index + 8] != nullptr)
	{
		Prefetch(Nodes[Index + 8]);
	}
	if (Index + 4 < Nodes.Num() && Nodes[Index + 4] != nullptr)
	{
		Prefetch(Nodes[Index + 4]->Pins.GetData());
		Scope.PrefetchCanonical(Nodes[Index + 4], Root);
	}
	if (Index + 2 < Nodes.Num() && Nodes[Index + 2] != nullptr)
	{
		for (const UEdGraphPin* Pin : Nodes[Index + 2]->Pins)
		{
			Prefetch(Pin);
		}
	}
}

bool QuorvelAssetAdapters::CaptureGraphSource(UObject* Asset, FString& OutDigest, FString& OutError)
{
	// The records refer to canonical texts the scope holds until the digest is taken.
	const FCaptureScope Scope;
	TArray<UObject*> OwnGraphs;
	TArrayView<UObject* const> Objects;
	TArrayView<const FCaptureScope::FCanonicalText* const> Texts;
	if (!Candidates(Asset, OwnGraphs, Objects, Texts, OutError))
	{
		return false;
	}
	FGraphCapture Capture(Asset);
	FSourceRecords Records;
	struct FKeepRoom
	{
		TArray<FGraphNodes>& Graphs;
		~FKeepRoom() { GSpareRoom.Keep(Graphs); }
	} KeepRoom{Records.Graphs};
	Records.Records.Reserve(Objects.Num());
	for (int32 Index = 0; Index < Objects.Num(); ++Index)
	{
		// The walk read every object and made every result long before: in a large source they
		// have left the caches. Ask for the object (class, name, outer) and its result a few ahead.
		if (Index + 4 < Objects.Num())
		{
			Prefetch(Objects[Index + 4]);
			if (!Texts.IsEmpty())
			{
				Prefetch(Texts[Index + 4]);
			}
		}
		UObject* Object = Objects[Index];
		const ESourceKind Kind = Capture.SourceKind(Object);
		if (Kind == ESourceKind::Graph)
		{
			FSourceRecord& Record = Records.Records.AddDefaulted_GetRef();
			Record.KeyStart = Records.Graphs.Num();
			FGraphNodes& Nodes = Records.Graphs.AddDefaulted_GetRef();
			GSpareRoom.Lend(Nodes);
			if (!Capture.GraphRecord(static_cast<UEdGraph*>(Object), Record.Text, Nodes, OutError))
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
			if (Record.KeyStart == 0)
			{
				// Room for every key at once, as a quarter again as the first needed (numbered names
				// grow by a few digits), so that the text is not grown and moved step by step.
				const int64 Room = int64(Record.KeyLength) * (Objects.Num() - Index) * 5 / 4;
				Records.ExpressionKeys.Reserve(static_cast<int32>(FMath::Min<int64>(Room, MAX_int32 / 4)));
			}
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
