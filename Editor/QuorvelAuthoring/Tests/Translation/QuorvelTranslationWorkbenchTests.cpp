#include "Translation/QuorvelTranslationWorkbench.h"

#include "Common/QuorvelEditorTextTable.h"
#include "Common/QuorvelEditorTexts.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelContract.h"
#include "QuorvelTranslationDraftFixture.h"

#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Framework/Testing/WidgetHarness.h"
#include "Internationalization/Internationalization.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SSplitter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace QuorvelTranslationDraftTesting;

namespace
{
	namespace Texts = QuorvelEditorTexts::Localization;
	using QuorvelEditorTexts::Make;

	// What a combo button's face reads.
	FString Face(const TSharedRef<SComboButton>& Combo)
	{
		const TSharedPtr<SWidget> Text = FWidgetHarness(Combo).FindByType(TEXT("STextBlock"));
		return Text.IsValid() ? FWidgetHarness::GetText(Text.ToSharedRef()) : FString();
	}

	// The panel on the fixture's Mod; the draft's own behaviour is tested on the draft.
	template <typename Base>
	class TWorkbenchTest : public Base
	{
	protected:
		TSharedRef<SQuorvelTranslationWorkbench> Open(UQuorvelContract* Contract) const
		{
			return SNew(SQuorvelTranslationWorkbench).Contract(Contract).ProjectPath(this->Mod.ProjectFile());
		}
		TSharedRef<SQuorvelTranslationWorkbench> Open() const { return Open(this->Mod.Contract); }
		static bool IsEnabled(const TSharedRef<SWidget>& Panel, const TCHAR* Tag)
		{
			const TSharedPtr<SWidget> Found = FWidgetHarness(Panel).FindByTag(Tag);
			return Found.IsValid() && FWidgetHarness::IsEnabled(Found.ToSharedRef());
		}
	};
	using QuorvelTranslationWorkbenchTest = TWorkbenchTest<FTranslationDraftTest>;
	using QuorvelTranslationSourceSaveTest = TWorkbenchTest<FTranslationSourceSaveTest>;
}

// The panel opens its draft on the Mod context; its buttons follow what the draft allows, and the
// text list shows the draft's selection.
TEST_F(QuorvelTranslationWorkbenchTest, ButtonsFollowTheDraft)
{
	const TSharedRef<SQuorvelTranslationWorkbench> Empty = Open();
	EXPECT_TRUE(Empty->GetDraft().IsContextLoaded());
	EXPECT_FALSE(IsEnabled(Empty, TEXT("Quorvel.Localization.Save"))) << "nothing to save";
	EXPECT_TRUE(IsEnabled(Empty, TEXT("Quorvel.Localization.GameTexts")));
	EXPECT_FALSE(IsEnabled(Empty, TEXT("Quorvel.Localization.Import"))) << "no target language";

	const TSharedRef<SQuorvelTranslationWorkbench> NoContract = Open(nullptr);
	EXPECT_FALSE(NoContract->GetDraft().CanEdit());
	EXPECT_FALSE(IsEnabled(NoContract, TEXT("Quorvel.Localization.GameTexts")));
	EXPECT_EQ(FWidgetHarness::GetText(FWidgetHarness(NoContract).FindByTag(TEXT("Quorvel.Localization.Status")).ToSharedRef()),
		Make(Texts::MissingModContext).ToString());

	FQuorvelTranslationFixture Translation(FQuorvelTranslationFixture::EModType::Translation);
	const std::string Catalog = QuorvelLocalizationFixture::CatalogText("fr", {});
	WriteBytes(Translation.PayloadFile(TEXT("fr")), std::vector<uint8>(Catalog.begin(), Catalog.end()));
	const TSharedRef<SQuorvelTranslationWorkbench> TranslationOnly =
		SNew(SQuorvelTranslationWorkbench).Contract(Translation.Contract).ProjectPath(Translation.ProjectFile());
	ASSERT_TRUE(TranslationOnly->GetDraft().IsContextLoaded());
	EXPECT_FALSE(IsEnabled(TranslationOnly, TEXT("Quorvel.Localization.ModTexts")));

	// Typing into the translation box edits the selected row of the draft, and Save opens.
	DeclareWithCatalog({TEXT("fr")});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	FQuorvelTranslationDraft& Draft = Panel->GetDraft();
	Panel->GetDraft().SetTextMode(false);
	ASSERT_TRUE(Draft.GetSelectedRow().IsValid());
	EXPECT_TRUE(IsEnabled(Panel, TEXT("Quorvel.Localization.Import")));
	FWidgetHarness Harness(Panel);
	Harness.TypeText(Harness.FindByTag(TEXT("Quorvel.Localization.Translation")).ToSharedRef(), TEXT("Salut"));
	EXPECT_EQ(Draft.GetSelectedRow()->Translation, FString(TEXT("Salut")));
	EXPECT_TRUE(Draft.IsDirty());
	EXPECT_TRUE(IsEnabled(Panel, TEXT("Quorvel.Localization.Save")));
}

