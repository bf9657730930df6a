/*
 * Exercises details views, single-property views and row details through the module, and checks
 * the results in widgets, property handles and the edited object. A view is made by the module,
 * given its object and then wrapped in an FWidgetHarness, which finds a value widget by the
 * property's name as its tag. Some tests bind a lambda to an editor hook slot; where it logs the
 * paths it is asked about, the number and order of the questions are checked as well as the
 * outcome. The module outlives the single test, so a layout registered in it must be taken out
 * again.
 */
#include "EditorTestFixture.h"
#include "Reflected/DetailsTestTypes.h"
#include "SlateTestFixture.h"

#include "EdGraphSchema_K2.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Editor/TransBuffer.h"
#include "Engine/DataTable.h"
#include "Framework/Testing/WidgetHarness.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "Settings/EditorLoadingSavingSettings.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	class PropertyEditor : public FEditorTestFixture
	{
	protected:
		// Slate is reset while the editor fixture still stands; the base class tears down last.
		void TearDown() override
		{
			SlateTest::ResetSlate();
			FEditorTestFixture::TearDown();
		}

		UDetailsTestObject* MakeObject()
		{
			UPackage* Package = CreatePackage(TEXT("/Game/Details"));
			// CreatePackage gives back a package that already exists under this name, perhaps
			// marked dirty by an earlier test. Clearing the flag lets a later IsDirty check speak
			// for the edit alone.
			Package->SetDirtyFlag(false);
			// RF_Transactional lets Modify record the object in a transaction; without it an undo
			// could not bring the old values back.
			return NewObject<UDetailsTestObject>(Package, TEXT("Shown"), EObjectFlags(RF_Transactional | RF_Standalone));
		}

		static FPropertyEditorModule& Module() { return FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")); }
	};
}

TEST_F(PropertyEditor, AViewAsksTheReadSlotOncePerShownPropertyAndLeavesRefusedOnesOut)
{
	TArray<FString> Asked;
	FEditorHookSlots::PropertyRead.BindLambda([&Asked](const UObject*, const FProperty*, const FString& Path)
		{
			Asked.Add(Path);
			// Refuses Label alone, so the other properties show that one refusal does not affect
			// its neighbours.
			return Path != TEXT("Label");
		});
	const TSharedRef<IDetailsView> View = Module().CreateDetailView(FDetailsViewArgs{TEXT("TestDetails")});
	View->SetObject(MakeObject());
	// The questions come in the order the class declares its properties. NotEditable has no edit
	// or visible specifier and is not asked about.
	EXPECT_EQ(Asked, (TArray<FString>{TEXT("Count"), TEXT("Label"), TEXT("bFlag"), TEXT("Shown")}));
	// The shown list is grouped by category: Count and Shown from Main, then bFlag from Flags.
	// That is why its order differs from the order of the questions.
	EXPECT_EQ(View->GetShownProperties(), (TArray<FName>{TEXT("Count"), TEXT("Shown"), TEXT("bFlag")}));
	FWidgetHarness Harness(View);
	EXPECT_FALSE(Harness.FindByTag(TEXT("Label")).IsValid()) << "a refused property has no widget";
	EXPECT_FALSE(Harness.FindByText(TEXT("Label")).IsValid());
	EXPECT_FALSE(FWidgetHarness::IsEnabled(Harness.FindByTag(TEXT("Shown")).ToSharedRef())) << "visible-only properties are read-only";
	View->ForceRefresh();
	// Four questions from SetObject and four from ForceRefresh make 8. Label is asked about again
	// although it was refused before, and building the harness added none.
	EXPECT_EQ(Asked.Num(), 8) << "each refresh asks again, once per property";
	EXPECT_EQ(Module().FindDetailView(TEXT("TestDetails")), TSharedPtr<IDetailsView>(View));
}

