#include "Adapters/QuorvelGraphSource.h"
#include "Adapters/QuorvelOwnedSource.h"
#include "Adapters/QuorvelPropertyCapture.h"
#include "Adapters/QuorvelSourceText.h"
#include "QuorvelAdapterTestAssets.h"
#include "QuorvelAdapterTestTypes.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Materials/MaterialInterface.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

using namespace QuorvelAdapterTests;

namespace
{
	// An asset owning graphs through its Parts list. Each node has a GUID, an input and an output.
	struct FGraphFixture
	{
		UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Graphs"));

		UEdGraph* AddGraph(const TCHAR* Name)
		{
			UEdGraph* Graph = NewObject<UEdGraph>(Asset, FName(Name));
			Asset->Parts.Add(Graph);
			return Graph;
		}

		UEdGraphNode* AddNode(UEdGraph* Graph, uint32 GuidA, const TCHAR* Default = TEXT(""))
		{
			UEdGraphNode* Node = NewObject<UEdGraphNode>(Graph);
			Node->NodeGuid = FGuid(GuidA, 2, 3, 4);
			UEdGraphPin* In = Node->CreatePin(EGPD_Input, FName(TEXT("string")), FName(TEXT("In")));
			In->DefaultValue = Default;
			Node->CreatePin(EGPD_Output, FName(TEXT("string")), FName(TEXT("Out")));
			Graph->AddNode(Node);
			return Node;
		}

		FString Digest()
		{
			FString Out;
			FString Error;
			EXPECT_TRUE(QuorvelAssetAdapters::CaptureGraphSource(Asset, Out, Error)) << TCHAR_TO_UTF8(*Error);
			return Out;
		}
	};

	template <typename T>
	void Reverse(TArray<T>& Items)
	{
		for (int32 Low = 0, High = Items.Num() - 1; Low < High; ++Low, --High)
		{
			Items.Swap(Low, High);
		}
	}
}

TEST(QuorvelGraphSource, AssetWithoutGraphsDigestsTheEmptyText)
{
	FGraphFixture Fixture;
	EXPECT_EQ(Fixture.Digest(), QuorvelAssetAdapters::EmptySourceDigest);
}

TEST(QuorvelGraphSource, StorageOrderOfGraphsNodesPinsAndLinksDoesNotMatter)
{
	FGraphFixture Fixture;
	UEdGraph* Main = Fixture.AddGraph(TEXT("Main"));
	UEdGraph* Side = Fixture.AddGraph(TEXT("Side"));
	UEdGraphNode* A = Fixture.AddNode(Main, 1, TEXT("x"));
	UEdGraphNode* B = Fixture.AddNode(Main, 2);
	UEdGraphNode* C = Fixture.AddNode(Main, 3);
	Fixture.AddNode(Side, 4);
	A->FindPin(TEXT("Out"))->MakeLinkTo(B->FindPin(TEXT("In")));
	A->FindPin(TEXT("Out"))->MakeLinkTo(C->FindPin(TEXT("In")));
	const FString Before = Fixture.Digest();

	Reverse(Fixture.Asset->Parts);
	Reverse(Main->Nodes);
	Reverse(A->Pins);
	Reverse(A->FindPin(TEXT("Out"))->LinkedTo);
	EXPECT_EQ(Fixture.Digest(), Before);
}

TEST(QuorvelGraphSource, RecordsEqualButForCaseGiveOneDigestInEitherOrder)
{
	// Two nodes sharing a GUID whose pin defaults differ only in case.
	FGraphFixture First;
	UEdGraph* FirstGraph = First.AddGraph(TEXT("Main"));
	First.AddNode(FirstGraph, 7, TEXT("a"));
	First.AddNode(FirstGraph, 7, TEXT("A"));
	FGraphFixture Second;
	UEdGraph* SecondGraph = Second.AddGraph(TEXT("Main"));
	Second.AddNode(SecondGraph, 7, TEXT("A"));
	Second.AddNode(SecondGraph, 7, TEXT("a"));
	EXPECT_EQ(First.Digest(), Second.Digest());
}

