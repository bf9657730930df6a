/*
 * Drives the Mod information panel as a user would: widgets are found by tag, typed into and
 * clicked, and dialogs get answers scripted beforehand. The fixture writes a known project.json,
 * and each panel made on it hands a save to a callback that reads the temporary file at once and
 * keeps the completion. A test can therefore look at the panel while a save is still open, then
 * end it as a failure or a success. The last test replaces this callback with the docked tab and
 * the real tool, and checks the files left in the Mod folder.
 */
#include "Panels/QuorvelModInfo.h"

#include "Panels/QuorvelAuthoringTabIds.h"
#include "Common/QuorvelEditorTexts.h"
#include "QuorvelEditorUiFixture.h"

#include "Dom/JsonObject.h"
#include "Framework/Application/DialogScript.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Testing/WidgetHarness.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "QuorvelFiles.h"
#include "Widgets/Docking/SDockTab.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::ModInfo;

	// Expected texts are built from the same ids the panel uses, so rewording a text does not
	// break these tests.
	FString Text(const FQuorvelTextId& Id)
	{
		return QuorvelEditorTexts::Make(Id).ToString();
	}

	// The start of a PNG: signature, then the image header with its size.
	TArray<uint8> Png(uint32 Width, uint32 Height)
	{
		// The 13 is the length of the header data: two sizes of four bytes each and the five bytes
		// appended at the end.
		TArray<uint8> Bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
		for (const uint32 Value : {Width, Height})
		{
			// PNG stores numbers with the highest byte first, so a width of 2049 becomes 0, 0, 8,
			// 1.
			Bytes.Append({uint8(Value >> 24), uint8(Value >> 16), uint8(Value >> 8), uint8(Value)});
		}
		// Eight bits per channel with colour and alpha, then the default methods. The result is 29
		// bytes without checksum or pixels, enough for code that reads the header but not for an
		// image decoder.
		Bytes.Append({8, 6, 0, 0, 0});
		return Bytes;
	}

	// The fixture's Mod with its information written, and panels made on it with a save callback
	// that keeps each call's file and completion.
	class QuorvelModInfoTest : public FQuorvelEditorUiFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelEditorUiFixture::SetUp();
			WriteInfo(FQuorvelWorkspaceFixture::ModId);
			// The dialog script is one object shared by all tests, so answers left over from an
			// earlier test must go before this one queues its own.
			FDialogScript::Get().Reset();
		}
		void TearDown() override
		{
			// Failures have to be read before Reset, and they fail the test even when all its own
			// checks passed.
			EXPECT_EQ(FDialogScript::Get().GetFailures(), TArray<FString>());
			FDialogScript::Get().Reset();
			FQuorvelEditorUiFixture::TearDown();
		}

		// Replaces the whole project.json. Only the id varies; the name, author and versions are
		// the values the tests expect to find in the panel.
		void WriteInfo(const FString& Id) const
		{
			Workspace.WriteText(Workspace.ModDir() / TEXT("project.json"),
				FString::Printf(TEXT("{\"id\": \"%s\", \"namespace\": \"QV_Hello\", \"gameId\": \"arena\", \"hostContract\": \"%s\", \"cookProfile\": \"Windows\", ")
								TEXT("\"engineVersion\": \"5.0.3\", \"apiVersion\": 1, \"name\": \"Hello\", \"authorName\": \"Ann\", \"version\": \"1.0.0\", ")
								TEXT("\"supportedGameVersions\": [\"1.0.0\", \"1.1.0\"]}"),
					*Id, FQuorvelWorkspaceFixture::ContractId));
		}
		// Writes to the workspace root, not the Mod folder, so a chosen cover starts out as a file
		// elsewhere. A failed write marks the test as failed but still returns the path.
		FString WriteFile(const TCHAR* Name, const TArray<uint8>& Bytes) const
		{
			const FString Path = Workspace.Root() / Name;
			EXPECT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Path));
			return Path;
		}

		// Allowed may be a fixed value or a function. With a function, a test can block and
		// unblock a panel that already exists.
		TSharedRef<SQuorvelModInfo> MakePanel(TAttribute<bool> Allowed = true)
		{
			return SNew(SQuorvelModInfo)
				.ModProjectFile(Workspace.ModProjectFile())
				.IsEditingAllowed(Allowed)
				.OnSaveModInfo_Lambda([this](const FString& File, TFunction<void(bool)> Done) {
					// The file is read during the call because the panel deletes it after a
					// successful save. The lambda holds the fixture's pointer, so no panel may
					// save after its test has ended.
					FString Info;
					FFileHelper::LoadFileToString(Info, *File);
					SavedInfos.Add(Info);
					Completions.Add(MoveTemp(Done));
				});
		}
		static TSharedRef<SWidget> Find(const TSharedRef<SWidget>& Panel, const TCHAR* Tag)
		{
			const TSharedPtr<SWidget> Widget = FWidgetHarness(Panel).FindByTag(Tag);
			// A shared reference cannot be null, so a mistyped tag stops here with its name.
			checkf(Widget.IsValid(), TEXT("Internal error: no widget %s"), Tag);
			return Widget.ToSharedRef();
		}
		static bool Enabled(const TSharedRef<SWidget>& Panel, const TCHAR* Tag) { return FWidgetHarness::IsEnabled(Find(Panel, Tag)); }
		// Returns false when the harness could not type, which is how a test sees that a box is
		// locked.
		static bool Type(const TSharedRef<SWidget>& Panel, const TCHAR* Tag, const FString& Value) { return FWidgetHarness(Panel).TypeText(Find(Panel, Tag), Value); }
		static bool Click(const TSharedRef<SWidget>& Panel, const TCHAR* Tag) { return FWidgetHarness(Panel).Click(Find(Panel, Tag)); }
		static FString Status(const TSharedRef<SWidget>& Panel) { return FWidgetHarness::GetText(Find(Panel, TEXT("Quorvel.Info.Status"))); }

		TArray<FString> ModInfoFiles() const
		{
			TArray<FString> Files;
			// FindFiles returns bare file names without the folder, and the two flags ask for
			// files but not directories.
			IFileManager::Get().FindFiles(Files, *(Workspace.ModDir() / TEXT(".mod-info-*.json")), true, false);
			return Files;
		}

		// One text per call of the save callback, over all panels of the test. An empty array
		// proves that no panel got as far as saving.
		TArray<FString> SavedInfos;
		// Kept in the order of the saves. A completion may be called more than once, which is how
		// a retried task is played.
		TArray<TFunction<void(bool)>> Completions;
	};
}

