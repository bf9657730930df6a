#include "Translation/QuorvelTranslationWorkbench.h"

#include "Editor/QuorvelEditorTextTable.h"
#include "Editor/QuorvelEditorTexts.h"
#include "Translation/QuorvelTextGathering.h"
#include "Translation/QuorvelTranslationWorkspace.h"
#include "Workspace/QuorvelSourceSaveQueue.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelContract.h"
#include "QuorvelLocalizationFixture.h"
#include "QuorvelTranslationFixture.h"
#include "QuorvelTranslationTestTypes.h"

#include "Async/Async.h"
#include "Framework/Application/DialogScript.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Framework/Testing/WidgetHarness.h"
#include "HAL/FileManager.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopedPathOverrides.h"
#include "Misc/TestPump.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SSplitter.h"
#include "Widgets/Notifications/SNotificationList.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
	namespace Texts = QuorvelEditorTexts::Localization;
	using QuorvelEditorTexts::Make;
	using FRowPtr = TSharedPtr<FQuorvelTranslationRow>;

	FString Own(const TCHAR* Name) { return FQuorvelTranslationFixture::OwnNamespace(Name); }

	FQuorvelTranslationEntry Entry(const FString& Namespace, const TCHAR* Key, const TCHAR* Source, const TCHAR* Translation)
	{
		return FQuorvelTranslationEntry{Namespace, Key, Source, Translation};
	}

	// "namespace|key|reference|translation|flags" per row, flags "T" translated and "S" stale.
	std::vector<std::string> Describe(const TArray<FRowPtr>& Rows)
	{
		std::vector<std::string> Result;
		for (const FRowPtr& Row : Rows)
		{
			const FString Flags = FString(Row->bHasTranslation ? TEXT("T") : TEXT("")) + (Row->bStale ? TEXT("S") : TEXT(""));
			Result.push_back(ToUtf8(Row->Namespace + TEXT("|") + Row->Key + TEXT("|") + Row->Reference + TEXT("|") + Row->Translation + TEXT("|") + Flags));
		}
		return Result;
	}

	std::vector<std::string> Describe(const TArray<FQuorvelTranslationEntry>& Entries)
	{
		std::vector<std::string> Result;
		for (const FQuorvelTranslationEntry& Item : Entries)
		{
			Result.push_back(ToUtf8(Item.Namespace + TEXT("|") + Item.Key + TEXT("|") + Item.Source + TEXT("|") + Item.Translation));
		}
		return Result;
	}

	// A workbench on a content Mod with the fixture Contract, which publishes "Game", "Greeting",
	// "Hello" and has the native culture "en". Dialog answers are scripted per test.
	class QuorvelTranslationWorkbenchTest : public testing::Test
	{
	protected:
		void SetUp() override { FDialogScript::Get().Reset(); }
		void TearDown() override
		{
			EXPECT_EQ(FDialogScript::Get().GetFailures(), TArray<FString>());
			FDialogScript::Get().Reset();
		}

		// Declares the cultures with catalogs of the given entries (the first culture's).
		void DeclareWithCatalog(std::initializer_list<const TCHAR*> Cultures, const std::vector<FQuorvelTranslationEntry>& Entries = {})
		{
			Mod.Declare(Cultures);
			Mod.Write();
			for (const TCHAR* Culture : Cultures)
			{
				const std::string Text = QuorvelLocalizationFixture::CatalogText(ToUtf8(Culture), Culture == *Cultures.begin() ? Entries : std::vector<FQuorvelTranslationEntry>{});
				WriteBytes(Mod.PayloadFile(Culture), std::vector<uint8>(Text.begin(), Text.end()));
			}
		}

		TSharedRef<SQuorvelTranslationWorkbench> Open(UQuorvelContract* Contract) const
		{
			return SNew(SQuorvelTranslationWorkbench).Contract(Contract).ProjectPath(Mod.ProjectFile());
		}
		TSharedRef<SQuorvelTranslationWorkbench> Open() const { return Open(Mod.Contract); }

		// The game texts of a declared "ja" draft with two stale rows: "Changed", whose published
		// source is now "New source", and "Gone", which is no longer published. Rows: "Greeting",
		// "Changed", "Gone".
		TSharedRef<SQuorvelTranslationWorkbench> OpenStaleDraft()
		{
			QuorvelLocalizationFixture::Publish(*Mod.Contract, TEXT("Game"), TEXT("Changed"), TEXT("New source"));
			DeclareWithCatalog({TEXT("ja")});
			const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
			Panel->SetTextMode(false);
			Panel->LoadDraftCatalog(QuorvelLocalizationFixture::Catalog(
				TEXT("ja"), {Entry(TEXT("Game"), TEXT("Changed"), TEXT("Old source"), TEXT("Kyu")), Entry(TEXT("Game"), TEXT("Gone"), TEXT("Removed"), TEXT("Old"))}));
			return Panel;
		}

		FQuorvelContentModFixture Mod;
	};
}

