/*
 * Drives widgets through FWidgetHarness as a user would, finding them by tag, shown text or type,
 * and checks what they report back. FPanel supplies a small form whose attributes and events read
 * and write its own fields, so a test acts on a widget and then looks at the panel. The list test
 * counts generated rows to show when SListView makes them. The last test needs no widget: it looks
 * up style names and checks which unknown ones were recorded.
 */
#include "SlateTestFixture.h"

#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Framework/Testing/WidgetHarness.h"
#include "Styling/AppStyle.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/SListView.h"

using SlateTest::Utf8;

namespace
{
	using WidgetHarness = FSlateTestFixture;

	// A small panel: a name box, a save button enabled while the name is not empty, a check box,
	// a collapsed text and a combo of two choices.
	struct FPanel
	{
		FString Name;
		TArray<FString> Events;
		int32 Saves = 0;
		// Counts reads of the name attribute, to show that building the panel causes none.
		int32 NameReads = 0;
		bool bOption = false;
		FString Choice = TEXT("A");

		// The lambdas capture this, so the panel must stay in place and outlive the widgets built
		// here.
		TSharedRef<SWidget> Build()
		{
			return SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("ToolPanel.GroupBorder")))
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SEditableTextBox).Tag(TEXT("Panel.Name"))
						.Text_Lambda([this]() { ++NameReads; return FText::FromString(Name); })
						.OnTextChanged_Lambda([this](const FText& Text) { Events.Add(TEXT("changed:") + Text.ToString()); })
						.OnTextCommitted_Lambda([this](const FText& Text, ETextCommit::Type) { Events.Add(TEXT("committed:") + Text.ToString()); Name = Text.ToString(); })
				]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SButton).Tag(TEXT("Panel.Save")).Text(FText::FromString(TEXT("Save")))
						.IsEnabled_Lambda([this]() { return !Name.IsEmpty(); })
						.OnClicked_Lambda([this]() { ++Saves; return FReply::Handled(); })
				]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SCheckBox).Tag(TEXT("Panel.Option"))
						.IsChecked_Lambda([this]() { return bOption ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
						.OnCheckStateChanged_Lambda([this](ECheckBoxState State) { bOption = State == ECheckBoxState::Checked; })
				]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SHorizontalBox).Visibility(EVisibility::Collapsed)
					+ SHorizontalBox::Slot()[SNew(SButton).Tag(TEXT("Panel.Hidden")).OnClicked_Lambda([]() { return FReply::Handled(); })]
				]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SComboButton).Tag(TEXT("Panel.Choice"))
						.OnGetMenuContent_Lambda([this]()
						{
							// True makes the menu close once an entry is chosen, which the test
							// below checks.
							FMenuBuilder Menu(true);
							for (const TCHAR* Option : {TEXT("A"), TEXT("B")})
							{
								// Each entry gets its own copy, captured by value, because the
								// actions run after the loop has ended.
								const FString Value = Option;
								Menu.AddMenuEntry(FText::FromString(Value), FText::GetEmpty(), FSlateIcon(),
									FUIAction(FExecuteAction::CreateLambda([this, Value]() { Choice = Value; }), FCanExecuteAction(),
										FIsActionChecked::CreateLambda([this, Value]() { return Choice == Value; })),
									NAME_None, EUserInterfaceActionType::RadioButton);
							}
							return Menu.MakeWidget();
						})
						.ButtonContent()[SNew(STextBlock).Text_Lambda([this]() { return FText::FromString(Choice); })]
				]
			];
		}
	};
}