// Follows one panel from its untouched state through edits that do and do not count as changes, to
// the question asked on closing.
TEST_F(QuorvelModInfoTest, OpensOnTheModsInformationAndTakesOnlyRealChanges)
{
	const TSharedRef<SQuorvelModInfo> Panel = MakePanel();
	EXPECT_EQ(FWidgetHarness::GetText(Find(Panel, TEXT("Quorvel.Info.Name"))), TEXT("Hello"));
	EXPECT_EQ(FWidgetHarness::GetText(Find(Panel, TEXT("Quorvel.Info.Author"))), TEXT("Ann"));
	// The JSON array is shown as one line joined by a comma and a blank, the same form the user
	// types back.
	EXPECT_EQ(FWidgetHarness::GetText(Find(Panel, TEXT("Quorvel.Info.GameVersions"))), TEXT("1.0.0, 1.1.0"));
	EXPECT_EQ(FWidgetHarness::GetText(Find(Panel, TEXT("Quorvel.Info.Id"))), FQuorvelWorkspaceFixture::ModId);
	EXPECT_EQ(Status(Panel), Text(Texts::Ready));
	EXPECT_FALSE(Enabled(Panel, TEXT("Quorvel.Info.Save")));
	EXPECT_FALSE(Enabled(Panel, TEXT("Quorvel.Info.RemoveCover"))) << "the Mod has no cover";

	ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.Name"), TEXT("Hello")));
	EXPECT_FALSE(Enabled(Panel, TEXT("Quorvel.Info.Save"))) << "the same text is no change";
	EXPECT_TRUE(Panel->CanCloseTab());
	EXPECT_TRUE(FDialogScript::Get().GetRequests().IsEmpty()) << "a clean panel closes without a question";
	// FString's == ignores letter case, so a panel that compared old and new text with it would
	// miss this edit and keep Save disabled.
	ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.Name"), TEXT("HELLO")));
	EXPECT_TRUE(Enabled(Panel, TEXT("Quorvel.Info.Save"))) << "a change of letter case alone is a change";
	EXPECT_EQ(FWidgetHarness::GetText(Find(Panel, TEXT("Quorvel.Info.Name"))), TEXT("HELLO"));
	ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.Name"), TEXT("Hello Arena")));
	EXPECT_TRUE(Enabled(Panel, TEXT("Quorvel.Info.Save")));

	// Unsaved edits: closing asks, and only Yes closes.
	FDialogScript::Get().AnswerMessage(EAppReturnType::No);
	FDialogScript::Get().AnswerMessage(EAppReturnType::Yes);
	// Answers are used in the order they were queued: the first call gets No and stays open, the
	// second gets Yes. The count of two below also confirms that the earlier close, before any
	// change, asked nothing.
	EXPECT_FALSE(Panel->CanCloseTab());
	EXPECT_TRUE(Panel->CanCloseTab());
	ASSERT_EQ(FDialogScript::Get().GetRequests().Num(), 2);
	EXPECT_EQ(FDialogScript::Get().GetRequests()[0].Message, Text(Texts::Discard));
}

