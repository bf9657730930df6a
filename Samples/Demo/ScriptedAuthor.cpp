// The headless Mod editor with a scripted author at the keyboard: the same editor loop and modules
// as the Mod editor distribution's program, plus a driver that acts through the editor's own
// surfaces once the editor is up:
//
//   1. makes the Mod's entry Blueprint (parent QuorvelEntry, at the Mod's default entry path), sets
//      the actors it starts ("-AuthorStartupActor="), compiles and saves it; the save is the
//      author's change that the background source save carries into the source package;
//   2. waits until the source package holds the saved entry;
//   3. chooses "Build and export..." in the Mod menu and answers the file dialog with
//      "-AuthorExport=";
//   4. waits for the export's notification, prints it and ends the editor: exit 0 when it reads
//      "Export succeeded.", else 1.
//
// Every step prints one "Author: " line. Staged as the editor program of a copy of the
// distribution, so the engine root, receipt and tool are the distribution's.
#include "EditorLoop.h"
#include "LaunchEngineLoop.h"

#include "Containers/Ticker.h"
#include "Editor.h"
#include "Engine/Blueprint.h"
#include "Framework/Application/DialogScript.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Dom/JsonObject.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreDelegates.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "HAL/PlatformMisc.h"
#include "QuorvelEntry.h"
#include "QuorvelFiles.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "Widgets/Notifications/SNotificationList.h"

#include <cstdio>

namespace
{
	constexpr const TCHAR* ModMenu = TEXT("LevelEditor.LevelEditorToolBar.Quorvel");

	void Say(const FString& Line)
	{
		std::printf("Author: %s\n", TCHAR_TO_UTF8(*Line));
		std::fflush(stdout);
	}

	class FScriptedAuthor
	{
	public:
		bool Tick(float)
		{
			switch (Step)
			{
			case 0:
				return SaveEntry();
			case 1:
				return WaitForSourceSave();
			case 2:
				return Export();
			default:
				return WaitForExport();
			}
		}

	private:
		bool Next()
		{
			++Step;
			NotificationsBefore = FSlateNotificationManager::Get().GetHistory().Num();
			return true;
		}

		bool Finish(const FString& Outcome, int32 Status = 1)
		{
			Say(Outcome);
			FPlatformMisc::RequestExitWithStatus(false, static_cast<uint8>(Status));
			return false;
		}

		// A failure the editor reported since the step began (a refused save, a failed tool run).
		bool FailedSinceStepBegan(FString& OutText) const
		{
			const TArray<TSharedRef<SNotificationItem>>& Shown = FSlateNotificationManager::Get().GetHistory();
			for (int32 Index = NotificationsBefore; Index < Shown.Num(); ++Index)
			{
				if (Shown[Index]->GetCompletionState() == SNotificationItem::CS_Fail)
				{
					OutText = Shown[Index]->GetText().ToString();
					return true;
				}
			}
			return false;
		}

		bool SaveEntry()
		{
			FString Plugin;
			FString ModProject;
			FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ModProject);
			Plugin = FPaths::GetCleanFilename(FPaths::GetPath(ModProject));
			const FString PackageName = TEXT("/") + Plugin + TEXT("/__QuorvelInternal/BP_ModEntry");
			UPackage* Package = CreatePackage(*PackageName);
			UBlueprint* Entry = FKismetEditorUtilities::CreateBlueprint(UQuorvelEntry::StaticClass(), Package, TEXT("BP_ModEntry"), BPTYPE_Normal);
			if (Entry == nullptr || Entry->GeneratedClass == nullptr)
			{
				return Finish(TEXT("the entry Blueprint could not be made"));
			}
			// The class defaults are set on the compiled class, as the details panel sets them.
			FKismetEditorUtilities::CompileBlueprint(Entry);
			FString Actor;
			if (FParse::Value(FCommandLine::Get(), TEXT("AuthorStartupActor="), Actor))
			{
				UQuorvelEntry* Defaults = Cast<UQuorvelEntry>(Entry->GeneratedClass->GetDefaultObject());
				Defaults->StartupActors.Add(TSoftClassPtr<AActor>(FSoftObjectPath(Actor)));
			}
			SourceFile = SourceOf(ModProject);
			FFileHelper::LoadFileToString(SourceBefore, *SourceFile);
			const FString File = FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
			if (!UPackage::SavePackage(Package, Entry, RF_Standalone, *File))
			{
				return Finish(TEXT("cannot save ") + File);
			}
			Say(TEXT("saved the entry Blueprint ") + PackageName + TEXT(" starting ") + (Actor.IsEmpty() ? TEXT("no actor") : Actor));
			return Next();
		}