TEST_F(QuorvelTranslationWorkbenchTest, OpensOnTheModContext)
{
	const TSharedRef<SQuorvelTranslationWorkbench> Empty = Open();
	EXPECT_TRUE(Empty->IsContextLoaded());
	EXPECT_TRUE(Empty->CanEdit());
	EXPECT_TRUE(Empty->IsModTextsMode());
	EXPECT_EQ(Empty->GetSourceCulture(), FString(TEXT("en")));
	EXPECT_EQ(Empty->GetStatusText(), Make(Texts::ModEmptyReady).ToString());
	EXPECT_EQ(Empty->GetPluginName(), FQuorvelTranslationFixture::PluginName());
	EXPECT_FALSE(FWidgetHarness::IsEnabled(FWidgetHarness(Empty).FindByTag(TEXT("Quorvel.Localization.Save")).ToSharedRef()));

	// Without a Contract (and none in the settings) nothing can be edited and the reason shows.
	const TSharedRef<SQuorvelTranslationWorkbench> NoContract = Open(nullptr);
	EXPECT_FALSE(NoContract->IsContextLoaded());
	EXPECT_FALSE(NoContract->CanEdit());
	EXPECT_EQ(NoContract->GetStatusText(), Make(Texts::MissingModContext).ToString());
	EXPECT_FALSE(FWidgetHarness::IsEnabled(FWidgetHarness(NoContract).FindByTag(TEXT("Quorvel.Localization.GameTexts")).ToSharedRef()));

	// A declared language loads at once; its row carries the stored counts.
	DeclareWithCatalog({TEXT("fr"), TEXT("de")},
		{Entry(QuorvelLocalizationFixture::GameNamespace, QuorvelLocalizationFixture::GreetingKey, TEXT("Hello"), TEXT("Bonjour")),
			Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Jouer")), Entry(Own(TEXT("Menu")), TEXT("Quit"), TEXT("Quit"), TEXT("QUIT"))});
	const TSharedRef<SQuorvelTranslationWorkbench> Declared = Open();
	EXPECT_EQ(Declared->GetTargetCulture(), FString(TEXT("fr")));
	ASSERT_EQ(Declared->GetCultureRows().Num(), 2);
	EXPECT_EQ(Declared->GetCultureRows()[0]->GameTranslatedCount, 1);
	EXPECT_EQ(Declared->GetCultureRows()[0]->ModTranslatedCount, 1);
	// Before any gathering the Mod texts come from the catalog's own entries.
	EXPECT_EQ(Declared->GetModTexts().Num(), 2);
	EXPECT_EQ(Describe(Declared->GetRows()), (std::vector<std::string>{ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play|Jouer|T")), ToUtf8(Own(TEXT("Menu")) + TEXT("|Quit|Quit||"))}));
	EXPECT_EQ(Declared->GetSelectedRow(), Declared->GetRows()[0]);
	EXPECT_FALSE(Declared->IsDirty());
}

TEST_F(QuorvelTranslationWorkbenchTest, GameTextsShowPublishedThenObsoleteRows)
{
	QuorvelLocalizationFixture::Publish(*Mod.Contract, TEXT("Game"), TEXT("Changed"), TEXT("New source"));
	QuorvelLocalizationFixture::Publish(*Mod.Contract, TEXT("Game"), TEXT("Open"), TEXT("Open"));
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	ASSERT_TRUE(Panel->CanEdit());
	Panel->SetTextMode(false);
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::GameSourceReady).ToString());
	const int64 Revision = Panel->GetDraftRevision();
	Panel->LoadDraftCatalog(QuorvelLocalizationFixture::Catalog(TEXT("ja"),
		{Entry(TEXT("Game"), TEXT("Gone"), TEXT("Removed"), TEXT("Old")), Entry(TEXT("game"), TEXT("greeting"), TEXT("hello"), TEXT("Konnichiwa")),
			Entry(TEXT("Game"), TEXT("Changed"), TEXT("Old source"), TEXT("Kyu")), Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Asobu"))}));
	// One for the load and one for selecting its first row.
	EXPECT_EQ(Panel->GetDraftRevision(), Revision + 2);
	EXPECT_EQ(Panel->GetTargetCulture(), FString(TEXT("ja")));
	EXPECT_EQ(Describe(Panel->GetRows()), (std::vector<std::string>{
											  "Game|Greeting|Hello|Konnichiwa|T",
											  "Game|Changed|New source|Kyu|TS",
											  "Game|Open|Open||",
											  "Game|Gone|Removed|Old|TS",
										  }));

	// Untranslated rows drop their entries and add none; stale rows leave theirs; translated rows
	// go after what is kept.
	FWidgetHarness(Panel).TypeText(FWidgetHarness(Panel).FindByTag(TEXT("Quorvel.Localization.Translation")).ToSharedRef(), TEXT("Yaa"));
	EXPECT_TRUE(Panel->IsDirty());
	EXPECT_EQ(Describe(Panel->BuildDraftCatalog().Entries), (std::vector<std::string>{
																 "Game|Gone|Removed|Old",
																 "Game|Changed|Old source|Kyu",
																 ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play|Asobu")),
																 "Game|Greeting|Hello|Yaa",
															 }));

	// Per-culture permissions: a text without a localized source for the culture gets no row.
	Mod.Contract->bLocalizationCulturePermissions = true;
	Mod.Contract->PublicLocalizationCultures = {TEXT("en")};
	Mod.Contract->PublicLocalizedTexts[1].LocalizedSources.Add(TEXT("en"), TEXT("New source (en)"));
	Panel->LoadDraftCatalog(QuorvelLocalizationFixture::Catalog(TEXT("ja"), {}));
	EXPECT_EQ(Describe(Panel->GetRows()), (std::vector<std::string>{"Game|Changed|New source (en)||"}));
}

TEST_F(QuorvelTranslationWorkbenchTest, ModTextsWriteTheSourceForUntranslatedTexts)
{
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	Panel->LoadDraftCatalog(QuorvelLocalizationFixture::Catalog(TEXT("fr"),
		{Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("PLAY")), Entry(Own(TEXT("Menu")), TEXT("Help"), TEXT("Old help"), TEXT("Aide")),
			Entry(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour"))}));
	// A translation equal to its source, or made for another source, is no translation.
	EXPECT_EQ(Describe(Panel->GetRows()), (std::vector<std::string>{ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play||")), ToUtf8(Own(TEXT("Menu")) + TEXT("|Help|Old help|Aide|T"))}));
	EXPECT_EQ(Describe(Panel->BuildDraftCatalog().Entries), (std::vector<std::string>{
																 "Game|Greeting|Hello|Bonjour",
																 ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play|Play")),
																 ToUtf8(Own(TEXT("Menu")) + TEXT("|Help|Old help|Aide")),
															 }));

	// Switching modes carries the draft's translations and its unsaved mark over.
	Panel->OnTranslationChanged(FText::FromString(TEXT("Jouer")));
	ASSERT_TRUE(Panel->IsDirty());
	Panel->SetTextMode(false);
	EXPECT_TRUE(Panel->IsDirty());
	EXPECT_EQ(Describe(Panel->GetRows()), (std::vector<std::string>{"Game|Greeting|Hello|Bonjour|T"}));
	Panel->SetTextMode(true);
	EXPECT_TRUE(Panel->IsDirty());
	EXPECT_EQ(Panel->GetRows()[0]->Translation, FString(TEXT("Jouer")));
}

TEST_F(QuorvelTranslationWorkbenchTest, EditsSearchAndCountsFollowTheDraft)
{
	DeclareWithCatalog({TEXT("fr"), TEXT("de")},
		{Entry(Own(TEXT("Menu")), TEXT("MenuText03"), TEXT("Start"), TEXT("Start")), Entry(Own(TEXT("Hud")), TEXT("Title"), TEXT("Main Menu"), TEXT("Main Menu")),
			Entry(Own(TEXT("Hud")), TEXT("Other"), TEXT("Other"), TEXT("Other"))});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	ASSERT_EQ(Panel->GetRows().Num(), 3);

	// "menu" is in the first row's namespace and key and in the second row's reference.
	Panel->SetSearchText(TEXT("menu"));
	EXPECT_EQ(Describe(Panel->GetVisibleRows()),
		(std::vector<std::string>{ToUtf8(Own(TEXT("Menu")) + TEXT("|MenuText03|Start||")), ToUtf8(Own(TEXT("Hud")) + TEXT("|Title|Main Menu||"))}));
	Panel->SetSearchText(TEXT("main"));
	EXPECT_EQ(Panel->GetVisibleRows().Num(), 1);
	Panel->SetSearchText(FString());
	EXPECT_EQ(Panel->GetVisibleRows().Num(), 3);

	const int64 Revision = Panel->GetDraftRevision();
	Panel->OnTranslationChanged(FText::FromString(TEXT("Commencer")));
	EXPECT_TRUE(Panel->IsDirty());
	EXPECT_EQ(Panel->GetDraftRevision(), Revision + 1);
	Panel->OnTranslationChanged(FText::FromString(TEXT("Commencer")));
	EXPECT_EQ(Panel->GetDraftRevision(), Revision + 1) << "the same text is no edit";
	Panel->OnTranslationChanged(FText::FromString(TEXT("COMMENCER")));
	EXPECT_EQ(Panel->GetRows()[0]->Translation, FString(TEXT("COMMENCER"))) << "a change of letter case alone is an edit";
	EXPECT_EQ(Panel->GetDraftRevision(), Revision + 2);
	const FQuorvelTranslationCatalog Draft = Panel->BuildDraftCatalog();
	const FQuorvelTranslationEntry* Edited = Draft.Entries.FindByPredicate([](const FQuorvelTranslationEntry& Each) { return Each.Key == TEXT("MenuText03"); });
	ASSERT_NE(Edited, nullptr);
	EXPECT_EQ(Edited->Translation, FString(TEXT("COMMENCER"))) << "and it is what a save writes";
	Panel->OnTextSelectionChanged(Panel->GetRows()[1], ESelectInfo::Direct);
	Panel->OnTranslationChanged(FText::FromString(TEXT("Menu principal")));
	Panel->OnTranslationChanged(FText::GetEmpty());
	EXPECT_TRUE(Panel->GetRows()[1]->bHasTranslation) << "an emptied translation stays a translation";
	EXPECT_TRUE(Panel->GetRows()[1]->Translation.IsEmpty());
	EXPECT_EQ(Panel->GetTranslatedCount(Panel->GetCultureRows()[0]), 2);
	EXPECT_EQ(Panel->GetTranslatedCount(Panel->GetCultureRows()[1]), 0);
	EXPECT_EQ(Panel->GetTotalTextCount(), 3);
}

// Replacing or closing an unsaved draft asks first; Cancel keeps it, No discards it, and Yes saves
// it (here the source save cannot start, so the draft stays unsaved and is kept).
TEST_F(QuorvelTranslationWorkbenchTest, AsksBeforeAnUnsavedDraftIsReplacedOrClosed)
{
	DeclareWithCatalog({TEXT("fr"), TEXT("de")}, {Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Play"))});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	EXPECT_TRUE(Panel->CanClose());
	Panel->OnTranslationChanged(FText::FromString(TEXT("Jouer")));

	FDialogScript::Get().AnswerMessage(EAppReturnType::Cancel);
	Panel->OnCultureSelectionChanged(Panel->GetCultureRows()[1], ESelectInfo::OnMouseClick);
	EXPECT_EQ(Panel->GetTargetCulture(), FString(TEXT("fr")));
	EXPECT_TRUE(Panel->IsDirty());

	FDialogScript::Get().AnswerMessage(EAppReturnType::Yes);
	Panel->OnCultureSelectionChanged(Panel->GetCultureRows()[1], ESelectInfo::OnMouseClick);
	EXPECT_EQ(Panel->GetTargetCulture(), FString(TEXT("fr")));
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::MissingSource).ToString());
	EXPECT_TRUE(Panel->IsSourceSavePending());

	FDialogScript::Get().AnswerMessage(EAppReturnType::No);
	EXPECT_FALSE(Panel->CanClose());
	FDialogScript::Get().AnswerMessage(EAppReturnType::No);
	Panel->OnCultureSelectionChanged(Panel->GetCultureRows()[1], ESelectInfo::OnMouseClick);
	EXPECT_EQ(Panel->GetTargetCulture(), FString(TEXT("de")));
	EXPECT_FALSE(Panel->IsDirty());
	EXPECT_TRUE(Panel->CanClose());
}

// Gather re-keys the Mod's asset texts into rows of the draft and marks the draft unsaved.
TEST_F(QuorvelTranslationWorkbenchTest, GatherCollectsModTextsIntoTheDraft)
{
	UPackage* Package = FQuorvelContentModFixture::NewPackage(TEXT("Workbench/Gathered"));
	UQuorvelTextTestAsset* Asset = NewObject<UQuorvelTextTestAsset>(Package, TEXT("Gathered"), RF_Public | RF_Standalone);
	Asset->Title = NSLOCTEXT("Menu", "Play", "Play");
	Mod.Save(Package, TEXT("Workbench/Gathered"));

	const TSharedRef<SQuorvelTranslationWorkbench> NoTarget = Open();
	NoTarget->OnGatherClicked();
	EXPECT_EQ(NoTarget->GetStatusText(), Make(Texts::GatherNeedsTarget).ToString());

	DeclareWithCatalog({TEXT("fr")});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	ASSERT_EQ(Panel->GetTargetCulture(), FString(TEXT("fr")));
	Panel->OnGatherClicked();
	EXPECT_TRUE(Panel->AreModTextsGathered());
	EXPECT_EQ(Describe(Panel->GetRows()), (std::vector<std::string>{ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play||"))}));
	EXPECT_TRUE(Panel->IsDirty());
	EXPECT_EQ(Panel->GetStatusText(),
		FText::Format(Make(Texts::Gathered), FText::AsNumber(1), QuorvelTranslations::CultureDisplayName(TEXT("en"))).ToString());
}

TEST_F(QuorvelTranslationWorkbenchTest, TranslationOnlyModsShowGameTextsOnly)
{
	FQuorvelTranslationFixture Translation(FQuorvelTranslationFixture::EModType::Translation);
	const std::string Text = QuorvelLocalizationFixture::CatalogText("fr", {});
	WriteBytes(Translation.PayloadFile(TEXT("fr")), std::vector<uint8>(Text.begin(), Text.end()));
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = SNew(SQuorvelTranslationWorkbench).Contract(Translation.Contract).ProjectPath(Translation.ProjectFile());
	ASSERT_TRUE(Panel->IsContextLoaded()) << ToUtf8(Panel->GetStatusText());
	EXPECT_FALSE(Panel->IsModTextsMode());
	EXPECT_FALSE(Panel->AreModTextsAvailable());
	EXPECT_FALSE(FWidgetHarness::IsEnabled(FWidgetHarness(Panel).FindByTag(TEXT("Quorvel.Localization.ModTexts")).ToSharedRef()));
	EXPECT_EQ(Describe(Panel->GetRows()), (std::vector<std::string>{"Game|Greeting|Hello||"}));
}

// A stale row whose text is still published can take the current source; an obsolete one can be
// removed from the draft after a question.
TEST_F(QuorvelTranslationWorkbenchTest, StaleRowsAreAcceptedOrRemoved)
{
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = OpenStaleDraft();
	ASSERT_EQ(Panel->GetRows().Num(), 3);
	const FWidgetHarness Harness(Panel);
	const TSharedRef<SWidget> Accept = Harness.FindByTag(TEXT("Quorvel.Localization.AcceptSource")).ToSharedRef();
	const TSharedRef<SWidget> Remove = Harness.FindByTag(TEXT("Quorvel.Localization.RemoveObsolete")).ToSharedRef();

	Panel->OnTextSelectionChanged(Panel->GetRows()[2], ESelectInfo::Direct);
	EXPECT_FALSE(FWidgetHarness::IsEnabled(Accept)) << "the text is no longer published";
	FDialogScript::Get().AnswerMessage(EAppReturnType::No);
	EXPECT_TRUE(FWidgetHarness(Panel).Click(Remove));
	EXPECT_EQ(Panel->GetRows().Num(), 3);
	FDialogScript::Get().AnswerMessage(EAppReturnType::Yes);
	EXPECT_TRUE(FWidgetHarness(Panel).Click(Remove));
	EXPECT_EQ(Panel->GetRows().Num(), 2);
	EXPECT_FALSE(Panel->GetSelectedRow().IsValid());
	EXPECT_EQ(Describe(Panel->GetDraftEntries()), (std::vector<std::string>{"Game|Changed|Old source|Kyu"}));

	Panel->OnTextSelectionChanged(Panel->GetRows()[1], ESelectInfo::Direct);
	ASSERT_TRUE(Panel->GetSelectedRow()->bStale);
	EXPECT_TRUE(FWidgetHarness(Panel).Click(Accept));
	EXPECT_FALSE(Panel->GetSelectedRow()->bStale);
	EXPECT_TRUE(Panel->IsDirty());
	EXPECT_EQ(Describe(Panel->BuildDraftCatalog().Entries), (std::vector<std::string>{"Game|Changed|New source|Kyu"}));
}

// A text typed into a stale row is not saved until its source is accepted, but it stays in the
// row and counts as unsaved; accepting the source makes it part of what a save writes.
TEST_F(QuorvelTranslationWorkbenchTest, TextTypedIntoStaleRowsIsKeptAndCounted)
{
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = OpenStaleDraft();
	ASSERT_EQ(Panel->GetRows().Num(), 3);
	const FRowPtr Changed = Panel->GetRows()[1];
	const FRowPtr Gone = Panel->GetRows()[2];
	ASSERT_TRUE(Changed->bStale && Gone->bStale);
	EXPECT_EQ(Panel->CountUnsavedStaleEdits(), 0);
	Panel->OnTextSelectionChanged(Changed, ESelectInfo::Direct);
	Panel->OnTranslationChanged(FText::FromString(TEXT("Atarashii")));
	Panel->OnTextSelectionChanged(Gone, ESelectInfo::Direct);
	Panel->OnTranslationChanged(FText::FromString(TEXT("Mou nai")));
	EXPECT_EQ(Panel->CountUnsavedStaleEdits(), 2);
	EXPECT_EQ(Describe(Panel->BuildDraftCatalog().Entries), (std::vector<std::string>{"Game|Changed|Old source|Kyu", "Game|Gone|Removed|Old"}))
		<< "stale rows keep their saved entries";
	EXPECT_EQ(Changed->Translation, FString(TEXT("Atarashii")));
	Panel->OnTranslationChanged(FText::FromString(TEXT("Old")));
	EXPECT_EQ(Panel->CountUnsavedStaleEdits(), 1) << "typing the saved text back leaves nothing unsaved there";

	Panel->OnTextSelectionChanged(Changed, ESelectInfo::Direct);
	Panel->OnAcceptSourceClicked();
	EXPECT_EQ(Panel->CountUnsavedStaleEdits(), 0);
	EXPECT_EQ(Describe(Panel->BuildDraftCatalog().Entries), (std::vector<std::string>{"Game|Gone|Removed|Old", "Game|Changed|New source|Atarashii"}));
}

// A diagnostic of a language's payload opens that language in game texts at the named text.
TEST_F(QuorvelTranslationWorkbenchTest, OpensTheTextOfADiagnostic)
{
	DeclareWithCatalog({TEXT("fr"), TEXT("ja")});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	Panel->SetSearchText(TEXT("nothing matches"));
	Panel->OpenAtDiagnostic(TEXT("Translations/ja.json"), TEXT("game::GREETING"));
	EXPECT_FALSE(Panel->IsModTextsMode());
	EXPECT_EQ(Panel->GetTargetCulture(), FString(TEXT("ja")));
	EXPECT_EQ(Panel->GetVisibleRows().Num(), 1);
	ASSERT_TRUE(Panel->GetSelectedRow().IsValid());
	EXPECT_EQ(Panel->GetSelectedRow()->Key, FString(TEXT("Greeting")));
}

// Preview installs the draft for the game's texts in the target language and restores the
// engine's earlier game-language preview afterwards; the editor's culture never moves.
TEST_F(QuorvelTranslationWorkbenchTest, PreviewShowsTheDraftAndRestoresTheEngineState)
{
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	const FString EditorCulture = FInternationalization::Get().GetCurrentCulture()->GetName();
	Manager.ConfigureGameLocalizationPreviewLanguage(TEXT("de"));
	Manager.EnableGameLocalizationPreview(TEXT("de"));

	DeclareWithCatalog({TEXT("fr")});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	Panel->SetTextMode(false);
	Panel->OnTranslationChanged(FText::FromString(TEXT("Bonjour")));
	Panel->PreviewGameTranslation();
	Panel->PreviewGameTranslation();
	EXPECT_TRUE(Panel->IsPreviewing());
	EXPECT_EQ(Panel->GetStatusText(), QuorvelTranslations::PickCultureVariant(TEXT("Previewing the game translation. The editor interface language is unchanged."),
										  TEXT("Previewing translated game text. The editor UI language is unchanged."))
										  .ToString());
	EXPECT_EQ(Manager.GetConfiguredGameLocalizationPreviewLanguage(), FString(TEXT("fr")));
	EXPECT_TRUE(Manager.IsGameLocalizationPreviewEnabled());
	EXPECT_EQ(FInternationalization::Get().GetCurrentCulture()->GetName(), EditorCulture);

	Panel->OnStopPreviewClicked();
	EXPECT_FALSE(Panel->IsPreviewing());
	EXPECT_EQ(Manager.GetConfiguredGameLocalizationPreviewLanguage(), FString(TEXT("de")));
	EXPECT_TRUE(Manager.IsGameLocalizationPreviewEnabled());

	// A culture the engine does not know installs nothing.
	Panel->LoadDraftCatalog(QuorvelLocalizationFixture::Catalog(TEXT("zz-ZZ"), {}));
	Panel->PreviewGameTranslation();
	EXPECT_FALSE(Panel->IsPreviewing());
	EXPECT_EQ(Panel->GetStatusText(), QuorvelTranslations::PickCultureVariant(TEXT("This engine installation cannot preview the selected language. You can still save translations."),
										  TEXT("This engine cannot preview this culture; the catalog can still be saved."))
										  .ToString());
	Manager.DisableGameLocalizationPreview();
	Manager.ConfigureGameLocalizationPreviewLanguage(FString());
}

// Export writes the request as ".po" (a name without extension gets one); importing that file
// brings its translations back into the draft, which is then unsaved.
TEST_F(QuorvelTranslationWorkbenchTest, ExportsAndImportsThroughTheFileDialogs)
{
	DeclareWithCatalog({TEXT("fr")}, {Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Jouer"))});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	const FString Chosen = Mod.Root() / TEXT("exported");
	FDialogScript::Get().AnswerFiles({Chosen});
	Panel->OnExportClicked();
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::Exported).ToString());
	ASSERT_TRUE(FPaths::FileExists(Chosen + TEXT(".po")));

	Panel->OnTranslationChanged(FText::FromString(TEXT("Lancer")));
	const int64 Revision = Panel->GetDraftRevision();
	FDialogScript::Get().AnswerFiles({Chosen + TEXT(".po")});
	Panel->OnImportClicked();
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::Imported).ToString());
	EXPECT_EQ(Describe(Panel->GetRows()), (std::vector<std::string>{ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play|Jouer|T"))}));
	EXPECT_TRUE(Panel->IsDirty());
	EXPECT_GT(Panel->GetDraftRevision(), Revision);

	// A file with another Mod's text changes nothing.
	const FString Other = TEXT("QV_fedcba9876543210fedcba9876543210:Menu");
	const std::string Text = QuorvelLocalizationFixture::CatalogText("fr", {Entry(Other, TEXT("Play"), TEXT("Play"), TEXT("Autre"))});
	WriteBytes(Mod.Root() / TEXT("other.json"), std::vector<uint8>(Text.begin(), Text.end()));
	FDialogScript::Get().AnswerFiles({Mod.Root() / TEXT("other.json")});
	Panel->OnImportClicked();
	EXPECT_EQ(Panel->GetStatusText(), FString(QuorvelLocalization::Messages::ForeignNamespace));
	EXPECT_EQ(Describe(Panel->GetRows()), (std::vector<std::string>{ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play|Jouer|T"))}));
}

namespace
{
	constexpr int32 MaxToolPumps = 50000000;

	// What a combo button's face reads.
	FString Face(const TSharedRef<SComboButton>& Combo)
	{
		const TSharedPtr<SWidget> Text = FWidgetHarness(Combo).FindByType(TEXT("STextBlock"));
		return Text.IsValid() ? FWidgetHarness::GetText(Text.ToSharedRef()) : FString();
	}

	// The workbench with the Mod editor distribution's engine folder, so that Save runs the tool
	// stand-in's "save-source" on an editable source package named by ".source-state.json".
	class QuorvelTranslationSourceSaveTest : public QuorvelTranslationWorkbenchTest
	{
	protected:
		void SetUp() override
		{
			QuorvelTranslationWorkbenchTest::SetUp();
			FPaths::SetEngineDir(FString(TEXT(QUORVEL_AUTHORING_DISTRIBUTION)) / TEXT("Engine/"));
			WriteSource(true);
			WriteText(Mod.ModDir() / TEXT(".source-state.json"), FString::Printf(TEXT("{\"source\": \"%s\"}"), *SourceFile()));
		}

		FString SourceFile() const { return Mod.Root() / TEXT("Library/Mod Ü.umod"); }
		// An editable source of the fixture's Mod, or one the tool refuses.
		void WriteSource(bool bEditable) const
		{
			WriteText(SourceFile(), FString::Printf(TEXT("{\"editableSource\": %s, \"id\": \"%s\", \"gameId\": \"arena\"}"), bEditable ? TEXT("true") : TEXT("false"),
										*FQuorvelTranslationFixture::ModId()));
		}
		static void WriteText(const FString& Path, const FString& Text)
		{
			IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
			ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM)) << ToUtf8(Path);
		}
		// The source package's copy of a workspace file, empty when it carries none.
		FString SavedInSource(const TCHAR* Name) const
		{
			FString Text;
			TSharedPtr<FJsonObject> Source;
			const TSharedPtr<FJsonObject>* Files = nullptr;
			FString File;
			if (FFileHelper::LoadFileToString(Text, *SourceFile()) && FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Source) && Source.IsValid() &&
				Source->TryGetObjectField(TEXT("workspaceFiles"), Files))
			{
				(*Files)->TryGetStringField(Name, File);
			}
			return File;
		}
		static bool WaitForSourceSave(const TSharedRef<SQuorvelTranslationWorkbench>& Panel)
		{
			return FTestPump::PumpUntil([&Panel]() { return !Panel->IsSourceSaveRunning(); }, MaxToolPumps, 0.0f);
		}

		FScopedPathOverrides PathsBefore;
	};
}

// Save writes the language into the workspace, then the tool puts the workspace into the source
// package; while it runs nothing can be edited and the tab may not close. A failing tool leaves
// the draft unsaved and Save retries; without a source state the translations stay in the
// workspace.
TEST_F(QuorvelTranslationSourceSaveTest, SaveEndsInTheSourcePackage)
{
	DeclareWithCatalog({TEXT("fr")}, {Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Jouer"))});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	FWidgetHarness Harness(Panel);
	const TSharedRef<SWidget> Save = Harness.FindByTag(TEXT("Quorvel.Localization.Save")).ToSharedRef();
	Panel->OnTranslationChanged(FText::FromString(TEXT("Lancer\nla partie")));
	ASSERT_TRUE(Harness.Click(Save)) << ToUtf8(Harness.GetLastError());
	EXPECT_TRUE(Panel->IsSourceSaveRunning());
	EXPECT_TRUE(FQuorvelToolTasks::Get().IsModOperationRunning()) << "no Mod action starts beside the panel's save";
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::SavingSource).ToString());
	EXPECT_FALSE(Panel->CanEdit());
	EXPECT_FALSE(Panel->CanClose()) << "the tab stays open while the tool runs";
	EXPECT_FALSE(FWidgetHarness::IsEnabled(Harness.FindByTag(TEXT("Quorvel.Localization.SourceLanguage")).ToSharedRef()));
	ASSERT_TRUE(WaitForSourceSave(Panel));
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::Saved).ToString());
	EXPECT_FALSE(Panel->IsDirty());
	EXPECT_FALSE(Panel->IsSourceSavePending());
	EXPECT_TRUE(Panel->CanEdit());
	FString Payload;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Payload, *Mod.PayloadFile(TEXT("fr"))));
	EXPECT_NE(Payload.Find(TEXT("Lancer\\nla partie")), INDEX_NONE);
	EXPECT_EQ(SavedInSource(TEXT("Translations/fr.json")), Payload);
	FString Template;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Template, *Mod.TemplateFile()));
	EXPECT_EQ(SavedInSource(TEXT("manifest.template.json")), Template);

	// The tool refuses the source: the translations stay in the workspace and Save retries.
	WriteSource(false);
	FString Refused;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Refused, *SourceFile()));
	Panel->OnTranslationChanged(FText::FromString(TEXT("Jouer")));
	Panel->OnSaveClicked();
	ASSERT_TRUE(WaitForSourceSave(Panel));
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::SourceSaveFailed).ToString());
	EXPECT_TRUE(Panel->IsDirty());
	EXPECT_TRUE(Panel->IsSourceSavePending());
	FString After;
	ASSERT_TRUE(FFileHelper::LoadFileToString(After, *SourceFile()));
	EXPECT_EQ(After, Refused) << "a refused source is left as it was";
	WriteSource(true);
	ASSERT_TRUE(Harness.Click(Save)) << ToUtf8(Harness.GetLastError());
	ASSERT_TRUE(WaitForSourceSave(Panel));
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::Saved).ToString());
	EXPECT_FALSE(Panel->IsSourceSavePending());
	EXPECT_NE(SavedInSource(TEXT("Translations/fr.json")).Find(TEXT("\"Jouer\"")), INDEX_NONE);

	// Without a source state the save of the workspace stands and the draft stays unsaved.
	IFileManager::Get().Delete(*(Mod.ModDir() / TEXT(".source-state.json")));
	Panel->OnTranslationChanged(FText::FromString(TEXT("Commencer")));
	Panel->OnSaveClicked();
	EXPECT_FALSE(Panel->IsSourceSaveRunning());
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::MissingSource).ToString());
	EXPECT_TRUE(Panel->IsDirty());
	ASSERT_TRUE(FFileHelper::LoadFileToString(Payload, *Mod.PayloadFile(TEXT("fr"))));
	EXPECT_NE(Payload.Find(TEXT("Commencer")), INDEX_NONE);

	// A source state that names no source package is none: no tool runs on an empty path.
	WriteText(Mod.ModDir() / TEXT(".source-state.json"), TEXT("{\"source\": \"\"}"));
	Panel->OnSaveClicked();
	EXPECT_FALSE(Panel->IsSourceSaveRunning());
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::MissingSource).ToString());
	EXPECT_TRUE(Panel->IsDirty());
	EXPECT_FALSE(FQuorvelToolTasks::Get().IsModOperationRunning());
}

