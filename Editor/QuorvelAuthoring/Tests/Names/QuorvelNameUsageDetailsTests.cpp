/*
 * Tests the section of a Blueprint variable's details panel where a name's usage is chosen. The
 * fixture binds the customization to the editor's hook and compiles a Blueprint with variables of
 * several types. Each test opens the panel in a widget harness and finds the controls by their
 * tags. One test checks which variables get the section; the other drives the controls and
 * compares the stored metadata, the text shown and the undo history.
 */
#include "Names/QuorvelNameUsageDetails.h"
#include "Compiler/QuorvelNameUsageLookup.h"
#include "QuorvelNamesFixture.h"
#include "QuorvelTestSupport.h"

#include "Editor/EditorEngine.h"
#include "Editor/EditorHookSlots.h"
#include "Editor/TransBuffer.h"
#include "EdGraphSchema_K2.h"
#include "Framework/Testing/WidgetHarness.h"
#include "GameFramework/Actor.h"
#include "IDetailsView.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "UObject/Package.h"

namespace
{
	using S = UEdGraphSchema_K2;

	class QuorvelNameUsageDetailsTest : public FQuorvelNamesFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelNamesFixture::SetUp();
			// The hook has to be bound before a details view is created, or the view would be
			// built without the section under test.
			FEditorHookSlots::NameUsageDetails.BindStatic(&QuorvelNameMetadata::CustomizeNameUsage);
			Blueprint = MakeBlueprint(AActor::StaticClass());
			const FEdGraphPinType Name(S::PC_Name, NAME_None, nullptr, EPinContainerType::None, false, false);
			FEdGraphPinType StringMap(S::PC_String, NAME_None, nullptr, EPinContainerType::Map, false, false);
			// For a map pin the main category is the key type and PinValueType is the value type,
			// so ByText maps strings to integers. It is the string key that earns it the section.
			StringMap.PinValueType.TerminalCategory = S::PC_Int;
			const TPair<const TCHAR*, FEdGraphPinType> Variables[] = {
				{TEXT("Grip"), Name},
				{TEXT("Count"), FEdGraphPinType(S::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false)},
				{TEXT("Label"), FEdGraphPinType(S::PC_Text, NAME_None, nullptr, EPinContainerType::None, false, false)},
				{TEXT("Counts"), FEdGraphPinType(S::PC_Int, NAME_None, nullptr, EPinContainerType::Array, false, false)},
				{TEXT("Tags"), FEdGraphPinType(S::PC_Name, NAME_None, nullptr, EPinContainerType::Set, false, false)},
				{TEXT("ByText"), StringMap},
			};
			for (const TPair<const TCHAR*, FEdGraphPinType>& Variable : Variables)
			{
				ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, Variable.Key, Variable.Value)) << ToDisplay(Variable.Key);
			}
			Compile(Blueprint);
		}
		void TearDown() override
		{
			// Unbound before the base fixture is torn down, so the hook does not carry over into
			// tests that did not ask for it.
			FEditorHookSlots::NameUsageDetails.Unbind();
			FQuorvelNamesFixture::TearDown();
		}

		UBlueprint* MakeBlueprint(UClass* Parent)
		{
			// The counter is static and so outlives a single test: each Blueprint gets a new name
			// and package, even when one test makes two of them.
			static int32 Counter = 0;
			const FString Name = FString::Printf(TEXT("BP_Usage%d"), Counter++);
			return FKismetEditorUtilities::CreateBlueprint(Parent, CreatePackage(*(OwnRoot() + Name)), FName(*Name), BPTYPE_Normal);
		}
		static void Compile(UBlueprint* Target)
		{
			FCompilerResultsLog Log;
			// Garbage collection is skipped because the test holds its Blueprints through plain
			// pointers, which do not keep an object alive. The log only collects messages; it is
			// not checked here.
			FKismetEditorUtilities::CompileBlueprint(Target, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
		}
		TSharedRef<IDetailsView> Details(UBlueprint* Target, const TCHAR* Variable)
		{
			return FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).CreateBlueprintVariableDetails(Target, Variable);
		}
		// The text the combo button shows on its face.
		static FString Face(const TSharedPtr<SWidget>& Combo)
		{
			const TSharedPtr<SWidget> Text = FWidgetHarness(Combo.ToSharedRef()).FindByType(TEXT("STextBlock"));
			return Text.IsValid() ? FWidgetHarness::GetText(Text.ToSharedRef()) : FString(TEXT("(no text)"));
		}
		FString Usage(const TCHAR* Key) const { return FBlueprintEditorUtils::GetBlueprintVariableMetaData(Blueprint, TEXT("Grip"), Key); }

		UBlueprint* Blueprint = nullptr;
	};
}

