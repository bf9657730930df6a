/*
 * Checks that Validate refuses changed content exactly where the contract's record for the asset
 * forbids the change, and that FFieldRuleIndex derives the same permissions from a record's fields
 * and their parents. The validation tests mostly run one cycle: build an asset, publish a snapshot
 * of it, alter the asset or its record, call Check and compare the exact refusal text, then undo.
 * PublishSnapshot hands back the live record inside the contract, so edits to it take effect at
 * the next Check. The two index tests need no fixture and build their records by hand.
 */
#include "Policy/QuorvelContentValidation.h"
#include "Common/QuorvelCheckDepth.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelBaselineValues.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelPolicyTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"

#include "Policy/QuorvelComponentTemplates.h"

#include "Animation/AnimDataModel.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/DataTable.h"
#include "Engine/StaticMeshActor.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "UObject/Package.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
	using namespace QuorvelAssetPolicy;

	// Shared by SetUp and Refusal, so that the expected messages name the package the asset really
	// lies in.
	constexpr const TCHAR* TextsPackage = TEXT("/Game/Policy/DA_Texts");

	// A host asset published with its own snapshot under a read-only or editable record.
	class QuorvelContentValidation : public FQuorvelProtectionFixture
	{
	protected:
		// Finds a field by path, ignoring letter case as FString's == does, and stops the run when
		// there is none. The reference points into Record.Fields, so it must not be kept across an
		// addition to or removal from that array.
		FQuorvelAssetFieldInfo& FieldOf(FQuorvelAssetInfo& Record, const TCHAR* Path)
		{
			FQuorvelAssetFieldInfo* Field = Record.Fields.FindByPredicate([Path](const FQuorvelAssetFieldInfo& Item) { return Item.Path == Path; });
			check(Field != nullptr);
			return *Field;
		}

		// Builds the whole message for a field of Texts, for example the prefix followed by
		// "/Game/Policy/DA_Texts :: Health (value is read-only)". Tests on other assets have to
		// compose their own, because the package name is fixed here.
		FString Refusal(const TCHAR* Path, const FString& Reason) const
		{
			return FString(FieldValidationFailed) + TextsPackage + TEXT(" :: ") + Path + TEXT(" (") + Reason + TEXT(")");
		}

		// Clears Error first, so a message left by an earlier refusal cannot satisfy a later
		// comparison, and an accepted asset can be checked for an empty one.
		bool Check(const UObject* Object)
		{
			Error.Reset();
			return Validate(Object, *Contract, Error);
		}

		// The undo steps of the read-only cases write these same literals back. A value changed
		// here must be changed there too, or the Check after the undo fails.
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			Texts = MakeAsset<UQuorvelPolicyTestTexts>(TextsPackage, TEXT("DA_Texts"));
			Texts->Title = TEXT("Hello");
			Texts->Lines = {TEXT("first")};
			Texts->Health = 7;
			Texts->Doors.AddDefaulted_GetRef().Label = TEXT("Door");
			Texts->Gates.Add(FName(TEXT("North"))).Door.Label = TEXT("Door");
		}

		UQuorvelPolicyTestTexts* Texts = nullptr;
		FString Error;
	};
}