TEST_F(WidgetHarness, DrivesAPanelAsAUserWould)
{
	// Declared before the harness and so destroyed after it, since the widgets' lambdas point into
	// the panel.
	FPanel Panel;
	FWidgetHarness Harness(Panel.Build());
	EXPECT_EQ(Panel.NameReads, 0) << "attributes are read only when asked";

	const TSharedRef<SWidget> Save = Harness.FindByTag(TEXT("Panel.Save")).ToSharedRef();
	// Name is still empty, so the button is disabled and the click is refused with a reason.
	EXPECT_FALSE(FWidgetHarness::IsEnabled(Save));
	EXPECT_FALSE(Harness.Click(Save));
	EXPECT_EQ(Utf8(Harness.GetLastError()), "cannot click SButton \"Panel.Save\": it is disabled");

	// Typing sends a change and then a commit. Only the commit stores Name, and a stored name is
	// what enables the Save button for the click below.
	ASSERT_TRUE(Harness.TypeText(Harness.FindByTag(TEXT("Panel.Name")).ToSharedRef(), TEXT("Ada"))) << Utf8(Harness.GetLastError());
	EXPECT_EQ(Panel.Events, (TArray<FString>{TEXT("changed:Ada"), TEXT("committed:Ada")}));
	EXPECT_EQ(Utf8(FWidgetHarness::GetText(Harness.FindByTag(TEXT("Panel.Name")).ToSharedRef())), "Ada");
	EXPECT_GT(Panel.NameReads, 0);

	// The label is found by its text and clicks its button.
	ASSERT_TRUE(Harness.Click(Harness.FindByText(TEXT("Save")).ToSharedRef())) << Utf8(Harness.GetLastError());
	EXPECT_EQ(Panel.Saves, 1);

	const TSharedRef<SWidget> Option = Harness.FindAllByType(TEXT("SCheckBox"))[0];
	// The click writes bOption through the change handler and IsChecked reads it back, so the
	// field and the box have to agree.
	EXPECT_EQ(FWidgetHarness::IsChecked(Option), TOptional<bool>(false));
	ASSERT_TRUE(Harness.Click(Option));
	EXPECT_TRUE(Panel.bOption);
	EXPECT_EQ(FWidgetHarness::IsChecked(Option), TOptional<bool>(true));

	// The button has no visibility of its own set; the collapsed box around it hides it. It can
	// still be found by its tag, but not clicked.
	const TSharedRef<SWidget> Hidden = Harness.FindByTag(TEXT("Panel.Hidden")).ToSharedRef();
	EXPECT_FALSE(FWidgetHarness::IsVisible(Hidden));
	EXPECT_FALSE(Harness.Click(Hidden));

	const TSharedRef<SWidget> Combo = Harness.FindByTag(TEXT("Panel.Choice")).ToSharedRef();
	ASSERT_TRUE(Harness.PickComboEntry(Combo, TEXT("B"))) << Utf8(Harness.GetLastError());
	EXPECT_EQ(Utf8(Panel.Choice), "B");
	EXPECT_FALSE(static_cast<SComboButton&>(Combo.Get()).IsOpen()) << "a choice closes the menu";
	EXPECT_TRUE(Harness.FindByText(TEXT("B")).IsValid()) << "the button shows the choice";
	EXPECT_FALSE(Harness.PickComboEntry(Combo, TEXT("C")));
	EXPECT_EQ(Utf8(Harness.GetLastError()), "the menu has no entry \"C\"");
}