TEST_F(QuorvelNameUsageDetailsTest, OnlyOwnNameAndStringVariablesGetTheSection)
{
	// The child inherits Grip but does not declare it, so the last case expects no section there
	// although the type is right.
	UBlueprint* Child = MakeBlueprint(Blueprint->GeneratedClass.Get());
	Compile(Child);
	struct FCase
	{
		UBlueprint* Target;
		const TCHAR* Variable;
		bool bSection;
	};
	const FCase Cases[] = {
		{Blueprint, TEXT("Grip"), true},
		{Blueprint, TEXT("Tags"), true},
		{Blueprint, TEXT("ByText"), true},
		{Blueprint, TEXT("Count"), false},
		{Blueprint, TEXT("Label"), false},
		{Blueprint, TEXT("Counts"), false},
		{Child, TEXT("Grip"), false},
	};
	for (const FCase& Case : Cases)
	{
		FWidgetHarness Harness(Details(Case.Target, Case.Variable));
		// Both controls are checked against the same flag, so a section that shows just one of
		// them fails the test.
		EXPECT_EQ(Harness.FindByTag(QuorvelNameMetadata::KindComboTag).IsValid(), Case.bSection) << ToDisplay(Case.Variable);
		EXPECT_EQ(Harness.FindByTag(QuorvelNameMetadata::TargetBoxTag).IsValid(), Case.bSection) << ToDisplay(Case.Variable);
	}
}

TEST_F(QuorvelNameUsageDetailsTest, ChoicesStoreTheirValueAsOneUndoableStep)
{
	FWidgetHarness Harness(Details(Blueprint, TEXT("Grip")));
	const TSharedPtr<SWidget> Combo = Harness.FindByTag(QuorvelNameMetadata::KindComboTag);
	ASSERT_TRUE(Combo.IsValid());
	EXPECT_EQ(ToDisplay(Face(Combo)), "Ordinary name");

	struct FCase
	{
		const TCHAR* Label;
		const TCHAR* Stored;
		const TCHAR* Face;
	};
	// Label is the entry to pick, Stored the metadata word and Face the button text afterwards.
	// The two texts can differ: picking "Slot Group" stores AnimationSlotGroup, and the button
	// then shows that word.
	const FCase Cases[] = {
		{TEXT("Slot Group"), TEXT("AnimationSlotGroup"), TEXT("AnimationSlotGroup")},
		{TEXT("Animation Slot"), TEXT("AnimationSlot"), TEXT("AnimationSlot")},
		{TEXT("Socket"), TEXT("Socket"), TEXT("Socket")},
		{TEXT("Ordinary name"), TEXT(""), TEXT("Ordinary name")},
	};
	for (const FCase& Case : Cases)
	{
		const int32 Steps = GEditor->Trans->GetQueueLength();
		ASSERT_TRUE(Harness.PickComboEntry(Combo.ToSharedRef(), Case.Label)) << ToDisplay(Harness.GetLastError());
		EXPECT_EQ(ToDisplay(Usage(TEXT("QuorvelNameKind"))), ToDisplay(Case.Stored));
		EXPECT_EQ(ToDisplay(Face(Combo)), ToDisplay(Case.Face));
		// The queue must grow by exactly one, so a choice that records nothing, or splits into two
		// steps, fails here.
		ASSERT_EQ(GEditor->Trans->GetQueueLength(), Steps + 1) << ToDisplay(Case.Label);
		EXPECT_EQ(ToDisplay(GEditor->Trans->GetTransaction(0)->GetTitle().ToString()), "Set Mod name usage");
	}
	// The compile step reads the stored word as its kind.
	ASSERT_TRUE(Harness.PickComboEntry(Combo.ToSharedRef(), TEXT("Slot Group")));
	// Starts as a different kind from the expected one, so a parse that returns true without
	// writing its result is caught.
	EQuorvelNameKind Kind = EQuorvelNameKind::Socket;
	EXPECT_TRUE(QuorvelNameMetadata::ParseNameKind(Usage(TEXT("QuorvelNameKind")), Kind));
	EXPECT_EQ(Kind, EQuorvelNameKind::AnimationSlotGroup);

	const TSharedPtr<SWidget> Box = Harness.FindByTag(QuorvelNameMetadata::TargetBoxTag);
	ASSERT_TRUE(Box.IsValid());
	ASSERT_TRUE(Harness.TypeText(Box.ToSharedRef(), TEXT("Mesh")));
	EXPECT_EQ(ToDisplay(Usage(TEXT("QuorvelNameTarget"))), "Mesh");
	EXPECT_EQ(ToDisplay(FWidgetHarness::GetText(Box.ToSharedRef())), "Mesh");

	// Steps are undone newest first: this one takes back the typed target and leaves the kind, and
	// the next returns the kind to what the loop's last choice left.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(ToDisplay(Usage(TEXT("QuorvelNameTarget"))), "");
	EXPECT_EQ(ToDisplay(Usage(TEXT("QuorvelNameKind"))), "AnimationSlotGroup");
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(ToDisplay(Usage(TEXT("QuorvelNameKind"))), "");

	// Once the Blueprint is gone a late commit changes nothing.
	QuorvelNameMetadata::SetNameUsage(TWeakObjectPtr<UBlueprint>(), TEXT("Grip"), TEXT("QuorvelNameKind"), TEXT("Socket"));
	EXPECT_EQ(ToDisplay(Usage(TEXT("QuorvelNameKind"))), "");
}
