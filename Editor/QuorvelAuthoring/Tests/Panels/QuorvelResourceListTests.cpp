/*
 * Checks what the resource center's list shows for a fixed catalogue, with no tool behind it. The
 * fixture applies one JSON document to the panel, and the tests then switch views, pick filters or
 * search, and compare the list flattened into lines of text. The catalogue's odd spellings,
 * missing flags and clashing names each stand for a rule of the list, so a change to a row there
 * usually changes the expected lines in several tests.
 */
#include "Panels/QuorvelResourceCenter.h"

#include "Common/QuorvelEditorTexts.h"
#include "QuorvelEditorUiFixture.h"

#include "Framework/Testing/WidgetHarness.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"
#include "Widgets/Layout/SScrollBox.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::Resources;

	// Four sources: two whose display names differ only in case, an official one whose name says
	// so, and an official one whose name does not.
	const TCHAR* const Online = TEXT(R"({"sources": [
		{"sourceId": "comm-a", "displayName": "Community",
		 "catalog": {"categories": [{"id": "tools", "name": "Tools"}, {"id": "TOOLS", "name": "Utilities"}, {"id": "art", "name": "Art"}],
		             "publishers": [{"id": "acme", "name": "Acme Studio"}, {"id": "zed", "name": "community"}]},
		 "rows": [
			{"sourceId": "comm-a", "resource": {"id": "zed", "type": "plugin", "name": "Zed Pack", "publisherId": "zed"}, "release": {"id": "z1", "version": "3.0"}},
			{"sourceId": "comm-a", "resource": {"id": "brush", "type": "plugin", "name": "Beta Brush", "publisherId": "acme", "categories": ["art"], "description": "Paints"},
			 "release": {"id": "b1", "version": "1.0", "notes": "New tips", "ueVersion": "5.0", "buildId": "B7"},
			 "compatible": true, "installed": true, "enabled": true, "recommended": true, "reason": "Compatible"},
			{"sourceId": "comm-a", "resource": {"id": "rig", "type": "plugin", "name": "alpha rig", "publisherId": "ACME", "categories": ["tools"]},
			 "release": {"id": "r2", "version": "2.1"}, "compatible": true, "gameRecommended": true},
			{"sourceId": "comm-a", "resource": {"id": "dev", "type": "plugin", "name": "Dev Thing", "publisherId": "devco", "categories": ["secret"],
			 "metadata": {"audience": "developer"}}, "release": {"id": "d1"}},
			{"sourceId": "comm-a", "resource": {"id": "ed", "type": "editor", "name": "Editor", "publisherId": "epic", "categories": ["engine"]}, "release": {"id": "e1"}}]},
		{"sourceId": "comm-b", "displayName": "COMMUNITY", "error": "QV4923: source unreachable"},
		{"sourceId": "quorvel.official", "displayName": "Arena OFFICIAL Store", "official": true, "rows": [
			{"sourceId": "quorvel.official", "resource": {"id": "solo", "type": "plugin", "name": "Solo"}, "release": {"id": "s1", "version": "0.1"}, "installed": true}]},
		{"sourceId": "store", "displayName": "Store", "official": true, "catalog": {"publishers": [{"id": "x", "name": "X"}]}}],
	"installedRows": [
		{"resource": {"type": "plugin", "name": "Old", "publisherId": "acme", "description": "Legacy"}, "release": {"version": "0.9", "ueVersion": "4.27"},
		 "enabled": true, "reason": "Needs UE 4.27"},
		{"resource": {"type": "plugin", "name": "Broken", "publisherId": "zed"}, "release": {"version": "1.1"}},
		{"resource": {"type": "plugin", "name": "Fine", "publisherId": "zed"}, "release": {"version": "2.0"}, "compatible": true},
		{"resource": {"type": "plugin", "name": "Hidden"}, "release": {"version": "1", "metadata": {"audience": "DEVELOPER"}}}]})");

	class QuorvelResourceListTest : public FQuorvelEditorUiFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelEditorUiFixture::SetUp();
			// No tool: switching views starts no run, so the list shows this catalogue only.
			FPaths::SetEngineDir(Workspace.Root() / TEXT("No Tool/Engine/"));
			Panel = SNew(SQuorvelResourceCenter).bLoadOnConstruct(false);
			TSharedPtr<FJsonObject> Document;
			// A literal that does not parse stops the test here, before the body compares an empty
			// list.
			ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Online), Document));
			Panel->ApplyCatalog(Document, SQuorvelResourceCenter::ECatalogStage::Final);
		}
		void TearDown() override
		{
			Panel.Reset();
			FQuorvelEditorUiFixture::TearDown();
		}

		// The list as read: texts as they are, row titles after "* ", each row's buttons after it
		// as "[label]", or "[label off]" when disabled.
		TArray<FString> Describe() const
		{
			TArray<FString> Lines;
			// Depends on the walk reaching a row's title before its buttons, since a button is
			// added to the line last begun.
			for (const TSharedRef<SWidget>& Widget : FWidgetHarness(Panel->GetListBox().ToSharedRef()).Walk())
			{
				const FString Tag = Widget->GetTag().ToString();
				if (Tag == TEXT("Quorvel.Resources.Text"))
				{
					Lines.Add(FWidgetHarness::GetText(Widget));
				}
				else if (Tag == TEXT("Quorvel.Resources.Row.Title"))
				{
					Lines.Add(TEXT("* ") + FWidgetHarness::GetText(Widget));
				}
				else if (Tag.StartsWith(TEXT("Quorvel.Resources.Row.")) && Tag != TEXT("Quorvel.Resources.Row.Details") && Lines.Num() > 0)
				{
					// For example, a row "* Solo  0.1" becomes "* Solo  0.1 [Enable]", or ends in
					// "[Enable off]" when the button is disabled.
					Lines.Last() += TEXT(" [") + FWidgetHarness::GetText(Widget) + (FWidgetHarness::IsEnabled(Widget) ? TEXT("]") : TEXT(" off]"));
				}
			}
			return Lines;
		}
		// Finds the filter in the list as it stands at each call instead of keeping a widget from
		// before a pick. The filter must exist, as the result is a reference.
		TSharedRef<SWidget> Combo(const TCHAR* Label) const
		{
			return FWidgetHarness(Panel->GetListBox().ToSharedRef()).FindByTag(FName(*(FString(TEXT("Quorvel.Resources.Filter.")) + Label))).ToSharedRef();
		}
		bool Pick(const TCHAR* Label, const FString& Entry) const
		{
			FWidgetHarness Harness(Panel->GetListBox().ToSharedRef());
			return Harness.PickComboEntry(Combo(Label), Entry);
		}
		// Reads the first text block inside the combo, which holds the label and the current
		// choice, such as "Category: All".
		FString ComboText(const TCHAR* Label) const
		{
			const TArray<TSharedRef<SWidget>> Texts = FWidgetHarness(Combo(Label)).FindAllByType(TEXT("STextBlock"));
			return Texts.Num() > 0 ? FWidgetHarness::GetText(Texts[0]) : FString();
		}

		TSharedPtr<SQuorvelResourceCenter> Panel;
	};
}