// Save writes every text but the stale rows, whose entries the Contract no longer takes: the other
// edits are saved, the stale typing stays in the draft, which stays unsaved, and a notification
// counts it. Any other refused entry still refuses the whole save.
TEST_F(QuorvelTranslationSourceSaveTest, SaveLeavesStaleRowsOutAndKeepsTheirTyping)
{
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = OpenStaleDraft();
	ASSERT_EQ(Panel->GetRows().Num(), 3);
	const FRowPtr Greeting = Panel->GetRows()[0];
	const FRowPtr Changed = Panel->GetRows()[1];
	Panel->OnTextSelectionChanged(Greeting, ESelectInfo::Direct);
	Panel->OnTranslationChanged(FText::FromString(TEXT("Konnichiwa")));
	Panel->OnTextSelectionChanged(Changed, ESelectInfo::Direct);
	Panel->OnTranslationChanged(FText::FromString(TEXT("Atarashii")));
	FSlateNotificationManager::Get().ResetForTests();
	Panel->OnSaveClicked();
	ASSERT_TRUE(WaitForSourceSave(Panel));
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::Saved).ToString());
	FQuorvelTranslationCatalog Saved;
	FString Error;
	ASSERT_TRUE(QuorvelTranslations::LoadCatalog(Mod.ProjectFile(), TEXT("ja"), Mod.Contract, Saved, Error)) << ToUtf8(Error);
	EXPECT_EQ(Describe(Saved.Entries), (std::vector<std::string>{"Game|Greeting|Hello|Konnichiwa"}));
	EXPECT_EQ(Changed->Translation, FString(TEXT("Atarashii")));
	EXPECT_TRUE(Changed->bStale);
	EXPECT_TRUE(Panel->IsDirty());
	ASSERT_EQ(FSlateNotificationManager::Get().GetHistory().Num(), 1);
	EXPECT_EQ(FSlateNotificationManager::Get().GetHistory()[0]->GetText().ToString(), FText::Format(Make(Texts::StaleEditsUnsaved), FText::AsNumber(1)).ToString());

	// A repeated identity is refused as before, stale rows or not.
	Panel->LoadDraftCatalog(QuorvelLocalizationFixture::Catalog(TEXT("ja"), {Entry(TEXT("Game"), TEXT("Changed"), TEXT("Old source"), TEXT("Kyu")),
																			Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Asobu")),
																			Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Hajimeru"))}));
	FSlateNotificationManager::Get().ResetForTests();
	Panel->OnSaveClicked();
	EXPECT_EQ(Panel->GetStatusText(), FString(QuorvelLocalization::Messages::BadIdentity) + Own(TEXT("Menu")) + TEXT("::Play"));
	EXPECT_EQ(FSlateNotificationManager::Get().GetHistory().Num(), 0);
}

// Closing the panel while the tool runs ends the tool and everything it started, and the run's
// end never reaches the closed panel.
TEST_F(QuorvelTranslationSourceSaveTest, ClosingThePanelEndsARunningSourceSave)
{
	const FString Engine = Mod.Root() / TEXT("Engine");
	FPaths::SetEngineDir(Engine + TEXT("/"));
	const FString Tool = Engine / TEXT("Quorvel/Tools/QuorvelTool/QuorvelTool.exe");
	// The tool marks its start, waits while "block" exists (in a child shell), then marks its end.
	WriteText(Tool, FString::Printf(TEXT("#!/bin/sh\nd=\"%s\"\n: > \"$d/started\"\nsh -c 'while [ -f \"$0/block\" ]; do sleep 0.01; done' \"$d\"\n: > \"$d/finished\"\n"),
						*Mod.Root()));
	ASSERT_EQ(chmod(TCHAR_TO_UTF8(*Tool), 0755), 0);
	WriteText(Mod.Root() / TEXT("block"), TEXT(""));
	DeclareWithCatalog({TEXT("fr")});
	TSharedPtr<SQuorvelTranslationWorkbench> Panel = Open();
	Panel->OnTranslationChanged(FText::FromString(TEXT("Bonjour")));
	Panel->OnSaveClicked();
	ASSERT_TRUE(Panel->IsSourceSaveRunning());
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return FPaths::FileExists(Mod.Root() / TEXT("started")); }, MaxToolPumps, 0.0f));
	const TWeakPtr<SQuorvelTranslationWorkbench> Weak = Panel;
	Panel.Reset();
	EXPECT_FALSE(Weak.IsValid());
	// The tool and its child were ended before the panel was gone: unblocked, none goes on.
	IFileManager::Get().Delete(*(Mod.Root() / TEXT("block")));
	FTestPump::PumpTimes(10, 0.0f);
	EXPECT_FALSE(FPaths::FileExists(Mod.Root() / TEXT("finished")));
}

