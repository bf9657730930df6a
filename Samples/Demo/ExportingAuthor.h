#pragma once

// The steps every author who exports a Mod from the headless Mod editor takes: making and saving
// the Mod's entry Blueprint, waiting until the background source save carried it into the source
// package (until the entry exists, a background source save is refused), choosing "Build and
// export..." and reading the export's notification; and what such an author reads back of the Mod
// project. The script's own steps lie between the entry and the export.
#include "AuthorHarness.h"

#include "Dom/JsonObject.h"
#include "Engine/Blueprint.h"
#include "Framework/Application/DialogScript.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "QuorvelEntry.h"
#include "QuorvelFiles.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace QuorvelAuthor
{
	class FExportingAuthor : public FScript
	{
	public:
		// The entry, the author's own steps in their order, then the export and its outcome.
		bool Tick(float) override
		{
			if (Step == 0)
			{
				return SaveEntry();
			}
			if (Step == 1)
			{
				return WaitForSourceSave();
			}
			const int32 Own = Step - 2;
			if (OwnSteps.IsValidIndex(Own))
			{
				return OwnSteps[Own]();
			}
			return Own == OwnSteps.Num() ? Export() : WaitForExport();
		}

	protected:
		// The author's steps between the saved entry and the export, one a call.
		TArray<TFunction<bool()>> OwnSteps;

		// A step's failures are those the editor reports after it began.
		bool Next()
		{
			NotificationsBefore = FSlateNotificationManager::Get().GetHistory().Num();
			return FScript::Next();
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

		// Saves the package of Asset into its file; false with the editor's refusal when the save
		// failed or the editor reported a failure since the step began.
		bool SaveAsset(UObject* Asset, FString& OutFailure) const
		{
			UPackage* Package = Asset->GetOutermost();
			const FString File = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
			return UPackage::SavePackage(Package, Asset, RF_Standalone, *File) && !FailedSinceStepBegan(OutFailure);
		}

		// A save the editor may refuse: whether it succeeded, whether the file kept its bytes, and
		// the refusals it logged.
		struct FSaveAttempt
		{
			bool bSaved = false;
			bool bFileUnchanged = false;
			TArray<FString> Refusals;
		};

		// Saves Asset's package into File with the editor's log kept quiet.
		static FSaveAttempt TrySave(UObject* Asset, EObjectFlags Flags, const FString& File)
		{
			TArray<uint8> Before;
			FFileHelper::LoadFileToArray(Before, *File);
			FLogCaptureDevice Errors;
			FSaveAttempt Attempt;
			{
				FScopedLogCapture Quiet;
				Attempt.bSaved = UPackage::SavePackage(Asset->GetOutermost(), Asset, Flags, *File, &Errors);
			}
			TArray<uint8> After;
			FFileHelper::LoadFileToArray(After, *File);
			Attempt.bFileUnchanged = After == Before;
			Attempt.Refusals = Errors.GetMessages();
			return Attempt;
		}

		// The Mod's entry Blueprint (parent QuorvelEntry, at the Mod's default entry path), starting
		// the actor that "-AuthorStartupActor=" names, compiled and saved.
		bool SaveEntry()
		{
			const FString PackageName = TEXT("/") + Plugin() + TEXT("/__QuorvelInternal/BP_ModEntry");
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
			SourceFile = SourceOf(ModProject());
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

		// "Build and export..." of the Mod menu, its file dialog answered with "-AuthorExport=".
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

		// Prints the export's stages as they come and ends the editor with its outcome: exit 0 when
		// it reads "Export succeeded.", else 1.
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
			FString Outcome = Text + (Detail.IsEmpty() ? TEXT("") : TEXT(" (") + Detail + TEXT(")"));
			// A failed export names what else the editor reported meanwhile (a busy tool, a refused save).
			for (int32 Index = NotificationsBefore + 1; !bDone && Index < Shown.Num(); ++Index)
			{
				Outcome += TEXT("; also shown: ") + Shown[Index]->GetText().ToString();
			}
			return bDone ? Done(Outcome) : Finish(Outcome);
		}

		// The Mod project file the editor runs on ("-QuorvelProject=") and the Mod's plugin, its folder.
		static FString ModProject()
		{
			FString Project;
			FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), Project);
			return Project;
		}
		static FString Plugin() { return FPaths::GetCleanFilename(FPaths::GetPath(ModProject())); }

		// The host packages the Mod project records as overridden ("overridePackages"), none when it
		// cannot be read.
		static TArray<FString> OverridePackages()
		{
			TSharedPtr<FJsonObject> Project;
			FString Error;
			TArray<FString> Overrides;
			if (QuorvelFiles::ReadJson(ModProject(), 1 << 20, Project, Error))
			{
				Project->TryGetStringArrayField(TEXT("overridePackages"), Overrides);
			}
			return Overrides;
		}

		// The source package the Mod workspace saves into (".source-state.json" "source").
		static FString SourceOf(const FString& Project)
		{
			TSharedPtr<FJsonObject> State;
			FString Error;
			FString Source;
			return QuorvelFiles::ReadJson(FPaths::GetPath(Project) / TEXT(".source-state.json"), 1 << 20, State, Error) && State->TryGetStringField(TEXT("source"), Source)
				? Source
				: FString();
		}

		static constexpr const TCHAR* ModMenu = TEXT("LevelEditor.LevelEditorToolBar.Quorvel");

		int32 NotificationsBefore = 0;

	private:
		FString SourceFile;
		FString SourceBefore;
		FString LastStage = TEXT("-");
	};
}
