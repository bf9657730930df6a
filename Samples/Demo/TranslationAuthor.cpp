// The headless Mod editor with a scripted author who translates the Mod in the translation
// workbench, through the editor's own tab, widgets and file dialogs once the editor is up:
//
//   0. saves the Mod's entry Blueprint with four text variables (Play, Quit, Back, Options), which
//      the sample's source leaves to the author, starting the actor "-AuthorStartupActor=" and,
//      when it starts, announcing its Play text through the game's published Announce;
//   1. opens the translation tab and adds French from the language chooser: saved at once;
//   2. gathers the Mod's texts: the entry's texts move into the Mod's own namespace and the entry is
//      saved; a second gathering saves nothing;
//   3. exports the texts as a ".po" file, which a translator edits (Play and Quit translated, Quit
//      over two lines, Back marked fuzzy, Options left empty), and imports it again;
//   4. in Game texts translates the game's welcome text, previews it (the editor's language stays)
//      and stops the preview;
//   5. saves: the catalog, every metadata file and the source package take the translations;
//   6. chooses "Build and export..." in the Mod menu with "-AuthorExport=" and waits for it.
//
// With "-AuthorTranslationOnly" the workspace is a translation-only Mod made by "translations create":
// the author adds French, translates the game's "Round over", saves and exports (steps 1, 4, 5, 6).
//
// Every observation prints one "Author: " line; the test that runs the editor judges them. The exit
// code is 0 once the export succeeded, 1 when a step could not be carried out.
#include "AuthorHarness.h"

#include "Dom/JsonObject.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Framework/Application/DialogScript.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Framework/Testing/WidgetHarness.h"
#include "GraphNodeTestUtils.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/TextLocalizationManager.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreMisc.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "QuorvelEntry.h"
#include "QuorvelFiles.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SCulturePicker.h"
#include "Widgets/Notifications/SNotificationList.h"

#include "Compiler/QuorvelLifecycle.h"
#include "Editor/QuorvelAuthoringTabs.h"
#include "Editor/QuorvelEditorModule.h"
#include "Translation/QuorvelTranslationWorkbench.h"

namespace
{
	using QuorvelAuthor::Say;
	using QuorvelAuthor::YesNo;

	constexpr const TCHAR* ModMenu = TEXT("LevelEditor.LevelEditorToolBar.Quorvel");
	constexpr const TCHAR* LibraryClass = TEXT("/Game/Blueprints/BFL_Arena.BFL_Arena_C");

