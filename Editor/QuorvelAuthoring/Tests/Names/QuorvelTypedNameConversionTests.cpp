/*
 * Tests the conversion that replaces the names a Mod adds to assets with runtime names derived
 * from its GUID, while host names such as "Lid" and "Idle" stay as they are. Most tests build an
 * asset in memory, pass it to AdaptTypedNames and read it back, because the conversion works in
 * place. Refusals return false with a message constant followed by the path of the offending item,
 * and the tests compare that text in full. Objects can be left partly converted by a refusal,
 * which several tests pin down. Sockets and slot groups of meshes and skeletons go through
 * AdaptSocketNames instead.
 */
#include "Compiler/QuorvelNameUsageLookup.h"
#include "Names/QuorvelTypedNameConversion.h"
#include "QuorvelNameTestTypes.h"
#include "QuorvelNamesFixture.h"
#include "QuorvelTestSupport.h"

#include "AnimGraphNode_Slot.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimMontage.h"
#include "EdGraph/EdGraph.h"
#include "Animation/Skeleton.h"
#include "Components/SceneComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/DataTable.h"
#include "GameFramework/Actor.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelNameUsage.h"
#include "QuorvelNames.h"
#include "UObject/UnrealType.h"

using namespace QuorvelNameMetadata::ConversionMessages;

namespace
{
	class QuorvelTypedNameConversionTest : public FQuorvelNamesFixture
	{
	protected:
		UDataTable* MakeTable(const FString& Name, const UScriptStruct* RowStruct)
		{
			UDataTable* Table = MakeAsset<UDataTable>(TEXT("/Game/Names/") + Name, Name);
			// The table's member is a non-const pointer, hence the cast. A null RowStruct is
			// accepted too, which the test of a table without a row structure relies on.
			Table->RowStruct = const_cast<UScriptStruct*>(RowStruct);
			return Table;
		}
		// A row whose every typed field holds "Grip" (and the host socket "Lid" in the list).
		UDataTable* TypedTable()
		{
			UDataTable* Table = MakeTable(TEXT("DT_Typed"), FQuorvelTypedNameRow::StaticStruct());
			FQuorvelTypedNameRow Row;
			// Crate is the mesh whose sockets give the typed fields their meaning; the test with
			// empty fields clears it together with them.
			Row.Mesh = Crate;
			Row.Socket = TEXT("Grip");
			Row.SocketText = TEXT("Grip");
			Row.SocketList = {TEXT("Lid"), TEXT("Grip")};
			Row.SocketSet = {TEXT("Grip")};
			Row.SocketCounts = {{TEXT("Grip"), 2}};
			Row.Plain = TEXT("Grip");
			// AddRow copies the structure into memory owned by the table, so the local Row may go
			// out of scope. Later changes have to go through RowOf.
			Table->AddRow(TEXT("First"), reinterpret_cast<const uint8*>(&Row), FQuorvelTypedNameRow::StaticStruct());
			return Table;
		}
		// The lookup checks neither the type nor whether the row exists, so this may be used only
		// on tables from TypedTable, which hold a row "First" of this structure. The reference
		// points into the table's own memory, so writing to it changes the row.
		FQuorvelTypedNameRow& RowOf(UDataTable* Table) { return *reinterpret_cast<FQuorvelTypedNameRow*>(Table->FindRowUnchecked(TEXT("First"))); }
	};
}

TEST_F(QuorvelTypedNameConversionTest, ConvertsEveryTypedFieldOfARowAndLeavesPlainTextAlone)
{
	// The same source name sits in a name, a string, a list, a set and the keys of a map, so one
	// call covers each container form.
	UDataTable* Table = TypedTable();
	FString Error;
	ASSERT_TRUE(QuorvelNameMetadata::AdaptTypedNames(Table, ModGuid, Error)) << ToDisplay(Error);
	const FQuorvelTypedNameRow& Row = RowOf(Table);
	const FName Grip = Runtime(TEXT("Grip"));
	EXPECT_EQ(Row.Socket.ToString(), Grip.ToString());
	EXPECT_EQ(Row.SocketText, Grip.ToString());
	// The whole list is compared, so the host socket must keep both its name and its place in
	// front of the renamed one.
	EXPECT_EQ(Row.SocketList, TArray<FName>({TEXT("Lid"), Grip}));
	EXPECT_TRUE(Row.SocketSet.Contains(Grip));
	// One element means that the old name was replaced; a conversion that merely added the runtime
	// name would leave two.
	EXPECT_EQ(Row.SocketSet.Num(), 1);
	EXPECT_TRUE(Row.SocketCounts.Contains(Grip));
	// Plain holds the same text as the typed fields, so it shows that fields are chosen by their
	// type information and not by their content.
	EXPECT_EQ(Row.Plain, TEXT("Grip"));
}

