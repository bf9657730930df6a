#include "Translation/QuorvelTranslationDraft.h"

#include "Common/QuorvelEditorTexts.h"
#include "Policy/QuorvelTranslationWorkspace.h"
#include "Workspace/QuorvelSourceSaveQueue.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelContract.h"
#include "QuorvelTranslationDraftFixture.h"
#include "QuorvelTranslationTestTypes.h"

#include "Async/Async.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Widgets/Notifications/SNotificationList.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace QuorvelTranslationDraftTesting;

namespace
{
	namespace Texts = QuorvelEditorTexts::Localization;
	using QuorvelEditorTexts::Make;

	using QuorvelTranslationDraftTest = FTranslationDraftTest;
	using QuorvelTranslationDraftSaveTest = FTranslationSourceSaveTest;
}

TEST_F(QuorvelTranslationDraftTest, OpensOnTheModContext)
{
	const TSharedRef<FQuorvelTranslationDraft> Empty = OpenDraft();
	EXPECT_TRUE(Empty->IsContextLoaded());
	EXPECT_TRUE(Empty->CanEdit());
	EXPECT_TRUE(Empty->IsModTextsMode());
	EXPECT_EQ(Empty->GetSourceCulture(), FString(TEXT("en")));
	EXPECT_EQ(Empty->GetStatusText(), Make(Texts::ModEmptyReady).ToString());
	EXPECT_EQ(Empty->GetPluginName(), FQuorvelTranslationFixture::PluginName());

	// Without a Contract (and none in the settings) nothing can be edited and the reason shows.
	const TSharedRef<FQuorvelTranslationDraft> NoContract = OpenDraft(nullptr);
	EXPECT_FALSE(NoContract->IsContextLoaded());
	EXPECT_FALSE(NoContract->CanEdit());
	EXPECT_EQ(NoContract->GetStatusText(), Make(Texts::MissingModContext).ToString());

	// A declared language loads at once; its row carries the stored counts.
	DeclareWithCatalog({TEXT("fr"), TEXT("de")},
		{Entry(QuorvelLocalizationFixture::GameNamespace, QuorvelLocalizationFixture::GreetingKey, TEXT("Hello"), TEXT("Bonjour")),
			Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Jouer")), Entry(Own(TEXT("Menu")), TEXT("Quit"), TEXT("Quit"), TEXT("QUIT"))});
	const TSharedRef<FQuorvelTranslationDraft> Declared = OpenDraft();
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

TEST_F(QuorvelTranslationDraftTest, GameTextsShowPublishedThenObsoleteRows)
{
	QuorvelLocalizationFixture::Publish(*Mod.Contract, TEXT("Game"), TEXT("Changed"), TEXT("New source"));
	QuorvelLocalizationFixture::Publish(*Mod.Contract, TEXT("Game"), TEXT("Open"), TEXT("Open"));
	const TSharedRef<FQuorvelTranslationDraft> Draft = OpenDraft();
	ASSERT_TRUE(Draft->CanEdit());
	Draft->SetTextMode(false);
	EXPECT_EQ(Draft->GetStatusText(), Make(Texts::GameSourceReady).ToString());
	const int64 Revision = Draft->GetRevision();
	Draft->LoadDraftCatalog(QuorvelLocalizationFixture::Catalog(TEXT("ja"),
		{Entry(TEXT("Game"), TEXT("Gone"), TEXT("Removed"), TEXT("Old")), Entry(TEXT("game"), TEXT("greeting"), TEXT("hello"), TEXT("Konnichiwa")),
			Entry(TEXT("Game"), TEXT("Changed"), TEXT("Old source"), TEXT("Kyu")), Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Asobu"))}));
	// One for the load and one for selecting its first row.
	EXPECT_EQ(Draft->GetRevision(), Revision + 2);
	EXPECT_EQ(Draft->GetTargetCulture(), FString(TEXT("ja")));
	EXPECT_EQ(Describe(Draft->GetRows()), (std::vector<std::string>{
											  "Game|Greeting|Hello|Konnichiwa|T",
											  "Game|Changed|New source|Kyu|TS",
											  "Game|Open|Open||",
											  "Game|Gone|Removed|Old|TS",
										  }));
	ASSERT_EQ(Draft->GetSelectedRow(), Draft->GetRows()[0]);

	// Untranslated rows drop their entries and add none; stale rows leave theirs; translated rows
	// go after what is kept.
	Draft->SetTranslation(TEXT("Yaa"));
	EXPECT_TRUE(Draft->IsDirty());
	EXPECT_EQ(Describe(Draft->BuildDraftCatalog().Entries), (std::vector<std::string>{
																 "Game|Gone|Removed|Old",
																 "Game|Changed|Old source|Kyu",
																 ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play|Asobu")),
																 "Game|Greeting|Hello|Yaa",
															 }));

	// Per-culture permissions: a text without a localized source for the culture gets no row.
	Mod.Contract->bLocalizationCulturePermissions = true;
	Mod.Contract->PublicLocalizationCultures = {TEXT("en")};
	Mod.Contract->PublicLocalizedTexts[1].LocalizedSources.Add(TEXT("en"), TEXT("New source (en)"));
	Draft->LoadDraftCatalog(QuorvelLocalizationFixture::Catalog(TEXT("ja"), {}));
	EXPECT_EQ(Describe(Draft->GetRows()), (std::vector<std::string>{"Game|Changed|New source (en)||"}));
}

TEST_F(QuorvelTranslationDraftTest, ModTextsWriteTheSourceForUntranslatedTexts)
{
	const TSharedRef<FQuorvelTranslationDraft> Draft = OpenDraft();
	Draft->LoadDraftCatalog(QuorvelLocalizationFixture::Catalog(TEXT("fr"),
		{Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("PLAY")), Entry(Own(TEXT("Menu")), TEXT("Help"), TEXT("Old help"), TEXT("Aide")),
			Entry(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour"))}));
	// A translation equal to its source, or made for another source, is no translation.
	EXPECT_EQ(Describe(Draft->GetRows()), (std::vector<std::string>{ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play||")), ToUtf8(Own(TEXT("Menu")) + TEXT("|Help|Old help|Aide|T"))}));
	EXPECT_EQ(Describe(Draft->BuildDraftCatalog().Entries), (std::vector<std::string>{
																 "Game|Greeting|Hello|Bonjour",
																 ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play|Play")),
																 ToUtf8(Own(TEXT("Menu")) + TEXT("|Help|Old help|Aide")),
															 }));

	// Switching modes carries the draft's translations and its unsaved mark over.
	Draft->SetTranslation(TEXT("Jouer"));
	ASSERT_TRUE(Draft->IsDirty());
	Draft->SetTextMode(false);
	EXPECT_TRUE(Draft->IsDirty());
	EXPECT_EQ(Describe(Draft->GetRows()), (std::vector<std::string>{"Game|Greeting|Hello|Bonjour|T"}));
	Draft->SetTextMode(true);
	EXPECT_TRUE(Draft->IsDirty());
	EXPECT_EQ(Draft->GetRows()[0]->Translation, FString(TEXT("Jouer")));
}

TEST_F(QuorvelTranslationDraftTest, EditsSearchAndCountsFollowTheDraft)
{
	DeclareWithCatalog({TEXT("fr"), TEXT("de")},
		{Entry(Own(TEXT("Menu")), TEXT("MenuText03"), TEXT("Start"), TEXT("Start")), Entry(Own(TEXT("Hud")), TEXT("Title"), TEXT("Main Menu"), TEXT("Main Menu")),
			Entry(Own(TEXT("Hud")), TEXT("Other"), TEXT("Other"), TEXT("Other"))});
	const TSharedRef<FQuorvelTranslationDraft> Draft = OpenDraft();
	ASSERT_EQ(Draft->GetRows().Num(), 3);

	// "menu" is in the first row's namespace and key and in the second row's reference.
	Draft->SetSearchText(TEXT("menu"));
	EXPECT_EQ(Describe(Draft->GetVisibleRows()),
		(std::vector<std::string>{ToUtf8(Own(TEXT("Menu")) + TEXT("|MenuText03|Start||")), ToUtf8(Own(TEXT("Hud")) + TEXT("|Title|Main Menu||"))}));
	Draft->SetSearchText(TEXT("main"));
	EXPECT_EQ(Draft->GetVisibleRows().Num(), 1);
	Draft->SetSearchText(FString());
	EXPECT_EQ(Draft->GetVisibleRows().Num(), 3);

	const int64 Revision = Draft->GetRevision();
	Draft->SetTranslation(TEXT("Commencer"));
	EXPECT_TRUE(Draft->IsDirty());
	EXPECT_EQ(Draft->GetRevision(), Revision + 1);
	Draft->SetTranslation(TEXT("Commencer"));
	EXPECT_EQ(Draft->GetRevision(), Revision + 1) << "the same text is no edit";
	Draft->SetTranslation(TEXT("COMMENCER"));
	EXPECT_EQ(Draft->GetRows()[0]->Translation, FString(TEXT("COMMENCER"))) << "a change of letter case alone is an edit";
	EXPECT_EQ(Draft->GetRevision(), Revision + 2);
	const FQuorvelTranslationCatalog Built = Draft->BuildDraftCatalog();
	const FQuorvelTranslationEntry* Edited = Built.Entries.FindByPredicate([](const FQuorvelTranslationEntry& Each) { return Each.Key == TEXT("MenuText03"); });
	ASSERT_NE(Edited, nullptr);
	EXPECT_EQ(Edited->Translation, FString(TEXT("COMMENCER"))) << "and it is what a save writes";
	Draft->SelectRow(Draft->GetRows()[1]);
	Draft->SetTranslation(TEXT("Menu principal"));
	Draft->SetTranslation(FString());
	EXPECT_TRUE(Draft->GetRows()[1]->bHasTranslation) << "an emptied translation stays a translation";
	EXPECT_TRUE(Draft->GetRows()[1]->Translation.IsEmpty());
	EXPECT_EQ(Draft->GetTranslatedCount(Draft->GetCultureRows()[0]), 2);
	EXPECT_EQ(Draft->GetTranslatedCount(Draft->GetCultureRows()[1]), 0);
	EXPECT_EQ(Draft->GetTotalTextCount(), 3);
}

// Replacing or closing an unsaved draft asks first; Cancel keeps it, No discards it, and Yes saves
// it (here the source save cannot start, so the draft stays unsaved and is kept).
TEST_F(QuorvelTranslationDraftTest, AsksBeforeAnUnsavedDraftIsReplacedOrClosed)
{
	DeclareWithCatalog({TEXT("fr"), TEXT("de")}, {Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Play"))});
	const TSharedRef<FQuorvelTranslationDraft> Draft = OpenDraft();
	EXPECT_TRUE(Draft->CanClose());
	Draft->SetTranslation(TEXT("Jouer"));

	FDialogScript::Get().AnswerMessage(EAppReturnType::Cancel);
	EXPECT_FALSE(Draft->SwitchToCulture(TEXT("de")));
	EXPECT_EQ(Draft->GetTargetCulture(), FString(TEXT("fr")));
	EXPECT_TRUE(Draft->IsDirty());

	FDialogScript::Get().AnswerMessage(EAppReturnType::Yes);
	EXPECT_FALSE(Draft->SwitchToCulture(TEXT("de")));
	EXPECT_EQ(Draft->GetTargetCulture(), FString(TEXT("fr")));
	EXPECT_EQ(Draft->GetStatusText(), Make(Texts::MissingSource).ToString());
	EXPECT_TRUE(Draft->IsSourceSavePending());

	FDialogScript::Get().AnswerMessage(EAppReturnType::No);
	EXPECT_FALSE(Draft->CanClose());
	FDialogScript::Get().AnswerMessage(EAppReturnType::No);
	EXPECT_TRUE(Draft->SwitchToCulture(TEXT("de")));
	EXPECT_EQ(Draft->GetTargetCulture(), FString(TEXT("de")));
	EXPECT_FALSE(Draft->IsDirty());
	EXPECT_TRUE(Draft->CanClose());
}

// Gather re-keys the Mod's asset texts into rows of the draft and marks the draft unsaved.
TEST_F(QuorvelTranslationDraftTest, GatherCollectsModTextsIntoTheDraft)
{
	UPackage* Package = FQuorvelContentModFixture::NewPackage(TEXT("Workbench/Gathered"));
	UQuorvelTextTestAsset* Asset = NewObject<UQuorvelTextTestAsset>(Package, TEXT("Gathered"), RF_Public | RF_Standalone);
	Asset->Title = NSLOCTEXT("Menu", "Play", "Play");
	Mod.Save(Package, TEXT("Workbench/Gathered"));

	const TSharedRef<FQuorvelTranslationDraft> NoTarget = OpenDraft();
	NoTarget->Gather();
	EXPECT_EQ(NoTarget->GetStatusText(), Make(Texts::GatherNeedsTarget).ToString());

	DeclareWithCatalog({TEXT("fr")});
	const TSharedRef<FQuorvelTranslationDraft> Draft = OpenDraft();
	ASSERT_EQ(Draft->GetTargetCulture(), FString(TEXT("fr")));
	Draft->Gather();
	EXPECT_TRUE(Draft->AreModTextsGathered());
	EXPECT_EQ(Describe(Draft->GetRows()), (std::vector<std::string>{ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play||"))}));
	EXPECT_TRUE(Draft->IsDirty());
	EXPECT_EQ(Draft->GetStatusText(),
		FText::Format(Make(Texts::Gathered), FText::AsNumber(1), QuorvelTranslations::CultureDisplayName(TEXT("en"))).ToString());
}

TEST_F(QuorvelTranslationDraftTest, TranslationOnlyModsShowGameTextsOnly)
{
	FQuorvelTranslationFixture Translation(FQuorvelTranslationFixture::EModType::Translation);
	const std::string Text = QuorvelLocalizationFixture::CatalogText("fr", {});
	WriteBytes(Translation.PayloadFile(TEXT("fr")), std::vector<uint8>(Text.begin(), Text.end()));
	const TSharedRef<FQuorvelTranslationDraft> Draft = MakeShared<FQuorvelTranslationDraft>(Translation.Contract, Translation.ProjectFile());
	Draft->Open();
	ASSERT_TRUE(Draft->IsContextLoaded()) << ToUtf8(Draft->GetStatusText());
	EXPECT_FALSE(Draft->IsModTextsMode());
	EXPECT_FALSE(Draft->AreModTextsAvailable());
	Draft->SetTextMode(true);
	EXPECT_FALSE(Draft->IsModTextsMode()) << "a translation-only Mod has no texts of its own";
	EXPECT_EQ(Describe(Draft->GetRows()), (std::vector<std::string>{"Game|Greeting|Hello||"}));
}

// A text typed into a stale row is not saved until its source is accepted, but it stays in the
// row and counts as unsaved; accepting the source makes it part of what a save writes.
TEST_F(QuorvelTranslationDraftTest, TextTypedIntoStaleRowsIsKeptAndCounted)
{
	const TSharedRef<FQuorvelTranslationDraft> Draft = OpenStaleDraft();
	ASSERT_EQ(Draft->GetRows().Num(), 3);
	const FRowPtr Changed = Draft->GetRows()[1];
	const FRowPtr Gone = Draft->GetRows()[2];
	ASSERT_TRUE(Changed->bStale && Gone->bStale);
	EXPECT_EQ(Draft->CountUnsavedStaleEdits(), 0);
	Draft->SelectRow(Changed);
	Draft->SetTranslation(TEXT("Atarashii"));
	Draft->SelectRow(Gone);
	Draft->SetTranslation(TEXT("Mou nai"));
	EXPECT_EQ(Draft->CountUnsavedStaleEdits(), 2);
	EXPECT_EQ(Describe(Draft->BuildDraftCatalog().Entries), (std::vector<std::string>{"Game|Changed|Old source|Kyu", "Game|Gone|Removed|Old"}))
		<< "stale rows keep their saved entries";
	EXPECT_EQ(Changed->Translation, FString(TEXT("Atarashii")));
	Draft->SetTranslation(TEXT("Old"));
	EXPECT_EQ(Draft->CountUnsavedStaleEdits(), 1) << "typing the saved text back leaves nothing unsaved there";

	Draft->SelectRow(Changed);
	Draft->AcceptSource();
	EXPECT_EQ(Draft->CountUnsavedStaleEdits(), 0);
	EXPECT_EQ(Describe(Draft->BuildDraftCatalog().Entries), (std::vector<std::string>{"Game|Gone|Removed|Old", "Game|Changed|New source|Atarashii"}));
}

// A diagnostic of a language's payload opens that language in game texts at the named text.
TEST_F(QuorvelTranslationDraftTest, OpensTheTextOfADiagnostic)
{
	DeclareWithCatalog({TEXT("fr"), TEXT("ja")});
	const TSharedRef<FQuorvelTranslationDraft> Draft = OpenDraft();
	Draft->SetSearchText(TEXT("nothing matches"));
	Draft->OpenAtDiagnostic(TEXT("Translations/ja.json"), TEXT("game::GREETING"));
	EXPECT_FALSE(Draft->IsModTextsMode());
	EXPECT_EQ(Draft->GetTargetCulture(), FString(TEXT("ja")));
	EXPECT_EQ(Draft->GetVisibleRows().Num(), 1);
	ASSERT_TRUE(Draft->GetSelectedRow().IsValid());
	EXPECT_EQ(Draft->GetSelectedRow()->Key, FString(TEXT("Greeting")));
}

// Preview installs the draft for the game's texts in the target language and restores the
// engine's earlier game-language preview afterwards; the editor's culture never moves.
TEST_F(QuorvelTranslationDraftTest, PreviewShowsTheDraftAndRestoresTheEngineState)
{
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	const FString EditorCulture = FInternationalization::Get().GetCurrentCulture()->GetName();
	Manager.ConfigureGameLocalizationPreviewLanguage(TEXT("de"));
	Manager.EnableGameLocalizationPreview(TEXT("de"));

	DeclareWithCatalog({TEXT("fr")});
	const TSharedRef<FQuorvelTranslationDraft> Draft = OpenDraft();
	Draft->SetTextMode(false);
	Draft->SetTranslation(TEXT("Bonjour"));
	Draft->PreviewGameTranslation();
	Draft->PreviewGameTranslation();
	EXPECT_TRUE(Draft->IsPreviewing());
	EXPECT_EQ(Draft->GetStatusText(), QuorvelTranslations::PickCultureVariant(TEXT("Previewing the game translation. The editor interface language is unchanged."),
										  TEXT("Previewing translated game text. The editor UI language is unchanged."))
										  .ToString());
	EXPECT_EQ(Manager.GetConfiguredGameLocalizationPreviewLanguage(), FString(TEXT("fr")));
	EXPECT_TRUE(Manager.IsGameLocalizationPreviewEnabled());
	EXPECT_EQ(FInternationalization::Get().GetCurrentCulture()->GetName(), EditorCulture);

	Draft->StopPreview();
	EXPECT_FALSE(Draft->IsPreviewing());
	EXPECT_EQ(Manager.GetConfiguredGameLocalizationPreviewLanguage(), FString(TEXT("de")));
	EXPECT_TRUE(Manager.IsGameLocalizationPreviewEnabled());

	// A culture the engine does not know installs nothing.
	Draft->LoadDraftCatalog(QuorvelLocalizationFixture::Catalog(TEXT("zz-ZZ"), {}));
	Draft->PreviewGameTranslation();
	EXPECT_FALSE(Draft->IsPreviewing());
	EXPECT_EQ(Draft->GetStatusText(), QuorvelTranslations::PickCultureVariant(TEXT("This engine installation cannot preview the selected language. You can still save translations."),
										  TEXT("This engine cannot preview this culture; the catalog can still be saved."))
										  .ToString());

	// A draft that goes while it previews puts the engine's preview back.
	TSharedPtr<FQuorvelTranslationDraft> Closing = OpenDraft();
	Closing->PreviewGameTranslation();
	ASSERT_TRUE(Closing->IsPreviewing());
	Closing.Reset();
	EXPECT_EQ(Manager.GetConfiguredGameLocalizationPreviewLanguage(), FString(TEXT("de")));
	Manager.DisableGameLocalizationPreview();
	Manager.ConfigureGameLocalizationPreviewLanguage(FString());
}

// Export writes the request as ".po" (a name without extension gets one); importing that file
// brings its translations back into the draft, which is then unsaved.
TEST_F(QuorvelTranslationDraftTest, ExportsAndImportsFiles)
{
	DeclareWithCatalog({TEXT("fr")}, {Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Jouer"))});
	const TSharedRef<FQuorvelTranslationDraft> Draft = OpenDraft();
	const FString Chosen = Mod.Root() / TEXT("exported");
	Draft->ExportFile(Chosen);
	EXPECT_EQ(Draft->GetStatusText(), Make(Texts::Exported).ToString());
	ASSERT_TRUE(FPaths::FileExists(Chosen + TEXT(".po")));

	Draft->SetTranslation(TEXT("Lancer"));
	const int64 Revision = Draft->GetRevision();
	Draft->ImportFile(Chosen + TEXT(".po"));
	EXPECT_EQ(Draft->GetStatusText(), Make(Texts::Imported).ToString());
	EXPECT_EQ(Describe(Draft->GetRows()), (std::vector<std::string>{ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play|Jouer|T"))}));
	EXPECT_TRUE(Draft->IsDirty());
	EXPECT_GT(Draft->GetRevision(), Revision);

	// A file with another Mod's text changes nothing.
	const FString Other = TEXT("QV_fedcba9876543210fedcba9876543210:Menu");
	const std::string Text = QuorvelLocalizationFixture::CatalogText("fr", {Entry(Other, TEXT("Play"), TEXT("Play"), TEXT("Autre"))});
	WriteBytes(Mod.Root() / TEXT("other.json"), std::vector<uint8>(Text.begin(), Text.end()));
	Draft->ImportFile(Mod.Root() / TEXT("other.json"));
	EXPECT_EQ(Draft->GetStatusText(), FString(QuorvelLocalization::Messages::ForeignNamespace));
	EXPECT_EQ(Describe(Draft->GetRows()), (std::vector<std::string>{ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play|Jouer|T"))}));
}

// Save writes every text but the stale rows, whose entries the Contract no longer takes: the other
// edits are saved, the stale typing stays in the draft, which stays unsaved, and a notification
// counts it. Any other refused entry still refuses the whole save.
TEST_F(QuorvelTranslationDraftSaveTest, SaveLeavesStaleRowsOutAndKeepsTheirTyping)
{
	const TSharedRef<FQuorvelTranslationDraft> Draft = OpenStaleDraft();
	ASSERT_EQ(Draft->GetRows().Num(), 3);
	const FRowPtr Greeting = Draft->GetRows()[0];
	const FRowPtr Changed = Draft->GetRows()[1];
	Draft->SelectRow(Greeting);
	Draft->SetTranslation(TEXT("Konnichiwa"));
	Draft->SelectRow(Changed);
	Draft->SetTranslation(TEXT("Atarashii"));
	FSlateNotificationManager::Get().ResetForTests();
	Draft->Save();
	ASSERT_TRUE(WaitForSourceSave(*Draft));
	EXPECT_EQ(Draft->GetStatusText(), Make(Texts::Saved).ToString());
	FQuorvelTranslationCatalog Saved;
	FString Error;
	ASSERT_TRUE(QuorvelTranslations::LoadCatalog(Mod.ProjectFile(), TEXT("ja"), Mod.Contract, Saved, Error)) << ToUtf8(Error);
	EXPECT_EQ(Describe(Saved.Entries), (std::vector<std::string>{"Game|Greeting|Hello|Konnichiwa"}));
	EXPECT_EQ(Changed->Translation, FString(TEXT("Atarashii")));
	EXPECT_TRUE(Changed->bStale);
	EXPECT_TRUE(Draft->IsDirty());
	ASSERT_EQ(FSlateNotificationManager::Get().GetHistory().Num(), 1);
	EXPECT_EQ(FSlateNotificationManager::Get().GetHistory()[0]->GetText().ToString(), FText::Format(Make(Texts::StaleEditsUnsaved), FText::AsNumber(1)).ToString());

	// A repeated identity is refused as before, stale rows or not.
	Draft->LoadDraftCatalog(QuorvelLocalizationFixture::Catalog(TEXT("ja"), {Entry(TEXT("Game"), TEXT("Changed"), TEXT("Old source"), TEXT("Kyu")),
																			Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Asobu")),
																			Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Hajimeru"))}));
	FSlateNotificationManager::Get().ResetForTests();
	Draft->Save();
	EXPECT_EQ(Draft->GetStatusText(), FString(QuorvelLocalization::Messages::BadIdentity) + Own(TEXT("Menu")) + TEXT("::Play"));
	EXPECT_EQ(FSlateNotificationManager::Get().GetHistory().Num(), 0);
}

// A package saved just before Save owes a background source save of the same source package: the
// draft's own "save-source" starts only once that save has ended (the owed one starts at once), and
// until then the draft counts as saving: nothing can be edited, replaced or closed.
TEST_F(QuorvelTranslationDraftSaveTest, SaveWaitsWhileABackgroundSourceSaveIsOwedOrRunning)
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

	// The editor's queue with a scripted background run that notes whether the draft's tool had
	// started by then.
	FQuorvelSourceSaveQueue Queue;
	TArray<bool> DraftToolStartedAtBackgroundRun;
	Queue.PrepareCommand = [](FQuorvelToolCommand& Command, FString&) {
		Command.Executable = TEXT("tool");
		return true;
	};
	Queue.Runner = [&](const FQuorvelToolCommand&) {
		DraftToolStartedAtBackgroundRun.Add(FPaths::FileExists(Started));
		FQuorvelToolRunResult Result;
		Result.bLaunched = true;
		return Result;
	};
	const auto AwaitQueue = [&Queue](TFunction<void(bool)> Then) { return Queue.AwaitIdle(MoveTemp(Then)); };
	DeclareWithCatalog({TEXT("fr")});
	const TSharedRef<FQuorvelTranslationDraft> Draft = OpenDraft(Mod.Contract, AwaitQueue);

	Queue.Request();
	Draft->SetTranslation(TEXT("Bonjour"));
	Draft->Save();
	EXPECT_TRUE(Draft->IsSourceSaveRunning());
	EXPECT_EQ(Draft->GetStatusText(), Make(Texts::SavingSource).ToString());
	EXPECT_FALSE(Draft->CanEdit());
	EXPECT_FALSE(Draft->CanClose());
	EXPECT_FALSE(Draft->ConfirmDraftSwitch());
	EXPECT_TRUE(Queue.IsSaving()) << "the owed background save starts at once";

	// The editor's ticker pumps the queue while the draft waits; then the draft's tool runs.
	ASSERT_TRUE(FTestPump::PumpUntil([&]() {
		Queue.Pump(false);
		return !Draft->IsSourceSaveRunning();
	}, MaxToolPumps, 0.0f));
	EXPECT_EQ(DraftToolStartedAtBackgroundRun, TArray<bool>{false});
	EXPECT_TRUE(FPaths::FileExists(Started));
	EXPECT_EQ(Draft->GetStatusText(), Make(Texts::Saved).ToString());
	EXPECT_FALSE(Draft->IsSourceSavePending());
	EXPECT_TRUE(Draft->CanEdit());

	// Nothing owed: the draft's tool starts at once.
	IFileManager::Get().Delete(*Started);
	Draft->SetTranslation(TEXT("Salut"));
	Draft->Save();
	EXPECT_FALSE(Queue.HasWork());
	ASSERT_TRUE(WaitForSourceSave(*Draft));
	EXPECT_TRUE(FPaths::FileExists(Started));
	EXPECT_EQ(DraftToolStartedAtBackgroundRun.Num(), 1);

	// Gone while it waits: the end of the background save never reaches it.
	Queue.Request();
	TSharedPtr<FQuorvelTranslationDraft> Waiting = OpenDraft(Mod.Contract, AwaitQueue);
	IFileManager::Get().Delete(*Started);
	Waiting->SetTranslation(TEXT("Coucou"));
	Waiting->Save();
	ASSERT_TRUE(Waiting->IsSourceSaveRunning());
	Waiting.Reset();
	FTestPump::Pump(0.0f);
	Queue.Pump(false);
	FTestPump::PumpTimes(3, 0.0f);
	EXPECT_FALSE(Queue.HasWork());
	EXPECT_EQ(DraftToolStartedAtBackgroundRun, (TArray<bool>{false, false}));
	EXPECT_FALSE(FPaths::FileExists(Started)) << "no tool of a draft that is gone";
}