// A package saved just before Save owes a background source save of the same source package: the
// panel's own "save-source" starts only once that save has ended (the owed one starts at once), and
// until then the panel counts as saving: nothing can be edited, replaced or closed.
TEST_F(QuorvelTranslationSourceSaveTest, SaveWaitsWhileABackgroundSourceSaveIsOwedOrRunning)
{
	struct FStepMode
	{
		EAsyncTaskMode Previous = FAsyncTaskRunner::GetMode();
		FStepMode() { FAsyncTaskRunner::SetMode(EAsyncTaskMode::Step); }
		~FStepMode() { FAsyncTaskRunner::SetMode(Previous); }
	} Step;
	const FString Engine = Mod.Root() / TEXT("Engine");
	FPaths::SetEngineDir(Engine + TEXT("/"));
	const FString Tool = Engine / TEXT("Quorvel/Tools/QuorvelTool/QuorvelTool.exe");
	const FString Started = Mod.Root() / TEXT("started");
	WriteText(Tool, FString::Printf(TEXT("#!/bin/sh\n: > \"%s\"\n"), *Started));
	ASSERT_EQ(chmod(TCHAR_TO_UTF8(*Tool), 0755), 0);

	// The editor's queue with a scripted background run that notes whether the panel's tool had
	// started by then.
	FQuorvelSourceSaveQueue Queue;
	TArray<bool> PanelToolStartedAtBackgroundRun;
	Queue.PrepareCommand = [](FQuorvelToolCommand& Command, FString&) {
		Command.Executable = TEXT("tool");
		return true;
	};
	Queue.Runner = [&](const FQuorvelToolCommand&) {
		PanelToolStartedAtBackgroundRun.Add(FPaths::FileExists(Started));
		FQuorvelToolRunResult Result;
		Result.bLaunched = true;
		return Result;
	};
	DeclareWithCatalog({TEXT("fr")});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = SNew(SQuorvelTranslationWorkbench)
																.Contract(Mod.Contract)
																.ProjectPath(Mod.ProjectFile())
																.AwaitSourceSaves([&Queue](TFunction<void(bool)> Then) { return Queue.AwaitIdle(MoveTemp(Then)); });

	Queue.Request();
	Panel->OnTranslationChanged(FText::FromString(TEXT("Bonjour")));
	Panel->OnSaveClicked();
	EXPECT_TRUE(Panel->IsSourceSaveRunning());
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::SavingSource).ToString());
	EXPECT_FALSE(Panel->CanEdit());
	EXPECT_FALSE(Panel->CanClose());
	EXPECT_FALSE(Panel->ConfirmDraftSwitch());
	EXPECT_TRUE(Queue.IsSaving()) << "the owed background save starts at once";

	// The editor's ticker pumps the queue while the panel waits; then the panel's tool runs.
	ASSERT_TRUE(FTestPump::PumpUntil([&]() {
		Queue.Pump(false);
		return !Panel->IsSourceSaveRunning();
	}, MaxToolPumps, 0.0f));
	EXPECT_EQ(PanelToolStartedAtBackgroundRun, TArray<bool>{false});
	EXPECT_TRUE(FPaths::FileExists(Started));
	EXPECT_EQ(Panel->GetStatusText(), Make(Texts::Saved).ToString());
	EXPECT_FALSE(Panel->IsSourceSavePending());
	EXPECT_TRUE(Panel->CanEdit());

	// Nothing owed: the panel's tool starts at once.
	IFileManager::Get().Delete(*Started);
	Panel->OnTranslationChanged(FText::FromString(TEXT("Salut")));
	Panel->OnSaveClicked();
	EXPECT_FALSE(Queue.HasWork());
	ASSERT_TRUE(FTestPump::PumpUntil([&]() { return !Panel->IsSourceSaveRunning(); }, MaxToolPumps, 0.0f));
	EXPECT_TRUE(FPaths::FileExists(Started));
	EXPECT_EQ(PanelToolStartedAtBackgroundRun.Num(), 1);

	// Closed while it waits: the end of the background save never reaches it.
	Queue.Request();
	TSharedPtr<SQuorvelTranslationWorkbench> Waiting = SNew(SQuorvelTranslationWorkbench)
														 .Contract(Mod.Contract)
														 .ProjectPath(Mod.ProjectFile())
														 .AwaitSourceSaves([&Queue](TFunction<void(bool)> Then) { return Queue.AwaitIdle(MoveTemp(Then)); });
	IFileManager::Get().Delete(*Started);
	Waiting->OnTranslationChanged(FText::FromString(TEXT("Coucou")));
	Waiting->OnSaveClicked();
	ASSERT_TRUE(Waiting->IsSourceSaveRunning());
	Waiting.Reset();
	FTestPump::Pump(0.0f);
	Queue.Pump(false);
	FTestPump::PumpTimes(3, 0.0f);
	EXPECT_FALSE(Queue.HasWork());
	EXPECT_EQ(PanelToolStartedAtBackgroundRun, (TArray<bool>{false, false}));
	EXPECT_FALSE(FPaths::FileExists(Started)) << "no tool of a closed panel";
}