TEST_F(QuorvelTypedNameConversionTest, RefusesRowsItCannotConvert)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(FQuorvelTypedNameRow&)> Change;
		FString Expected;
		bool bSetKept = false;
	};
	// Paths in messages have the form asset, " :: ", "Rows.", row name and field, for example
	// "/Game/Names/DT_Typed.DT_Typed :: Rows.First.Loose".
	const FString Context = TEXT("/Game/Names/DT_Typed.DT_Typed :: Rows.First.");
	const FCase Cases[] = {
		{"untargeted name that is set", [](FQuorvelTypedNameRow& Row) { Row.Loose = TEXT("Grip"); }, FString(FieldWithoutTarget) + Context + TEXT("Loose")},
		{"untargeted list that is not empty", [](FQuorvelTypedNameRow& Row) { Row.LooseList = {NAME_None}; }, FString(FieldWithoutTarget) + Context + TEXT("LooseList")},
		{"set elements that collide after conversion", [this](FQuorvelTypedNameRow& Row) { Row.SocketSet = {TEXT("Grip"), Runtime(TEXT("Grip"))}; },
			FString(UnsupportedField) + Context + TEXT("SocketSet"), true},
		{"map keys that collide after conversion", [this](FQuorvelTypedNameRow& Row) { Row.SocketCounts = {{TEXT("Grip"), 1}, {Runtime(TEXT("Grip")), 2}}; },
			FString(UnsupportedField) + Context + TEXT("SocketCounts")},
	};
	for (const FCase& Case : Cases)
	{
		// Every case starts from a freshly filled table, so neither the change of the previous
		// case nor a partial conversion reaches the next one.
		UDataTable* Table = TypedTable();
		Case.Change(RowOf(Table));
		// Copied before the call, since the conversion edits the row in place and nothing else
		// would remain to compare with.
		const TArray<FName> SetBefore = RowOf(Table).SocketSet.Array();
		FString Error;
		EXPECT_FALSE(QuorvelNameMetadata::AdaptTypedNames(Table, ModGuid, Error)) << Case.Name;
		EXPECT_EQ(ToDisplay(Error), ToDisplay(Case.Expected)) << Case.Name;
		if (Case.bSetKept)
		{
			// A refused set keeps what it held.
			EXPECT_EQ(RowOf(Table).SocketSet.Array(), SetBefore) << Case.Name;
		}
	}
}

TEST_F(QuorvelTypedNameConversionTest, UntargetedFieldsPassWhenEmpty)
{
	UDataTable* Table = TypedTable();
	// With no mesh there is nothing to resolve a socket against, so each field that depends on it
	// is emptied too. Plain keeps its text, which needs no target.
	RowOf(Table).Mesh = nullptr;
	RowOf(Table).Socket = NAME_None;
	RowOf(Table).SocketText.Reset();
	RowOf(Table).SocketList.Reset();
	RowOf(Table).SocketSet.Reset();
	RowOf(Table).SocketCounts.Reset();
	FString Error;
	EXPECT_TRUE(QuorvelNameMetadata::AdaptTypedNames(Table, ModGuid, Error)) << ToDisplay(Error);
}

TEST_F(QuorvelTypedNameConversionTest, KindWordsAndTheirRefusals)
{
	struct FCase
	{
		const TCHAR* Text;
		bool bKind;
		EQuorvelNameKind Kind;
	};
	// Letter case is ignored and the short forms "slot" and "slotgroup" are accepted, but a
	// trailing space is not trimmed. Rows with bKind false list Socket because that is the value
	// Kind holds before the call.
	const FCase Cases[] = {
		{TEXT("Socket"), true, EQuorvelNameKind::Socket},
		{TEXT("SOCKET"), true, EQuorvelNameKind::Socket},
		{TEXT("AnimationSlot"), true, EQuorvelNameKind::AnimationSlot},
		{TEXT("slot"), true, EQuorvelNameKind::AnimationSlot},
		{TEXT("AnimationSlotGroup"), true, EQuorvelNameKind::AnimationSlotGroup},
		{TEXT("slotgroup"), true, EQuorvelNameKind::AnimationSlotGroup},
		{TEXT("Group"), false, EQuorvelNameKind::Socket},
		{TEXT(""), false, EQuorvelNameKind::Socket},
		{TEXT("Socket "), false, EQuorvelNameKind::Socket},
	};
	for (const FCase& Case : Cases)
	{
		EQuorvelNameKind Kind = EQuorvelNameKind::Socket;
		EXPECT_EQ(QuorvelNameMetadata::ParseNameKind(Case.Text, Kind), Case.bKind) << ToDisplay(Case.Text);
		EXPECT_EQ(Kind, Case.Kind) << ToDisplay(Case.Text);
	}

	UDataTable* Table = MakeTable(TEXT("DT_BadKind"), FQuorvelBadKindRow::StaticStruct());
	// The test puts no value into this row, yet the call must fail: a bad kind word is refused for
	// the field itself.
	Table->AddRow(TEXT("Only"));
	FString Error;
	EXPECT_FALSE(QuorvelNameMetadata::AdaptTypedNames(Table, ModGuid, Error));
	EXPECT_EQ(ToDisplay(Error), ToDisplay(FString(InvalidFieldKind) + TEXT("/Game/Names/DT_BadKind.DT_BadKind :: Rows.Only.Socket")));

	UQuorvelBadKindHolder* Holder = NewObject<UQuorvelBadKindHolder>();
	// For an object's own members the message uses a different constant, and its path is the
	// object's path followed by the member, without a row part.
	EXPECT_FALSE(QuorvelNameMetadata::AdaptTypedNames(Holder, ModGuid, Error));
	EXPECT_EQ(ToDisplay(Error), ToDisplay(FString(InvalidDefaultKind) + Holder->GetPathName() + TEXT(" :: Socket")));
}