// Two separate reasons lock the panel: information that belongs to another Mod, which keeps it
// from loading, and a blocked Mod action, which leaves it loaded but not editable.
TEST_F(QuorvelModInfoTest, RefusesAModThatIsNotTheProjectsAndWhateverBlocksModActions)
{
	// Only project.json changes its id; the Mod project file given to the panel keeps the old one,
	// and this disagreement is what the panel must notice.
	WriteInfo(TEXT("another-mod"));
	const TSharedRef<SQuorvelModInfo> Other = MakePanel();
	EXPECT_FALSE(Other->IsLoaded());
	EXPECT_EQ(Status(Other), Text(Texts::MissingProject));
	for (const TCHAR* Tag : {TEXT("Quorvel.Info.Name"), TEXT("Quorvel.Info.Author"), TEXT("Quorvel.Info.Version"), TEXT("Quorvel.Info.GameVersions"),
			 TEXT("Quorvel.Info.ChooseCover"), TEXT("Quorvel.Info.RemoveCover"), TEXT("Quorvel.Info.Save")})
	{
		EXPECT_FALSE(Enabled(Other, Tag)) << Utf8(Tag);
	}

	// The same id in another letter case is the same Mod; a blocked Mod action blocks editing.
	WriteInfo(FString(FQuorvelWorkspaceFixture::ModId).ToUpper());
	// Captured by reference and asked for again at each check, so changing it acts on the open
	// panel without rebuilding it.
	bool bAllowed = false;
	const TSharedRef<SQuorvelModInfo> Panel = MakePanel(TAttribute<bool>::CreateLambda([&bAllowed]() { return bAllowed; }));
	EXPECT_TRUE(Panel->IsLoaded());
	EXPECT_FALSE(Enabled(Panel, TEXT("Quorvel.Info.Name")));
	EXPECT_FALSE(Type(Panel, TEXT("Quorvel.Info.Name"), TEXT("New")));
	bAllowed = true;
	EXPECT_TRUE(Type(Panel, TEXT("Quorvel.Info.Name"), TEXT("New")));
	bAllowed = false;
	// The name typed above is an unsaved change that would otherwise enable Save, so it is the
	// block that disables it here.
	EXPECT_FALSE(Enabled(Panel, TEXT("Quorvel.Info.Save")));
}