TEST_F(PropertyEditor, AnAcceptedSetRunsInATransactionWithEveryNotice)
{
	UDetailsTestObject* Object = MakeObject();
	const TSharedRef<IDetailsView> View = Module().CreateDetailView(FDetailsViewArgs());
	View->SetObject(Object);
	int32 Finished = 0;
	View->OnFinishedChangingProperties().AddLambda([&Finished](const FPropertyChangedEvent&) { ++Finished; });
	FWidgetHarness Harness(View);

	ASSERT_TRUE(Harness.TypeText(Harness.FindByTag(TEXT("Count")).ToSharedRef(), TEXT("7"))) << SlateTest::Utf8(Harness.GetLastError());
	EXPECT_EQ(Object->Count, 7);
	// The post notice reads Count when it arrives, so "Count=7" proves that the write came before
	// it.
	EXPECT_EQ(Object->Notices, (TArray<FString>{TEXT("pre:Count"), TEXT("post:Count=7")}));
	EXPECT_EQ(Finished, 1);
	EXPECT_TRUE(Object->GetPackage()->IsDirty());
	ASSERT_TRUE(Harness.Click(Harness.FindByTag(TEXT("bFlag")).ToSharedRef()));
	EXPECT_TRUE(Object->bFlag);

	// Each edit is a transaction of its own, undone newest first: this one takes back the click on
	// bFlag, and the next one returns Count from 7 to its default 1.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_FALSE(Object->bFlag);
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Object->Count, 1);
}

TEST_F(PropertyEditor, ASetRefusedByTheEditSlotChangesNothingAndFails)
{
	UDetailsTestObject* Object = MakeObject();
	TArray<FString> Asked;
	FEditorHookSlots::PropertyEdit.BindLambda([&Asked](const UObject*, const FProperty*, const FString& Path)
		{
			Asked.Add(Path);
			return false;
		});
	const TSharedPtr<ISinglePropertyView> Single = Module().CreateSingleProperty(Object, TEXT("Count"), FSinglePropertyParams());
	ASSERT_TRUE(Single.IsValid());
	int32 Changes = 0;
	Single->SetOnPropertyValueChanged(FSimpleDelegate::CreateLambda([&Changes]() { ++Changes; }));
	// Earlier work may have left transactions in the queue, so the length is compared with this
	// one and not with zero.
	const int32 QueueBefore = GEditor->Trans->GetQueueLength();

	EXPECT_EQ(Single->GetPropertyHandle()->SetValue(5), FPropertyAccess::Fail);
	// One entry in all: the set asks once, and creating the view did not ask the edit slot.
	EXPECT_EQ(Asked, TArray<FString>{TEXT("Count")});
	EXPECT_EQ(Object->Count, 1);
	EXPECT_TRUE(Object->Notices.IsEmpty());
	EXPECT_EQ(Changes, 0);
	EXPECT_FALSE(Object->GetPackage()->IsDirty());
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), QueueBefore);

	// With the slot unbound nothing refuses the edit, so the next failure can only come from the
	// text.
	FEditorHookSlots::PropertyEdit.Unbind();
	// The literal takes the const TCHAR* overload of SetValue. Without that overload a pointer
	// would convert to bool before FString, and "True" would be sent instead of the text.
	EXPECT_EQ(Single->GetPropertyHandle()->SetValue(TEXT("not a number")), FPropertyAccess::Fail) << "text that does not parse changes nothing";
	EXPECT_EQ(Object->Count, 1);
}

TEST_F(PropertyEditor, ASinglePropertyViewSetsASettingThroughItsHandle)
{
	// A fresh object in the transient package is edited, so the settings' class default object
	// keeps its values.
	UEditorLoadingSavingSettings* Settings = NewObject<UEditorLoadingSavingSettings>(GetTransientPackage(), NAME_None, RF_Transactional);
	FSinglePropertyParams Params;
	Params.NamePlacement = EPropertyNamePlacement::Hidden;
	const TSharedPtr<ISinglePropertyView> Single = Module().CreateSingleProperty(Settings, TEXT("AutoSaveTimeMinutes"), Params);
	ASSERT_TRUE(Single.IsValid() && Single->HasValidProperty());
	int32 Changes = 0;
	Single->SetOnPropertyValueChanged(FSimpleDelegate::CreateLambda([&Changes]() { ++Changes; }));
	FWidgetHarness Harness(Single.ToSharedRef());
	// Hidden removes only the name text; the value widget still carries the property's name as its
	// tag, which the next line relies on.
	EXPECT_FALSE(Harness.FindByText(TEXT("AutoSaveTimeMinutes")).IsValid()) << "the name is hidden";
	ASSERT_TRUE(Harness.TypeText(Harness.FindByTag(TEXT("AutoSaveTimeMinutes")).ToSharedRef(), TEXT("7")));
	EXPECT_EQ(Settings->AutoSaveTimeMinutes, 7);
	EXPECT_EQ(Changes, 1);
	// Starts at 0 because GetValue leaves its argument alone unless the read succeeds; the 7 below
	// is therefore parsed from the handle's text.
	int32 Read = 0;
	EXPECT_EQ(Single->GetPropertyHandle()->GetValue(Read), FPropertyAccess::Success);
	EXPECT_EQ(Read, 7);
	// An unknown name gives a null pointer, so callers must test the pointer before they ask
	// HasValidProperty.
	EXPECT_EQ(Module().CreateSingleProperty(Settings, TEXT("NoSuchProperty"), Params), nullptr);
}

