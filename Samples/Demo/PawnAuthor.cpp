// The headless Mod editor with a scripted author at work on the game's host pawn BP_HostPawn, whose
// event graph has six events (the input axes MoveForward, MoveRight, Turn and LookUp, BeginPlay and
// Tick); the Contract lets a Mod override MoveForward alone. The author:
//
//   0. makes and saves the Mod's entry, and waits until the source package holds it;
//   1. reads where the SDK grants the pawn as an override: the Contract's policy, api.json, the
//      settings and their configuration;
//   2. in the graph editor, tries to change Tick's "+ 1" to "+ 2": refused, the value stays; tries to
//      wire MoveForward into Turn's body: disallowed; then changes the value MoveForward writes into
//      Forward from 1.0 to 5.0: accepted;
//   3. changes Tick's "+ 1" behind the graph editor's back and saves: the editor's save check refuses
//      the save with its reason, and the file stays as it was; the author puts the value back;
//   4. compiles and saves the pawn: the Mod now overrides it; renames the pawn by script, where no
//      asset tool sees it, and saves: the editor's save check refuses the save with its reason, and
//      the file stays as it was; the author gives the pawn its name back;
//   5. presses Play on the published arena with the SDK's default test profile, spawns the pawn in
//      the play world and calls its MoveForward handler with 0.75: Forward reads 5.0; ends play;
//   6. opens the published plaza, which keeps to the Contract, and plays it with its GameMode
//      override, where it calls the Level Blueprint's OpenGate, which opens the gate; moves its
//      crate (the Contract allows it) and changes its sign's text, whose save the editor refuses
//      with the reason; puts the sign back and saves the plaza with the crate moved: the Mod now
//      overrides the plaza too;
//   7. chooses "Build and export..." and waits for the export's outcome (exit 0 on success).
//
// Every step prints one "Author: " line; the test that runs the editor judges them.
#include "ExportingAuthor.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Editor.h"
#include "Engine/Blueprint.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/TextRenderActor.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/WorldSettings.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_Variable.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"

#include "Editor/QuorvelProtectionHooks.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Workspace/QuorvelSDKSync.h"

namespace
{
	using QuorvelAuthor::Say;
	using QuorvelAuthor::YesNo;

	constexpr const TCHAR* PawnPath = TEXT("/Game/Blueprints/BP_HostPawn.BP_HostPawn");
	constexpr const TCHAR* MoveForwardHandler = TEXT("InpAxisEvt_MoveForward_K2Node_InputAxisEvent_0");

	class FPawnAuthor : public QuorvelAuthor::FExportingAuthor
	{
	public:
		FPawnAuthor()
		{
			OwnSteps = {[this] { return ReadGrant(); }, [this] { return EditInGraph(); }, [this] { return RefusedSave(); }, [this] { return SavePawn(); }, [this] { return RenamedSave(); },
				[this] { return Play(); }, [this] { return VisitPlaza(); }};
		}

	private:
		// The pawn's two pins the author works on: the value MoveForward writes into Forward, and
		// the "+ 1" of Tick's count.
		bool FindPins()
		{
			Pawn = LoadObject<UBlueprint>(nullptr, PawnPath);
			for (UEdGraph* Graph : Pawn ? Pawn->UbergraphPages : TArray<UEdGraph*>())
			{
				for (UEdGraphNode* Node : Graph ? Graph->Nodes : TArray<UEdGraphNode*>())
				{
					if (const UK2Node_VariableSet* Set = Cast<UK2Node_VariableSet>(Node); Set && Set->VariableReference.GetMemberName() == TEXT("Forward"))
					{
						Forward = Node->FindPin(TEXT("Forward"), EGPD_Input);
					}
					else if (Set && Set->VariableReference.GetMemberName() == TEXT("Yaw"))
					{
						TurnBody = Node->FindPin(UEdGraphSchema_K2::PN_Execute, EGPD_Input);
					}
					else if (const UK2Node_InputAxisEvent* Axis = Cast<UK2Node_InputAxisEvent>(Node); Axis && Axis->InputAxisName == TEXT("MoveForward"))
					{
						MoveForwardThen = Node->FindPin(UEdGraphSchema_K2::PN_Then, EGPD_Output);
					}
					else if (const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node); Call && Call->FunctionReference.GetMemberName() == TEXT("Add_IntInt"))
					{
						TickStep = Node->FindPin(TEXT("B"), EGPD_Input);
					}
				}
			}
			return Forward != nullptr && TickStep != nullptr && TurnBody != nullptr && MoveForwardThen != nullptr;
		}