TEST_F(QuorvelResourceListTest, OnlinePluginsAreGroupedBySourceAndPublisher)
{
	Panel->ShowOnlineView();
	// Sources keep the document's order, while plugins are sorted without regard to case, so
	// "alpha rig" precedes "Beta Brush". Names that differ only in case get the source id added.
	// The publisher ids "ACME" and "acme" form one group, and Zed Pack has no publisher heading
	// because that publisher's name equals the source's. The developer and editor rows are left
	// out. A source gets "· Official" only if its name does not already say so.
	const TArray<FString> Expected = {
		TEXT("Community (comm-a)"),
		TEXT("Acme Studio"),
		TEXT("* alpha rig  2.1 · Game recommended [Install]"),
		TEXT("* Beta Brush  1.0 · Recommended version · Enabled [Update / Install This Version] [Disable] [Uninstall off]"),
		TEXT("* Zed Pack  3.0 [Install off]"),
		TEXT("COMMUNITY (comm-b)  QV4923: source unreachable"),
		TEXT("No matching plugins"),
		TEXT("Arena OFFICIAL Store"),
		TEXT("* Solo  0.1 [Update / Install This Version off] [Enable] [Uninstall]"),
		TEXT("Store · Official"),
		TEXT("No matching plugins"),
	};
	EXPECT_EQ(Describe(), Expected) << ToDisplay(FString::Join(Describe(), TEXT("\n")));
	const TArray<TSharedRef<SWidget>> AllDetails = FWidgetHarness(Panel->GetListBox().ToSharedRef()).FindAllByTag(TEXT("Quorvel.Resources.Row.Details"));
	// One for each visible plugin in the order shown, which makes index 1 Beta Brush: description,
	// notes, then reason, engine version and build joined on one line.
	ASSERT_EQ(AllDetails.Num(), 4);
	EXPECT_EQ(FWidgetHarness::GetText(AllDetails[1]), TEXT("Paints\nNew tips\nCompatible · UE 5.0 · B7"));

	// The filter vocabularies: labels per source, names joined when an id has two.
	EXPECT_EQ(Panel->GetSourceLabels().FindRef(TEXT("comm-b")), TEXT("COMMUNITY (comm-b)"));
	// The plain label, without the "· Official" that the list's heading adds.
	EXPECT_EQ(Panel->GetSourceLabels().FindRef(TEXT("store")), TEXT("Store"));
	// The ids "tools" and "TOOLS" count as one category with two names.
	EXPECT_EQ(Panel->GetCategoryNames().FindRef(TEXT("tools")), TEXT("Tools / Utilities"));
	EXPECT_EQ(ComboText(TEXT("Category")), TEXT("Category: All"));
}