TEST_F(QuorvelTypedNameConversionTest, WalksThirtyTwoLevelsBelowARowAndRefusesTheThirtyThird)
{
	FQuorvelNestedNameRow Row;
	// One real child is enough, because the starting depth is passed in as an argument. From 31
	// the child sits on level 32 and is walked; from 32 it would sit on level 33.
	Row.Children.AddDefaulted_GetRef().Loose = TEXT("Grip");
	for (const int32 Depth : {31, 32})
	{
		FString Error;
		// Both calls return false, so only the message tells whether the child was reached or the
		// limit stopped the walk.
		EXPECT_FALSE(QuorvelNameMetadata::AdaptStructNames(FQuorvelNestedNameRow::StaticStruct(), &Row, ModGuid, TEXT("DT :: Rows.Deep"), Error, Depth));
		// The deepest level that is walked reaches its untargeted name; one more is refused.
		const FString Want = Depth == 31 ? FString(FieldWithoutTarget) + TEXT("DT :: Rows.Deep.Children[0].Loose") : FString(NestingLimit) + TEXT("DT :: Rows.Deep.Children[0]");
		EXPECT_EQ(ToDisplay(Error), ToDisplay(Want)) << Depth;
	}
}

TEST_F(QuorvelTypedNameConversionTest, DataTablePatchCellsTakeTheDonorsConvertedText)
{
	UDataTable* Donor = TypedTable();
	UQuorvelDataTablePatch* Patch = MakeAsset<UQuorvelDataTablePatch>(TEXT("/Game/Names/Patch_Typed"), TEXT("Patch_Typed"));
	Patch->TargetTable = FSoftObjectPath(Donor);
	FQuorvelTableCell Cell;
	Cell.Row = TEXT("First");
	Cell.Field = TEXT("SocketList");
	// The cell holds a whole list as text. "Lid" has to stay and "Grip" has to change within it,
	// with brackets and comma kept, to match the expected "(Lid," plus runtime name plus ")".
	Cell.Value = TEXT("(Lid,Grip)");
	Patch->Cells = {Cell};
	FString Error;
	ASSERT_TRUE(QuorvelNameMetadata::AdaptTypedNames(Patch, ModGuid, Error)) << ToDisplay(Error);
	EXPECT_EQ(ToDisplay(Patch->Cells[0].Value), ToDisplay(TEXT("(Lid,") + Runtime(TEXT("Grip")).ToString() + TEXT(")")));

	struct FCase
	{
		const TCHAR* Row;
		const TCHAR* Field;
	};
	// An unknown row and an unknown field are refused alike. The message names the target table
	// and then row and field, for example "Missing.Socket", so it leads to the bad cell.
	for (const FCase& Case : {FCase{TEXT("Missing"), TEXT("Socket")}, FCase{TEXT("First"), TEXT("Missing")}})
	{
		Patch->Cells[0].Row = Case.Row;
		Patch->Cells[0].Field = Case.Field;
		EXPECT_FALSE(QuorvelNameMetadata::AdaptTypedNames(Patch, ModGuid, Error));
		EXPECT_EQ(ToDisplay(Error), ToDisplay(FString(MissingCell) + Donor->GetPathName() + TEXT(" :: ") + Case.Row + TEXT(".") + Case.Field));
	}
	// Crate is a mesh and not a data table. The cell still has the unknown field from the loop, so
	// the expected message also shows that the target is checked before the cells are.
	Patch->TargetTable = FSoftObjectPath(Crate);
	EXPECT_FALSE(QuorvelNameMetadata::AdaptTypedNames(Patch, ModGuid, Error));
	EXPECT_EQ(ToDisplay(Error), ToDisplay(FString(MissingDonor) + Patch->GetPathName()));

	UDataTable* Structless = MakeTable(TEXT("DT_Structless"), nullptr);
	EXPECT_FALSE(QuorvelNameMetadata::AdaptTypedNames(Structless, ModGuid, Error));
	EXPECT_EQ(ToDisplay(Error), ToDisplay(FString(NoRowStruct) + Structless->GetPathName()));
}