// Takes one panel through a refused, a failed and a successful save, then destroys a second panel
// while its save is still open.
TEST_F(QuorvelModInfoTest, SavesTrimmedValuesThroughOneCallAndKeepsEditsWhenItFails)
{
	const TSharedRef<SQuorvelModInfo> Panel = MakePanel();
	// Blanks differ from "Ann", so Save is enabled, but they trim to nothing. The refusal comes on
	// the click, before a file is written or the callback runs.
	ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.Author"), TEXT("   ")));
	ASSERT_TRUE(Click(Panel, TEXT("Quorvel.Info.Save")));
	EXPECT_EQ(Status(Panel), Text(Texts::Required));
	EXPECT_TRUE(SavedInfos.IsEmpty());
	EXPECT_TRUE(ModInfoFiles().IsEmpty());

	ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.Author"), TEXT("  Bo ")));
	ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.GameVersions"), TEXT("1.3.0, season-2")));
	ASSERT_TRUE(Click(Panel, TEXT("Quorvel.Info.Save")));
	ASSERT_EQ(SavedInfos.Num(), 1) << "one press, one save";
	EXPECT_EQ(Status(Panel), Text(Texts::Saving));
	EXPECT_FALSE(Enabled(Panel, TEXT("Quorvel.Info.Name"))) << "no edits while saving";
	EXPECT_FALSE(Panel->CanCloseTab()) << "the tab stays open without a question";
	ASSERT_EQ(ModInfoFiles().Num(), 1);
	// The name is the prefix, 32 more characters and the extension: 10 + 32 + 5 = 47 characters.
	EXPECT_TRUE(ModInfoFiles()[0].StartsWith(TEXT(".mod-info-")) && ModInfoFiles()[0].Len() == FString(TEXT(".mod-info-.json")).Len() + 32) << Utf8(ModInfoFiles()[0]);
	TSharedPtr<FJsonObject> Info;
	ASSERT_TRUE(SQuorvelModInfo::ReadJsonFile(Panel->GetTemporaryInfoFile(), Info));
	// Trimming applies to what is written, not to the box, which still shows the blanks after the
	// failed run below.
	EXPECT_EQ(Info->GetStringField(TEXT("authorName")), TEXT("Bo"));
	EXPECT_EQ(Info->GetStringField(TEXT("name")), TEXT("Hello"));
	TArray<FString> Versions;
	Info->TryGetStringArrayField(TEXT("supportedGameVersions"), Versions);
	EXPECT_EQ(Versions, (TArray<FString>{TEXT("1.3.0"), TEXT("season-2")}));
	// A missing coverPath leaves the Mod's cover as it is. The field is written only once the user
	// has changed the cover.
	EXPECT_FALSE(Info->HasField(TEXT("coverPath"))) << "the cover was not touched";

	// A failed run keeps the edits and the file; a later success (a retried task) reloads.
	Completions[0](false);
	EXPECT_EQ(Status(Panel), Text(Texts::SaveFailed));
	EXPECT_TRUE(Panel->IsDirty());
	EXPECT_EQ(ModInfoFiles().Num(), 1);
	EXPECT_EQ(FWidgetHarness::GetText(Find(Panel, TEXT("Quorvel.Info.Author"))), TEXT("  Bo "));
	// The same completion is called a second time, now with success. The callback never writes
	// project.json, so the panel is clean because it has reloaded the old values, not because the
	// edits reached the disk.
	Completions[0](true);
	EXPECT_EQ(Status(Panel), Text(Texts::Saved));
	EXPECT_FALSE(Panel->IsDirty());
	EXPECT_TRUE(ModInfoFiles().IsEmpty());
	EXPECT_TRUE(Panel->CanCloseTab());

	// A closed panel removes its leftover file and ignores its completion.
	TFunction<void(bool)> Late;
	{
		// This block holds the only reference to the panel, so the panel is destroyed at its
		// closing brace, with the save still unfinished.
		const TSharedRef<SQuorvelModInfo> Closing = MakePanel();
		ASSERT_TRUE(Type(Closing, TEXT("Quorvel.Info.Name"), TEXT("Gone")));
		ASSERT_TRUE(Click(Closing, TEXT("Quorvel.Info.Save")));
		ASSERT_EQ(Completions.Num(), 2);
		// Taken out of the array so that the completion outlives its panel and can be called after
		// the panel is gone.
		Late = Completions.Pop();
		EXPECT_EQ(ModInfoFiles().Num(), 1);
	}
	EXPECT_TRUE(ModInfoFiles().IsEmpty());
	// The completion must notice that its panel no longer exists. It must neither touch freed
	// memory nor change the other panel.
	Late(true);
	EXPECT_EQ(FWidgetHarness::GetText(Find(Panel, TEXT("Quorvel.Info.Name"))), TEXT("Hello"));
}