TEST_F(QuorvelResourceListTest, TheSourceFilterNarrowsTheOtherFiltersAndResetsThem)
{
	Panel->ShowOnlineView();
	ASSERT_TRUE(Pick(TEXT("Category"), TEXT("Tools / Utilities")));
	EXPECT_EQ(ComboText(TEXT("Category")), TEXT("Category: Tools / Utilities"));
	EXPECT_EQ(Describe().FilterByPredicate([](const FString& Line) { return Line.StartsWith(TEXT("* ")); }).Num(), 1) << "only alpha rig is a tool";

	ASSERT_TRUE(Pick(TEXT("Source"), TEXT("Arena OFFICIAL Store")));
	EXPECT_EQ(ComboText(TEXT("Category")), TEXT("Category: All")) << "a source choice resets the category";
	EXPECT_EQ(ComboText(TEXT("Source")), TEXT("Source: Arena OFFICIAL Store"));
	// The error source and the empty one are gone too, since a source choice hides the others'
	// headings and not just their plugins.
	EXPECT_EQ(Describe(), TArray<FString>({TEXT("Arena OFFICIAL Store"), TEXT("* Solo  0.1 [Update / Install This Version off] [Enable] [Uninstall]")}))
		<< ToDisplay(FString::Join(Describe(), TEXT("\n")));

	// With one source, the options come from that source's plugin rows only.
	ASSERT_TRUE(Pick(TEXT("Source"), TEXT("Community (comm-a)")));
	FWidgetHarness Harness(Panel->GetListBox().ToSharedRef());
	// "engine" is the category of the editor row alone, so the pick has to fail.
	EXPECT_FALSE(Harness.PickComboEntry(Combo(TEXT("Category")), TEXT("engine"))) << "no option from an editor row";
	EXPECT_TRUE(Pick(TEXT("Publisher"), TEXT("Acme Studio")));
	EXPECT_EQ(Describe(), TArray<FString>({TEXT("Community (comm-a)"), TEXT("Acme Studio"), TEXT("* alpha rig  2.1 · Game recommended [Install]"),
							  TEXT("* Beta Brush  1.0 · Recommended version · Enabled [Update / Install This Version] [Disable] [Uninstall off]")}));
	// Going back to all sources is a source choice as well and resets the publisher picked above.
	ASSERT_TRUE(Pick(TEXT("Source"), TEXT("All")));
	EXPECT_EQ(ComboText(TEXT("Publisher")), TEXT("Publisher: All"));

	// Switching views clears the filters but keeps the search.
	ASSERT_TRUE(Pick(TEXT("Publisher"), TEXT("Acme Studio")));
	// Set before the switch so that the way to the other view and back can show which of the two,
	// filter or search, survives.
	Panel->OnSearchTextChanged(FText::FromString(TEXT("brush")));
	Panel->ShowDownloadedView();
	Panel->ShowOnlineView();
	EXPECT_EQ(ComboText(TEXT("Publisher")), TEXT("Publisher: All"));
	EXPECT_EQ(Panel->GetSearchText(), TEXT("brush"));
}