		// 1. Where the SDK grants the pawn as an override: the Contract's policy, public and editable;
		// the Contract's description (api.json); the settings; and their configuration.
		bool ReadGrant()
		{
			const FString Package = FPackageName::ObjectPathToPackageName(FString(PawnPath));
			const auto Lists = [&Package](const TArray<FString>& Packages) {
				return Packages.ContainsByPredicate([&Package](const FString& Entry) { return Entry.Equals(Package, ESearchCase::IgnoreCase); });
			};
			const UQuorvelContract* Contract = QuorvelProtectionHooks::LoadContract();
			const FQuorvelAssetInfo* Policy = Contract ? Contract->AssetPolicies.FindByPredicate([&Package](const FQuorvelAssetInfo& Each) {
				return Each.PackagePath.Equals(Package, ESearchCase::IgnoreCase);
			})
													   : nullptr;
			TSharedPtr<FJsonObject> Api;
			FString Error;
			TArray<FString> Described;
			if (QuorvelFiles::ReadJson(FPaths::ProjectSavedDir() / TEXT("Quorvel/Contract/api.json"), QuorvelSDKSync::ApiMaxBytes, Api, Error))
			{
				Api->TryGetStringArrayField(TEXT("allowedOverridePackages"), Described);
			}
			TArray<FString> Configured;
			GConfig->GetArray(QuorvelSDKSync::SettingsSection, TEXT("AllowedOverridePackages"), Configured, GGameIni);
			Say(FString::Printf(TEXT("the SDK grants %s: Contract policy public and editable: %s; api.json: %s; settings: %s; configuration: %s"), *Package,
				YesNo(Policy && Policy->bPublic && Policy->bEditable), YesNo(Lists(Described)), YesNo(Lists(GetDefault<UQuorvelSettings>()->AllowedOverridePackages)),
				YesNo(Lists(Configured))));
			return Next();
		}

		// 2. The graph editor's schema asks the editor's pin hook before it takes a value.
		bool EditInGraph()
		{
			if (!FindPins())
			{
				return Finish(TEXT("the host pawn did not load with MoveForward, its Forward, Turn's Yaw and Tick's + 1: ") + FString(PawnPath));
			}
			const UEdGraphSchema_K2* Schema = GetDefault<UEdGraphSchema_K2>();
			Schema->TrySetDefaultValue(*TickStep, TEXT("2"));
			Say(FString::Printf(TEXT("tried to change Tick's + 1 to + 2 in the graph editor: the pin is editable: %s, its value stays %s"), YesNo(UEdGraphSchema_K2::CanEditPin(TickStep)),
				*TickStep->DefaultValue));
			const FPinConnectionResponse Wire = Schema->CanCreateConnection(MoveForwardThen, TurnBody);
			const bool bWired = Schema->TryCreateConnection(MoveForwardThen, TurnBody);
			Say(FString::Printf(TEXT("tried to wire MoveForward into Turn's Yaw in the graph editor: %s (%s); wired: %s"), Wire.IsFatal() ? TEXT("disallowed") : TEXT("allowed"),
				*Wire.Message.ToString(), YesNo(bWired)));
			Schema->TrySetDefaultValue(*Forward, TEXT("5.0"));
			Say(FString::Printf(TEXT("changed the Forward that MoveForward writes to %s in the graph editor: the pin is editable: %s"), *Forward->DefaultValue,
				YesNo(UEdGraphSchema_K2::CanEditPin(Forward))));
			return Next();
		}