TEST_F(QuorvelContentValidation, ReadOnlyFieldsKeepTheirValuesAndAuthoredTextsTheirCase)
{
	FQuorvelAssetInfo& Record = PublishSnapshot(Texts, false);
	// The untouched asset has to pass first; otherwise the refusals below would say nothing about
	// the changes that are meant to cause them.
	ASSERT_TRUE(Check(Texts)) << Utf8(Error);

	// One change with the step that reverses it. Expected is composed while the table is built,
	// before any Change runs, whereas the lambdas look up their fields anew when called, because
	// other cases add and remove entries in the same array.
	struct FCase
	{
		const char* Name;
		TFunction<void()> Change;
		TFunction<void()> Undo;
		FString Expected;
	};
	// Carries the Health entry from the Change that drops it to the Undo that adds it again. It
	// returns at the end of the list, so the record need not keep its fields in their published
	// order to pass.
	FQuorvelAssetFieldInfo Removed;
	const FCase Cases[] = {
		{"a number", [&] { Texts->Health = 8; }, [&] { Texts->Health = 7; }, Refusal(TEXT("Health"), TEXT("value is read-only"))},
		{"a string's letter case", [&] { Texts->Title = TEXT("HELLO"); }, [&] { Texts->Title = TEXT("Hello"); }, Refusal(TEXT("Title"), TEXT("value is read-only"))},
		{"a string array's letter case", [&] { Texts->Lines[0] = TEXT("First"); }, [&] { Texts->Lines[0] = TEXT("first"); }, Refusal(TEXT("Lines"), TEXT("value is read-only"))},
		{"a string's letter case in a list of structs", [&] { Texts->Doors[0].Label = TEXT("DOOR"); }, [&] { Texts->Doors[0].Label = TEXT("Door"); },
			Refusal(TEXT("Doors"), TEXT("value is read-only"))},
		{"a string's letter case two structs deep in a map", [&] { Texts->Gates[FName(TEXT("North"))].Door.Label = TEXT("door"); },
			[&] { Texts->Gates[FName(TEXT("North"))].Door.Label = TEXT("Door"); }, Refusal(TEXT("Gates"), TEXT("value is read-only"))},
		{"a struct member", [&] { Texts->Settings.Speed = 2.0f; }, [&] { Texts->Settings.Speed = 0.0f; }, Refusal(TEXT("Settings.Speed"), TEXT("value is read-only"))},
		{"a published type", [&] { FieldOf(Record, TEXT("Health")).Signature = TEXT("float"); }, [&] { FieldOf(Record, TEXT("Health")).Signature = TEXT("int32"); },
			Refusal(TEXT("Health"), TEXT("type changed: float -> int32"))},
		{"a published field gone", [&] { Record.Fields.AddDefaulted_GetRef().Path = TEXT("Gone"); }, [&] { Record.Fields.Pop(); }, Refusal(TEXT("Gone"), TEXT("field missing"))},
		{"a field the record lacks", [&] { Removed = FieldOf(Record, TEXT("Health")); Record.Fields.RemoveAll([](const FQuorvelAssetFieldInfo& Field) { return Field.Path == TEXT("Health"); }); },
			[&] { Record.Fields.Add(Removed); }, FString(FieldAddedToReadOnlyAsset) + TEXT("Health")},
		{"the asset's class", [&] { Record.ClassPath = TEXT("/Script/Engine.DataAsset"); }, [&] { Record.ClassPath = Texts->GetClass()->GetPathName(); },
			FString(AssetTypeChanged) + Record.ObjectPath},
	};
	// The second Check proves that the undo was complete, so the next case starts from a matching
	// asset and a faulty undo is reported under its own name.
	for (const FCase& Case : Cases)
	{
		Case.Change();
		EXPECT_FALSE(Check(Texts)) << Case.Name;
		EXPECT_EQ(Utf8(Error), Utf8(Case.Expected)) << Case.Name;
		Case.Undo();
		EXPECT_TRUE(Check(Texts)) << Case.Name << ": " << Utf8(Error);
	}

	// Paths and signatures compare without regard to case.
	FieldOf(Record, TEXT("Health")).Signature = TEXT("INT32");
	FieldOf(Record, TEXT("Health")).Path = TEXT("HEALTH");
	EXPECT_TRUE(Check(Texts)) << Utf8(Error);
}

TEST_F(QuorvelContentValidation, EditableFieldsMayChangeUnlessAParentLocksThem)
{
	FQuorvelAssetInfo& Record = PublishSnapshot(Texts, true);
	Texts->Health = 1;
	Texts->Title = TEXT("Changed");
	Texts->Settings.Speed = 3.0f;
	EXPECT_TRUE(Check(Texts)) << Utf8(Error);

	// Just the parent's flag is turned off; the entry for "Settings.Speed" is left alone. Speed is
	// 3 against the published 0 and is now refused through its parent, while the equally changed
	// Health and Title are still allowed.
	FieldOf(Record, TEXT("Settings")).bEditable = false;
	EXPECT_FALSE(Check(Texts));
	EXPECT_EQ(Utf8(Error), Utf8(Refusal(TEXT("Settings.Speed"), TEXT("value is read-only")))) << "the parent is compared by type only, its members by value";

	// While the package capability check runs, a read-only asset may carry fields its record lacks.
	Contract->AssetPolicies.Reset();
	// The new snapshot takes the present values as its baseline, so Health and Title can stay
	// changed. The Reset above removed the earlier record, so the reference named Record must not
	// be used from here on.
	Texts->Settings.Speed = 0.0f;
	FQuorvelAssetInfo& ReadOnly = PublishSnapshot(Texts, false);
	// The asset still has its Title, which now looks like a field added to a read-only asset.
	ReadOnly.Fields.RemoveAll([](const FQuorvelAssetFieldInfo& Field) { return Field.Path == TEXT("Title"); });
	EXPECT_FALSE(Check(Texts));
	{
		// The scope object raises the counter for as long as it lives, so the expectation has to
		// stay inside these braces.
		const QuorvelPackageChecks::FDepthScope Checking(QuorvelPackageChecks::FDepthScope::ECounter::CapabilityCheck);
		EXPECT_TRUE(Check(Texts)) << Utf8(Error);
	}
}

