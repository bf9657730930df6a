/*
 * Follows Mod Blueprints through the editor: what the menus offer, which lifecycle Blueprints may
 * exist, how the default entry is opened and run, and what validation reports after a save. SetUp
 * publishes the rules into the Contract before the module starts, and the tests then use the real
 * picker, action filter, compiler and package saving. Blueprints made on the way are collected in
 * Made and moved out of the Mod at the end, because lifecycle checks look at what lies under its
 * root. A test that shuts the module down itself must use ShutDown, so that TearDown does not
 * repeat it.
 */
#include "Editor/QuorvelBlueprintFilters.h"
#include "Editor/QuorvelEditorModule.h"
#include "Common/QuorvelEditorTexts.h"
#include "QuorvelCompilerTestTypes.h"
#include "QuorvelProtectionFixture.h"
#include "QuorvelTypeRuleRequests.h"

#include "Compiler/QuorvelLifecycle.h"
#include "Compiler/QuorvelModBlueprints.h"
#include "Editor/QuorvelPackageChecks.h"
#include "Workspace/QuorvelSourceSaveQueue.h"

#include "BlueprintActionFilter.h"
#include "BlueprintNodeSpawner.h"
#include "ClassViewerModule.h"
#include "EdGraph/EdGraph.h"
#include "GraphNodeTestUtils.h"
#include "EdGraphSchema_K2.h"
#include "Editor.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet/KismetSystemLibrary.h"
#include "KismetCompiler.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "Toolkits/AssetEditorToolkit.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "QuorvelContract.h"
#include "QuorvelEntry.h"
#include "QuorvelTypes.h"

namespace
{
	using QuorvelTypeRuleRequests::Request;