TEST_F(QuorvelTypedNameConversionTest, MontageSlotsMustBeKnownToTheSkeleton)
{
	UAnimMontage* Montage = MakeAsset<UAnimMontage>(TEXT("/Game/Names/AM_Swing"), TEXT("AM_Swing"));
	// Slot names are judged against this skeleton, so it must be set before the conversion. Hero
	// knows Fire as a slot of the Mod and Idle as one of the host.
	Montage->SetSkeleton(Hero);
	Montage->AddSlot(TEXT("Fire"));
	Montage->AddSlot(TEXT("Idle"));
	FString Error;
	ASSERT_TRUE(QuorvelNameMetadata::AdaptTypedNames(Montage, ModGuid, Error)) << ToDisplay(Error);
	EXPECT_EQ(Montage->SlotAnimTracks[0].SlotName.ToString(), Runtime(TEXT("Fire")).ToString());
	EXPECT_EQ(Montage->SlotAnimTracks[1].SlotName.ToString(), TEXT("Idle"));

	UAnimMontage* Unknown = MakeAsset<UAnimMontage>(TEXT("/Game/Names/AM_Kick"), TEXT("AM_Kick"));
	Unknown->SetSkeleton(Hero);
	Unknown->AddSlot(TEXT("Idle"));
	// Idle comes first and is accepted, so the refusal must name Kick, the slot that Hero does not
	// have.
	Unknown->AddSlot(TEXT("Kick"));
	EXPECT_FALSE(QuorvelNameMetadata::AdaptTypedNames(Unknown, ModGuid, Error));
	EXPECT_EQ(ToDisplay(Error), ToDisplay(FString(UnknownMontageSlot) + Unknown->GetPathName() + TEXT(" :: Kick")));

	// The slot nodes of an Animation Blueprint follow the same rule.
	UAnimBlueprint* Anim = MakeAsset<UAnimBlueprint>(TEXT("/Game/Names/ABP_Hero"), TEXT("ABP_Hero"));
	Anim->TargetSkeleton = Hero;
	UEdGraph* Graph = NewObject<UEdGraph>(Anim, TEXT("AnimGraph"));
	// The graph is registered with the Blueprint as well as created inside it, so its nodes can be
	// found through FunctionGraphs.
	Anim->FunctionGraphs.Add(Graph);
	TArray<UAnimGraphNode_Slot*> Nodes;
	for (const TCHAR* Slot : {TEXT("Fire"), TEXT("Kick")})
	{
		UAnimGraphNode_Slot* Node = NewObject<UAnimGraphNode_Slot>(Graph);
		// The GUID is part of the expected message, where it tells apart the slot nodes of one
		// graph.
		Node->CreateNewGuid();
		Node->Node.SlotName = Slot;
		Graph->Nodes.Add(Node);
		Nodes.Add(Node);
	}
	EXPECT_FALSE(QuorvelNameMetadata::AdaptTypedNames(Anim, ModGuid, Error));
	EXPECT_EQ(ToDisplay(Error), ToDisplay(FString(UnknownGraphSlot) + Anim->GetPathName() + TEXT(" :: ") + Nodes[1]->NodeGuid.ToString(EGuidFormats::Digits) + TEXT(" :: Kick")));
	// The first node was converted before the second one was refused, and it is not put back. A
	// caller that gets false must therefore not treat the asset as unchanged.
	EXPECT_EQ(Nodes[0]->Node.SlotName.ToString(), Runtime(TEXT("Fire")).ToString());
}