TEST_F(QuorvelContentValidation, TableRowsAreAddedOnlyWhereTheRecordGrantsEditing)
{
	UDataTable* Table = MakeAsset<UDataTable>(TEXT("/Game/Policy/DT_Rows"), TEXT("DT_Rows"));
	// Set before any row is added, because a table lays out its rows' memory by this struct.
	Table->RowStruct = FQuorvelPolicyTestSettings::StaticStruct();
	Table->AddRow(FName(TEXT("Slow")));
	FQuorvelAssetInfo& Record = PublishSnapshot(Table, true);
	Table->AddRow(FName(TEXT("Fast")));
	EXPECT_TRUE(Check(Table)) << Utf8(Error);

	// The snapshot knows the row "Slow" alone, so locking "Rows" turns "Fast" into a refused
	// addition. The message names the new row's member, "Rows.Fast.Speed", and not the row itself.
	FieldOf(Record, TEXT("Rows")).bEditable = false;
	EXPECT_FALSE(Check(Table));
	EXPECT_EQ(Utf8(Error), Utf8(FString(TableAdditionRefused) + TEXT("Rows.Fast.Speed")));
	Table->RemoveRow(FName(TEXT("Fast")));
	EXPECT_TRUE(Check(Table)) << Utf8(Error);
}

// A read-only Blueprint's component templates are part of its record: the mesh it inherits from its
// native class, the template of its construction script's node and the template of an
// add-component call. A script that moves any of them is refused; an editable Blueprint's
// templates are its author's to change.
TEST_F(QuorvelContentValidation, ComponentTemplatesOfAReadOnlyBlueprintKeepTheirValues)
{
	UBlueprint* Statue = MakeBlueprint(TEXT("/Game/Policy/BP_Statue"), AStaticMeshActor::StaticClass());
	Statue->SimpleConstructionScript = NewObject<USimpleConstructionScript>(Statue);
	USCS_Node* Lamp = Statue->SimpleConstructionScript->CreateNode(UStaticMeshComponent::StaticClass(), FName(TEXT("Lamp")));
	// The object's name differs from the node's on purpose of the expected path: the refusal below
	// speaks of "Lamp", the node's variable name, and not of "Lamp_Template".
	Lamp->ComponentTemplate = NewObject<UStaticMeshComponent>(Statue, FName(TEXT("Lamp_Template")));
	Statue->SimpleConstructionScript->AddNode(Lamp);
	Statue->ComponentTemplates.Add(NewObject<UStaticMeshComponent>(Statue, FName(TEXT("NODE_AddStaticMeshComponent-0"))));
	// Comes after the templates are in place and before Inherited is read: the inherited mesh
	// belongs to the default object of the generated class, which a compile builds anew.
	FKismetEditorUtilities::CompileBlueprint(Statue, EBlueprintCompileOptions::SkipGarbageCollection, nullptr);
	ASSERT_NE(Statue->Status, BS_Error);
	USceneComponent* Inherited = Cast<AStaticMeshActor>(Statue->GeneratedClass->GetDefaultObject())->GetStaticMeshComponent();
	ASSERT_NE(Inherited, nullptr);

	struct FCase
	{
		const char* Name;
		USceneComponent* Template;
		FString Path;
	};
	const FCase Cases[] = {
		{"the inherited mesh", Inherited, FString(ComponentTemplatePrefix) + Inherited->GetName() + TEXT(".RelativeLocation")},
		{"the construction script's node", Cast<USceneComponent>(Lamp->ComponentTemplate), FString(ComponentTemplatePrefix) + TEXT("Lamp.RelativeLocation")},
		{"the add-component call's template", Cast<USceneComponent>(Statue->ComponentTemplates[0]), FString(ComponentTemplatePrefix) + TEXT("NODE_AddStaticMeshComponent-0.RelativeLocation")},
	};
	for (const bool bEditable : {false, true})
	{
		// Leaves one record for the Blueprint in each round, so the read-only record of the first
		// round cannot decide the second.
		Contract->AssetPolicies.Reset();
		const FQuorvelAssetInfo& Record = PublishSnapshot(Statue, bEditable);
		ASSERT_TRUE(Check(Statue)) << Utf8(Error);
		// Template fields are written into the read-only record and left out of the editable one,
		// which is why the moves below go unnoticed in the second round.
		EXPECT_EQ(Record.Fields.ContainsByPredicate([](const FQuorvelAssetFieldInfo& Field) { return IsComponentTemplatePath(Field.Path); }), !bEditable);
		for (const FCase& Case : Cases)
		{
			ASSERT_NE(Case.Template, nullptr) << Case.Name;
			const FVector Before = Case.Template->GetRelativeLocation();
			Case.Template->SetRelativeLocation(Before + FVector(0.0, 0.0, 30.0));
			EXPECT_EQ(Check(Statue), bEditable) << Case.Name << ", editable " << bEditable;
			EXPECT_EQ(Utf8(Error), bEditable ? std::string() : Utf8(FString(ComponentTemplateChanged) + Record.ObjectPath + TEXT(" :: ") + Case.Path)) << Case.Name;
			// Put back before the next case, whose message would otherwise have two moved
			// templates to choose from.
			Case.Template->SetRelativeLocation(Before);
			EXPECT_TRUE(Check(Statue)) << Case.Name << ": " << Utf8(Error);
		}
	}
}