	// The Mod editor started in this process on the fixture workspace. The game's Contract grants
	// only "blueprint" and publishes an inheritable base with a read-only variable ("Fixed") and a
	// function library with one callable function ("Bump") and one closed to Mods ("Show").
	class QuorvelCompilerScenario : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			// The Contract is filled before the module starts, so the start-up already finds these
			// rules.
			Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("blueprint");
			QuorvelTypeRuleRequests::Publish(*Contract, UQuorvelRuleTestBase::StaticClass(), {});
			// The two requests differ in their first decision, Allow for Bump and Deny for Show,
			// and that is the one that governs calling.
			FQuorvelTypeInfo& Library = QuorvelTypeRuleRequests::Publish(*Contract, UQuorvelRuleTestLibrary::StaticClass(),
				{Request(TEXT("Bump"), EQuorvelMemberKind::Function, EQuorvelDecision::Allow, EQuorvelDecision::Follow, EQuorvelDecision::Follow,
					 EQuorvelDecision::Deny),
					Request(TEXT("Show"), EQuorvelMemberKind::Function, EQuorvelDecision::Deny, EQuorvelDecision::Follow, EQuorvelDecision::Follow,
						EQuorvelDecision::Deny)});
			// Show has to be a published member that is closed. If it were missing altogether, the
			// later refusals would test an unknown function instead.
			ASSERT_TRUE(Library.Members.ContainsByPredicate([](const FQuorvelMemberInfo& Member) { return Member.Name == TEXT("Show") && !Member.bCallable; }));
			UseLauncherLine();
			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());
		}
		void TearDown() override
		{
			// A test may already have called ShutDown, and the module must not be shut down twice.
			if (!bShutDown)
			{
				Module.ShutdownModule();
			}
			// Runs after the shutdown and before the fixture goes. A lifecycle Blueprint left
			// under /QV_Hello could count as an extra copy in a later test.
			for (UBlueprint* Blueprint : Made)
			{
				Blueprint->Rename(nullptr, GetTransientPackage());
			}
			FQuorvelProtectionFixture::TearDown();
		}

		// A Blueprint of the Mod, moved out of the Mod when the test ends.
		UBlueprint* MakeBlueprint(UClass* Parent, const FString& PackageName)
		{
			UPackage* Package = CreatePackage(*PackageName);
			// The asset takes the last part of the package path: /QV_Hello/Gameplay/BP_Tinker
			// gives BP_Tinker.
			const FString Name = FPaths::GetBaseFilename(PackageName);
			// CreateBlueprint requires that the name is still free in the package, so a Blueprint
			// of that name from before is moved away first.
			if (UBlueprint* Earlier = FindObject<UBlueprint>(Package, *Name))
			{
				Earlier->Rename(nullptr, GetTransientPackage());
			}
			UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*Name), BPTYPE_Normal);
			Made.Add(Blueprint);
			return Blueprint;
		}
		// The function is referenced by its owning class, so it can come from a library the
		// Blueprint does not inherit from.
		static UK2Node_CallFunction* AddCall(UBlueprint* Blueprint, UClass* Owner, const TCHAR* Name)
		{
			return AddGraphNode<UK2Node_CallFunction>(Blueprint->UbergraphPages[0], [Owner, Name](UK2Node_CallFunction& Node) {
				Node.FunctionReference.SetExternalMember(FName(Name), Owner);
			});
		}

		// Searches the first event graph alone and returns null when the event has no node there.
		static UK2Node_Event* FindEvent(const UBlueprint* Blueprint, const TCHAR* Name)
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
		FString ReadModFile(const FString& Name) const
		{
			// Stays empty when the file cannot be read. A check that some text is absent therefore
			// needs a check beside it that other text is present.
			FString Text;
			FFileHelper::LoadFileToString(Text, *(Workspace.ModDir() / Name));
			return Text;
		}

		static FClassViewerModule& ClassViewer() { return FModuleManager::LoadModuleChecked<FClassViewerModule>(TEXT("ClassViewer")); }
		// The parent picker of a new Blueprint: Blueprint bases only.
		static TArray<UClass*> ParentPicker()
		{
			FClassViewerInitializationOptions Options;
			Options.bIsBlueprintBaseOnly = true;
			Options.bShowUnloadedBlueprints = false;
			return ClassViewer().BuildPickerModel(Options).Classes;
		}
		// Whether the action menu, as the editor makes it for the Mod Blueprints, offers a call.
		static bool MenuOffersCall(UClass* Owner, const TCHAR* Function)
		{
			// A new filter is made on each call, so the answer reflects the tests registered at
			// that moment, including after the module has gone.
			FBlueprintActionFilter Filter;
			FBlueprintActionInfo Action(Owner, UBlueprintFunctionNodeSpawner::Create(Owner->FindFunctionByName(FName(Function))));
			return !Filter.IsFiltered(Action);
		}
		// Records that the module is down, which makes TearDown skip its own shutdown.
		void ShutDown()
		{
			Module.ShutdownModule();
			bShutDown = true;
		}

		FQuorvelEditorModule Module;
		bool bShutDown = false;
		TArray<UBlueprint*> Made;
	};
}