// A stale row whose text is still published can take the current source; an obsolete one can be
// removed from the draft after a question.
TEST_F(QuorvelTranslationWorkbenchTest, StaleRowsAreAcceptedOrRemoved)
{
	DeclareStaleDraft();
	DeclareWithCatalog({TEXT("ja")});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	FQuorvelTranslationDraft& Draft = Panel->GetDraft();
	LoadStaleDraft(Draft);
	ASSERT_EQ(Draft.GetRows().Num(), 3);
	const FWidgetHarness Harness(Panel);
	const TSharedRef<SWidget> Accept = Harness.FindByTag(TEXT("Quorvel.Localization.AcceptSource")).ToSharedRef();
	const TSharedRef<SWidget> Remove = Harness.FindByTag(TEXT("Quorvel.Localization.RemoveObsolete")).ToSharedRef();

	Draft.SelectRow(Draft.GetRows()[2]);
	EXPECT_FALSE(FWidgetHarness::IsEnabled(Accept)) << "the text is no longer published";
	FDialogScript::Get().AnswerMessage(EAppReturnType::No);
	EXPECT_TRUE(FWidgetHarness(Panel).Click(Remove));
	EXPECT_EQ(Draft.GetRows().Num(), 3);
	FDialogScript::Get().AnswerMessage(EAppReturnType::Yes);
	EXPECT_TRUE(FWidgetHarness(Panel).Click(Remove));
	EXPECT_EQ(Draft.GetRows().Num(), 2);
	EXPECT_FALSE(Draft.GetSelectedRow().IsValid());
	EXPECT_EQ(Describe(Draft.GetDraftEntries()), (std::vector<std::string>{"Game|Changed|Old source|Kyu"}));

	Draft.SelectRow(Draft.GetRows()[1]);
	ASSERT_TRUE(Draft.GetSelectedRow()->bStale);
	EXPECT_TRUE(FWidgetHarness(Panel).Click(Accept));
	EXPECT_FALSE(Draft.GetSelectedRow()->bStale);
	EXPECT_TRUE(Draft.IsDirty());
	EXPECT_EQ(Describe(Draft.BuildDraftCatalog().Entries), (std::vector<std::string>{"Game|Changed|New source|Kyu"}));
}

