/*
 * Checks which cultures the picker lists, in what order and under which names, and how a choice is
 * reported. One test opens the picker from the menu of a combo and chooses through FWidgetHarness
 * by shown text; the other uses a picker on its own and refreshes it. Both filters capture locals
 * by reference, so a test can count the calls or change the answer while the picker lives.
 */
#include "SlateTestFixture.h"

#include "Framework/Testing/WidgetHarness.h"
#include "Internationalization/Internationalization.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SCulturePicker.h"
#include "Widgets/Layout/SBox.h"

using SlateTest::Utf8;

namespace
{
	using CulturePicker = FSlateTestFixture;

	// Gives the entries in their listed order. The entry for no culture is a null pointer, so it
	// gets a placeholder instead of a call to GetName.
	TArray<FString> Names(const SCulturePicker& Picker)
	{
		TArray<FString> Result;
		for (const FCulturePtr& Entry : Picker.GetEntries())
		{
			Result.Add(Entry.IsValid() ? Entry->GetName() : FString(TEXT("<none>")));
		}
		return Result;
	}
}

TEST_F(CulturePicker, ListsThePickableCulturesByShownNameWithNoneFirstAndReportsAChoice)
{
	TArray<FString> Chosen;
	int32 FilterCalls = 0;
	TSharedPtr<SCulturePicker> Picker;
	// A combo whose menu is built on each opening, as the settings panel makes it.
	const TSharedRef<SComboButton> Combo = SNew(SComboButton).OnGetMenuContent_Lambda([&]() -> TSharedRef<SWidget>
		{
			return SNew(SBox).WidthOverride(380.0f).HeightOverride(320.0f)
			[
				SAssignNew(Picker, SCulturePicker)
					.InitialSelection(FInternationalization::Get().GetCulture(TEXT("fr")))
					.DisplayNameFormat(ECultureDisplayFormat::ActiveAndNativeCultureDisplayName)
					.CanSelectNone(true)
					.IsCulturePickable_Lambda([&FilterCalls](FCulturePtr Culture)
						{
							++FilterCalls;
							return Culture->GetName() == TEXT("fr") || Culture->GetName() == TEXT("de") || Culture->GetName() == TEXT("en");
						})
					.OnSelectionChanged_Lambda([&Chosen](FCulturePtr Culture, ESelectInfo::Type)
						{ Chosen.Add(Culture.IsValid() ? Culture->GetName() : FString(TEXT("<none>"))); })
			];
		});

	// Opening builds the menu and thereby fills Picker, which is null until then.
	Combo->SetIsOpen(true);
	ASSERT_TRUE(Picker.IsValid());
	TArray<FString> Known;
	FInternationalization::Get().GetCultureNames(Known);
	// One call for each known culture: the filter runs once over the list, and the entry for no
	// culture is not put to it.
	EXPECT_EQ(FilterCalls, Known.Num());
	// English, French and German sort by their shown names; the initial selection reports nothing.
	EXPECT_EQ(Utf8(FString::Join(Names(*Picker), TEXT(","))), "<none>,en,fr,de");
	EXPECT_EQ(Utf8(Picker->GetDisplayName(FInternationalization::Get().GetCulture(TEXT("en"))).ToString()), "English");
	ASSERT_TRUE(Picker->GetSelectedCulture().IsValid());
	EXPECT_EQ(Utf8(Picker->GetSelectedCulture()->GetName()), "fr");
	EXPECT_TRUE(Chosen.IsEmpty());
	Combo->SetIsOpen(false);

	// The harness picks rows by their shown text.
	FWidgetHarness Harness(Combo);
	// Picker still holds the picker of the closed menu, so its shown names can be asked for.
	const FString German = Picker->GetDisplayName(FInternationalization::Get().GetCulture(TEXT("de"))).ToString();
	// The chosen format does not show the plain English name alone, so the pick has to use the
	// text the picker gives.
	EXPECT_NE(German, TEXT("German"));
	ASSERT_TRUE(Harness.PickComboEntry(Combo, German)) << Utf8(Harness.GetLastError());
	ASSERT_TRUE(Harness.PickComboEntry(Combo, TEXT("None"))) << Utf8(Harness.GetLastError());
	EXPECT_FALSE(Harness.PickComboEntry(Combo, TEXT("Japanese")));
	// Just the two picks that succeeded are reported; Japanese did not pass the filter and adds
	// nothing.
	EXPECT_EQ(Utf8(FString::Join(Chosen, TEXT(","))), "de,<none>");
}

TEST_F(CulturePicker, TheChooserAsksItsFilterAgainOnRefreshAndFormatsNames)
{
	// Names in this set are refused by the filter, which sees later additions because it holds the
	// set by reference.
	TSet<FString> Declared = {TEXT("fr")};
	const TSharedRef<SCulturePicker> Chooser = SNew(SCulturePicker)
		.DisplayNameFormat(ECultureDisplayFormat::NativeCultureDisplayName)
		.IsCulturePickable_Lambda([&Declared](FCulturePtr Culture) { return Culture->GetName().StartsWith(TEXT("fr")) && !Declared.Contains(Culture->GetName()); });
	const TArray<FString> Before = Names(*Chooser);
	EXPECT_FALSE(Before.Contains(TEXT("fr")));
	EXPECT_TRUE(Before.Contains(TEXT("fr-FR")));
	EXPECT_FALSE(Before.Contains(TEXT("<none>")));
	EXPECT_EQ(Chooser->GetSelectedCulture(), FCulturePtr());

	Declared.Add(TEXT("fr-FR"));
	// The refresh makes the picker ask its filter again, so the list loses fr-FR and nothing else.
	Chooser->RequestTreeRefresh();
	EXPECT_FALSE(Names(*Chooser).Contains(TEXT("fr-FR")));
	EXPECT_EQ(Names(*Chooser).Num(), Before.Num() - 1);

	const FCulturePtr French = FInternationalization::Get().GetCulture(TEXT("fr"));
	EXPECT_EQ(Utf8(Chooser->GetDisplayName(French).ToString()), Utf8(French->GetNativeName()));
}