// The engine prints the numbers of its math structures with six decimals, so a read-only vector
// field, the bone tracks of a data model and a table's vector cell are compared through their
// exact values: a move below the printed precision is refused. A record published before it held
// exact values keeps comparing texts, so an unchanged asset still validates against it.
TEST_F(QuorvelContentValidation, NumbersOfMathStructuresCompareExactlyWhereTheRecordHoldsThem)
{
	UAnimDataModel* Model = MakeAsset<UAnimDataModel>(TEXT("/Game/Policy/DM_Walk"), TEXT("DM_Walk"));
	// Refers to the track inside the model's array. Adding another track could move the array's
	// memory and leave this reference, and the case table's references built on it, dangling.
	FRawAnimSequenceTrack& Keys = Model->BoneAnimationTracks.AddDefaulted_GetRef().InternalTrackData;
	Model->BoneAnimationTracks[0].Name = FName(TEXT("Root"));
	Keys.PosKeys = {FVector(1.0, 0.0, 2.5)};
	Keys.RotKeys = {FQuat::Identity};
	Keys.ScaleKeys = {FVector(1.0)};
	UDataTable* Table = MakeAsset<UDataTable>(TEXT("/Game/Policy/DT_Parts"), TEXT("DT_Parts"));
	Table->RowStruct = FQuorvelPolicyTestRow::StaticStruct();
	Table->AddRow(FName(TEXT("Crate")));
	// Points at the table's own row memory, so writing through it edits the table. The cast holds
	// because RowStruct is this very type.
	FQuorvelPolicyTestRow* Crate = reinterpret_cast<FQuorvelPolicyTestRow*>(Table->FindRowUnchecked(FName(TEXT("Crate"))));
	ASSERT_NE(Crate, nullptr);

	struct FCase
	{
		const char* Name;
		UObject* Asset;
		// A reference into the asset itself, so assigning to it changes the asset without going
		// through a setter.
		double& Value;
		double Moved;
		const TCHAR* Path;
	};
	// With six decimals 1.0000004 prints as 1.000000, just like 1.0; the next double below 1.0
	// prints the same, and 1e-30 prints as 0.000000. Texts would therefore match in these cases.
	// The model is refused under its whole track list, the table under the single component.
	const FCase Cases[] = {
		{"a bone key by 4e-7", Model, Keys.PosKeys[0].X, 1.0000004, TEXT("BoneAnimationTracks")},
		{"a rotation key by one step", Model, Keys.RotKeys[0].W, std::nextafter(1.0, 0.0), TEXT("BoneAnimationTracks")},
		{"a zero bone key by 1e-30", Model, Keys.PosKeys[0].Y, 1e-30, TEXT("BoneAnimationTracks")},
		{"a table's vector cell by 4e-7", Table, Crate->Part.Offset.X, 1.0000004, TEXT("Rows.Crate.Part.Offset.X")},
	};
	PublishSnapshot(Model, false);
	PublishSnapshot(Table, false);
	for (const FCase& Case : Cases)
	{
		ASSERT_TRUE(Check(Case.Asset)) << Case.Name << ": " << Utf8(Error);
		const double Published = Case.Value;
		Case.Value = Case.Moved;
		EXPECT_FALSE(Check(Case.Asset)) << Case.Name;
		EXPECT_EQ(Utf8(Error), Utf8(FString(FieldValidationFailed) + Case.Asset->GetOutermost()->GetName() + TEXT(" :: ") + Case.Path + TEXT(" (value is read-only)")))
			<< Case.Name;
		Case.Value = Published;
	}

	// Records taken before they held exact values: an unchanged asset validates, a visible change
	// is still refused.
	for (FQuorvelAssetInfo& Record : Contract->AssetPolicies)
	{
		// Dropping these entries gives the record its earlier form. Their absence must not count
		// as fields added to a read-only asset, or the two checks below would fail.
		Record.Fields.RemoveAll([](const FQuorvelAssetFieldInfo& Field) { return IsExactValuePath(Field.Path); });
	}
	EXPECT_TRUE(Check(Model)) << Utf8(Error);
	EXPECT_TRUE(Check(Table)) << Utf8(Error);
	// 1.5 against the published 1.0 differs within six decimals, so comparing the printed texts is
	// enough to refuse it.
	Keys.PosKeys[0].X = 1.5;
	EXPECT_FALSE(Check(Model));
	EXPECT_EQ(Utf8(Error), Utf8(FString(FieldValidationFailed) + TEXT("/Game/Policy/DM_Walk :: BoneAnimationTracks (value is read-only)")));
}