TEST_F(QuorvelTypedNameConversionTest, SocketsSlotsAndGroupsOfAssetsTakeTheirRuntimeNames)
{
	UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>();
	Map->ModGuid = ModGuid;
	// Finding the new name alone would not prove a rename, so the old name is looked up too and
	// must be gone.
	QuorvelNameMetadata::AdaptSocketNames(Crate, Map);
	EXPECT_NE(Crate->FindSocket(TEXT("Lid")), nullptr);
	EXPECT_NE(Crate->FindSocket(Runtime(TEXT("Grip"))), nullptr);
	EXPECT_EQ(Crate->FindSocket(TEXT("Grip")), nullptr);

	QuorvelNameMetadata::AdaptSocketNames(Hero, Map);
	const FName Weapon = Runtime(TEXT("Weapon"));
	// Fire is looked up by its runtime name and must answer with the runtime name of its group, so
	// slot and group were renamed together and kept their link.
	EXPECT_EQ(Hero->GetSlotGroupName(Runtime(TEXT("Fire"))).ToString(), Weapon.ToString());
	EXPECT_FALSE(Hero->ContainsSlotName(TEXT("Fire")));
	EXPECT_EQ(Hero->FindAnimSlotGroup(TEXT("Weapon")), nullptr);
	EXPECT_EQ(Hero->GetSlotGroupName(TEXT("Idle")).ToString(), TEXT("DefaultGroup"));
}

// A kept group keeps its place with its renamed slots after the others; a renamed group follows
// the kept ones with all its slots. A runtime name the skeleton already holds elsewhere ends
// where renaming one slot at a time puts it.
TEST_F(QuorvelTypedNameConversionTest, SlotGroupsTakeRuntimeNamesInOrder)
{
	// A GUID of this test's own keeps its map and its names apart from those of the fixture's Mod.
	const FGuid Guid(0x0DDBA11, 0x1, 0x2, 0x3);
	const auto R = [&Guid](const TCHAR* Name) { return UQuorvelNames::GetModRuntimeName(Name, Guid).ToString(); };
	// Writes groups and slots in stored order, as in "Legs:Kick, ", so that one text comparison
	// covers names, membership and order at once.
	const auto Describe = [](const USkeleton& Skeleton) {
		FString Text;
		for (const FAnimSlotGroup& Group : Skeleton.GetSlotGroups())
		{
			Text += Group.GroupName.ToString() + TEXT(":");
			for (const FName& Slot : Group.SlotNames)
			{
				Text += Slot.ToString() + TEXT(",");
			}
			Text += TEXT(" ");
		}
		return Text;
	};
	UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>();
	Map->ModGuid = Guid;
	const auto Bind = [Map, &Guid](const UObject* Target, EQuorvelNameKind Kind, const TCHAR* Name) {
		// The reference points into the array and may dangle once another binding is added, so it
		// is used only within this call. The runtime name comes from the same function as in R,
		// which makes the expected texts match.
		FQuorvelNameBinding& Binding = Map->Bindings.AddDefaulted_GetRef();
		Binding.Target = FSoftObjectPath(Target);
		Binding.Kind = Kind;
		Binding.OriginalName = Name;
		Binding.RuntimeName = UQuorvelNames::GetModRuntimeName(Name, Guid);
	};
	USkeleton* Rig = MakeAsset<USkeleton>(TEXT("/Game/Names/SK_Rig"), TEXT("SK_Rig"));
	// The groups start as DefaultGroup with DefaultSlot, Aim and Idle, then Weapon with Fire and
	// Hold, then Legs with Kick. Afterwards Aim stands behind Idle, Legs has moved up to second
	// place, and the renamed Weapon group comes last with Fire still ahead of Hold.
	Rig->SetSlotGroupName(TEXT("Aim"), TEXT("DefaultGroup"));
	Rig->SetSlotGroupName(TEXT("Idle"), TEXT("DefaultGroup"));
	Rig->SetSlotGroupName(TEXT("Fire"), TEXT("Weapon"));
	Rig->SetSlotGroupName(TEXT("Hold"), TEXT("Weapon"));
	Rig->SetSlotGroupName(TEXT("Kick"), TEXT("Legs"));
	Bind(Rig, EQuorvelNameKind::AnimationSlot, TEXT("Aim"));
	Bind(Rig, EQuorvelNameKind::AnimationSlot, TEXT("Fire"));
	Bind(Rig, EQuorvelNameKind::AnimationSlotGroup, TEXT("Weapon"));
	Bind(Rig, EQuorvelNameKind::AnimationSlot, TEXT("Kick"));
	USkeleton* Clash = MakeAsset<USkeleton>(TEXT("/Game/Names/SK_Clash"), TEXT("SK_Clash"));
	Clash->SetSlotGroupName(TEXT("Aim"), TEXT("DefaultGroup"));
	// Extra already holds the name that Aim is about to receive. The result has that name once, in
	// Extra, and DefaultGroup keeps just DefaultSlot.
	Clash->SetSlotGroupName(*R(TEXT("Aim")), TEXT("Extra"));
	Bind(Clash, EQuorvelNameKind::AnimationSlot, TEXT("Aim"));
	UQuorvelNames::RegisterMap(Map);

	QuorvelNameMetadata::AdaptSocketNames(Rig, Map);
	QuorvelNameMetadata::AdaptSocketNames(Clash, Map);
	// Unregistered before the checks, so the map does not stay registered for later tests whatever
	// the checks find.
	UQuorvelNames::UnregisterMap(Guid);
	EXPECT_EQ(ToDisplay(Describe(*Rig)),
		ToDisplay(FString::Printf(TEXT("DefaultGroup:DefaultSlot,Idle,%s, Legs:%s, %s:%s,Hold, "), *R(TEXT("Aim")), *R(TEXT("Kick")), *R(TEXT("Weapon")), *R(TEXT("Fire")))));
	EXPECT_EQ(ToDisplay(Describe(*Clash)), ToDisplay(FString::Printf(TEXT("DefaultGroup:DefaultSlot, Extra:%s, "), *R(TEXT("Aim")))));
}

