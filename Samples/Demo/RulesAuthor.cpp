// The headless Mod editor with a scripted author who tries what the game's Contract allows a Mod's
// Blueprints, through the editor's own surfaces once the editor is up:
//
//   1. lifecycle: the Mod's default entry (made as a new Mod's seeding makes it) loses its OnModStop
//      event and the Mod project's "entryClass" drifts; "Mod lifecycle..." opens the entry, the
//      author's start and stop handlers set a variable to 1 and 2, and the entry is run;
//   2. parent picker and creation check: which bases the picker offers, a second lifecycle
//      Blueprint through the creation check, and two placed straight into the Mod's content;
//   3. action menu: which calls the menu offers, and what it offers without a loadable Contract;
//   4. a Blueprint of the game's base that calls a denied engine function and a closed function,
//      passes a read-only host variable through two reroutes into a by-reference input and makes an
//      object of a game class the Contract does not publish: the author's work saves, the export's
//      check refuses it, then it is fixed and passes.
//
// Every observation prints one "Author: " line; the test that runs the editor judges them. The exit
// code is 0 once every step ran, 1 when one could not be carried out. Staged as the editor program
// of a copy of the distribution, like the scripted author of the author's road.
#include "AuthorHarness.h"

#include "BlueprintActionFilter.h"
#include "BlueprintNodeSpawner.h"
#include "ClassViewerModule.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Editor.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "GraphNodeTestUtils.h"
#include "HAL/PlatformMisc.h"
#include "K2Node_CallFunction.h"
#include "K2Node_ConstructObjectFromClass.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "QuorvelEntry.h"
#include "QuorvelSettings.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "Compiler/QuorvelLifecycle.h"
#include "Compiler/QuorvelModBlueprints.h"
#include "QuorvelContract.h"

namespace
{
	using QuorvelAuthor::Say;
	using QuorvelAuthor::YesNo;

	// Lifecycle generates this menu once and drives "Mod lifecycle..." through it both times. The
	// name and the entry names passed with it must match those the menu was registered under.
	constexpr const TCHAR* ModMenu = TEXT("LevelEditor.LevelEditorToolBar.Quorvel");
	// The class paths end in _C because the stages load the generated classes, as parents and
	// function owners, and not the Blueprint assets.
	constexpr const TCHAR* RulesClass = TEXT("/Game/Blueprints/BP_ArenaRules.BP_ArenaRules_C");
	constexpr const TCHAR* LibraryClass = TEXT("/Game/Blueprints/BFL_Arena.BFL_Arena_C");
	constexpr const TCHAR* UnpublishedClass = TEXT("/Game/Blueprints/BP_HostBase.BP_HostBase_C");

	// Looks through the first event graph page only and returns null when the event has no node
	// there. The Blueprint must have at least one such page. Names compare as FName, so letter
	// case does not matter.
	UK2Node_Event* FindEvent(const UBlueprint* Blueprint, const TCHAR* Name)
	{
		for (UEdGraphNode* Node : Blueprint->UbergraphPages[0]->Nodes)
		{
			UK2Node_Event* Event = Cast<UK2Node_Event>(Node);
			if (Event != nullptr && Event->EventReference.GetMemberName() == FName(Name))
			{
				return Event;
			}
		}
		return nullptr;
	}

	// The function is named as a member of another class, since neither the library's nor the
	// engine's functions belong to the Blueprint that gets the node. The node is left unlinked; a
	// caller that needs its pins looks them up afterwards.
	UK2Node_CallFunction* AddCall(UBlueprint* Blueprint, UClass* Owner, const TCHAR* Name)
	{
		return AddGraphNode<UK2Node_CallFunction>(Blueprint->UbergraphPages[0], [Owner, Name](UK2Node_CallFunction& Node) {
			Node.FunctionReference.SetExternalMember(FName(Name), Owner);
		});
	}

	// Turns a package name such as /HelloArena/Gameplay/BP_Tinker into the .uasset file below that
	// root's content folder. The root must be mounted by then.
	FString PackageFile(const UPackage* Package)
	{
		return FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
	}