TEST_F(WidgetHarness, ListsGenerateRowsAndReportSelectionWithItsCause)
{
	// The list keeps a pointer to this array, not a copy, so the array has to outlive the list.
	TArray<TSharedPtr<FString>> Items = {MakeShared<FString>(TEXT("One")), MakeShared<FString>(TEXT("Two"))};
	// Holds one entry for each reported change, the item and the number of its cause, as in Two/2.
	// A cleared selection passes a null item, which is written as none.
	TArray<FString> Changes;
	int32 Generated = 0;
	TSharedPtr<SListView<TSharedPtr<FString>>> List;
	SAssignNew(List, SListView<TSharedPtr<FString>>)
		.ListItemsSource(&Items)
		.SelectionMode(ESelectionMode::Single)
		.ItemHeight(64.0f)
		.OnGenerateRow_Lambda([&Generated](TSharedPtr<FString> Item, const TSharedRef<STableViewBase>& Owner) -> TSharedRef<ITableRow>
			{
				++Generated;
				return SNew(STableRow<TSharedPtr<FString>>, Owner)[SNew(STextBlock).Text(FText::FromString(*Item))];
			})
		.OnSelectionChanged_Lambda([&Changes](TSharedPtr<FString> Item, ESelectInfo::Type Info)
			{ Changes.Add((Item.IsValid() ? *Item : FString(TEXT("none"))) + TEXT("/") + FString::FromInt(static_cast<int32>(Info))); });
	FWidgetHarness Harness(List.ToSharedRef());
	// The search walks the list's children, and GetChildWidgets makes the rows at that moment.
	ASSERT_TRUE(Harness.FindByText(TEXT("Two")).IsValid());
	EXPECT_EQ(List->GetItemHeight(), 64.0f);

	ASSERT_TRUE(Harness.SelectItem(List.ToSharedRef(), 1));
	// Index 2 is past the end of the two items, so the call fails, the selection stays on Two and
	// no change is reported.
	EXPECT_FALSE(Harness.SelectItem(List.ToSharedRef(), 2));
	EXPECT_EQ(List->GetSelectedItems(), TArray<TSharedPtr<FString>>{Items[1]});
	List->SetSelection(Items[0]);
	List->ClearSelection();
	// The harness selects with cause 2. SetSelection defaults to ESelectInfo::Direct and
	// ClearSelection passes it, which gives the 3 in the other two entries.
	EXPECT_EQ(Changes, (TArray<FString>{TEXT("Two/2"), TEXT("One/3"), TEXT("none/3")}));

	// The source now has three items, but the cached rows were made from the first two.
	Items.Add(MakeShared<FString>(TEXT("Three")));
	EXPECT_FALSE(Harness.FindByText(TEXT("Three")).IsValid()) << "rows wait for a refresh";
	// Refreshes in a burst (a search typed key by key) make the rows once, when they are looked at.
	Generated = 0;
	for (int32 Refresh = 0; Refresh < 3; ++Refresh)
	{
		List->RequestListRefresh();
	}
	EXPECT_EQ(Generated, 0);
	EXPECT_TRUE(Harness.FindByText(TEXT("Three")).IsValid());
	EXPECT_TRUE(Harness.FindByText(TEXT("One")).IsValid());
	// Three items give three rows, so three refreshes and two searches cost one generation; one
	// for each refresh would have given 9.
	EXPECT_EQ(Generated, 3);

	// An item that left the source leaves the selection at the refresh.
	List->SetSelection(Items[2]);
	Items.RemoveAt(2);
	// The item is dropped silently: RequestListRefresh changes the selection without calling
	// OnSelectionChanged.
	List->RequestListRefresh();
	EXPECT_EQ(List->GetNumItemsSelected(), 0);
}

TEST_F(WidgetHarness, StyleLookUpsGoByNameAndRecordUnknownNames)
{
	EXPECT_EQ(FAppStyle::GetBrush(TEXT("Brushes.Recessed"))->GetResourceName(), FName(TEXT("Brushes.Recessed")));
	EXPECT_EQ(FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("PrimaryButton")).StyleName, FName(TEXT("PrimaryButton")));
	// An unknown name still gives a brush that can be used, never null.
	EXPECT_EQ(FAppStyle::GetBrush(TEXT("No.Such.Brush"))->GetResourceName(), FName(TEXT("Default")));
	EXPECT_EQ(FAppStyle::GetFontStyle(TEXT("No.Such.Font")), FSlateFontInfo());
	// The two lookups that succeeded leave no entry; the misses stand in the order they were made,
	// each with its kind in front.
	EXPECT_EQ(FAppStyle::Get().GetMissingNames(), (TArray<FString>{TEXT("Brush:No.Such.Brush"), TEXT("Font:No.Such.Font")}));
}