TEST_F(QuorvelTypedNameConversionTest, ClassDefaultsAndAttachSockets)
{
	UQuorvelTypedNameHolder* Holder = NewObject<UQuorvelTypedNameHolder>();
	Holder->Skeleton = Hero;
	Holder->Group = TEXT("Weapon");
	FString Error;
	// This differs from table rows, where an untargeted list passes as long as it is empty.
	EXPECT_FALSE(QuorvelNameMetadata::AdaptTypedNames(Holder, ModGuid, Error));
	// An untargeted container fails even when empty; what came before it is converted.
	EXPECT_EQ(ToDisplay(Error), ToDisplay(FString(DefaultWithoutTarget) + Holder->GetPathName() + TEXT(" :: Untargeted")));
	EXPECT_EQ(Holder->Group.ToString(), Runtime(TEXT("Weapon")).ToString());

	// A member without metadata is typed by a rule the Mod can see, and only then.
	FQuorvelNameUsageRule Rule;
	// The rule points to a member by class path and member name, and Target names the sibling
	// member that holds the mesh. All three have to fit the holder class below.
	Rule.OwnerClass = FSoftClassPath(UQuorvelRuleNameHolder::StaticClass()->GetPathName());
	Rule.Member = TEXT("Socket");
	Rule.Target = TEXT("Mesh");
	UQuorvelRuleNameHolder* Ruled = NewObject<UQuorvelRuleNameHolder>();
	Ruled->Mesh = Crate;
	Ruled->Socket = TEXT("Grip");
	// This rule asset lies outside the Mod's own root, so the call succeeds but leaves the name
	// alone. The same rule under OwnRoot then converts the same object, which leaves the location
	// as the only difference.
	MakeUsage(TEXT("/Game/Names/NU_Hidden"), {Rule});
	ASSERT_TRUE(QuorvelNameMetadata::AdaptTypedNames(Ruled, ModGuid, Error)) << ToDisplay(Error);
	EXPECT_EQ(Ruled->Socket.ToString(), TEXT("Grip"));
	MakeUsage(OwnRoot() + TEXT("Names/NU_Holder"), {Rule});
	ASSERT_TRUE(QuorvelNameMetadata::AdaptTypedNames(Ruled, ModGuid, Error)) << ToDisplay(Error);
	EXPECT_EQ(Ruled->Socket.ToString(), Runtime(TEXT("Grip")).ToString());

	// A component's attach socket lives on its parent (here through the parent's mesh).
	UStaticMeshComponent* Parent = NewObject<UStaticMeshComponent>();
	Parent->SetStaticMesh(Crate);
	USceneComponent* Child = NewObject<USceneComponent>();
	// The child holds only a socket name. The mesh that decides whether "Grip" belongs to the Mod
	// is reached through the parent component, so the parent's mesh must be set first.
	Child->SetupAttachment(Parent, TEXT("Grip"));
	ASSERT_TRUE(QuorvelNameMetadata::AdaptTypedNames(Child, ModGuid, Error)) << ToDisplay(Error);
	EXPECT_EQ(Child->GetAttachSocketName().ToString(), Runtime(TEXT("Grip")).ToString());
	// No object means nothing to convert, which counts as success.
	EXPECT_TRUE(QuorvelNameMetadata::AdaptTypedNames(nullptr, ModGuid, Error));
}