// Export writes the file chosen in the save dialog (a name without extension gets ".po");
// importing the file chosen in the open dialog brings its translations back into the draft.
TEST_F(QuorvelTranslationWorkbenchTest, ExportsAndImportsThroughTheFileDialogs)
{
	DeclareWithCatalog({TEXT("fr")}, {Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Jouer"))});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	FQuorvelTranslationDraft& Draft = Panel->GetDraft();
	FWidgetHarness Harness(Panel);
	const FString Chosen = Mod.Root() / TEXT("exported");
	FDialogScript::Get().AnswerFiles({Chosen});
	ASSERT_TRUE(Harness.Click(Harness.FindByTag(TEXT("Quorvel.Localization.Export")).ToSharedRef())) << ToUtf8(Harness.GetLastError());
	EXPECT_EQ(Draft.GetStatusText(), Make(Texts::Exported).ToString());
	ASSERT_TRUE(FPaths::FileExists(Chosen + TEXT(".po")));

	Draft.SetTranslation(TEXT("Lancer"));
	FDialogScript::Get().AnswerFiles({Chosen + TEXT(".po")});
	ASSERT_TRUE(Harness.Click(Harness.FindByTag(TEXT("Quorvel.Localization.Import")).ToSharedRef())) << ToUtf8(Harness.GetLastError());
	EXPECT_EQ(Draft.GetStatusText(), Make(Texts::Imported).ToString());
	EXPECT_EQ(Describe(Draft.GetRows()), (std::vector<std::string>{ToUtf8(Own(TEXT("Menu")) + TEXT("|Play|Play|Jouer|T"))}));

	// A dialog closed without a file changes nothing.
	Draft.SetTranslation(TEXT("Lancer"));
	FDialogScript::Get().CancelNextFileDialog();
	ASSERT_TRUE(Harness.Click(Harness.FindByTag(TEXT("Quorvel.Localization.Import")).ToSharedRef())) << ToUtf8(Harness.GetLastError());
	EXPECT_EQ(Draft.GetRows()[0]->Translation, FString(TEXT("Lancer")));
}

// Save writes the language into the workspace, then the tool puts the workspace into the source
// package; while it runs nothing can be edited and the tab may not close. A failing tool leaves
// the draft unsaved and Save retries; without a source state the translations stay in the
// workspace.
TEST_F(QuorvelTranslationSourceSaveTest, SaveEndsInTheSourcePackage)
{
	DeclareWithCatalog({TEXT("fr")}, {Entry(Own(TEXT("Menu")), TEXT("Play"), TEXT("Play"), TEXT("Jouer"))});
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = Open();
	FQuorvelTranslationDraft& Draft = Panel->GetDraft();
	FWidgetHarness Harness(Panel);
	const TSharedRef<SWidget> Save = Harness.FindByTag(TEXT("Quorvel.Localization.Save")).ToSharedRef();
	Draft.SetTranslation(TEXT("Lancer\nla partie"));
	ASSERT_TRUE(Harness.Click(Save)) << ToUtf8(Harness.GetLastError());
	EXPECT_TRUE(Draft.IsSourceSaveRunning());
	EXPECT_TRUE(FQuorvelToolTasks::Get().IsModOperationRunning()) << "no Mod action starts beside the panel's save";
	EXPECT_EQ(Draft.GetStatusText(), Make(Texts::SavingSource).ToString());
	EXPECT_FALSE(Draft.CanEdit());
	EXPECT_FALSE(Panel->CanClose()) << "the tab stays open while the tool runs";
	EXPECT_FALSE(FWidgetHarness::IsEnabled(Harness.FindByTag(TEXT("Quorvel.Localization.SourceLanguage")).ToSharedRef()));
	ASSERT_TRUE(WaitForSourceSave(Draft));
	EXPECT_EQ(Draft.GetStatusText(), Make(Texts::Saved).ToString());
	EXPECT_FALSE(Draft.IsDirty());
	EXPECT_FALSE(Draft.IsSourceSavePending());
	EXPECT_TRUE(Draft.CanEdit());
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
	Draft.SetTranslation(TEXT("Jouer"));
	Draft.Save();
	ASSERT_TRUE(WaitForSourceSave(Draft));
	EXPECT_EQ(Draft.GetStatusText(), Make(Texts::SourceSaveFailed).ToString());
	EXPECT_TRUE(Draft.IsDirty());
	EXPECT_TRUE(Draft.IsSourceSavePending());
	FString After;
	ASSERT_TRUE(FFileHelper::LoadFileToString(After, *SourceFile()));
	EXPECT_EQ(After, Refused) << "a refused source is left as it was";
	WriteSource(true);
	ASSERT_TRUE(Harness.Click(Save)) << ToUtf8(Harness.GetLastError());
	ASSERT_TRUE(WaitForSourceSave(Draft));
	EXPECT_EQ(Draft.GetStatusText(), Make(Texts::Saved).ToString());
	EXPECT_FALSE(Draft.IsSourceSavePending());
	EXPECT_NE(SavedInSource(TEXT("Translations/fr.json")).Find(TEXT("\"Jouer\"")), INDEX_NONE);

	// Without a source state the save of the workspace stands and the draft stays unsaved.
	IFileManager::Get().Delete(*(Mod.ModDir() / TEXT(".source-state.json")));
	Draft.SetTranslation(TEXT("Commencer"));
	Draft.Save();
	EXPECT_FALSE(Draft.IsSourceSaveRunning());
	EXPECT_EQ(Draft.GetStatusText(), Make(Texts::MissingSource).ToString());
	EXPECT_TRUE(Draft.IsDirty());
	ASSERT_TRUE(FFileHelper::LoadFileToString(Payload, *Mod.PayloadFile(TEXT("fr"))));
	EXPECT_NE(Payload.Find(TEXT("Commencer")), INDEX_NONE);

	// A source state that names no source package is none: no tool runs on an empty path.
	WriteText(Mod.ModDir() / TEXT(".source-state.json"), TEXT("{\"source\": \"\"}"));
	Draft.Save();
	EXPECT_FALSE(Draft.IsSourceSaveRunning());
	EXPECT_EQ(Draft.GetStatusText(), Make(Texts::MissingSource).ToString());
	EXPECT_TRUE(Draft.IsDirty());
	EXPECT_FALSE(FQuorvelToolTasks::Get().IsModOperationRunning());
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
	Panel->GetDraft().SetTranslation(TEXT("Bonjour"));
	Panel->GetDraft().Save();
	ASSERT_TRUE(Panel->GetDraft().IsSourceSaveRunning());
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return FPaths::FileExists(Mod.Root() / TEXT("started")); }, MaxToolPumps, 0.0f));
	const TWeakPtr<SQuorvelTranslationWorkbench> Weak = Panel;
	const TWeakPtr<FQuorvelTranslationDraft> WeakDraft = Panel->GetDraft().AsShared();
	Panel.Reset();
	EXPECT_FALSE(Weak.IsValid());
	EXPECT_FALSE(WeakDraft.IsValid()) << "the draft goes with its panel";
	// The tool and its child were ended before the panel was gone: unblocked, none goes on.
	IFileManager::Get().Delete(*(Mod.Root() / TEXT("block")));
	FTestPump::PumpTimes(10, 0.0f);
	EXPECT_FALSE(FPaths::FileExists(Mod.Root() / TEXT("finished")));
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

	Panel->GetDraft().SetTextMode(false);
	ASSERT_TRUE(FWidgetHarness::IsEnabled(Combo));
	EXPECT_EQ(Panel->GetDraft().GetSourceCulture(), FString(TEXT("en")));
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
	const int64 Revision = Panel->GetDraft().GetRevision();
	ASSERT_TRUE(Harness.Click(Entries[2])) << ToUtf8(Harness.GetLastError());
	EXPECT_FALSE(Combo->IsOpen());
	EXPECT_EQ(Panel->GetDraft().GetSourceCulture(), FString(TEXT("ja")));
	EXPECT_GT(Panel->GetDraft().GetRevision(), Revision);
	ASSERT_EQ(Panel->GetDraft().GetRows().Num(), 1);
	EXPECT_EQ(Panel->GetDraft().GetRows()[0]->Reference, FString(TEXT("こんにちは")));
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