		bool WaitForSourceSave()
		{
			FString Failure;
			if (FailedSinceStepBegan(Failure))
			{
				return Finish(TEXT("the source save failed: ") + Failure);
			}
			FString Source;
			if (!FFileHelper::LoadFileToString(Source, *SourceFile) || Source == SourceBefore || !Source.Contains(TEXT("__QuorvelInternal/BP_ModEntry.uasset")))
			{
				return true;
			}
			Say(TEXT("the source package holds the saved entry: ") + SourceFile);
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
			const int32 Before = FSlateNotificationManager::Get().GetHistory().Num();
			FDialogScript::Get().AnswerFiles({Target});
			Menu->ExecuteEntry(TEXT("QuorvelPublish"), TEXT("ExportQuorvel"));
			Say(TEXT("chose Build and export... into ") + Target);
			Next();
			NotificationsBefore = Before;
			return true;
		}

		bool WaitForExport()
		{
			const TArray<TSharedRef<SNotificationItem>>& Shown = FSlateNotificationManager::Get().GetHistory();
			if (Shown.Num() <= NotificationsBefore)
			{
				return true;
			}
			const TSharedRef<SNotificationItem>& Item = Shown[NotificationsBefore];
			if (Item->GetCompletionState() == SNotificationItem::CS_Pending)
			{
				const FString Stage = Item->DrawSubText().ToString();
				if (!Stage.IsEmpty() && !Stage.StartsWith(LastStage))
				{
					LastStage = Stage.Left(Stage.Find(TEXT("\n")));
					Say(TEXT("  ") + LastStage);
				}
				return true;
			}
			const FString Text = Item->GetText().ToString();
			const FString Detail = Item->DrawSubText().ToString().Replace(TEXT("\n"), TEXT(", "));
			const bool bDone = Item->GetCompletionState() == SNotificationItem::CS_Success && Text == TEXT("Export succeeded.");
			return Finish(Text + (Detail.IsEmpty() ? TEXT("") : TEXT(" (") + Detail + TEXT(")")), bDone ? 0 : 1);
		}

		// The source package the Mod workspace saves into (".source-state.json" "source").
		static FString SourceOf(const FString& ModProject)
		{
			TSharedPtr<FJsonObject> State;
			FString Error;
			FString Source;
			return QuorvelFiles::ReadJson(FPaths::GetPath(ModProject) / TEXT(".source-state.json"), 1 << 20, State, Error) && State->TryGetStringField(TEXT("source"), Source)
				? Source
				: FString();
		}

		int32 Step = 0;
		FString SourceFile;
		FString SourceBefore;
		int32 NotificationsBefore = 0;
		FString LastStage = TEXT("-");
	};
}

int main(int ArgC, char** ArgV)
{
	const FString CommandLine = FEngineLoop::BuildCommandLine(ArgC, ArgV);
	FScriptedAuthor Author;
	FCoreDelegates::OnPostEngineInit.AddLambda([&Author]() {
		FTSTicker::GetCoreTicker().AddTicker(TEXT("ScriptedAuthor"), 0.0f, [&Author](float DeltaSeconds) { return Author.Tick(DeltaSeconds); });
	});
	return EditorMain(*CommandLine);
}