// The digest is the one of the graph records joined as text, however the capture keeps them: each
// graph LP(path) + LP(class) + LP(its node records sorted and joined), a node LP(GUID) + LP(class)
// + LP(canonical properties) + LP(its pin records sorted and joined). Covers linked pins, an empty
// graph, and nodes sharing a GUID, whose whole records decide their order.
TEST(QuorvelGraphSource, GraphRecordsDigestAsTheirJoinedText)
{
	auto PinRecord = [](const UEdGraphPin* Pin, const UObject* Asset)
	{
		TArray<FString> Links;
		for (const UEdGraphPin* Linked : Pin->LinkedTo)
		{
			Links.Add(Linked->GetOwningNode()->NodeGuid.ToString(EGuidFormats::Digits) + TEXT(":") + Linked->PinName.ToString());
		}
		QuorvelAssetAdapters::SortCanonical(Links);
		FString Record = QuorvelAssetAdapters::LengthPrefixed(Pin->PinName.ToString());
		Record += QuorvelAssetAdapters::LengthPrefixed(Pin->PinType.ExportText());
		Record += QuorvelAssetAdapters::LengthPrefixed(FString::FromInt(static_cast<int32>(Pin->Direction.GetValue())));
		Record += QuorvelAssetAdapters::LengthPrefixed(Pin->DefaultValue);
		Record += QuorvelAssetAdapters::LengthPrefixed(Pin->DefaultTextValue.ToString());
		Record += QuorvelAssetAdapters::LengthPrefixed(QuorvelAssetAdapters::ObjectIdentity(Pin->DefaultObject, Asset));
		return Record + QuorvelAssetAdapters::LengthPrefixed(FString::Join(Links, TEXT("|")));
	};
	auto Joined = [&PinRecord](const FGraphFixture& Fixture)
	{
		TArray<FString> Graphs;
		for (UObject* Part : Fixture.Asset->Parts)
		{
			const UEdGraph* Graph = CastChecked<UEdGraph>(Part);
			TArray<FString> Nodes;
			for (UEdGraphNode* Node : Graph->Nodes)
			{
				TArray<FString> Pins;
				for (const UEdGraphPin* Pin : Node->Pins)
				{
					Pins.Add(PinRecord(Pin, Fixture.Asset));
				}
				FString Record = QuorvelAssetAdapters::LengthPrefixed(Node->NodeGuid.ToString(EGuidFormats::Digits));
				Record += QuorvelAssetAdapters::LengthPrefixed(Node->GetClass()->GetPathName());
				Record += QuorvelAssetAdapters::LengthPrefixed(QuorvelAssetAdapters::CanonicalProperties(Node, Fixture.Asset));
				Nodes.Add(Record + QuorvelAssetAdapters::LengthPrefixed(QuorvelAssetAdapters::JoinCanonical(Pins)));
			}
			FString Record = QuorvelAssetAdapters::LengthPrefixed(Graph->GetPathName(Fixture.Asset));
			Record += QuorvelAssetAdapters::LengthPrefixed(Graph->GetClass()->GetPathName());
			Graphs.Add(Record + QuorvelAssetAdapters::LengthPrefixed(QuorvelAssetAdapters::JoinCanonical(Nodes)));
		}
		return QuorvelAssetAdapters::JoinCanonical(Graphs);
	};

	FGraphFixture Linked;
	UEdGraph* Main = Linked.AddGraph(TEXT("Main"));
	UEdGraphNode* A = Linked.AddNode(Main, 3, TEXT("x"));
	UEdGraphNode* B = Linked.AddNode(Main, 1);
	UEdGraphNode* C = Linked.AddNode(Main, 2, TEXT("a long default text of more than twenty-four units"));
	A->FindPin(TEXT("Out"))->MakeLinkTo(B->FindPin(TEXT("In")));
	A->FindPin(TEXT("Out"))->MakeLinkTo(C->FindPin(TEXT("In")));
	C->NodeComment = TEXT("c");
	Linked.AddGraph(TEXT("Empty"));

	FGraphFixture SharedGuid;
	UEdGraph* Shared = SharedGuid.AddGraph(TEXT("Main"));
	SharedGuid.AddNode(Shared, 7, TEXT("b"));
	SharedGuid.AddNode(Shared, 7, TEXT("A"));
	SharedGuid.AddNode(Shared, 7, TEXT("a"));
	SharedGuid.AddNode(Shared, 5);

	for (FGraphFixture* Fixture : {&Linked, &SharedGuid})
	{
		EXPECT_EQ(Fixture->Digest(), QuorvelAssetAdapters::Sha256Text(Joined(*Fixture)));
	}
}