// Each case spoils one of the two version fields and keeps the other valid, so the status text
// shows which rule refused it.
TEST_F(QuorvelModInfoTest, RefusesAtSaveTheVersionsAnExportRefusesWithItsText)
{
	const FString ModVersion = TEXT("QV1008: invalid author project compatibility or entry class");
	const FString GameVersion = TEXT("QV1015: invalid supported game version");
	// A Mod version needs three numbers without leading zeros, so "1.3" and "01.3.0" fail. A game
	// version may be a word, but may not hold a blank or a slash, start with a hyphen, or repeat
	// another one in any letter case. The trailing comma in "1.3.0," leaves an empty entry, which
	// is refused too.
	const struct
	{
		const TCHAR* Version;
		const TCHAR* GameVersions;
		FString Expected;
	} Cases[] = {
		{TEXT("2"), TEXT("1.3.0"), ModVersion},
		{TEXT("1.3"), TEXT("1.3.0"), ModVersion},
		{TEXT("1.3.0 beta"), TEXT("1.3.0"), ModVersion},
		{TEXT("01.3.0"), TEXT("1.3.0"), ModVersion},
		{TEXT("1.3.0"), TEXT("1.3.0 beta"), GameVersion},
		{TEXT("1.3.0"), TEXT("1.3.0, 1.3.0"), GameVersion},
		{TEXT("1.3.0"), TEXT("season-2, SEASON-2"), GameVersion},
		{TEXT("1.3.0"), TEXT("1.3/1.4"), GameVersion},
		{TEXT("1.3.0"), TEXT("1.3.0,"), GameVersion},
		{TEXT("1.3.0"), TEXT("-1.3.0"), GameVersion},
	};
	for (const auto& Case : Cases)
	{
		// A new panel for each case, so edits from the case before cannot affect the result.
		const TSharedRef<SQuorvelModInfo> Panel = MakePanel();
		ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.Version"), Case.Version));
		ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.GameVersions"), Case.GameVersions));
		ASSERT_TRUE(Click(Panel, TEXT("Quorvel.Info.Save")));
		EXPECT_EQ(Status(Panel), Case.Expected) << Utf8(Case.Version) << " | " << Utf8(Case.GameVersions);
		EXPECT_TRUE(Panel->IsDirty()) << Utf8(Case.GameVersions);
		// The check comes before the temporary file is written, so a refusal leaves nothing to
		// clean up.
		EXPECT_TRUE(ModInfoFiles().IsEmpty()) << Utf8(Case.GameVersions);
	}
	EXPECT_TRUE(SavedInfos.IsEmpty()) << "nothing refused reaches the tool";

	// Versions within the rule save, surrounding blanks trimmed.
	const TSharedRef<SQuorvelModInfo> Panel = MakePanel();
	// A zero standing alone as a part is valid, as is a part of several digits; only the zero in
	// front of "01" was wrong.
	ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.Version"), TEXT(" 10.0.1 ")));
	// Blanks before or after a comma are dropped, while an underscore, or a hyphen inside a
	// version, is allowed.
	ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.GameVersions"), TEXT("1.3.0 , 1.4_hotfix,season-2")));
	ASSERT_TRUE(Click(Panel, TEXT("Quorvel.Info.Save")));
	ASSERT_EQ(SavedInfos.Num(), 1);
	EXPECT_EQ(Status(Panel), Text(Texts::Saving));
}