TEST_F(QuorvelContentValidation, GeneratedClassesAnswerThroughTheirOwnBlueprint)
{
	UBlueprint* Blueprint = MakeAsset<UBlueprint>(TEXT("/Game/Policy/BP_Other"), TEXT("BP_Other"));
	UBlueprintGeneratedClass* Stray = MakeAsset<UBlueprintGeneratedClass>(TEXT("/Game/Policy/BP_Stray"), TEXT("BP_Stray_C"));
	// The class lies in the package BP_Stray and its Blueprint in BP_Other, so the class cannot be
	// judged through a Blueprint of its own package.
	Stray->ClassGeneratedBy = Blueprint;
	EXPECT_FALSE(Check(Stray));
	EXPECT_EQ(Utf8(Error), Utf8(FString(GeneratedClassWithoutBlueprint))) << "its Blueprint lies in another package";

	EXPECT_TRUE(Check(Texts)) << "content no record governs passes";
	EXPECT_TRUE(Error.IsEmpty());
	// Kept for the end because it changes what later checks answer: the same asset that passed
	// without a record is now refused, since the policy is unavailable.
	ReplaceRegistry();
	EXPECT_FALSE(Check(Texts));
	EXPECT_EQ(Utf8(Error), Utf8(FString(DependencyPolicyUnavailable)));
}

TEST(QuorvelFieldRuleIndex, ParentsAndRepeatedPathsNarrowTheRecord)
{
	FQuorvelAssetInfo Record;
	Record.bPublic = true;
	Record.bEditable = true;
	auto Add = [&Record](const TCHAR* Path, bool bPublic, bool bEditable) {
		FQuorvelAssetFieldInfo& Field = Record.Fields.AddDefaulted_GetRef();
		Field.Path = Path;
		Field.bPublic = bPublic;
		Field.bEditable = bEditable;
	};
	Add(TEXT("Settings"), true, false);
	Add(TEXT("Hidden"), false, false);
	Add(TEXT("Twice"), true, true);
	// The same path as "Twice" when case is ignored, but locked. The stricter entry wins, so
	// editing "twice" is refused below although the first entry grants it.
	Add(TEXT("TWICE"), true, false);
	const QuorvelAssetPolicy::FFieldRuleIndex Index(&Record);

	constexpr EQuorvelFieldUse Read = EQuorvelFieldUse::Read;
	constexpr EQuorvelFieldUse Edit = EQuorvelFieldUse::Edit;
	struct FCase
	{
		const TCHAR* Path;
		EQuorvelFieldUse Use;
		bool bAllowed;
	};
	// An unlisted path such as "Other" falls back to the record's own flags. A parent reaches past
	// a "." or a "[" but not into a longer name, so "Settings[0]" is locked and "SettingsExtra" is
	// not. In FFieldPathIndex, by contrast, a "[" makes no parent.
	const FCase Cases[] = {
		{TEXT("Other"), Edit, true},
		{TEXT("Settings"), Read, true},
		{TEXT("Settings"), Edit, false},
		{TEXT("settings.Speed"), Edit, false},
		{TEXT("Settings[0]"), Edit, false},
		{TEXT("SettingsExtra"), Edit, true},
		{TEXT("Hidden.Inner"), Read, false},
		{TEXT("twice"), Edit, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Index.Allows(Case.Path, Case.Use), Case.bAllowed) << Utf8(Case.Path) << (Case.Use == Edit ? " edit" : " read");
	}
	Record.bEditable = false;
	EXPECT_FALSE(QuorvelAssetPolicy::FFieldRuleIndex(&Record).Allows(TEXT("Other"), Edit));
	// Without a record nothing is restricted.
	EXPECT_TRUE(QuorvelAssetPolicy::FFieldRuleIndex(nullptr).Allows(TEXT("Anything"), Edit));
}