// The source language menu lists the collectable languages in order as plain entries; a choice
// closes it, rebuilds the rows with that language's reference texts and is a new request.
TEST_F(QuorvelTranslationWorkbenchTest, SourceLanguageMenuOffersTheCollectableLanguages)
{
	Mod.Contract->bLocalizationCulturePermissions = true;
	Mod.Contract->PublicLocalizationCultures = {TEXT("zh-Hans"), TEXT("en"), TEXT("ja")};
	Mod.Contract->PublicLocalizedTexts[0].LocalizedSources.Add(TEXT("ja"), TEXT("こんにちは"));
	Mod.Contract->PublicLocalizedTexts[0].LocalizedSources.Add(TEXT("en"), TEXT("Hello"));
	DeclareWithCatalog({TEXT("fr")});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	FWidgetHarness Harness(Panel);
	const TSharedRef<SComboButton> Combo = StaticCastSharedRef<SComboButton>(Harness.FindByTag(TEXT("Quorvel.Localization.SourceLanguage")).ToSharedRef());
	EXPECT_FALSE(FWidgetHarness::IsEnabled(Combo)) << "Mod texts have one source language";
	EXPECT_EQ(Face(Combo), Make(Texts::ModOriginals).ToString());

	Panel->SetTextMode(false);
	ASSERT_TRUE(FWidgetHarness::IsEnabled(Combo));
	EXPECT_EQ(Panel->GetSourceCulture(), FString(TEXT("en")));
	Combo->SetIsOpen(true);
	ASSERT_TRUE(Combo->GetMenuWidget().IsValid());
	const TArray<TSharedRef<SWidget>> Entries = FWidgetHarness(Combo->GetMenuWidget().ToSharedRef()).FindAllByType(TEXT("SMenuEntryBlock"));
	TArray<FString> Labels;
	for (const TSharedRef<SWidget>& Item : Entries)
	{
		const SMenuEntryBlock& Block = static_cast<const SMenuEntryBlock&>(Item.Get());
		Labels.Add(Block.GetDisplayText().ToString());
		EXPECT_FALSE(Block.GetIcon().IsSet());
		EXPECT_TRUE(Item->GetToolTipText().IsEmpty());
	}
	EXPECT_EQ(Labels, (TArray<FString>{QuorvelTranslations::CultureDisplayName(TEXT("zh-Hans")).ToString(), QuorvelTranslations::CultureDisplayName(TEXT("en")).ToString(),
						  QuorvelTranslations::CultureDisplayName(TEXT("ja")).ToString()}));
	const int64 Revision = Panel->GetDraftRevision();
	ASSERT_TRUE(Harness.Click(Entries[2])) << ToUtf8(Harness.GetLastError());
	EXPECT_FALSE(Combo->IsOpen());
	EXPECT_EQ(Panel->GetSourceCulture(), FString(TEXT("ja")));
	EXPECT_GT(Panel->GetDraftRevision(), Revision);
	ASSERT_EQ(Panel->GetRows().Num(), 1);
	EXPECT_EQ(Panel->GetRows()[0]->Reference, FString(TEXT("こんにちは")));
	EXPECT_EQ(Face(Combo), QuorvelTranslations::CultureDisplayName(TEXT("ja")).ToString());
}