TEST_F(QuorvelResourceListTest, SearchesDifferBetweenTheViews)
{
	// A publisher's display name finds its plugins online only.
	Panel->ShowOnlineView();
	Panel->OnSearchTextChanged(FText::FromString(TEXT("ACME studio")));
	// Alpha rig and Beta Brush, whose publisher ids differ in case but lead to the same name.
	EXPECT_EQ(Describe().FilterByPredicate([](const FString& Line) { return Line.StartsWith(TEXT("* ")); }).Num(), 2);
	Panel->ShowDownloadedView();
	// "Old" has the publisher id acme, yet the display name finds nothing here.
	EXPECT_EQ(Describe(), TArray<FString>({Texts::InstalledPluginScope.English, Texts::NoDownloadedPlugins.English}));
	Panel->OnSearchTextChanged(FText::FromString(TEXT("LEGACY")));
	EXPECT_EQ(Describe().Num(), 2);
	Panel->OnSearchTextChanged(FText::FromString(TEXT("acme")));
	EXPECT_EQ(Describe().Num(), 2) << "the publisher id is searched";
}

TEST_F(QuorvelResourceListTest, DownloadedPluginsOfferWhatTheirStateAllows)
{
	// Downloaded is the view a new panel starts in. The rows keep the document's order, and
	// sorting would have put Broken first. Hidden is left out because its release, not its
	// resource, names the developer audience. An enabled plugin can be disabled but not
	// uninstalled, and Enable needs the "compatible" flag, which Broken lacks.
	EXPECT_EQ(Describe(), TArray<FString>({
							  Texts::InstalledPluginScope.English,
							  TEXT("* Old  0.9 · Enabled [Disable] [Uninstall off]"),
							  TEXT("* Broken  1.1 · Disabled [Enable off] [Uninstall]"),
							  TEXT("* Fine  2.0 · Disabled [Enable] [Uninstall]"),
						  }));
	const TArray<TSharedRef<SWidget>> Details = FWidgetHarness(Panel->GetListBox().ToSharedRef()).FindAllByTag(TEXT("Quorvel.Resources.Row.Details"));
	ASSERT_EQ(Details.Num(), 3);
	// Old has no release notes, so the line with the reason and the engine version follows the
	// description directly.
	EXPECT_EQ(FWidgetHarness::GetText(Details[0]), TEXT("Legacy\nNeeds UE 4.27 · UE 4.27"));

	// An empty list says so; nothing is sorted or filtered by source there.
	TSharedPtr<FJsonObject> Empty;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT(R"({"sources": []})")), Empty));
	// The document has "sources" and is therefore applied, and its missing "installedRows" empties
	// the downloaded list instead of keeping the old rows.
	Panel->ApplyCatalog(Empty, SQuorvelResourceCenter::ECatalogStage::Final);
	EXPECT_EQ(Describe(), TArray<FString>({Texts::InstalledPluginScope.English, Texts::NoDownloadedPlugins.English}));
}
