// The headless Mod editor with a scripted author at the keyboard: the same editor loop and modules
// as the Mod editor distribution's program, plus a driver that acts through the editor's own
// surfaces once the editor is up:
//
//   0. opens "Mod basic information...", types the Mod's name, version and supported game
//      versions, picks a PNG cover in the file dialog and saves; the tool's "set-mod-info" writes
//      them into the Mod, which the author reads back;
//   1. makes the Mod's entry Blueprint (parent QuorvelEntry, at the Mod's default entry path), sets
//      the actors it starts ("-AuthorStartupActor="), compiles and saves it; the save is the
//      author's change that the background source save carries into the source package;
//   2. waits until the source package holds the saved entry. The entry comes first: until it
//      exists, a background source save (which starts on its own once saves pause) is refused;
//   3. adds the socket "Grip" to the game's published hero mesh and saves the mesh; the editor
//      records the mesh among the Mod's overrides, and the build turns the addition into the Mod's
//      socket patch under a runtime name;
//   4. rewires the game's host Blueprint BP_Host, which the Contract opens to changes of its functions
//      and defaults: Compute's Sum becomes Amount + Bonus, and Bonus defaults to 4 (with
//      "-AuthorChangeCheer", On Cheer counts Bonus + Bonus after its Delay, too); the editor
//      records the Blueprint among the Mod's overrides (once, though saved twice), and the build
//      turns the change into the Mod's function patch; the author runs the rewired Blueprint in a
//      world of the editor and keeps what it gives;
//   5. sets the Sword's Count in the game's item table DT_Items to 2 (the table's row struct comes
//      with the game's module, which the SDK carries for the editor); the build turns the change
//      into the Mod's table patch;
//   6. chooses "Build and export..." in the Mod menu and answers the file dialog with
//      "-AuthorExport=";
//   7. waits for the export's notification, prints it and ends the editor: exit 0 when it reads
//      "Export succeeded.", else 1.
//
// Every step prints one "Author: " line. Staged as the editor program of a copy of the
// distribution, so the engine root, receipt and tool are the distribution's.
#include "ExportingAuthor.h"

#include "Containers/Ticker.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Editor.h"
#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "Engine/World.h"
#include "Framework/Application/DialogScript.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Testing/WidgetHarness.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Dom/JsonObject.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreMisc.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "GraphNodeTestUtils.h"
#include "HAL/PlatformMisc.h"
#include "K2Node_CallFunction.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Variable.h"
#include "Kismet/KismetMathLibrary.h"
#include "QuorvelEntry.h"
#include "QuorvelFiles.h"
#include "QuorvelSocketPatch.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/Notifications/SNotificationList.h"

#include "Editor/QuorvelEditorModule.h"
#include "Panels/QuorvelModInfo.h"
#include "Workspace/QuorvelSourceSaveQueue.h"

namespace
{
	using QuorvelAuthor::Say;

	class FScriptedAuthor : public QuorvelAuthor::FExportingAuthor
	{
	public:
		bool Tick(float) override
		{
			switch (Step)
			{
			case 0:
				return EditModInfo();
			case 1:
				return WaitForModInfo();
			case 2:
				return SaveEntry();
			case 3:
				return WaitForSourceSave();
			case 4:
				return AddSocket();
			case 5:
				return ChangeHost();
			case 6:
				return ChangeItems();
			case 7:
				return Export();
			default:
				return WaitForExport();
			}
		}