// Expression records are ordered by their paths and hashed without being joined; the digest is
// the one of the joined records, whatever the order the material holds its expressions in. Paths
// equal but for case ("Group.K" and "group.K") leave the order to the whole records. With bMixed,
// every second expression is a sum of the one before, so records of two classes interleave and
// the paths are not made in their sorted order. M_InOrder's keys come already in their order
// ignoring case (not in exact order: "lime_1" before "Mint_2"), across key lengths and past ASCII;
// M_ExactOrderOnly's come in exact order but not in the order ignoring case; reversed, each comes
// out of order. A name keeps the letter case it was first made with in the process, so each name
// here is one no other test makes in another case.
TEST(QuorvelGraphSource, ExpressionRecordsDigestAsTheirJoinedText)
{
	struct FCase
	{
		const TCHAR* Name;
		TArray<const TCHAR*> Expressions;
		bool bMixed = false;
	};
	const FCase Cases[] = {
		{TEXT("M_Numbered"), {TEXT("C_9"), TEXT("C_10"), TEXT("c_100"), TEXT("C"), TEXT("B_1"), TEXT("\u00E9"), TEXT("\U0001F600")}},
		{TEXT("M_CaseTies"), {TEXT("group"), TEXT("Group.K"), TEXT("K")}},
		{TEXT("M_Mixed"), {TEXT("Constant_9"), TEXT("Add_9"), TEXT("Constant_10"), TEXT("Add_10"), TEXT("Constant_2"), TEXT("add_2"), TEXT("Constant_11")}, true},
		{TEXT("M_InOrder"), {TEXT("A"), TEXT("B_2"), TEXT("\u00E9_1"), TEXT("C_10"), TEXT("\U0001F600_1"), TEXT("lime_1"), TEXT("Mint_2")}},
		{TEXT("M_ExactOrderOnly"), {TEXT("Xylo_1"), TEXT("wasp_1")}},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Digests;
		for (const bool bReversed : {false, true})
		{
			UMaterial* Material = MakeAsset<UMaterial>(Case.Name);
			TArray<UMaterialExpression*> Made;
			for (int32 Index = 0; Index < Case.Expressions.Num(); ++Index)
			{
				// "K" goes inside "group", so that its path is "group.K".
				UObject* Outer = FCString::Strcmp(Case.Expressions[Index], TEXT("K")) == 0 ? static_cast<UObject*>(Made[0]) : Material;
				const FName Name(Case.Expressions[Index]);
				if (Case.bMixed && Index % 2 == 1)
				{
					UMaterialExpressionAdd* Add = NewObject<UMaterialExpressionAdd>(Outer, Name);
					Add->A = Made.Last();
					Add->ConstB = 0.5f * static_cast<float>(Index);
					Made.Add(Add);
					continue;
				}
				UMaterialExpressionConstant* Constant = NewObject<UMaterialExpressionConstant>(Outer, Name);
				Constant->R = 0.5f * static_cast<float>(Index);
				Made.Add(Constant);
			}
			for (int32 Index = 0; Index < Made.Num(); ++Index)
			{
				Material->Expressions.Add(Made[bReversed ? Made.Num() - 1 - Index : Index]);
			}
			TArray<FString> Records;
			for (UMaterialExpression* Expression : Made)
			{
				FString Record = QuorvelAssetAdapters::LengthPrefixed(Expression->GetPathName(Material));
				Record += QuorvelAssetAdapters::LengthPrefixed(Expression->GetClass()->GetPathName());
				Record += QuorvelAssetAdapters::LengthPrefixed(QuorvelAssetAdapters::CanonicalProperties(Expression, Material));
				Records.Add(Record);
			}
			FString Digest;
			FString Error;
			EXPECT_TRUE(QuorvelAssetAdapters::CaptureGraphSource(Material, Digest, Error)) << TCHAR_TO_UTF8(*Error);
			EXPECT_EQ(Digest, QuorvelAssetAdapters::Sha256Text(QuorvelAssetAdapters::JoinCanonical(Records))) << TCHAR_TO_UTF8(Case.Name) << " " << bReversed;
			Digests.Add(Digest);
		}
		EXPECT_EQ(Digests[0], Digests[1]) << TCHAR_TO_UTF8(Case.Name);
	}
}