// Separates two decisions: whether the panel can show a cover, and whether it hands the path on.
// An unsuitable image loses only the preview.
TEST_F(QuorvelModInfoTest, TheCoverPreviewReadsThePngHeaderAndAnyChosenCoverIsHandedOn)
{
	// Each side may be 1 to 2048 pixels: 2048 by 1 is shown, while a width of 2049 or 0 is not.
	// The last two files fail because one ends inside the signature and the other is a GIF.
	const struct
	{
		const TCHAR* Name;
		TArray<uint8> Bytes;
		bool bPreview;
	} Cases[] = {
		{TEXT("square.png"), Png(256, 256), true},
		{TEXT("limit.png"), Png(2048, 1), true},
		{TEXT("wide.png"), Png(2049, 16), false},
		{TEXT("empty.png"), Png(0, 16), false},
		{TEXT("short.png"), TArray<uint8>({0x89, 0x50, 0x4E, 0x47}), false},
		{TEXT("cover.gif"), TArray<uint8>({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false},
	};
	for (const auto& Case : Cases)
	{
		const TSharedRef<SQuorvelModInfo> Panel = MakePanel();
		const FString Cover = WriteFile(Case.Name, Case.Bytes);
		FDialogScript::Get().AnswerFiles({Cover});
		ASSERT_TRUE(Click(Panel, TEXT("Quorvel.Info.ChooseCover"))) << Utf8(Case.Name);
		EXPECT_EQ(Panel->HasCoverPreview(), Case.bPreview) << Utf8(Case.Name);
		// The brush is named after the image file while there is a preview, and after the engine's
		// texture icon otherwise.
		EXPECT_EQ(Panel->GetCoverBrush()->GetResourceName().ToString(), Case.bPreview ? Cover : FString(TEXT("ClassIcon.Texture2D"))) << Utf8(Case.Name);
		ASSERT_TRUE(Click(Panel, TEXT("Quorvel.Info.Save"))) << Utf8(Case.Name);
		TSharedPtr<FJsonObject> Info;
		ASSERT_TRUE(SQuorvelModInfo::ReadJsonFile(Panel->GetTemporaryInfoFile(), Info)) << Utf8(Case.Name);
		// The path is written even for files without a preview, so accepting or refusing the image
		// is left to whoever receives the save.
		EXPECT_EQ(Info->GetStringField(TEXT("coverPath")), Cover) << Utf8(Case.Name);
	}
	const FDialogScript::FRequest& Asked = FDialogScript::Get().GetRequests()[0];
	EXPECT_EQ(Asked.Title, Text(Texts::ChooseCover));
	EXPECT_EQ(Asked.FileTypes, TEXT("PNG (*.png)|*.png"));

	// Removing the cover asks the tool to remove it; cancelling the dialog changes nothing.
	IFileManager::Get().Copy(*(Workspace.ModDir() / TEXT("cover.png")), *WriteFile(TEXT("c.png"), Png(8, 8)));
	// The cover was copied into the Mod folder just before, because a panel looks for an existing
	// one when it is made.
	const TSharedRef<SQuorvelModInfo> Panel = MakePanel();
	EXPECT_TRUE(Panel->HasCoverPreview());
	FDialogScript::Get().CancelNextFileDialog();
	ASSERT_TRUE(Click(Panel, TEXT("Quorvel.Info.ChooseCover")));
	EXPECT_FALSE(Panel->IsDirty());
	ASSERT_TRUE(Click(Panel, TEXT("Quorvel.Info.RemoveCover")));
	// The preview goes as soon as the button is clicked, before anything is saved.
	EXPECT_FALSE(Panel->HasCoverPreview());
	ASSERT_TRUE(Click(Panel, TEXT("Quorvel.Info.Save")));
	TSharedPtr<FJsonObject> Info;
	ASSERT_TRUE(SQuorvelModInfo::ReadJsonFile(Panel->GetTemporaryInfoFile(), Info));
	EXPECT_EQ(Info->GetStringField(TEXT("coverPath")), TEXT(""));
}

// Runs the whole way from the docked tab to the files on disk, so it also covers what the other
// tests replace with their callback.
TEST_F(QuorvelModInfoTest, TheModInformationTabSavesThroughTheTool)
{
	Start();
	// The source named here does not exist. The save must still work, keep this path and add a
	// hash beside it.
	Workspace.WriteText(Workspace.ModDir() / TEXT(".source-state.json"), TEXT("{\"source\": \"/nowhere/hello.umod\"}"));
	const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabIds::ModInfo));
	ASSERT_TRUE(Tab.IsValid());
	// The cast is not checked at run time; it relies on the panel itself being the tab's direct
	// content, without a wrapper.
	const TSharedRef<SQuorvelModInfo> Panel = StaticCastSharedRef<SQuorvelModInfo>(Tab->GetContent().ToSharedRef());
	ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.Name"), TEXT("Hello Arena")));
	ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.Version"), TEXT("1.3.0")));
	ASSERT_TRUE(Type(Panel, TEXT("Quorvel.Info.GameVersions"), TEXT("1.3.0, season-2")));
	// The blank in the file name checks that the path reaches the tool in one piece.
	const FString Cover = WriteFile(TEXT("My Cover.png"), Png(512, 256));
	FDialogScript::Get().AnswerFiles({Cover});
	ASSERT_TRUE(Click(Panel, TEXT("Quorvel.Info.ChooseCover")));
	ASSERT_TRUE(Click(Panel, TEXT("Quorvel.Info.Save")));
	// The save runs as a task, so the files and the status below are final only after this wait.
	ASSERT_TRUE(WaitForTask());

	EXPECT_EQ(Status(Panel), Text(Texts::Saved));
	TSharedPtr<FJsonObject> Info, Template, State;
	ASSERT_TRUE(SQuorvelModInfo::ReadJsonFile(Workspace.ModDir() / TEXT("project.json"), Info));
	EXPECT_EQ(Info->GetStringField(TEXT("id")), FQuorvelWorkspaceFixture::ModId);
	EXPECT_EQ(Info->GetStringField(TEXT("name")), TEXT("Hello Arena"));
	// The version has to reach the manifest template as well, not just project.json.
	ASSERT_TRUE(SQuorvelModInfo::ReadJsonFile(Workspace.ModDir() / TEXT("manifest.template.json"), Template));
	EXPECT_EQ(Template->GetStringField(TEXT("version")), TEXT("1.3.0"));
	ASSERT_TRUE(SQuorvelModInfo::ReadJsonFile(Workspace.ModDir() / TEXT(".source-state.json"), State));
	// A SHA-256 hash has 32 bytes, written as 64 hexadecimal digits.
	EXPECT_EQ(State->GetStringField(TEXT("sha256")).Len(), 64);
	EXPECT_EQ(State->GetStringField(TEXT("source")), TEXT("/nowhere/hello.umod"));
	TArray<uint8> Copied;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Copied, *(Workspace.ModDir() / TEXT("cover.png"))));
	EXPECT_EQ(Copied, Png(512, 256));
	// After the reload the panel shows the Mod's own copy and no longer the file that was chosen.
	EXPECT_EQ(Panel->GetCoverPath(), Workspace.ModDir() / TEXT("cover.png"));
	EXPECT_TRUE(ModInfoFiles().IsEmpty());
	EXPECT_TRUE(Tab->RequestCloseTab()) << "a clean panel closes without a question";
}