TEST_F(PropertyEditor, CustomisationsAndTheEditableDelegateShapeTheView)
{
	// Changes the view in both directions: it takes away a property the class has and adds a row
	// that no property stands behind.
	class FCustomization : public IDetailCustomization
	{
	public:
		void CustomizeDetails(IDetailLayoutBuilder& Builder) override
		{
			Builder.HideProperty(TEXT("bFlag"));
			Builder.EditCategory(TEXT("Extra")).AddCustomRow(FText::FromString(TEXT("Kind")))
				.NameContent()[SNew(STextBlock).Text(FText::FromString(TEXT("Kind")))]
				.ValueContent()[SNew(STextBlock).Tag(TEXT("Extra.Kind")).Text(FText::FromString(TEXT("Target")))];
		}
	};
	// The layout is keyed by the class name and is in place before the view gets its object. The
	// lambda makes a new customisation each time it is called.
	Module().RegisterCustomClassLayout(UDetailsTestObject::StaticClass()->GetFName(),
		FOnGetDetailCustomizationInstance::CreateLambda([]() -> TSharedRef<IDetailCustomization> { return MakeShared<FCustomization>(); }));
	// The delegate captures this variable by reference, so changing it later reaches the existing
	// view without a refresh.
	bool bEditable = false;
	const TSharedRef<IDetailsView> View = Module().CreateDetailView(FDetailsViewArgs());
	View->SetIsPropertyEditingEnabledDelegate(FIsPropertyEditingEnabled::CreateLambda([&bEditable]() { return bEditable; }));
	View->SetObject(MakeObject());
	FWidgetHarness Harness(View);
	EXPECT_FALSE(Harness.FindByTag(TEXT("bFlag")).IsValid());
	EXPECT_EQ(SlateTest::Utf8(FWidgetHarness::GetText(Harness.FindByTag(TEXT("Extra.Kind")).ToSharedRef())), "Target");
	// While editing is off, both ways in are closed: typing into the widget here and setting
	// through the handle on the next line.
	EXPECT_FALSE(Harness.TypeText(Harness.FindByTag(TEXT("Count")).ToSharedRef(), TEXT("3")));
	EXPECT_EQ(View->GetPropertyHandle(TEXT("Count"))->SetValue(3), FPropertyAccess::Fail);
	bEditable = true;
	// The same harness and view now accept the text, so the delegate is asked again and its first
	// answer is not kept.
	EXPECT_TRUE(Harness.TypeText(Harness.FindByTag(TEXT("Count")).ToSharedRef(), TEXT("3")));
	// The module lives for the process, so its count is read before the change.
	const int32 Changes = Module().GetCustomizationChangeCount();
	Module().NotifyCustomizationModuleChanged();
	EXPECT_EQ(Module().GetCustomizationChangeCount(), Changes + 1);
	// Other tests show this same class and expect a bFlag widget; a layout left behind would hide
	// it from them.
	Module().UnregisterCustomClassLayout(UDetailsTestObject::StaticClass()->GetFName());
}