	// Scans the text for the first "entryClass" and does not parse the JSON. The result is empty
	// when the file cannot be read or lacks the key.
	FString EntryClassIn(const FString& File)
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *File);
		FString Value;
		const int32 Key = Text.Find(TEXT("\"entryClass\""));
		if (Key != INDEX_NONE)
		{
			// The search passes the colon first, so that it meets the quote that opens the value
			// and not the one that closes the key. In {"entryClass": "/M/Old.Old_C" the key starts
			// at 1, the colon is at 13, Open is 15 and Close 28, which leaves the 12 characters
			// between them.
			const int32 Open = Text.Find(TEXT("\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, Text.Find(TEXT(":"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Key));
			const int32 Close = Text.Find(TEXT("\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, Open + 1);
			Value = Text.Mid(Open + 1, Close - Open - 1);
		}
		return Value;
	}

	class FRulesAuthor : public QuorvelAuthor::FScript
	{
	public:
		// All four stages run within a single tick. The && chain ends at the first stage that
		// returns false, and the order matters: Picker uses the DefaultEntry that Lifecycle leaves
		// behind.
		bool Tick(float) override
		{
			FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ModProject);
			// The name of the folder that holds the Mod project doubles as the Mod's content root:
			// a project file in .../HelloArena gives "HelloArena", and packages are then made
			// below /HelloArena/.
			Plugin = FPaths::GetCleanFilename(FPaths::GetPath(ModProject));
			const bool bRan = Lifecycle() && Picker() && ActionMenu() && RefusedSave();
			return bRan ? Done(TEXT("done")) : Finish(TEXT("stopped"));
		}

	private:
		// Returns false so that a stage can print its reason and end in one statement. It is for
		// steps that could not be carried out; an unexpected observation is only printed.
		bool Stop(const FString& Why)
		{
			Say(TEXT("cannot go on: ") + Why);
			return false;
		}

		// Makes the package and the Blueprint in memory only, with the asset named after the last
		// part of the package name. Nothing reaches the disk until a caller saves the package.
		UBlueprint* MakeBlueprint(UClass* Parent, const FString& PackageName)
		{
			UPackage* Package = CreatePackage(*PackageName);
			return FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*FPackageName::GetShortName(PackageName)), BPTYPE_Normal);
		}

		// Takes the entry from incomplete, through the menu command, to handlers that are compiled
		// and run. The printed lines before and after each action are what shows its effect.
		bool Lifecycle()
		{
			// The default entry as seeding makes it, saved without its stop event.
			UBlueprint* Entry = MakeBlueprint(UQuorvelEntry::StaticClass(), TEXT("/") + Plugin + TEXT("/__QuorvelInternal/BP_ModEntry"));
			if (Entry == nullptr)
			{
				return Stop(TEXT("the default entry could not be made"));
			}
			if (UK2Node_Event* StopEvent = FindEvent(Entry, TEXT("OnModStop")))
			{
				Entry->UbergraphPages[0]->RemoveNode(StopEvent);
			}
			// Compiled after the removal, so that the saved class matches the graph without the
			// event.
			FKismetEditorUtilities::CompileBlueprint(Entry);
			if (!UPackage::SavePackage(Entry->GetOutermost(), Entry, RF_Standalone, *PackageFile(Entry->GetOutermost())))
			{
				return Stop(TEXT("the default entry could not be saved"));
			}
			Say(FString::Printf(TEXT("the default entry has OnModStop: %s"), YesNo(FindEvent(Entry, TEXT("OnModStop")) != nullptr)));

			// The author edits the Mod project's entry class by hand.
			FString Project;
			FFileHelper::LoadFileToString(Project, *ModProject);
			Project.ReplaceInline(TEXT("{"), *FString::Printf(TEXT("{\"entryClass\": \"/%s/Old.Old_C\", "), *Plugin));
			FFileHelper::SaveStringToFile(Project, *ModProject);
			Say(TEXT("the Mod project's entryClass reads ") + EntryClassIn(ModProject));

			// CanExecuteEntry is asked before the entry is executed, so a missing or disabled
			// entry ends the stage with a reason.
			const TSharedPtr<UToolMenu> Menu = UToolMenus::Get()->GenerateMenu(ModMenu, FToolMenuContext());
			if (!Menu.IsValid() || !Menu->CanExecuteEntry(TEXT("QuorvelLifecycle"), TEXT("OpenModLifecycle")))
			{
				return Stop(TEXT("\"Mod lifecycle...\" cannot run"));
			}
			Menu->ExecuteEntry(TEXT("QuorvelLifecycle"), TEXT("OpenModLifecycle"));
			UAssetEditorSubsystem* Editors = GEditor->GetEditorSubsystem<UAssetEditorSubsystem>();
			for (UObject* Edited : Editors->GetAllEditedAssets())
			{
				// The false asks for the editor without bringing it to the front.
				IAssetEditorInstance* Opened = Editors->FindEditorForAsset(Edited, false);
				Say(TEXT("chose Mod lifecycle...: ") + Opened->GetEditorName().ToString() + TEXT(" shows ") + Edited->GetPathName());
			}
			// Looks at the same in-memory Blueprint that lost its stop event above, so a "yes" for
			// OnModStop means that the menu command put it back.
			Say(FString::Printf(TEXT("the entry has OnModStart: %s, OnModStop: %s"), YesNo(FindEvent(Entry, TEXT("OnModStart")) != nullptr),
				YesNo(FindEvent(Entry, TEXT("OnModStop")) != nullptr)));
			Say(TEXT("the Mod project's entryClass reads ") + EntryClassIn(ModProject));

			// Start sets Stage to 1 and stop sets it to 2, each after the parent call.
			if (!FBlueprintEditorUtils::AddMemberVariable(Entry, TEXT("Stage"), FEdGraphPinType(UEdGraphSchema_K2::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false)))
			{
				return Stop(TEXT("the Stage variable could not be added"));
			}
			// The two values differ from each other and from an integer's initial 0, so the value
			// read after each call tells which handler wrote last: 0 would mean that start set
			// nothing.
			const TPair<const TCHAR*, int32> Handlers[] = {{TEXT("OnModStart"), 1}, {TEXT("OnModStop"), 2}};
			for (const TPair<const TCHAR*, int32>& Handler : Handlers)
			{
				const UK2Node_Event* Event = FindEvent(Entry, Handler.Key);
				// Exactly one link is required, because the node behind it is taken as the parent
				// call and the new node is chained after that. Linking straight to the event would
				// displace the parent call.
				if (Event == nullptr || Event->GetThenPin()->LinkedTo.Num() != 1)
				{
					return Stop(FString(Handler.Key) + TEXT(" has no parent call to follow"));
				}
				const UK2Node* Parent = CastChecked<UK2Node>(Event->GetThenPin()->LinkedTo[0]->GetOwningNode());
				// Needs the Stage variable added above: the node refers to it as a member of the
				// entry itself, and its value pin carries the variable's name.
				UK2Node_VariableSet* Set = AddGraphNode<UK2Node_VariableSet>(Entry->UbergraphPages[0], [](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(TEXT("Stage")); });
				// Goes through the schema, so the editor's connection rules apply as they do to a
				// wire drawn by hand.
				GetDefault<UEdGraphSchema_K2>()->TryCreateConnection(Parent->GetThenPin(), Set->GetExecPin());
				GetDefault<UEdGraphSchema_K2>()->TrySetDefaultValue(*Set->FindPin(TEXT("Stage")), FString::FromInt(Handler.Value));
			}
			FCompilerResultsLog Log;
			FKismetEditorUtilities::CompileBlueprint(Entry, EBlueprintCompileOptions::None, &Log);
			Say(FString::Printf(TEXT("compiled the handlers with %d errors"), Log.NumErrors));
			for (const FCompilerResultsLog::FMessage& Message : Log.Messages)
			{
				if (Message.Severity == FCompilerResultsLog::ESeverity::Error)
				{
					Say(TEXT("  ") + Message.Text);
				}
			}
			// Looked up after the compile, which is what puts the variable into the generated
			// class. The property then locates Stage within an instance of that class.
			const FProperty* Stage = Entry->GeneratedClass->FindPropertyByName(TEXT("Stage"));
			if (Log.NumErrors != 0 || Stage == nullptr)
			{
				return Stop(TEXT("the entry did not compile"));
			}
			// An instance in the transient package belongs to none of the Mod's packages, so no
			// save picks it up.
			UQuorvelEntry* Running = NewObject<UQuorvelEntry>(GetTransientPackage(), Entry->GeneratedClass.Get());
			Running->OnModStart();
			// Copied out before OnModStop runs, because both handlers write the same variable: 1
			// is expected here and 2 after the stop.
			const int32 AfterStart = *Stage->ContainerPtrToValuePtr<int32>(Running);
			Running->OnModStop();
			Say(FString::Printf(TEXT("the running entry's Stage: %d after start, %d after stop"), AfterStart, *Stage->ContainerPtrToValuePtr<int32>(Running)));
			FString Error;
			Say(FString::Printf(TEXT("the lifecycle gate passes: %s %s"), YesNo(QuorvelLifecycle::ValidateLifecycleBlueprints(ModProject, Error)), *Error));

			// This time the command meets an entry that has both events and may already be open.
			// The count of edited assets shows whether another editor was opened.
			Menu->ExecuteEntry(TEXT("QuorvelLifecycle"), TEXT("OpenModLifecycle"));
			UBlueprint* Found = nullptr;
			QuorvelLifecycle::FindLifecycleBlueprint(Plugin, Found, Error);
			Say(FString::Printf(TEXT("chose Mod lifecycle... again: %d edited asset(s), author lifecycle Blueprints: %s"), Editors->GetAllEditedAssets().Num(),
				Found != nullptr ? *Found->GetPathName() : TEXT("none")));
			DefaultEntry = Entry;
			return true;
		}

		// Asks three separate guards about lifecycle and game classes: the class picker, the asset
		// creation hook and the lifecycle gate.
		bool Picker()
		{
			UClass* Rules = LoadObject<UClass>(nullptr, RulesClass);
			UClass* Unpublished = LoadObject<UClass>(nullptr, UnpublishedClass);
			if (Rules == nullptr || Unpublished == nullptr)
			{
				return Stop(TEXT("the SDK's Blueprint classes did not load"));
			}
			FClassViewerInitializationOptions Options;
			Options.bIsBlueprintBaseOnly = true;
			// Blueprints that are not loaded stay out of the list, which is why both Blueprint
			// classes are loaded above. Otherwise a "no" could merely mean "not loaded".
			Options.bShowUnloadedBlueprints = false;
			const TArray<UClass*> Offered = FModuleManager::LoadModuleChecked<FClassViewerModule>(TEXT("ClassViewer")).BuildPickerModel(Options).Classes;
			for (UClass* Class : {Rules, UQuorvelEntry::StaticClass(), DefaultEntry->GeneratedClass.Get(), Unpublished})
			{
				Say(FString::Printf(TEXT("the parent picker offers %s: %s"), *Class->GetPathName(), YesNo(Offered.Contains(Class))));
			}

			FString Error;
			// Calls the creation hook directly with a parent class and a package name. The hook
			// must be bound, since Execute does not check for that.
			const bool bCreated = FEditorHookSlots::AssetCreation.Execute(UQuorvelEntry::StaticClass(), TEXT("/") + Plugin + TEXT("/Gameplay/BP_SecondEntry"), Error);
			Say(FString::Printf(TEXT("a second lifecycle Blueprint may be made: %s %s"), YesNo(bCreated), *Error));

			// Lifecycle Blueprints placed straight into the Mod's content, not through the picker.
			TArray<UBlueprint*> Copies = {MakeBlueprint(UQuorvelEntry::StaticClass(), TEXT("/") + Plugin + TEXT("/Gameplay/BP_LifeCopy")),
				MakeBlueprint(UQuorvelEntry::StaticClass(), TEXT("/") + Plugin + TEXT("/Gameplay/bp_AnotherLife"))};
			const bool bPassed = QuorvelLifecycle::ValidateLifecycleBlueprints(ModProject, Error);
			Say(FString::Printf(TEXT("with two copies the lifecycle gate passes: %s"), YesNo(bPassed)));
			TArray<FString> Lines;
			// The gate's message can span several lines; splitting it gives each its own "Author:
			// " line.
			Error.ParseIntoArray(Lines, TEXT("\n"));
			for (const FString& Line : Lines)
			{
				Say(TEXT("  ") + Line);
			}
			for (UBlueprint* Copy : Copies)
			{
				// Moves each copy out of the Mod's package and marks it for collection, so that
				// the gate's next run is not judged on it. The copies were never saved, so no
				// files need deleting.
				Copy->Rename(nullptr, GetTransientPackage());
				Copy->MarkAsGarbage();
			}
			Say(FString::Printf(TEXT("with the copies removed the lifecycle gate passes: %s"), YesNo(QuorvelLifecycle::ValidateLifecycleBlueprints(ModProject, Error))));
			return true;
		}

		// Puts the question to the menu's filter without opening a menu: the function is wrapped
		// in a node spawner, and "filtered" means "not offered". The function must exist on Owner.
		static bool MenuOffersCall(UClass* Owner, const TCHAR* Function)
		{
			FBlueprintActionFilter Filter;
			FBlueprintActionInfo Action(Owner, UBlueprintFunctionNodeSpawner::Create(Owner->FindFunctionByName(FName(Function))));
			return !Filter.IsFiltered(Action);
		}

		bool ActionMenu()
		{
			UClass* Library = LoadObject<UClass>(nullptr, LibraryClass);
			if (Library == nullptr)
			{
				return Stop(TEXT("the SDK's function library did not load"));
			}
			const TPair<UClass*, const TCHAR*> Calls[] = {{Library, TEXT("AddScore")}, {Library, TEXT("ResetArena")},
				{UKismetSystemLibrary::StaticClass(), TEXT("ExecuteConsoleCommand")}, {UKismetSystemLibrary::StaticClass(), TEXT("LaunchURL")}};
			for (const TPair<UClass*, const TCHAR*>& Call : Calls)
			{
				Say(FString::Printf(TEXT("the action menu offers %s.%s: %s"), *Call.Key->GetName(), Call.Value, YesNo(MenuOffersCall(Call.Key, Call.Value))));
			}
			// This is the one settings object that the whole process shares, so the path changed
			// below also counts for every other reader until it is put back.
			UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
			const FSoftObjectPath Contract = Settings->ContractAsset;
			Settings->ContractAsset = FSoftObjectPath(TEXT("/Game/Quorvel/Missing.Missing"));
			Say(FString::Printf(TEXT("without a loadable Contract the action menu offers %s.AddScore: %s"), *Library->GetName(), YesNo(MenuOffersCall(Library, TEXT("AddScore")))));
			// Must be restored before the stage ends: SayExportCheck loads the Contract from the
			// same setting. Nothing here writes the change to a config file.
			Settings->ContractAsset = Contract;
			return true;
		}

		// What the export's check of the Mod's Blueprints says of this one.
		void SayExportCheck(UBlueprint* Blueprint)
		{
			const UQuorvelContract* Contract = Cast<UQuorvelContract>(GetDefault<UQuorvelSettings>()->ContractAsset.TryLoad());
			TArray<FString> Refusals;
			// Without a Contract the check is not run: the line reads "no" and no refusals follow.
			const bool bPasses = Contract != nullptr && QuorvelCompiler::ValidateModBlueprint(Blueprint, Plugin, *Contract, Refusals, EQuorvelBlueprintRole::ModOwned);
			Say(FString::Printf(TEXT("the export's check passes: %s"), YesNo(bPasses)));
			for (const FString& Refusal : Refusals)
			{
				Say(TEXT("  refused: ") + Refusal);
			}
		}

		// Saves and checks one Blueprint in two states, first with every rule broken at once and
		// then with the offending parts removed, so the two lists of refusals can be compared.
		bool RefusedSave()
		{
			UClass* Rules = LoadObject<UClass>(nullptr, RulesClass);
			UClass* Library = LoadObject<UClass>(nullptr, LibraryClass);
			UBlueprint* Blueprint = MakeBlueprint(Rules, TEXT("/") + Plugin + TEXT("/Gameplay/BP_Tinker"));
			UPackage* Package = Blueprint->GetOutermost();
			const FString File = PackageFile(Package);
			Say(FString::Printf(TEXT("saved %s keeping to the Contract: %s"), *Blueprint->GetPathName(), YesNo(UPackage::SavePackage(Package, Blueprint, RF_Standalone, *File))));

			UK2Node_CallFunction* Console = AddCall(Blueprint, UKismetSystemLibrary::StaticClass(), TEXT("ExecuteConsoleCommand"));
			UK2Node_CallFunction* Reset = AddCall(Blueprint, Library, TEXT("ResetArena"));
			// The Blueprint declares no RoundLimit of its own, so the self reference has to
			// resolve to the member inherited from the rules class.
			UK2Node_VariableGet* Limit = AddGraphNode<UK2Node_VariableGet>(Blueprint->UbergraphPages[0], [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("RoundLimit")); });
			UK2Node_Knot* First = AddGraphNode<UK2Node_Knot>(Blueprint->UbergraphPages[0]);
			UK2Node_Knot* Second = AddGraphNode<UK2Node_Knot>(Blueprint->UbergraphPages[0]);
			UK2Node_CallFunction* AddScore = AddCall(Blueprint, Library, TEXT("AddScore"));
			UEdGraphPin* Score = AddScore->FindPin(TEXT("Score"));
			// A reference that does not resolve yields a node without these pins, and the links
			// below would then dereference null.
			if (Limit->GetValuePin() == nullptr || Score == nullptr)
			{
				return Stop(TEXT("the nodes of the Contract's members have no pins"));
			}
			// The chain runs RoundLimit, First, Second, Score. Score's direct neighbour is
			// therefore a reroute, and the variable is found only by following both of them back.
			Limit->GetValuePin()->MakeLinkTo(First->GetInputPin());
			First->GetOutputPin()->MakeLinkTo(Second->GetInputPin());
			Second->GetOutputPin()->MakeLinkTo(Score);
			UK2Node_ConstructObjectFromClass* Make = AddGraphNode<UK2Node_ConstructObjectFromClass>(Blueprint->UbergraphPages[0]);
			// The class to construct is the default object of the node's class pin.
			GetDefault<UEdGraphSchema_K2>()->TrySetDefaultObject(*Make->FindPin(UK2Node_ConstructObjectFromClass::PN_Class), LoadObject<UClass>(nullptr, UnpublishedClass));
			// Marked dirty explicitly, so that the dirty state printed after the save says
			// something about the save.
			Package->MarkPackageDirty();
			Say(FString::Printf(TEXT("placed calls of ExecuteConsoleCommand and ResetArena, passed RoundLimit through two reroutes into AddScore's %s and made an object of %s"),
				Score->PinType.bIsReference ? TEXT("by-reference Score") : TEXT("by-value Score"), Make->GetClassToSpawn() != nullptr ? *Make->GetClassToSpawn()->GetName() : TEXT("nothing")));

			FLogCaptureDevice Errors;
			bool bSaved;
			{
				FScopedLogCapture Quiet;
				// The inner braces limit the log capture to this save; bSaved is declared outside
				// them because its value is printed afterwards.
				bSaved = UPackage::SavePackage(Package, Blueprint, RF_Standalone, *File, &Errors);
			}
			// The author's own work always saves; the Contract's rules judge it when the Mod is
			// exported.
			Say(FString::Printf(TEXT("the save succeeds: %s, the package stays dirty: %s"), YesNo(bSaved), YesNo(Package->IsDirty())));
			SayExportCheck(Blueprint);

			Blueprint->UbergraphPages[0]->RemoveNode(Console);
			Blueprint->UbergraphPages[0]->RemoveNode(Reset);
			Blueprint->UbergraphPages[0]->RemoveNode(Make);
			// Cuts only the last link, from Second to Score. The read of RoundLimit, both reroutes
			// and the AddScore call stay, so the second check still sees them.
			Second->GetOutputPin()->BreakAllPinLinks();
			bSaved = UPackage::SavePackage(Package, Blueprint, RF_Standalone, *File);
			Say(FString::Printf(TEXT("removed both calls, the object and the link into AddScore: the save succeeds: %s, the package stays dirty: %s"), YesNo(bSaved),
				YesNo(Package->IsDirty())));
			SayExportCheck(Blueprint);
			return true;
		}

		FString ModProject;
		FString Plugin;
		// Set at the end of a successful Lifecycle; Picker reads its generated class.
		UBlueprint* DefaultEntry = nullptr;
	};
}

int main(int ArgC, char** ArgV)
{
	// Lives on the stack of main and so outlasts the editor loop that is handed a reference to it.
	FRulesAuthor Author;
	return QuorvelAuthor::RunEditor(ArgC, ArgV, TEXT("RulesAuthor"), Author);
}