// The panel's sections stand top to bottom as the author reads them, the three panes share the
// splitter 0.22 / 0.36 / 0.42, and in a Chinese editor every table text shows its Chinese form,
// CJK translations included.
TEST_F(QuorvelTranslationWorkbenchTest, LaysOutItsSectionsAndSpeaksTheEditorsLanguage)
{
	QuorvelEditorTextTable::Register();
	FInternationalization& I18N = FInternationalization::Get();
	const FString Previous = I18N.GetCurrentCulture()->GetName();
	ASSERT_TRUE(I18N.SetCurrentCulture(TEXT("zh-Hans")));
	DeclareWithCatalog({TEXT("fr")}, {Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("开始游戏"))});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	FWidgetHarness Harness(Panel);

	const TArray<TSharedRef<SWidget>> Walked = Harness.Walk();
	const auto Position = [&Walked, &Harness](const TCHAR* Tag) {
		const TSharedPtr<SWidget> Found = Harness.FindByTag(Tag);
		return Found.IsValid() ? Walked.IndexOfByKey(Found.ToSharedRef()) : INDEX_NONE;
	};
	const TCHAR* const TopToBottom[] = {TEXT("Quorvel.Localization.ModTexts"), TEXT("Quorvel.Localization.SourceLanguage"), TEXT("Quorvel.Localization.Save"),
		TEXT("Quorvel.Localization.Count"), TEXT("Quorvel.Localization.Preview"), TEXT("Quorvel.Localization.AddLanguage"), TEXT("Quorvel.Localization.Languages"),
		TEXT("Quorvel.Localization.RemoveLanguage"), TEXT("Quorvel.Localization.Search"), TEXT("Quorvel.Localization.Texts"), TEXT("Quorvel.Localization.Translation"),
		TEXT("Quorvel.Localization.AcceptSource"), TEXT("Quorvel.Localization.RemoveObsolete"), TEXT("Quorvel.Localization.Status")};
	int32 Last = INDEX_NONE;
	for (const TCHAR* Tag : TopToBottom)
	{
		const int32 At = Position(Tag);
		EXPECT_GT(At, Last) << ToUtf8(Tag);
		Last = At;
	}

	const TSharedRef<SBorder> Root = StaticCastSharedRef<SBorder>(Harness.FindByType(TEXT("SBorder")).ToSharedRef());
	EXPECT_EQ(Root->GetBorderImage()->GetResourceName(), FName(TEXT("Brushes.Panel")));
	EXPECT_EQ(Root->GetPadding(), FMargin(16.0f));
	const TSharedRef<SSplitter> Splitter = StaticCastSharedRef<SSplitter>(Harness.FindByType(TEXT("SSplitter")).ToSharedRef());
	ASSERT_EQ(Splitter->NumSlots(), 3);
	const float Shares[] = {0.22f, 0.36f, 0.42f};
	for (int32 Pane = 0; Pane < 3; ++Pane)
	{
		const FPanelSlot& Slot = Splitter->GetSlots()[Pane];
		EXPECT_FLOAT_EQ(Slot.Value, Shares[Pane]);
		const TSharedRef<SBorder> Border = StaticCastSharedRef<SBorder>(Slot.Widget.ToSharedRef());
		EXPECT_EQ(Border->GetBorderImage()->GetResourceName(), FName(TEXT("Brushes.Recessed")));
		EXPECT_EQ(Border->GetPadding(), FMargin(12.0f));
	}

	TSet<FString> Shown;
	for (const TSharedRef<SWidget>& Widget : Walked)
	{
		Shown.Add(FWidgetHarness::GetText(Widget));
	}
	for (const FQuorvelTextId& Id : {Texts::ModTexts, Texts::GameTexts, Texts::SourceLanguage, Texts::ModOriginals, Texts::Gather, Texts::Save, Texts::ImportFiles,
			 Texts::ExportFiles, Texts::PreviewShort, Texts::Targets, Texts::AddLanguage, Texts::RemoveLanguageShort, Texts::ReferenceSource, Texts::Translation})
	{
		const FQuorvelEditorTextRow* Row = QuorvelEditorTextTable::Find(Id.Namespace, Id.Key);
		ASSERT_NE(Row, nullptr) << ToUtf8(Id.Key);
		EXPECT_TRUE(Shown.Contains(Row->Chinese)) << ToUtf8(Id.Key);
		EXPECT_FALSE(Shown.Contains(Id.English)) << ToUtf8(Id.Key);
	}
	EXPECT_TRUE(Shown.Contains(TEXT("开始游戏")));
	I18N.SetCurrentCulture(Previous);
}