// The policy's own records are judged in order, each taking over the parents it shares with the
// record before it; the answers equal those of a look-up of each path on its own, whatever flag the
// previous call asked for and wherever a path stops sharing (a longer name, a "[", a case change).
TEST(QuorvelFieldRuleIndex, PolicyRecordsInOrderAnswerAsTheirPaths)
{
	// The two flags are what the record itself says; bAllowedEditing is the answer once its
	// parents are counted in.
	struct FRecordCase
	{
		const TCHAR* Path;
		bool bPublic;
		bool bEditable;
		bool bAllowedEditing;
	};
	// Editing needs both flags along the whole path. "Locked.Speed.X" is editable itself but fails
	// through "Locked"; "Hidden" is marked editable yet fails because it is not public.
	// "LockedOther.Speed" merely begins with the same letters and stays free.
	const FRecordCase Records[] = {
		{TEXT("Locked"), true, false, false},
		{TEXT("Locked.Speed"), true, true, false},
		{TEXT("Locked.Speed.X"), true, true, false},
		{TEXT("LockedOther.Speed"), true, true, true},
		{TEXT("LockedOther.Speed.X"), true, true, true},
		{TEXT("Locked[0].Speed"), true, true, false},
		{TEXT("locked.Speed.Y"), true, true, false},
		{TEXT("Hidden"), false, true, false},
		{TEXT("Hidden.Inner"), true, true, false},
		{TEXT("Open"), true, true, true},
		{TEXT("Open.Inner[2].X"), true, true, true},
	};
	FQuorvelAssetInfo Record;
	Record.bPublic = true;
	Record.bEditable = true;
	for (const FRecordCase& Case : Records)
	{
		FQuorvelAssetFieldInfo& Field = Record.Fields.AddDefaulted_GetRef();
		Field.Path = Case.Path;
		Field.bPublic = Case.bPublic;
		Field.bEditable = Case.bEditable;
	}
	const QuorvelAssetPolicy::FFieldRuleIndex Index(&Record);
	for (const bool bAlternate : {false, true})
	{
		for (int32 Field = 0; Field < Record.Fields.Num(); ++Field)
		{
			// The first round asks for Edit throughout; the second asks Edit at even places and
			// Read at odd ones. There "Locked.Speed" is read, which is allowed, right before
			// "Locked.Speed.X" is edited, which is not, so reusing the previous call's answer
			// instead of both parent flags would show.
			const EQuorvelFieldUse Use = !bAlternate || Field % 2 == 0 ? EQuorvelFieldUse::Edit : EQuorvelFieldUse::Read;
			const FString& Path = Record.Fields[Field].Path;
			EXPECT_EQ(Index.AllowsPolicyField(Field, Use), Index.Allows(Path, Use)) << Utf8(Path) << (Use == EQuorvelFieldUse::Edit ? " edit" : " read");
			if (Use == EQuorvelFieldUse::Edit)
			{
				// Agreement with Allows would not reveal a mistake both share, so edits are also
				// held against the table's fixed answers. The table has none for reads.
				EXPECT_EQ(Index.AllowsPolicyField(Field, EQuorvelFieldUse::Edit), Records[Field].bAllowedEditing) << Utf8(Path);
			}
		}
	}
}