		// 3. A change the graph editor would have refused, made behind its back, is refused at the save.
		bool RefusedSave()
		{
			const FString File = FPackageName::LongPackageNameToFilename(Pawn->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
			TickStep->DefaultValue = TEXT("2");
			FKismetEditorUtilities::CompileBlueprint(Pawn);
			const FSaveAttempt Save = TrySave(Pawn, RF_Standalone, File);
			Say(FString::Printf(TEXT("changed Tick's + 1 to + 2 behind the graph editor and saved: the save succeeds: %s, the file is unchanged: %s"), YesNo(Save.bSaved),
				YesNo(Save.bFileUnchanged)));
			SayRefusals(Save);
			if (Save.bSaved)
			{
				return Finish(TEXT("cannot go on: the editor saved a change of an event the Contract protects"));
			}
			TickStep->DefaultValue = TEXT("1");
			Say(TEXT("put Tick's + 1 back"));
			return Next();
		}

		// 4. The pawn with the permitted change.
		bool SavePawn()
		{
			FKismetEditorUtilities::CompileBlueprint(Pawn);
			FString Failure;
			if (!SaveAsset(Pawn, Failure))
			{
				return Finish(TEXT("the pawn with its new MoveForward was not saved: ") + Failure);
			}
			Say(TEXT("compiled and saved ") + FString(PawnPath) + TEXT("; the Mod overrides ") + FString::Join(OverridePackages(), TEXT(", ")));
			return Next();
		}

		// 4. A host asset keeps the path the SDK publishes: a rename made behind the asset tools' back
		// is refused at the save.
		bool RenamedSave()
		{
			const FString File = FPackageName::LongPackageNameToFilename(Pawn->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
			const FString Name = Pawn->GetName();
			Pawn->Rename(TEXT("BP_HostPawnRenamed"));
			const FSaveAttempt Save = TrySave(Pawn, RF_Standalone, File);
			Say(FString::Printf(TEXT("renamed the pawn to %s by script and saved: the save succeeds: %s, the file is unchanged: %s"), *Pawn->GetName(), YesNo(Save.bSaved),
				YesNo(Save.bFileUnchanged)));
			SayRefusals(Save);
			Pawn->Rename(*Name);
			Say(TEXT("named the pawn ") + Pawn->GetName() + TEXT(" again"));
			return Save.bSaved ? Finish(TEXT("cannot go on: the editor saved a renamed host asset")) : Next();
		}

		// 5. Play on the published arena with the default test profile: the pawn of the play world runs
		// the author's MoveForward.
		bool Play()
		{
			FString Error;
			const UWorld* Editing = GEditor->GetEditorWorld();
			if ((Editing == nullptr || Editing->GetOutermost()->GetName() != TEXT("/Game/Maps/Arena")) && !GEditor->OpenMap(TEXT("/Game/Maps/Arena"), Error))
			{
				return Finish(TEXT("cannot go on: /Game/Maps/Arena did not open: ") + Error);
			}
			QuorvelSDKOffline::SetSelectedTestProfile(FString());
			UWorld* World = QuorvelAuthor::PressPlay();
			if (World == nullptr)
			{
				return Finish(TEXT("cannot go on: Play on /Game/Maps/Arena with the default test profile did not start"));
			}
			UClass* Class = Pawn->GeneratedClass;
			const FTransform Origin;
			AActor* Played = World->SpawnActor(Class, &Origin);
			UFunction* Handler = Class->FindFunctionByName(MoveForwardHandler);
			const FFloatProperty* Value = CastField<FFloatProperty>(Class->FindPropertyByName(TEXT("Forward")));
			if (Played == nullptr || Handler == nullptr || Value == nullptr || Handler->ParmsSize != sizeof(float))
			{
				GEditor->EndPlayMap();
				return Finish(TEXT("cannot go on: the pawn could not be spawned in the play world with its MoveForward handler and Forward"));
			}
			float AxisValue = 0.75f;
			Played->ProcessEvent(Handler, &AxisValue);
			Say(FString::Printf(TEXT("pressed Play on /Game/Maps/Arena with the default test profile: the played pawn's MoveForward(0.75) leaves Forward at %.4f"),
				*Value->ContainerPtrToValuePtr<float>(Played)));
			GEditor->EndPlayMap();
			Say(FString::Printf(TEXT("ended play: a play world remains: %s"), YesNo(GEditor->PlayWorld != nullptr)));
			return Next();
		}

		// The plaza plays itself, run by its GameMode override.
		bool PlayPlaza()
		{
			QuorvelSDKOffline::SetSelectedTestProfile(FString());
			UWorld* World = QuorvelAuthor::PressPlay();
			if (World == nullptr)
			{
				return Finish(TEXT("cannot go on: Play on /Game/Maps/Plaza did not start"));
			}
			const AGameModeBase* Mode = World->GetAuthGameMode();
			Say(TEXT("pressed Play on /Game/Maps/Plaza: playing with ") + (Mode ? Mode->GetClass()->GetPathName() : FString(TEXT("no game mode"))));
			// The Level Blueprint runs through the play world's script actor; the author calls its
			// OpenGate, the event the Contract opens to Mods, as the game would.
			ALevelScriptActor* Script = World->PersistentLevel ? World->PersistentLevel->GetLevelScriptActor() : nullptr;
			UFunction* OpenGate = Script ? Script->FindFunction(TEXT("OpenGate")) : nullptr;
			const FBoolProperty* GateOpen = Script ? CastField<FBoolProperty>(Script->GetClass()->FindPropertyByName(TEXT("bGateOpen"))) : nullptr;
			if (OpenGate == nullptr || GateOpen == nullptr || OpenGate->ParmsSize != 0)
			{
				GEditor->EndPlayMap();
				return Finish(TEXT("cannot go on: the plaza's play world has no level script actor with OpenGate and bGateOpen"));
			}
			const bool bBefore = GateOpen->GetPropertyValue(GateOpen->ContainerPtrToValuePtr<void>(Script));
			Script->ProcessEvent(OpenGate, nullptr);
			Say(FString::Printf(TEXT("in play the Level Blueprint's OpenGate turns its bGateOpen from %s to %s"), YesNo(bBefore), YesNo(GateOpen->GetPropertyValue(GateOpen->ContainerPtrToValuePtr<void>(Script)))));
			GEditor->EndPlayMap();
			return true;
		}

		// 6. The published plaza: the Contract lets a Mod move its actors and nothing else of its scene.
		bool VisitPlaza()
		{
			FString Error;
			if (!GEditor->OpenMap(TEXT("/Game/Maps/Plaza"), Error))
			{
				return Finish(TEXT("cannot go on: /Game/Maps/Plaza did not open: ") + Error);
			}
			UWorld* World = GEditor->GetEditorWorld();
			const UQuorvelContract* Contract = QuorvelProtectionHooks::LoadContract();
			AStaticMeshActor* Crate = nullptr;
			ATextRenderActor* Sign = nullptr;
			for (AActor* Actor : World->GetCurrentLevel()->Actors)
			{
				Crate = Actor && Actor->GetFName() == TEXT("Crate") ? Cast<AStaticMeshActor>(Actor) : Crate;
				Sign = Actor && Actor->GetFName() == TEXT("Sign") ? Cast<ATextRenderActor>(Actor) : Sign;
			}
			if (Contract == nullptr || Crate == nullptr || Sign == nullptr)
			{
				return Finish(TEXT("cannot go on: the plaza did not open with its Crate and Sign under the Contract"));
			}
			const AWorldSettings* Settings = World->GetWorldSettings();
			const bool bValid = QuorvelAssetPolicy::Validate(World, *Contract, Error);
			Say(FString::Printf(TEXT("opened /Game/Maps/Plaza: the sign reads \"%s\", the GameMode override is %s, the map keeps to the Contract: %s"),
				*Sign->GetTextRender()->Text.ToString(), Settings && Settings->DefaultGameMode ? *Settings->DefaultGameMode->GetPathName() : TEXT("none"), YesNo(bValid)));
			if (!PlayPlaza())
			{
				return false;
			}
			const FVector Place = Crate->GetActorLocation();
			Crate->SetActorLocation(Place + FVector(100.0, 0.0, 0.0));
			Error.Reset();
			Say(FString::Printf(TEXT("moved the Crate by 100 along X: the map keeps to the Contract: %s"), YesNo(QuorvelAssetPolicy::Validate(World, *Contract, Error))));
			const FText Text = Sign->GetTextRender()->Text;
			Sign->GetTextRender()->SetText(FText::FromString(TEXT("Closed")));
			UPackage* Package = World->GetOutermost();
			const FString File = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetMapPackageExtension());
			const FSaveAttempt Save = TrySave(World, RF_NoFlags, File);
			Say(FString::Printf(TEXT("changed the sign to \"Closed\" and saved the plaza: the save succeeds: %s, the file is unchanged: %s"), YesNo(Save.bSaved),
				YesNo(Save.bFileUnchanged)));
			SayRefusals(Save);
			if (Save.bSaved)
			{
				return Finish(TEXT("cannot go on: the editor saved a change the Contract protects"));
			}
			// The sign goes back; the moved crate is the Mod's override of the plaza, which the game plays.
			Sign->GetTextRender()->SetText(Text);
			const FSaveAttempt Moved = TrySave(World, RF_NoFlags, File);
			const FVector Now = Crate->GetActorLocation();
			Say(FString::Printf(TEXT("put the sign back and saved the plaza with the Crate at (%.1f, %.1f, %.1f): the save succeeds: %s; the Mod overrides %s"), Now.X, Now.Y,
				Now.Z, YesNo(Moved.bSaved), *FString::Join(OverridePackages(), TEXT(", "))));
			SayRefusals(Moved);
			return Moved.bSaved ? Next() : Finish(TEXT("cannot go on: the plaza with its moved crate did not save"));
		}

		static void SayRefusals(const FSaveAttempt& Save)
		{
			for (const FString& Refusal : Save.Refusals)
			{
				Say(TEXT("  refused: ") + Refusal);
			}
		}

		UBlueprint* Pawn = nullptr;
		UEdGraphPin* Forward = nullptr;
		UEdGraphPin* TickStep = nullptr;
		UEdGraphPin* TurnBody = nullptr;
		UEdGraphPin* MoveForwardThen = nullptr;
	};
}

int main(int ArgC, char** ArgV)
{
	FPawnAuthor Author;
	return QuorvelAuthor::RunEditor(ArgC, ArgV, TEXT("PawnAuthor"), Author, QuorvelAuthor::ECommandlets::WithoutAuthor);
}