	private:
		// The Mod's information typed into its panel, with a cover of 64 x 64 pixels.
		bool EditModInfo()
		{
			const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(FTabId(TEXT("QuorvelModInfo")));
			if (!Tab.IsValid())
			{
				return true;
			}
			ModInfo = StaticCastSharedPtr<SQuorvelModInfo>(Tab->GetContent());
			if (!ModInfo.IsValid() || !ModInfo->IsLoaded())
			{
				return Finish(TEXT("the Mod information did not load"));
			}
			FString ModProject;
			FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ModProject);
			const FString Cover = FPaths::GetPath(FPaths::GetPath(ModProject)) / TEXT("Arena Cover.png");
			TArray<uint8> Png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 64, 0, 0, 0, 64, 8, 6, 0, 0, 0};
			FFileHelper::SaveArrayToFile(Png, *Cover);
			FWidgetHarness Panel(ModInfo.ToSharedRef());
			const auto Type = [&Panel](const TCHAR* Tag, const TCHAR* Text) {
				const TSharedPtr<SWidget> Field = Panel.FindByTag(Tag);
				return Field.IsValid() && Panel.TypeText(Field.ToSharedRef(), Text);
			};
			FDialogScript::Get().AnswerFiles({Cover});
			const TSharedPtr<SWidget> ChooseCover = Panel.FindByTag(TEXT("Quorvel.Info.ChooseCover"));
			const TSharedPtr<SWidget> Save = Panel.FindByTag(TEXT("Quorvel.Info.Save"));
			if (!Type(TEXT("Quorvel.Info.Name"), TEXT("Hello Arena")) || !Type(TEXT("Quorvel.Info.Version"), TEXT("1.0.0"))
				|| !Type(TEXT("Quorvel.Info.GameVersions"), TEXT("1.0.0, season-2")) || !ChooseCover.IsValid() || !Panel.Click(ChooseCover.ToSharedRef())
				|| !Save.IsValid() || !Panel.Click(Save.ToSharedRef()))
			{
				return Finish(TEXT("the Mod information could not be edited: ") + Panel.GetLastError());
			}
			Say(TEXT("typed the Mod's name, version and game versions \"1.0.0, season-2\", chose the cover ") + Cover + TEXT(" and saved"));
			return Next();
		}

		bool WaitForModInfo()
		{
			if (ModInfo->IsSaving())
			{
				return true;
			}
			FString ModProject;
			FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ModProject);
			const FString Folder = FPaths::GetPath(ModProject);
			TSharedPtr<FJsonObject> Info;
			FString Error;
			TArray<uint8> Cover;
			if (!QuorvelFiles::ReadJson(Folder / TEXT("project.json"), 1 << 20, Info, Error) || !FFileHelper::LoadFileToArray(Cover, *(Folder / TEXT("cover.png")))
				|| Cover.Num() < 24)
			{
				return Finish(TEXT("the Mod information was not saved: ") + ModInfo->GetStatusText().ToString());
			}
			TArray<FString> Versions;
			Info->TryGetStringArrayField(TEXT("supportedGameVersions"), Versions);
			const uint32 Width = (uint32(Cover[16]) << 24) | (uint32(Cover[17]) << 16) | (uint32(Cover[18]) << 8) | uint32(Cover[19]);
			const uint32 Height = (uint32(Cover[20]) << 24) | (uint32(Cover[21]) << 16) | (uint32(Cover[22]) << 8) | uint32(Cover[23]);
			Say(FString::Printf(TEXT("the Mod's information as set-mod-info saved it: %s %s for game versions %s, cover.png %u x %u"), *Info->GetStringField(TEXT("name")),
				*Info->GetStringField(TEXT("version")), *FString::Join(Versions, TEXT(", ")), Width, Height));
			return Next();
		}

		// The hero mesh the game publishes for socket additions, with the author's socket "Grip".
		bool AddSocket()
		{
			const FString MeshPath = TEXT("/Game/Characters/SKM_Hero.SKM_Hero");
			UObject* Mesh = LoadObject<UObject>(nullptr, *MeshPath);
			if (Mesh == nullptr || !QuorvelSockets::Supports(Mesh))
			{
				return Finish(TEXT("the hero mesh did not load: ") + MeshPath);
			}
			FQuorvelSocketDefinition Grip;
			Grip.OriginalName = Grip.SocketName = TEXT("Grip");
			Grip.BoneName = TEXT("hand_r");
			Grip.RelativeLocation = FVector(6.0, 0.0, 1.0);
			QuorvelSockets::Add(Mesh, Grip);
			UPackage* Package = Mesh->GetOutermost();
			const FString File = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
			FString Failure;
			if (!UPackage::SavePackage(Package, Mesh, RF_Standalone, *File) || FailedSinceStepBegan(Failure))
			{
				return Finish(TEXT("the hero mesh with its new socket was not saved: ") + Failure);
			}
			Say(TEXT("added the socket Grip on hand_r to ") + MeshPath + TEXT(" and saved it; the Mod overrides ") + FString::Join(OverridePackages(), TEXT(", ")));
			return Next();
		}

		// The game's host Blueprint, as the author rewires it in its graph editor: Compute's Sum, which
		// passed Amount through, becomes Amount + Bonus, and Bonus's default value (which the compile
		// writes into the class defaults) becomes 4.
		bool ChangeHost()
		{
			const FString HostPath = TEXT("/Game/Blueprints/BP_Host.BP_Host");
			UBlueprint* Host = LoadObject<UBlueprint>(nullptr, *HostPath);
			UEdGraph* Compute = nullptr;
			for (UEdGraph* Graph : Host ? Host->FunctionGraphs : TArray<UEdGraph*>())
			{
				Compute = Graph && Graph->GetFName() == TEXT("Compute") ? Graph : Compute;
			}
			UEdGraphPin* Amount = nullptr;
			UEdGraphPin* Sum = nullptr;
			UEdGraphPin* Bonus = nullptr;
			for (UEdGraphNode* Node : Compute ? Compute->Nodes : TArray<UEdGraphNode*>())
			{
				if (Node->IsA<UK2Node_FunctionEntry>())
				{
					Amount = Node->FindPin(TEXT("Amount"));
				}
				else if (Node->IsA<UK2Node_FunctionResult>())
				{
					Sum = Node->FindPin(TEXT("Sum"));
				}
				else if (Node->IsA<UK2Node_VariableGet>())
				{
					Bonus = Node->FindPin(TEXT("Bonus"));
				}
			}
			if (Amount == nullptr || Sum == nullptr || Bonus == nullptr)
			{
				return Finish(TEXT("the host Blueprint's Compute did not load with its Amount, Sum and Bonus: ") + HostPath);
			}
			// The action menu's "integer + integer": a pure call.
			UK2Node_CallFunction* Add = AddGraphNode<UK2Node_CallFunction>(Compute, [](UK2Node_CallFunction& Node) {
				Node.FunctionReference.SetExternalMember(TEXT("Add_IntInt"), UKismetMathLibrary::StaticClass());
				Node.bIsPureFunc = true;
			});
			Amount->BreakLinkTo(Sum);
			Amount->MakeLinkTo(Add->FindPin(TEXT("A")));
			Bonus->MakeLinkTo(Add->FindPin(TEXT("B")));
			Add->FindPin(UEdGraphSchema_K2::PN_ReturnValue)->MakeLinkTo(Sum);
			FBPVariableDescription* BonusVariable = Host->NewVariables.FindByPredicate([](const FBPVariableDescription& Variable) { return Variable.VarName == TEXT("Bonus"); });
			if (BonusVariable == nullptr)
			{
				return Finish(TEXT("the host Blueprint has no Bonus to set"));
			}
			BonusVariable->DefaultValue = TEXT("4");
			const bool bChangeCheer = FParse::Param(FCommandLine::Get(), TEXT("AuthorChangeCheer"));
			if (bChangeCheer && !ChangeCheer(*Host))
			{
				return Finish(TEXT("the host Blueprint's On Cheer did not load with its Delay, Cheers + Bonus and Bonus"));
			}
			FKismetEditorUtilities::CompileBlueprint(Host);
			UPackage* Package = Host->GetOutermost();
			const FString File = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
			FString Failure;
			if (!UPackage::SavePackage(Package, Host, RF_Standalone, *File) || FailedSinceStepBegan(Failure))
			{
				return Finish(TEXT("the rewired host Blueprint was not saved: ") + Failure);
			}
			if (bChangeCheer)
			{
				Say(TEXT("rewired On Cheer of ") + HostPath + TEXT(" to count Bonus + Bonus after its Delay"));
			}
			Say(TEXT("rewired Compute of ") + HostPath + TEXT(" to Sum = Amount + Bonus, set Bonus to 4 and saved it; the Mod overrides ")
				+ FString::Join(OverridePackages(), TEXT(", ")));
			if (!RunHost(Host->GeneratedClass))
			{
				return Finish(TEXT("the rewired host Blueprint did not run in the editor: ") + HostPath);
			}
			// Saved once more: the Mod project still lists the Blueprint once, its other keys stay as
			// they were, and the save asks for one background source save, as every save of the
			// Mod's workspace does.
			FString ModProject;
			FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ModProject);
			FString ProjectBefore;
			FFileHelper::LoadFileToString(ProjectBefore, *ModProject);
			const uint64 RequestedBefore = RequestedSourceSaves();
			if (!UPackage::SavePackage(Package, Host, RF_Standalone, *File) || FailedSinceStepBegan(Failure))
			{
				return Finish(TEXT("the host Blueprint was not saved again: ") + Failure);
			}
			const uint64 Requested = RequestedSourceSaves() - RequestedBefore;
			FString ProjectAfter;
			FFileHelper::LoadFileToString(ProjectAfter, *ModProject);
			const TArray<FString> Overrides = OverridePackages();
			TSharedPtr<FJsonObject> Project;
			FString Error;
			FString SdkProject;
			if (QuorvelFiles::ReadJson(ModProject, 1 << 20, Project, Error))
			{
				Project->TryGetStringField(TEXT("sdkProject"), SdkProject);
			}
			Say(FString::Printf(TEXT("saved it again: the Mod project lists %s %d time(s), its SDK project is %s, the Mod project %s, %llu source save(s) requested"),
				*Package->GetName(), Overrides.FilterByPredicate([Package](const FString& Entry) { return Entry.Equals(Package->GetName(), ESearchCase::IgnoreCase); }).Num(),
				*SdkProject, ProjectAfter == ProjectBefore ? TEXT("unchanged") : TEXT("changed"), static_cast<unsigned long long>(Requested)));
			return Next();
		}

		// Runs the rewired host in a world of its own, as the game's report does: Compute(6) and On
		// Cheer(3) through ProcessEvent, then the world's ticks run On Cheer's Delay down. The results
		// are the ones the game must give with the Mod.
		bool RunHost(UClass* HostClass)
		{
			UFunction* Compute = HostClass ? HostClass->FindFunctionByName(TEXT("Compute")) : nullptr;
			UFunction* Cheer = HostClass ? HostClass->FindFunctionByName(TEXT("OnCheer")) : nullptr;
			const FIntProperty* Cheers = HostClass ? CastField<FIntProperty>(HostClass->FindPropertyByName(TEXT("Cheers"))) : nullptr;
			if (Compute == nullptr || Compute->ParmsSize != 3 * sizeof(int32) || Cheer == nullptr || Cheer->ParmsSize != sizeof(int32) || Cheers == nullptr)
			{
				return false;
			}
			UWorld* World = UWorld::CreateWorld(EWorldType::Game, false, TEXT("AuthorHostRun"), CreatePackage(TEXT("/Temp/AuthorHostRun")));
			World->InitWorld();
			World->InitializeActorsForPlay(World->URL);
			World->BeginPlay();
			const FTransform Origin;
			AActor* Host = World->SpawnActor(HostClass, &Origin);
			if (Host != nullptr)
			{
				int32 Parms[3] = {6, 0, 0};
				Host->ProcessEvent(Compute, Parms);
				int32 Times = 3;
				Host->ProcessEvent(Cheer, &Times);
				const int32 AtOnce = *Cheers->ContainerPtrToValuePtr<int32>(Host);
				for (int32 Tick = 0; Tick < 15; ++Tick)
				{
					World->Tick(0.1f);
				}
				Say(FString::Printf(TEXT("ran it in the editor: Host computes %d from 6, with %d out; Host counted %d cheers, %d after On Cheer's delay"), Parms[2], Parms[1],
					AtOnce, *Cheers->ContainerPtrToValuePtr<int32>(Host)));
			}
			World->DestroyWorld(false);
			return Host != nullptr;
		}

		// The game's item table, as the author edits one cell in its table editor: the Sword's Count
		// becomes 2 (the table's row struct comes with the game's module, which the SDK carries).
		bool ChangeItems()
		{
			const FString TablePath = TEXT("/Game/Data/DT_Items.DT_Items");
			UDataTable* Items = LoadObject<UDataTable>(nullptr, *TablePath);
			const UScriptStruct* Row = Items ? Items->GetRowStruct() : nullptr;
			FIntProperty* Count = Row ? CastField<FIntProperty>(Row->FindPropertyByName(TEXT("Count"))) : nullptr;
			uint8* Sword = Count ? Items->FindRowUnchecked(TEXT("Sword")) : nullptr;
			if (Sword == nullptr)
			{
				return Finish(TEXT("the item table did not load with its row struct and the Sword's Count: ") + TablePath);
			}
			*Count->ContainerPtrToValuePtr<int32>(Sword) = 2;
			UPackage* Package = Items->GetOutermost();
			const FString File = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
			FString Failure;
			if (!UPackage::SavePackage(Package, Items, RF_Standalone, *File) || FailedSinceStepBegan(Failure))
			{
				return Finish(TEXT("the item table was not saved: ") + Failure);
			}
			Say(TEXT("set the Sword's Count in ") + TablePath + TEXT(" (row struct ") + Row->GetPathName() + TEXT(") to 2 and saved it; the Mod overrides ")
				+ FString::Join(OverridePackages(), TEXT(", ")));
			return Next();
		}

		// On Cheer's body after its Delay, Cheers = Cheers + Bonus, becomes Cheers = Bonus + Bonus: the
		// addition's first input is linked to Bonus instead of Cheers.
		static bool ChangeCheer(UBlueprint& Host)
		{
			UEdGraphPin* First = nullptr;
			UEdGraphPin* Bonus = nullptr;
			bool bDelay = false;
			for (UEdGraph* Graph : Host.UbergraphPages)
			{
				for (UEdGraphNode* Node : Graph ? Graph->Nodes : TArray<UEdGraphNode*>())
				{
					if (const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node))
					{
						bDelay |= Call->FunctionReference.GetMemberName() == TEXT("Delay");
						First = Call->FunctionReference.GetMemberName() == TEXT("Add_IntInt") ? Node->FindPin(TEXT("A")) : First;
					}
					else if (Node->IsA<UK2Node_VariableGet>() && Node->FindPin(TEXT("Bonus")) != nullptr)
					{
						Bonus = Node->FindPin(TEXT("Bonus"));
					}
				}
			}
			if (!bDelay || First == nullptr || Bonus == nullptr || First->LinkedTo.Num() != 1)
			{
				return false;
			}
			First->BreakAllPinLinks();
			Bonus->MakeLinkTo(First);
			return true;
		}

		// How many background source saves the editor was asked for so far.
		static uint64 RequestedSourceSaves()
		{
			const FQuorvelEditorModule* Module = FQuorvelEditorModule::Get();
			const FQuorvelSourceSaveQueue* Queue = Module != nullptr ? Module->GetSourceSaveQueue() : nullptr;
			return Queue != nullptr ? Queue->RequestedCount : 0;
		}

		TSharedPtr<SQuorvelModInfo> ModInfo;
	};
}

int main(int ArgC, char** ArgV)
{
	FScriptedAuthor Author;
	return QuorvelAuthor::RunEditor(ArgC, ArgV, TEXT("ScriptedAuthor"), Author, QuorvelAuthor::ECommandlets::WithoutAuthor);
}