TEST_F(PropertyEditor, RowDetailsAskTheRowSlotReadOnlyPerFieldAndLeaveRefusedFieldsOut)
{
	UDataTable* Table = NewObject<UDataTable>(CreatePackage(TEXT("/Game/Weapons")), TEXT("Weapons"));
	// The row's fields come from this structure, so it is set before the row is added.
	Table->RowStruct = FDetailsTestRow::StaticStruct();
	Table->AddRow(TEXT("Sword"));
	TArray<FString> Asked;
	FEditorHookSlots::DataTableRow.BindLambda([&Asked, Table](const UDataTable* AskedTable, FName Row, const FString& Field, bool bWholeRow, bool bReadOnly)
		{
			EXPECT_EQ(AskedTable, Table);
			// Writes each question as one line, such as "Sword.Damage whole=0 readonly=1", so that
			// a single comparison covers row, field and both flags.
			Asked.Add(FString::Printf(TEXT("%s.%s whole=%d readonly=%d"), *Row.ToString(), *Field, bWholeRow ? 1 : 0, bReadOnly ? 1 : 0));
			return Field != TEXT("Secret");
		});
	EXPECT_EQ(Module().GetShownRowFields(Table, TEXT("Sword")), (TArray<FName>{TEXT("Damage"), TEXT("Range")}));
	// Secret is asked about like the others and only then left out. Three questions with whole=0
	// show that the row is judged field by field.
	EXPECT_EQ(Asked, (TArray<FString>{TEXT("Sword.Damage whole=0 readonly=1"), TEXT("Sword.Secret whole=0 readonly=1"), TEXT("Sword.Range whole=0 readonly=1")}));
	// A missing row shows nothing and asks nothing.
	EXPECT_TRUE(Module().GetShownRowFields(Table, TEXT("Axe")).IsEmpty());
	// Still the three questions from Sword; the missing row added none.
	EXPECT_EQ(Asked.Num(), 3);
}

// A property the edit slot refuses shows read-only, in its handle and its widget.
TEST_F(PropertyEditor, APropertyTheEditSlotRefusesShowsReadOnly)
{
	FEditorHookSlots::PropertyEdit.BindLambda([](const UObject*, const FProperty*, const FString& Path) { return Path != TEXT("Count"); });
	const TSharedRef<IDetailsView> View = Module().CreateDetailView(FDetailsViewArgs{TEXT("EditSlotDetails")});
	View->SetObject(MakeObject());
	FWidgetHarness Harness(View);
	// bFlag is the control: it stays editable under the same slot, so the read-only state of Count
	// comes from the slot's answer and not from the view.
	for (const TCHAR* Name : {TEXT("Count"), TEXT("bFlag")})
	{
		const bool bEditable = FString(Name) != TEXT("Count");
		EXPECT_EQ(View->GetPropertyHandle(Name)->IsEditable(), bEditable) << Utf8(Name);
		EXPECT_EQ(FWidgetHarness::IsEnabled(Harness.FindByTag(Name).ToSharedRef()), bEditable) << Utf8(Name);
	}
	// No SetObject or ForceRefresh follows, so the handle's answer has to come from the slot's
	// present state.
	FEditorHookSlots::PropertyEdit.Unbind();
	EXPECT_TRUE(View->GetPropertyHandle(TEXT("Count"))->IsEditable());
}

// A Blueprint's own variable written on its class defaults keeps the value through the next
// compile, which makes a new class and default object.
TEST_F(PropertyEditor, ABlueprintDefaultSetThroughAHandleSurvivesTheNextCompile)
{
	UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(TEXT("/Game/BP_Details")), TEXT("BP_Details"), BPTYPE_Normal);
	ASSERT_NE(Blueprint, nullptr);
	const FEdGraphPinType Int(UEdGraphSchema_K2::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false);
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Speed"), Int, TEXT("10")));
	// The first compile gives the generated class its Speed property; before it there is nothing
	// for the lambda below to find.
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	// Looks up the class, the property and the default object at each call, because a compile
	// replaces them and a kept pointer would go on reading the old ones.
	auto Speed = [Blueprint]() {
		return *Blueprint->GeneratedClass->FindPropertyByName(TEXT("Speed"))->ContainerPtrToValuePtr<int32>(Blueprint->GeneratedClass->GetDefaultObject());
	};
	ASSERT_EQ(Speed(), 10);

	const TSharedRef<IDetailsView> View = Module().CreateDetailView(FDetailsViewArgs{TEXT("ClassDefaults")});
	View->SetObject(Blueprint->GeneratedClass->GetDefaultObject());
	ASSERT_EQ(View->GetPropertyHandle(TEXT("Speed"))->SetValue(25), FPropertyAccess::Success);
	// Kept only to compare addresses; it is not read through after the compile.
	UObject* Before = Blueprint->GeneratedClass->GetDefaultObject();
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	// Were it still the same object, the value check below would prove nothing about carrying the
	// value over.
	EXPECT_NE(Blueprint->GeneratedClass->GetDefaultObject(), Before);
	// 25 and not the declared 10: the new default object holds the edited value.
	EXPECT_EQ(Speed(), 25);
}