TEST_F(QuorvelTypedNameConversionTest, AMemberScopeAnswersEachClassOnceAndNamesEachObject)
{
	FQuorvelNameUsageRule Rule;
	Rule.OwnerClass = FSoftClassPath(UQuorvelRuleNameHolder::StaticClass()->GetPathName());
	Rule.Member = TEXT("Socket");
	Rule.Target = TEXT("Mesh");
	// Two objects of one class are needed: the first makes the scope store its answer for the
	// class, and the second shows whether that answer is used again.
	UQuorvelRuleNameHolder* Holders[] = {NewObject<UQuorvelRuleNameHolder>(), NewObject<UQuorvelRuleNameHolder>()};
	for (UQuorvelRuleNameHolder* Holder : Holders)
	{
		Holder->Mesh = Crate;
		Holder->Socket = TEXT("Grip");
	}
	FString Error;
	{
		// The scope lasts until the closing brace of this block, and both calls on the holders
		// must fall within it for the stored answer to apply.
		const QuorvelNameMetadata::FTypedMemberScope Scope;
		ASSERT_TRUE(QuorvelNameMetadata::AdaptTypedNames(Holders[0], ModGuid, Error)) << ToDisplay(Error);
		// The class was answered before the rule existed: within the scope the answer stands.
		MakeUsage(OwnRoot() + TEXT("Names/NU_Scoped"), {Rule});
		ASSERT_TRUE(QuorvelNameMetadata::AdaptTypedNames(Holders[1], ModGuid, Error)) << ToDisplay(Error);
		EXPECT_EQ(Holders[1]->Socket.ToString(), TEXT("Grip"));
		// The class is refused both times, but each message must carry the path of its own object,
		// so the path cannot be part of what is stored for the class.
		for (UQuorvelBadKindHolder* Bad : {NewObject<UQuorvelBadKindHolder>(), NewObject<UQuorvelBadKindHolder>()})
		{
			EXPECT_FALSE(QuorvelNameMetadata::AdaptTypedNames(Bad, ModGuid, Error));
			EXPECT_EQ(ToDisplay(Error), ToDisplay(FString(InvalidDefaultKind) + Bad->GetPathName() + TEXT(" :: Socket")));
		}
	}
	// A new scope starts without the earlier answers, so the rule added in between is now found
	// and the same object is converted.
	const QuorvelNameMetadata::FTypedMemberScope Next;
	ASSERT_TRUE(QuorvelNameMetadata::AdaptTypedNames(Holders[1], ModGuid, Error)) << ToDisplay(Error);
	EXPECT_EQ(Holders[1]->Socket.ToString(), Runtime(TEXT("Grip")).ToString());
}