TEST_F(QuorvelCompilerScenario, TheStartUpInstallsTheActionMenuAndParentPickerFiltersAndTheShutDownRemovesThem)
{
	EXPECT_TRUE(Module.GetBlueprintFilters().IsInstalled());
	// The three classes stand for three reasons: a published base is offered, the lifecycle base
	// is held back from the picker, and a class without a policy is left out.
	const TArray<UClass*> Offered = ParentPicker();
	EXPECT_TRUE(Offered.Contains(UQuorvelRuleTestBase::StaticClass())) << "the published base";
	EXPECT_FALSE(Offered.Contains(UQuorvelEntry::StaticClass())) << "no second lifecycle Blueprint through the picker";
	EXPECT_FALSE(Offered.Contains(UQuorvelRuleTestChild::StaticClass())) << "an unpublished class";

	struct FCase
	{
		const char* Name;
		UClass* Owner;
		const TCHAR* Function;
		bool bOffered;
	};
	// Bump is the one call that gets through. The console command is asked about again after the
	// shutdown, where it must be offered, which shows that the module was what hid it.
	const FCase Cases[] = {
		{"the callable library function", UQuorvelRuleTestLibrary::StaticClass(), TEXT("Bump"), true},
		{"the closed library function", UQuorvelRuleTestLibrary::StaticClass(), TEXT("Show"), false},
		{"console commands", UKismetSystemLibrary::StaticClass(), TEXT("ExecuteConsoleCommand"), false},
		{"URLs", UKismetSystemLibrary::StaticClass(), TEXT("LaunchURL"), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(MenuOffersCall(Case.Owner, Case.Function), Case.bOffered) << Case.Name;
	}
	// Bump was offered a moment ago with the same filter code, so losing the Contract closes the
	// menu instead of opening it.
	LoseContract();
	EXPECT_FALSE(MenuOffersCall(UQuorvelRuleTestLibrary::StaticClass(), TEXT("Bump"))) << "without a loadable Contract no member action";

	// The Contract is still lost here, so the entries that return below do so because the filters
	// are gone and not because a rule allows them.
	ShutDown();
	EXPECT_FALSE(Module.GetBlueprintFilters().IsInstalled());
	EXPECT_FALSE(ClassViewer().GetGlobalClassViewerFilter().IsValid()) << "the picker's previous filter (none) is back";
	EXPECT_TRUE(ParentPicker().Contains(UQuorvelEntry::StaticClass()));
	EXPECT_TRUE(MenuOffersCall(UKismetSystemLibrary::StaticClass(), TEXT("ExecuteConsoleCommand"))) << "the module's test went with it";
}

TEST_F(QuorvelCompilerScenario, ParentPickerAndCreationCheckKeepOneLifecycleBlueprintAndTheGateListsCopies)
{
	// The default entry exists before the creation check is asked, so the request for BP_Second
	// would make a second lifecycle Blueprint and is refused.
	MakeBlueprint(UQuorvelEntry::StaticClass(), TEXT("/QV_Hello/__QuorvelInternal/BP_ModEntry"));
	FString Error;
	EXPECT_FALSE(FEditorHookSlots::AssetCreation.Execute(UQuorvelEntry::StaticClass(), TEXT("/QV_Hello/Gameplay/BP_Second"), Error));
	EXPECT_EQ(Error, TEXT("QV3671: ") + QuorvelEditorTexts::Make(QuorvelEditorTexts::Lifecycle::AlreadyExists).ToString());

	// Copies placed straight into the Mod's content, not made through the picker.
	UBlueprint* Copy = MakeBlueprint(UQuorvelEntry::StaticClass(), TEXT("/QV_Hello/Gameplay/BP_LifeCopy"));
	// The lower-case name tests the sort. Ignoring case, bp_AnotherLife comes before BP_LifeCopy
	// because A precedes L; by character code the upper-case P would put BP_LifeCopy first.
	UBlueprint* Another = MakeBlueprint(UQuorvelEntry::StaticClass(), TEXT("/QV_Hello/Gameplay/bp_AnotherLife"));
	EXPECT_FALSE(QuorvelLifecycle::ValidateLifecycleBlueprints(Workspace.ModProjectFile(), Error));
	TArray<FString> Lines;
	Error.ParseIntoArray(Lines, TEXT("\n"));
	// One line of message and one for each of the two copies. The default entry is not listed,
	// being the one that may stay.
	ASSERT_EQ(Lines.Num(), 3) << Utf8(Error);
	EXPECT_EQ(Lines[0], TEXT("QV3671: ") + QuorvelEditorTexts::Make(QuorvelEditorTexts::Lifecycle::OnlyOne).ToString());
	EXPECT_EQ(Lines[1], Another->GetPathName()) << "sorted ignoring case";
	EXPECT_EQ(Lines[2], Copy->GetPathName());
}

TEST_F(QuorvelCompilerScenario, ModLifecycleOpensTheDefaultEntryWithBothEventsWhoseHandlersRun)
{
	const FString DefaultEntryClass = TEXT("/QV_Hello/__QuorvelInternal/BP_ModEntry.BP_ModEntry_C");
	// The SDK publishes the lifecycle base with its two events open to Mods.
	QuorvelTypeRuleRequests::Publish(*Contract, UQuorvelEntry::StaticClass(),
		{Request(TEXT("OnModStart"), EQuorvelMemberKind::Function, EQuorvelDecision::Follow, EQuorvelDecision::Follow, EQuorvelDecision::Follow, EQuorvelDecision::Allow),
			Request(TEXT("OnModStop"), EQuorvelMemberKind::Function, EQuorvelDecision::Follow, EQuorvelDecision::Follow, EQuorvelDecision::Follow, EQuorvelDecision::Allow)});
	UBlueprint* Entry = MakeBlueprint(UQuorvelEntry::StaticClass(), TEXT("/QV_Hello/__QuorvelInternal/BP_ModEntry"));
	// A new Blueprint may come with this event already placed. It is removed so that finding it
	// after OpenModLifecycle proves that the call put it back.
	if (UK2Node_Event* Stop = FindEvent(Entry, TEXT("OnModStop")))
	{
		Entry->UbergraphPages[0]->RemoveNode(Stop);
	}
	ASSERT_EQ(FindEvent(Entry, TEXT("OnModStop")), nullptr);
	// The entry class names an asset other than the default entry, so opening the lifecycle has
	// something to repair.
	Workspace.WriteModProject(TEXT("{\"id\": \"hello-arena\", \"pluginName\": \"QV_Hello\", \"entryClass\": \"/QV_Hello/Old.Old_C\"}"));

	Module.OpenModLifecycle();
	UAssetEditorSubsystem* Editors = GEditor->GetEditorSubsystem<UAssetEditorSubsystem>();
	ASSERT_EQ(Editors->GetAllEditedAssets(), TArray<UObject*>({Entry}));
	// Passing false looks the editor up without focusing it, which keeps the focus count compared
	// later free of the test's own lookups.
	IAssetEditorInstance* Opened = Editors->FindEditorForAsset(Entry, false);
	ASSERT_NE(Opened, nullptr);
	EXPECT_EQ(Opened->GetEditorName(), FName(TEXT("BlueprintEditor")));
	EXPECT_NE(FindEvent(Entry, TEXT("OnModStart")), nullptr);
	EXPECT_NE(FindEvent(Entry, TEXT("OnModStop")), nullptr) << "a deleted event comes back";
	EXPECT_TRUE(ReadModFile(TEXT("Mod.qvelproject")).Contains(DefaultEntryClass)) << "the drifted entry class is repaired";
	EXPECT_FALSE(ReadModFile(TEXT("Mod.qvelproject")).Contains(TEXT("/QV_Hello/Old.Old_C")));
	ASSERT_NE(Module.GetSourceSaveQueue(), nullptr);
	EXPECT_TRUE(Module.GetSourceSaveQueue()->IsOwed()) << "the opened lifecycle is saved into the source";

	// The author's handlers: start sets Stage to 1, stop sets it to 2, each after the parent call.
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Entry, TEXT("Stage"), FEdGraphPinType(UEdGraphSchema_K2::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false)));
	// Distinct values let one variable show which handler ran last: 1 after the start, 2 after the
	// stop.
	const TPair<const TCHAR*, int32> Handlers[] = {{TEXT("OnModStart"), 1}, {TEXT("OnModStop"), 2}};
	for (const TPair<const TCHAR*, int32>& Handler : Handlers)
	{
		const UK2Node_Event* Event = FindEvent(Entry, Handler.Key);
		ASSERT_NE(Event, nullptr) << Utf8(Handler.Key);
		// The event must already lead to its parent call, because the next node is attached behind
		// that call and not to the event.
		ASSERT_EQ(Event->GetThenPin()->LinkedTo.Num(), 1) << Utf8(Handler.Key) << " calls its parent";
		const UK2Node* Parent = CastChecked<UK2Node>(Event->GetThenPin()->LinkedTo[0]->GetOwningNode());
		UK2Node_VariableSet* Set = AddGraphNode<UK2Node_VariableSet>(Entry->UbergraphPages[0], [](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(TEXT("Stage")); });
		// The order becomes event, parent call, then the assignment. An execution output holds a
		// single link, so connecting from the event itself would have cut off the parent call.
		ASSERT_TRUE(GetDefault<UEdGraphSchema_K2>()->TryCreateConnection(Parent->GetThenPin(), Set->GetExecPin()));
		GetDefault<UEdGraphSchema_K2>()->TrySetDefaultValue(*Set->FindPin(TEXT("Stage")), FString::FromInt(Handler.Value));
		// TrySetDefaultValue returns nothing, so the value is read back to be sure the pin took
		// it.
		ASSERT_EQ(Set->FindPin(TEXT("Stage"))->DefaultValue, FString::FromInt(Handler.Value));
	}
	FCompilerResultsLog Log;
	// Stage and the handlers exist on the generated class only after this compile, so the instance
	// and the property lookup have to follow it.
	FKismetEditorUtilities::CompileBlueprint(Entry, EBlueprintCompileOptions::None, &Log);
	ASSERT_EQ(Log.NumErrors, 0) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));
	UQuorvelEntry* Running = NewObject<UQuorvelEntry>(GetTransientPackage(), Entry->GeneratedClass.Get());
	// Stage was added in the Blueprint and has no C++ member, so its value is read through
	// reflection.
	const FProperty* Stage = Entry->GeneratedClass->FindPropertyByName(TEXT("Stage"));
	ASSERT_NE(Stage, nullptr);
	// Called from C++, the event must reach the handler in the Blueprint graph: Stage goes from
	// its default to 1.
	Running->OnModStart();
	EXPECT_EQ(*Stage->ContainerPtrToValuePtr<int32>(Running), 1);
	Running->OnModStop();
	EXPECT_EQ(*Stage->ContainerPtrToValuePtr<int32>(Running), 2);

	// Again: the same asset, focused, and no further lifecycle asset in the Mod.
	const int32 Focused = static_cast<FAssetEditorToolkit*>(Opened)->GetFocusCount();
	Module.OpenModLifecycle();
	EXPECT_EQ(Editors->GetAllEditedAssets(), TArray<UObject*>({Entry}));
	// The second opening adds exactly one focus to the editor that was already there, and the list
	// above still holds one asset.
	EXPECT_EQ(static_cast<FAssetEditorToolkit*>(Editors->FindEditorForAsset(Entry, false))->GetFocusCount(), Focused + 1);
	UBlueprint* Found = nullptr;
	FString Error;
	// The search succeeds even when it finds nothing, so the return value alone does not say
	// whether a Blueprint exists; Found does.
	ASSERT_TRUE(QuorvelLifecycle::FindLifecycleBlueprint(TEXT("QV_Hello"), Found, Error)) << Utf8(Error);
	EXPECT_EQ(Found, nullptr) << "the default entry is the one lifecycle Blueprint; no author copy was made";
}