	FString ReadText(const FString& File)
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *File);
		return Text;
	}

	// Whether a saved catalog holds a row with this translation.
	bool Translates(const FString& Catalog, const FString& Translation)
	{
		TSharedPtr<FJsonObject> Json;
		FString Error;
		const TArray<TSharedPtr<FJsonValue>>* Entries = nullptr;
		if (!QuorvelFiles::ReadJson(Catalog, 16 << 20, Json, Error) || !Json->TryGetArrayField(TEXT("entries"), Entries))
		{
			return false;
		}
		return Entries->ContainsByPredicate([&Translation](const TSharedPtr<FJsonValue>& Entry) {
			const TSharedPtr<FJsonObject> Row = Entry->AsObject();
			return Row.IsValid() && Row->GetStringField(TEXT("translation")) == Translation;
		});
	}

	// The ".po" file as a translator leaves it: each entry of the given msgid gets its msgstr, and
	// a "fuzzy" flag when asked.
	FString Translate(const FString& Po, const TMap<FString, TPair<FString, bool>>& Answers)
	{
		TArray<FString> Lines;
		Po.ParseIntoArrayLines(Lines, false);
		TArray<FString> Out;
		FString Pending;
		for (const FString& Line : Lines)
		{
			if (Line.StartsWith(TEXT("msgid \"")))
			{
				Pending = Line.Mid(7, Line.Len() - 8);
			}
			const TPair<FString, bool>* Answer = Answers.Find(Pending);
			if (Answer != nullptr && Line == TEXT("msgstr \"\""))
			{
				if (Answer->Value)
				{
					// The flag goes before the entry's msgctxt; the engine's reader takes flags anywhere
					// among the entry's comment lines.
					int32 Start = Out.Num();
					while (Start > 0 && !Out[Start - 1].IsEmpty())
					{
						--Start;
					}
					Out.Insert(TEXT("#, fuzzy"), Start);
				}
				Out.Add(TEXT("msgstr \"") + Answer->Key + TEXT("\""));
				Pending.Reset();
				continue;
			}
			Out.Add(Line);
		}
		return FString::Join(Out, TEXT("\n")) + TEXT("\n");
	}

	class FTranslationAuthor : public QuorvelAuthor::FScript
	{
	public:
		bool Tick(float) override
		{
			if (!bStarted)
			{
				bStarted = true;
				FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ModProject);
				ModFolder = FPaths::GetPath(ModProject);
				Plugin = FPaths::GetCleanFilename(ModFolder);
				Module = FQuorvelEditorModule::Get();
				if (Module == nullptr)
				{
					return Finish(TEXT("cannot go on: the authoring module is not loaded"));
				}
				// A translation-only Mod has no entry and no texts of its own.
				if (FParse::Param(FCommandLine::Get(), TEXT("AuthorTranslationOnly")))
				{
					Steps = {1, 4, 5, 6, 7};
					GameSource = TEXT("Round over");
					GameTranslation = TEXT("Manche termin\u00e9e");
					Say(TEXT("the Mod editor opened the translation-only Mod ") + Plugin);
				}
			}
			// A step that needs the panel to edit waits while the editor's own tool runs or the
			// panel's source save goes on (which itself waits for a background source save).
			const int32 Current = Steps.IsValidIndex(Step) ? Steps[Step] : Steps.Last();
			if (Current > 0 && Current < 7 && (!Module->CanRunModAction() || (Panel.IsValid() && Panel->GetDraft().IsSourceSaveRunning())))
			{
				return true;
			}
			switch (Current)
			{
			case 0:
				return SaveEntry();
			case 1:
				return AddFrench();
			case 2:
				return Gather();
			case 3:
				return ExchangePo();
			case 4:
				return TranslateGameText();
			case 5:
				return Save();
			case 6:
				return Export();
			default:
				return WaitForExport();
			}
		}

	private:
		FString EntryFile() const
		{
			return FPackageName::LongPackageNameToFilename(TEXT("/") + Plugin + TEXT("/__QuorvelInternal/BP_ModEntry"), FPackageName::GetAssetPackageExtension());
		}

		bool Click(const TCHAR* Tag)
		{
			FWidgetHarness Harness(Panel.ToSharedRef());
			const TSharedPtr<SWidget> Widget = Harness.FindByTag(Tag);
			if (!Widget.IsValid() || !Harness.Click(Widget.ToSharedRef()))
			{
				Say(FString(TEXT("cannot click ")) + Tag + TEXT(": ") + Harness.GetLastError());
				return false;
			}
			return true;
		}

		FString Rows() const
		{
			TArray<FString> Shown;
			for (const TSharedPtr<FQuorvelTranslationRow>& Row : Panel->GetDraft().GetRows())
			{
				Shown.Add(Row->Key + TEXT("=") + (Row->bHasTranslation ? TEXT("\"") + Row->Translation.Replace(TEXT("\n"), TEXT("\\n")) + TEXT("\"") : TEXT("-")));
			}
			return FString::Join(Shown, TEXT(", "));
		}

		// 0. The entry Blueprint with its texts, as the author makes it.
		bool SaveEntry()
		{
			const FString PackageName = TEXT("/") + Plugin + TEXT("/__QuorvelInternal/BP_ModEntry");
			UPackage* Package = CreatePackage(*PackageName);
			UBlueprint* Entry = FKismetEditorUtilities::CreateBlueprint(UQuorvelEntry::StaticClass(), Package, TEXT("BP_ModEntry"), BPTYPE_Normal);
			if (Entry == nullptr)
			{
				return Finish(TEXT("cannot go on: the entry Blueprint could not be made"));
			}
			const FEdGraphPinType TextType(UEdGraphSchema_K2::PC_Text, NAME_None, nullptr, EPinContainerType::None, false, false);
			for (const TCHAR* Key : {TEXT("Play"), TEXT("Quit"), TEXT("Back"), TEXT("Options")})
			{
				FBlueprintEditorUtils::AddMemberVariable(Entry, FName(FString(Key) + TEXT("Label")), TextType,
					FString::Printf(TEXT("NSLOCTEXT(\"Menu\", \"%s\", \"%s\")"), Key, Key));
			}
			// When the entry starts (after its parent's start), the game announces its Play text.
			FKismetEditorUtilities::CompileBlueprint(Entry);
			QuorvelLifecycle::EnsureLifecycleEvents(Entry);
			UClass* Library = LoadObject<UClass>(nullptr, LibraryClass);
			UK2Node_Event* Start = nullptr;
			for (UEdGraphNode* Node : Entry->UbergraphPages[0]->Nodes)
			{
				UK2Node_Event* Event = Cast<UK2Node_Event>(Node);
				Start = Event != nullptr && Event->EventReference.GetMemberName() == FName(TEXT("OnModStart")) ? Event : Start;
			}
			if (Library == nullptr || Start == nullptr)
			{
				return Finish(TEXT("cannot go on: no game library to announce with, or no start event"));
			}
			UEdGraphPin* After = Start->GetThenPin()->LinkedTo.Num() == 1 ? CastChecked<UK2Node>(Start->GetThenPin()->LinkedTo[0]->GetOwningNode())->GetThenPin() : Start->GetThenPin();
			UK2Node_VariableGet* Play = AddGraphNode<UK2Node_VariableGet>(Entry->UbergraphPages[0], [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("PlayLabel")); });
			UK2Node_CallFunction* Announce = AddGraphNode<UK2Node_CallFunction>(Entry->UbergraphPages[0], [Library](UK2Node_CallFunction& Node) {
				Node.FunctionReference.SetExternalMember(FName(TEXT("Announce")), Library);
			});
			UEdGraphPin* Message = Announce->FindPin(TEXT("Message"));
			if (Play->GetValuePin() == nullptr || Message == nullptr || !GetDefault<UEdGraphSchema_K2>()->TryCreateConnection(After, Announce->GetExecPin()))
			{
				return Finish(TEXT("cannot go on: the announcement could not be wired"));
			}
			Play->GetValuePin()->MakeLinkTo(Message);
			FKismetEditorUtilities::CompileBlueprint(Entry);
			FString Actor;
			if (FParse::Value(FCommandLine::Get(), TEXT("AuthorStartupActor="), Actor))
			{
				Cast<UQuorvelEntry>(Entry->GeneratedClass->GetDefaultObject())->StartupActors.Add(TSoftClassPtr<AActor>(FSoftObjectPath(Actor)));
			}
			if (!UPackage::SavePackage(Package, Entry, RF_Standalone, *EntryFile()))
			{
				return Finish(TEXT("cannot go on: the entry could not be saved"));
			}
			Say(TEXT("saved the entry ") + PackageName + TEXT(" with the texts Play, Quit, Back and Options in the namespace \"Menu\", announcing Play when it starts"));
			return Next();
		}

		// 1. French from the language chooser of the workbench.
		bool AddFrench()
		{
			const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabs::Translations));
			Panel = Tab.IsValid() ? StaticCastSharedPtr<SQuorvelTranslationWorkbench>(Tab->GetContent()) : nullptr;
			if (!Panel.IsValid() || !Panel->GetDraft().CanEdit())
			{
				return Finish(TEXT("cannot go on: the translation workbench cannot edit: ") + (Panel.IsValid() ? Panel->GetDraft().GetStatusText() : FString()));
			}
			FWidgetHarness Harness(Panel.ToSharedRef());
			const TSharedPtr<SWidget> ModTexts = Harness.FindByTag(TEXT("Quorvel.Localization.ModTexts"));
			Say(TEXT("the translation workbench opened in ") + FString(Panel->GetDraft().IsModTextsMode() ? TEXT("Mod texts") : TEXT("Game texts")) + TEXT(" (Mod texts ")
				+ (ModTexts.IsValid() && FWidgetHarness::IsEnabled(ModTexts.ToSharedRef()) ? TEXT("available") : TEXT("unavailable")) + TEXT("): ") + Panel->GetDraft().GetStatusText());
			const TSharedPtr<SWidget> Add = Harness.FindByTag(TEXT("Quorvel.Localization.AddLanguage"));
			if (!Add.IsValid())
			{
				return Finish(TEXT("cannot go on: no \"Add language...\" button"));
			}
			const TSharedRef<SComboButton> Combo = StaticCastSharedRef<SComboButton>(Add.ToSharedRef());
			Combo->SetIsOpen(true);
			const TSharedPtr<SCulturePicker> Picker = Combo->GetMenuWidget().IsValid()
				? StaticCastSharedPtr<SCulturePicker>(FWidgetHarness(Combo->GetMenuWidget().ToSharedRef()).FindByType(TEXT("SCulturePicker")))
				: nullptr;
			TSharedPtr<SWidget> List;
			int32 French = INDEX_NONE;
			if (Picker.IsValid())
			{
				for (int32 Index = 0; Index < Picker->GetEntries().Num(); ++Index)
				{
					French = Picker->GetEntries()[Index]->GetName() == TEXT("fr") ? Index : French;
				}
				for (const TSharedRef<SWidget>& Widget : FWidgetHarness(Picker.ToSharedRef()).Walk())
				{
					List = !List.IsValid() && Widget->GetTypeAsString().StartsWith(TEXT("SListView")) ? TSharedPtr<SWidget>(Widget) : List;
				}
			}
			if (!List.IsValid() || French == INDEX_NONE || !Harness.SelectItem(List.ToSharedRef(), French))
			{
				return Finish(TEXT("cannot go on: French could not be chosen ") + Harness.GetLastError());
			}
			Say(TEXT("added ") + QuorvelTranslations::CultureDisplayName(TEXT("fr")).ToString() + TEXT(": ") + Panel->GetDraft().GetStatusText());
			return Next();
		}

		// 2. The Mod's texts gathered twice.
		bool Gather()
		{
			if (bGatheredOnce)
			{
				const FString Before = ReadText(EntryFile());
				if (!Click(TEXT("Quorvel.Localization.Gather")))
				{
					return Finish(TEXT("cannot go on: no second gathering"));
				}
				Say(TEXT("  gathered again: ") + Panel->GetDraft().GetStatusText() + TEXT("; the entry saved again: ") + YesNo(ReadText(EntryFile()) != Before));
				return Next();
			}
			Say(TEXT("French saved at once: the language list holds ") + FString::FromInt(Panel->GetDraft().GetCultureRows().Num()) + TEXT(", Translations/fr.json: ")
				+ YesNo(FPaths::FileExists(ModFolder / TEXT("Translations/fr.json"))) + TEXT(", status: ") + Panel->GetDraft().GetStatusText());
			const FString Before = ReadText(EntryFile());
			if (!Click(TEXT("Quorvel.Localization.Gather")))
			{
				return Finish(TEXT("cannot go on: the texts could not be gathered"));
			}
			const FString After = ReadText(EntryFile());
			Say(TEXT("gathered: ") + Panel->GetDraft().GetStatusText() + TEXT("; the entry saved again: ") + YesNo(After != Before) + TEXT(", its texts in ") + Plugin
				+ TEXT(":Menu: ") + YesNo(After.Contains(Plugin + TEXT(":Menu"))));
			Say(TEXT("  rows: ") + Rows());
			bGatheredOnce = true;
			return true;
		}

		// 3. Out to a translator as ".po" and back.
		bool ExchangePo()
		{
			const FString File = FPaths::GetPath(ModFolder) / TEXT("Translator/fr");
			FDialogScript::Get().AnswerFiles({File});
			if (!Click(TEXT("Quorvel.Localization.Export")))
			{
				return Finish(TEXT("cannot go on: no export"));
			}
			const FString Po = ReadText(File + TEXT(".po"));
			Say(TEXT("exported: ") + Panel->GetDraft().GetStatusText() + TEXT(" fr.po written: ") + YesNo(!Po.IsEmpty()));
			TMap<FString, TPair<FString, bool>> Answers;
			Answers.Add(TEXT("Play"), {TEXT("Jouer"), false});
			Answers.Add(TEXT("Quit"), {TEXT("Quitter\\nle jeu"), false});
			Answers.Add(TEXT("Back"), {TEXT("Retour"), true});
			FFileHelper::SaveStringToFile(Translate(Po, Answers), *(File + TEXT(".po")), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
			Say(TEXT("  the translator filled Play, Quit (two lines), marked Back fuzzy and left Options empty"));
			FDialogScript::Get().AnswerFiles({File + TEXT(".po")});
			if (!Click(TEXT("Quorvel.Localization.Import")))
			{
				return Finish(TEXT("cannot go on: no import"));
			}
			Say(TEXT("imported: ") + Panel->GetDraft().GetStatusText() + TEXT(" unsaved: ") + YesNo(Panel->GetDraft().IsDirty()));
			Say(TEXT("  rows: ") + Rows());
			return Next();
		}

		// 4. A game text in French, previewed.
		bool TranslateGameText()
		{
			if (!Click(TEXT("Quorvel.Localization.GameTexts")))
			{
				return Finish(TEXT("cannot go on: no game texts"));
			}
			FWidgetHarness Harness(Panel.ToSharedRef());
			const TSharedPtr<SWidget> List = Harness.FindByTag(TEXT("Quorvel.Localization.Texts"));
			const int32 Row = Panel->GetDraft().GetVisibleRows().IndexOfByPredicate([this](const TSharedPtr<FQuorvelTranslationRow>& Item) { return Item->Source == GameSource; });
			const TSharedPtr<SWidget> Editor = Harness.FindByTag(TEXT("Quorvel.Localization.Translation"));
			if (!List.IsValid() || Row == INDEX_NONE || !Harness.SelectItem(List.ToSharedRef(), Row) || !Editor.IsValid()
				|| !Harness.TypeText(Editor.ToSharedRef(), GameTranslation))
			{
				return Finish(TEXT("cannot go on: the game text could not be translated ") + Harness.GetLastError());
			}
			Say(TEXT("in Game texts translated \"") + GameSource + TEXT("\": ") + Rows());
			const FString EditorCulture = FInternationalization::Get().GetCurrentCulture()->GetName();
			if (!Click(TEXT("Quorvel.Localization.Preview")))
			{
				return Finish(TEXT("cannot go on: no preview"));
			}
			FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
			Say(TEXT("  preview: ") + Panel->GetDraft().GetStatusText() + TEXT(" game language ") + Manager.GetConfiguredGameLocalizationPreviewLanguage()
				+ TEXT(", the editor's language unchanged: ") + YesNo(FInternationalization::Get().GetCurrentCulture()->GetName() == EditorCulture));
			Click(TEXT("Quorvel.Localization.Preview"));
			Say(TEXT("  stopped the preview: ") + FString(YesNo(!Panel->GetDraft().IsPreviewing())));
			return Next();
		}

		// 5. Save, then the source package.
		bool Save()
		{
			if (!bSaveClicked)
			{
				TSharedPtr<FJsonObject> State;
				FString Error;
				if (QuorvelFiles::ReadJson(ModFolder / TEXT(".source-state.json"), 1 << 20, State, Error))
				{
					State->TryGetStringField(TEXT("source"), SourceFile);
				}
				if (!Click(TEXT("Quorvel.Localization.Save")))
				{
					return Finish(TEXT("cannot go on: no save"));
				}
				Say(TEXT("saved: ") + Panel->GetDraft().GetStatusText());
				bSaveClicked = true;
				return true;
			}
			const FString Catalog = ReadText(ModFolder / TEXT("Translations/fr.json"));
			const FString Source = ReadText(SourceFile);
			Say(TEXT("  ") + Panel->GetDraft().GetStatusText() + TEXT(" unsaved: ") + YesNo(Panel->GetDraft().IsDirty()));
			Say(TEXT("  Translations/fr.json holds Jouer: ") + FString(YesNo(Catalog.Contains(TEXT("\"Jouer\"")))) + TEXT(", ") + GameTranslation + TEXT(": ")
				+ YesNo(Translates(ModFolder / TEXT("Translations/fr.json"), GameTranslation)) + TEXT(", Retour: ") + YesNo(Catalog.Contains(TEXT("Retour"))));
			for (const TCHAR* Name : {TEXT("Mod.qvelproject"), TEXT("project.json"), TEXT("manifest.template.json")})
			{
				TSharedPtr<FJsonObject> Json;
				FString Error;
				FString Default;
				const TArray<TSharedPtr<FJsonValue>>* Patches = nullptr;
				const bool bRead = QuorvelFiles::ReadJson(ModFolder / Name, 1 << 20, Json, Error);
				const bool bDeclared = bRead && Json->TryGetArrayField(TEXT("localizationPatches"), Patches) && Patches->Num() == 1
					&& (*Patches)[0]->AsObject()->GetStringField(TEXT("payloadPath")) == TEXT("Translations/fr.json");
				Say(FString(TEXT("  ")) + Name + TEXT(" declares Translations/fr.json: ") + YesNo(bDeclared) + TEXT(", default ")
					+ (bRead && Json->TryGetStringField(TEXT("localizationDefaultCulture"), Default) ? Default : FString(TEXT("none"))));
			}
			Say(TEXT("  the source package holds Translations/fr.json: ") + FString(YesNo(Source.Contains(TEXT("\"Translations/fr.json\"")))));
			return Next();
		}

		bool Export()
		{
			FString Target;
			FParse::Value(FCommandLine::Get(), TEXT("AuthorExport="), Target);
			const TSharedPtr<UToolMenu> Menu = UToolMenus::Get()->GenerateMenu(ModMenu, FToolMenuContext());
			if (!Menu.IsValid() || !Menu->CanExecuteEntry(TEXT("QuorvelPublish"), TEXT("ExportQuorvel")))
			{
				return true;
			}
			NotificationsBefore = FSlateNotificationManager::Get().GetHistory().Num();
			FDialogScript::Get().AnswerFiles({Target});
			Menu->ExecuteEntry(TEXT("QuorvelPublish"), TEXT("ExportQuorvel"));
			Say(TEXT("chose Build and export... into ") + Target);
			return Next();
		}

		bool WaitForExport()
		{
			const TArray<TSharedRef<SNotificationItem>>& Shown = FSlateNotificationManager::Get().GetHistory();
			if (Shown.Num() <= NotificationsBefore || Shown[NotificationsBefore]->GetCompletionState() == SNotificationItem::CS_Pending)
			{
				return true;
			}
			const FString Text = Shown[NotificationsBefore]->GetText().ToString();
			const bool bDone = Shown[NotificationsBefore]->GetCompletionState() == SNotificationItem::CS_Success && Text == TEXT("Export succeeded.");
			return bDone ? Done(Text) : Finish(Text);
		}

		FQuorvelEditorModule* Module = nullptr;
		TSharedPtr<SQuorvelTranslationWorkbench> Panel;
		FString ModProject;
		FString ModFolder;
		FString Plugin;
		FString SourceFile;
		// The game text the author translates, and its French.
		FString GameSource = TEXT("Welcome to the arena");
		FString GameTranslation = TEXT("Bienvenue dans l'ar\u00e8ne");
		// The steps the author takes, by number (the default: all of them).
		TArray<int32> Steps = {0, 1, 2, 3, 4, 5, 6, 7};
		int32 NotificationsBefore = 0;
		bool bStarted = false;
		bool bGatheredOnce = false;
		bool bSaveClicked = false;
	};
}

int main(int ArgC, char** ArgV)
{
	FTranslationAuthor Author;
	return QuorvelAuthor::RunEditor(ArgC, ArgV, TEXT("TranslationAuthor"), Author, QuorvelAuthor::ECommandlets::WithoutAuthor);
}