TEST(QuorvelGraphSource, AuthoredGraphChangesChangeTheDigest)
{
	FGraphFixture Fixture;
	UEdGraph* Main = Fixture.AddGraph(TEXT("Main"));
	UEdGraphNode* A = Fixture.AddNode(Main, 1);
	UEdGraphNode* B = Fixture.AddNode(Main, 2);
	const FString Empty = Fixture.Digest();

	A->FindPin(TEXT("In"))->DefaultValue = TEXT("0");
	const FString Zero = Fixture.Digest();
	EXPECT_NE(Zero, Empty) << "an empty default (0:) differs from the digit 0 (1:0)";

	A->FindPin(TEXT("Out"))->MakeLinkTo(B->FindPin(TEXT("In")));
	const FString Linked = Fixture.Digest();
	EXPECT_NE(Linked, Zero);

	A->NodePosX = 64;
	EXPECT_NE(Fixture.Digest(), Linked) << "a node's authored properties count";

	const FString Before = Fixture.Digest();
	UEdGraphPin* Trashed = A->CreatePin(EGPD_Input, FName(TEXT("string")), FName(TEXT("Old")));
	Trashed->bWasTrashed = true;
	EXPECT_EQ(Fixture.Digest(), Before) << "trashed pins are left out";
}

TEST(QuorvelGraphSource, APinTypeDifferingInAnyMemberChangesTheDigest)
{
	// Node 1's pin keeps the base type, so a capture has already exported it when it reaches node
	// 2's pin; each variant must still give its own text.
	FGraphFixture Fixture;
	UEdGraph* Main = Fixture.AddGraph(TEXT("Main"));
	Fixture.AddNode(Main, 1);
	UEdGraphPin* Varied = Fixture.AddNode(Main, 2)->FindPin(TEXT("In"));
	const FEdGraphPinType Base = Varied->PinType;
	const FString BaseDigest = Fixture.Digest();
	UObject* SubObject = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("PinTypeObject"));
	const TFunction<void(FEdGraphPinType&)> Variants[] = {
		[](FEdGraphPinType& Type) { Type.PinCategory = TEXT("int"); },
		[](FEdGraphPinType& Type) { Type.PinSubCategory = TEXT("self"); },
		[SubObject](FEdGraphPinType& Type) { Type.PinSubCategoryObject = SubObject; },
		[](FEdGraphPinType& Type) { Type.PinValueType.TerminalCategory = TEXT("bool"); },
		[](FEdGraphPinType& Type) { Type.PinValueType.bTerminalIsConst = true; },
		[](FEdGraphPinType& Type) { Type.ContainerType = EPinContainerType::Array; },
		[](FEdGraphPinType& Type) { Type.bIsReference = true; },
		[](FEdGraphPinType& Type) { Type.bIsConst = true; },
	};
	TSet<FString> Digests;
	Digests.Add(BaseDigest);
	for (int32 Index = 0; Index < static_cast<int32>(UE_ARRAY_COUNT(Variants)); ++Index)
	{
		Varied->PinType = Base;
		Variants[Index](Varied->PinType);
		const FString Digest = Fixture.Digest();
		EXPECT_FALSE(Digests.Contains(Digest)) << "variant " << Index;
		Digests.Add(Digest);
	}
	Varied->PinType = Base;
	EXPECT_EQ(Fixture.Digest(), BaseDigest);
}

TEST(QuorvelGraphSource, PinTypeEqualityCoversEveryReflectedMember)
{
	// A capture exports each distinct pin type once, taking pin types as equal by their equality
	// operator: a member added to either structure must be compared there too.
	auto Members = [](const UScriptStruct* Struct)
	{
		TArray<FString> Names;
		for (TFieldIterator<FProperty> It(Struct); It; ++It)
		{
			Names.Add(It->GetName());
		}
		return Names;
	};
	EXPECT_EQ(Members(FEdGraphPinType::StaticStruct()), (TArray<FString>{TEXT("PinCategory"), TEXT("PinSubCategory"), TEXT("PinSubCategoryObject"),
		TEXT("PinValueType"), TEXT("ContainerType"), TEXT("bIsReference"), TEXT("bIsConst")}));
	EXPECT_EQ(Members(FEdGraphTerminalType::StaticStruct()),
		(TArray<FString>{TEXT("TerminalCategory"), TEXT("TerminalSubCategory"), TEXT("TerminalSubCategoryObject"), TEXT("bTerminalIsConst")}));
}

TEST(QuorvelGraphSource, OrdinaryGraphsBelongToNoDomain)
{
	FGraphFixture Fixture;
	UEdGraph* Main = Fixture.AddGraph(TEXT("Main"));
	EXPECT_EQ(QuorvelAssetAdapters::GraphDomain(Fixture.Asset, Main), FString());
	EXPECT_EQ(QuorvelAssetAdapters::GraphDomain(nullptr, Main), FString());
	EXPECT_EQ(QuorvelAssetAdapters::GraphDomain(Fixture.Asset, nullptr), FString());
}