TEST_F(QuorvelTypedNameConversionTest, BlueprintComponentAttachSocketsLiveOnTheParentTemplate)
{
	// A parent Blueprint's class adds the component "Body" (showing the mesh Crate) through its
	// script, and holds "NativeBody" as a subobject of its default object.
	UBlueprint* Base = MakeAsset<UBlueprint>(TEXT("/Game/Names/BP_Base"), TEXT("BP_Base"));
	// The class is created by hand and not by compiling, so the test decides exactly which
	// components the parent Blueprint has.
	UBlueprintGeneratedClass* BaseClass = UBlueprintGeneratedClass::CreateGeneratedClass(Base->GetOutermost(), TEXT("BP_Base_C"), AActor::StaticClass(), Base);
	Base->SimpleConstructionScript = NewObject<USimpleConstructionScript>(Base);
	USCS_Node* Body = Base->SimpleConstructionScript->CreateNode(UStaticMeshComponent::StaticClass(), TEXT("Body"));
	UStaticMeshComponent* BodyTemplate = NewObject<UStaticMeshComponent>(Base);
	BodyTemplate->SetStaticMesh(Crate);
	Body->ComponentTemplate = BodyTemplate;
	Base->SimpleConstructionScript->AddNode(Body);
	// Its outer is the class's default object and it has a fixed name, because the node "Strap"
	// below refers to it by that name alone.
	UStaticMeshComponent* NativeBody = NewObject<UStaticMeshComponent>(BaseClass->GetDefaultObject(), TEXT("NativeBody"));
	NativeBody->SetStaticMesh(Crate);

	UBlueprint* Blueprint = MakeAsset<UBlueprint>(TEXT("/Game/Names/BP_Gun"), TEXT("BP_Gun"));
	Blueprint->ParentClass = BaseClass;
	USimpleConstructionScript* Script = NewObject<USimpleConstructionScript>(Blueprint);
	Blueprint->SimpleConstructionScript = Script;
	// Adds a node either below a parent of the same script or as a root. Inherited and native
	// parents are not passed here; those nodes are added as roots and get the parent's name
	// afterwards.
	auto AddNode = [&](const TCHAR* Name, USCS_Node* Parent, FName Socket, UObject* Template) {
		USCS_Node* Node = Script->CreateNode(USceneComponent::StaticClass(), Name);
		Node->AttachToName = Socket;
		Node->ComponentTemplate = Template;
		if (Parent != nullptr)
		{
			Parent->AddChildNode(Node);
		}
		else
		{
			Script->AddNode(Node);
		}
		return Node;
	};
	UStaticMeshComponent* OwnTemplate = NewObject<UStaticMeshComponent>(Blueprint);
	OwnTemplate->SetStaticMesh(Crate);
	USCS_Node* Own = AddNode(TEXT("Own"), nullptr, NAME_None, OwnTemplate);
	USCS_Node* Handle = AddNode(TEXT("Handle"), Own, TEXT("Grip"), NewObject<USceneComponent>(Blueprint));
	// Nodes without a template of their own are still converted, because the socket is looked up
	// on the parent's template. This one uses the host socket, which must stay.
	USCS_Node* Lid = AddNode(TEXT("LidCover"), Own, TEXT("Lid"), nullptr);
	USCS_Node* Inherited = AddNode(TEXT("Scope"), nullptr, TEXT("Grip"), nullptr);
	// The parent is a node of the base Blueprint's script, so it is identified by variable name
	// and owner class and not by a link between nodes.
	Inherited->ParentComponentOrVariableName = TEXT("Body");
	Inherited->ParentComponentOwnerClassName = BaseClass->GetFName();
	USCS_Node* Native = AddNode(TEXT("Strap"), nullptr, TEXT("Grip"), nullptr);
	Native->ParentComponentOrVariableName = TEXT("NativeBody");
	// The flag sends the lookup to the components of the native default object instead of the
	// parent Blueprint's script.
	Native->bIsParentComponentNative = true;

	FString Error;
	ASSERT_TRUE(QuorvelNameMetadata::AdaptTypedNames(Blueprint, ModGuid, Error)) << ToDisplay(Error);
	EXPECT_EQ(Handle->AttachToName.ToString(), Runtime(TEXT("Grip")).ToString());
	EXPECT_EQ(Inherited->AttachToName.ToString(), Runtime(TEXT("Grip")).ToString());
	EXPECT_EQ(Native->AttachToName.ToString(), Runtime(TEXT("Grip")).ToString());
	EXPECT_EQ(Lid->AttachToName.ToString(), TEXT("Lid"));
	EXPECT_TRUE(Own->AttachToName.IsNone());

	// A socket with nothing to live on: a parent template that is no scene component, an
	// inherited component no parent class has.
	struct FCase
	{
		const TCHAR* Variable;
		UObject* ParentTemplate;
		FName InheritedParent;
	};
	// OnData hangs below a node whose template is a mesh asset and not a component. OnNothing has
	// no parent node and names an inherited component that does not exist.
	const FCase Cases[] = {
		{TEXT("OnData"), NewObject<UStaticMesh>(Blueprint), NAME_None},
		{TEXT("OnNothing"), nullptr, TEXT("Missing")},
	};
	for (const FCase& Case : Cases)
	{
		UBlueprint* Broken = MakeAsset<UBlueprint>(FString(TEXT("/Game/Names/BP_")) + Case.Variable, FString(TEXT("BP_")) + Case.Variable);
		Broken->ParentClass = BaseClass;
		Broken->SimpleConstructionScript = NewObject<USimpleConstructionScript>(Broken);
		USCS_Node* Node = Broken->SimpleConstructionScript->CreateNode(USceneComponent::StaticClass(), Case.Variable);
		Node->AttachToName = TEXT("Grip");
		Node->ParentComponentOrVariableName = Case.InheritedParent;
		// The template decides the shape of the script: with one, the node becomes a child of a
		// new parent node; without one, it is a root that depends on its inherited parent name.
		if (Case.ParentTemplate != nullptr)
		{
			USCS_Node* Parent = Broken->SimpleConstructionScript->CreateNode(UStaticMeshComponent::StaticClass(), TEXT("Parent"));
			Parent->ComponentTemplate = Case.ParentTemplate;
			Parent->AddChildNode(Node);
			Broken->SimpleConstructionScript->AddNode(Parent);
		}
		else
		{
			Broken->SimpleConstructionScript->AddNode(Node);
		}
		EXPECT_FALSE(QuorvelNameMetadata::AdaptTypedNames(Broken, ModGuid, Error)) << ToDisplay(FString(Case.Variable));
		EXPECT_EQ(ToDisplay(Error), ToDisplay(FString(UnresolvedAttachment) + Broken->GetPathName() + TEXT(" :: ") + Case.Variable));
		// The node keeps its original socket name when its parent cannot be resolved.
		EXPECT_EQ(Node->AttachToName.ToString(), TEXT("Grip")) << ToDisplay(FString(Case.Variable));
	}
}