// The author's Blueprint saves whatever it holds; its findings are reported, one per node, by the
// compile-time validation that export runs.
TEST_F(QuorvelCompilerScenario, AnAuthorsBlueprintSavesWithItsFindingsReportedAtCompileTime)
{
	UBlueprint* Blueprint = MakeBlueprint(UQuorvelRuleTestBase::StaticClass(), TEXT("/QV_Hello/Gameplay/BP_Tinker"));
	UPackage* Package = Blueprint->GetOutermost();
	const FString File = Workspace.ModDir() / TEXT("Content/Gameplay/BP_Tinker.uasset");
	// Saved once without findings, to have bytes on disk that the later save can be compared with.
	ASSERT_TRUE(UPackage::SavePackage(Package, Blueprint, RF_Standalone, *File)) << "a Blueprint keeping to the Contract saves";
	TArray<uint8> Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Saved, *File));

	// Three findings are prepared: an engine call that is denied, a call to the closed Show, and
	// the read-only Fixed handed to Bump by reference.
	UK2Node_CallFunction* Console = AddCall(Blueprint, UKismetSystemLibrary::StaticClass(), TEXT("ExecuteConsoleCommand"));
	UK2Node_CallFunction* Show = AddCall(Blueprint, UQuorvelRuleTestLibrary::StaticClass(), TEXT("Show"));
	UK2Node_VariableGet* Fixed = AddGraphNode<UK2Node_VariableGet>(Blueprint->UbergraphPages[0], [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("Fixed")); });
	UK2Node_Knot* First = AddGraphNode<UK2Node_Knot>(Blueprint->UbergraphPages[0], [](UK2Node_Knot&) {});
	UK2Node_Knot* Second = AddGraphNode<UK2Node_Knot>(Blueprint->UbergraphPages[0], [](UK2Node_Knot&) {});
	UK2Node_CallFunction* Bump = AddCall(Blueprint, UQuorvelRuleTestLibrary::StaticClass(), TEXT("Bump"));
	// Fixed passes through two reroute nodes before it reaches Value. Validation has to follow the
	// links back through both to name Fixed as the source.
	Fixed->GetValuePin()->MakeLinkTo(First->GetInputPin());
	First->GetOutputPin()->MakeLinkTo(Second->GetInputPin());
	Second->GetOutputPin()->MakeLinkTo(Bump->FindPin(TEXT("Value")));
	// Makes the package dirty for certain, so finding it not dirty after the save means something.
	Package->MarkPackageDirty();

	// The save must succeed and also stay silent: the findings belong to validation and must not
	// appear among the save's messages.
	FLogCaptureDevice Errors;
	EXPECT_TRUE(UPackage::SavePackage(Package, Blueprint, RF_Standalone, *File, &Errors));
	EXPECT_TRUE(Errors.GetMessages().IsEmpty());
	EXPECT_FALSE(Package->IsDirty());
	TArray<uint8> After;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(After, *File));
	EXPECT_NE(After, Saved) << "the author's work is on disk";

	// Builds the expected text with the same function that reports errors, so the comparison rests
	// on the node, the message and the order, not on a copied format.
	const auto Line = [Blueprint](const UEdGraphNode* Node, const FString& Message) {
		TArray<FString> Lines;
		QuorvelCompiler::AddBlueprintError(Lines, Blueprint, Node, Message);
		return Lines[0];
	};
	// The expected order is that in which the nodes were added. The third finding belongs to Bump,
	// the node that takes the reference; reading Fixed and the reroute nodes add none of their
	// own.
	const TArray<FString> Expected = {
		Line(Console, QuorvelCompiler::SystemCapabilityDenied + Console->GetTargetFunction()->GetPathName()),
		Line(Show, QuorvelCompiler::CallDenied + Show->GetTargetFunction()->GetPathName()),
		Line(Bump, QuorvelCompiler::MutableReference + FString(TEXT("Fixed"))),
	};
	// The expected lines come from the shared formatter, so comparing them would not notice a
	// missing node identifier. This check does.
	for (const FString& Expect : Expected)
	{
		EXPECT_TRUE(Expect.Contains(TEXT(" NodeGuid="))) << Utf8(Expect);
	}
	TArray<FString> Findings;
	EXPECT_FALSE(QuorvelCompiler::ValidateModBlueprint(Blueprint, TEXT("QV_Hello"), *Contract, Findings, EQuorvelBlueprintRole::ModOwned));
	// Comparing the whole list also rules out extra findings, such as one for calling Bump, which
	// is allowed in itself.
	EXPECT_EQ(Findings, Expected);
}
