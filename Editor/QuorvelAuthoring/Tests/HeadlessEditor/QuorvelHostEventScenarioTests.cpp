#include "Compiler/Patches/QuorvelFunctionPatchBuilder.h"
#include "QuorvelCommandlets.h"
#include "QuorvelExportSettings.h"
#include "Workspace/QuorvelSourceSaveQueue.h"
#include "Policy/QuorvelTypeRules.h"
#include "Editor/QuorvelEditorModule.h"
#include "Policy/QuorvelHostEvents.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelHostEventTestTypes.h"
#include "QuorvelHostPawn.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatches.h"
#include "QuorvelSubsystem.h"
#include "QuorvelTypes.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Editor/EditorEngine.h"
#include "Editor/EditorHookSlots.h"
#include "Editor/TransBuffer.h"
#include "Engine/Blueprint.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "LevelEditor.h"
#include "Logging/LogCapture.h"
#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "ScopedTransaction.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	using namespace QuorvelAssetPolicy;

	constexpr const TCHAR* PawnPackage = TEXT("/Game/Host/BP_HostPawn");
	// A Mod plugin named with its GUID, as the generated patch content names its Mod, and its root.
	constexpr const TCHAR* GuidPlugin = TEXT("QV_0123456789abcdef0123456789abcdef");
	const FString PatchModRoot = FString(TEXT("/")) + GuidPlugin + TEXT("/");

	// The parameters of a handler that takes one float: an axis value or a tick's delta.
	struct FFloatParms
	{
		float Value = 0.0f;
	};

	// The Mod editor started in this process from the launcher's line. The game publishes its pawn
	// Blueprint as a type and as a public, editable asset whose events are all public and of which
	// only "MoveForward" may be overridden.
	class QuorvelHostEventScenario : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			UseLauncherLine();
			PrepareMod();
			FModuleManager::Get().LoadModule(TEXT("LevelEditor"));
			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());

			Pawn = MakeUnique<FQuorvelHostPawn>(PawnPackage, AQuorvelHostEventPawn::StaticClass());
			FQuorvelClassRule ClassRule;
			ClassRule.ClassPath = FSoftClassPath(Pawn->Blueprint->GeneratedClass->GetPathName());
			ClassRule.StableId = TEXT("HostPawn");
			ClassRule.bAllowInheritance = true;
			FQuorvelTypeInfo Type;
			FString Error;
			ASSERT_TRUE(QuorvelCompiler::CompileTypeRule(Pawn->Blueprint->GeneratedClass, ClassRule, Type, Error));
			EXPECT_EQ(Utf8(Error), "");
			Contract->Types.Add(MoveTemp(Type));
			Record = &Publish(PawnPackage, UBlueprint::StaticClass()->GetPathName(), true, true);
			PublishEvents(true);
		}
		void TearDown() override
		{
			Module.ShutdownModule();
			FQuorvelProtectionFixture::TearDown();
		}

		// Runs before the editor starts, on the launcher's command line.
		virtual void PrepareMod() {}

		FString EventIdOf(const UEdGraphNode* Entry) const { return HostEventId(Pawn->Blueprint, Entry, NAME_None); }

		// The published record of the pawn as it stands: with bOnlyForward every event but
		// "MoveForward" has a rule that keeps it closed to overriding, otherwise no event has a rule.
		void PublishEvents(bool bOnlyForward)
		{
			FQuorvelAssetRule Rule;
			Rule.AssetPath = FSoftObjectPath(Pawn->Blueprint->GetPathName());
			Rule.bPublic = true;
			Rule.bEditable = true;
			for (UEdGraphNode* Node : Pawn->Graph->Nodes)
			{
				if (bOnlyForward && IsHostEventNode(Node) && Node != Pawn->Axis(TEXT("MoveForward")).Event)
				{
					FQuorvelEventRule& Closed = Rule.Events.AddDefaulted_GetRef();
					Closed.EventId = EventIdOf(Node);
					Closed.bAllowOverride = false;
				}
			}
			FQuorvelAssetInfo Baseline;
			Snapshot(Pawn->Blueprint, Rule, Baseline);
			Record->Fields = Baseline.Fields;
			Record->Events = Baseline.Events;
		}

		const FQuorvelEventInfo& PublishedEvent(const UEdGraphNode* Entry) const
		{
			const FQuorvelEventInfo* Event = Record->Events.FindByPredicate([Entry](const FQuorvelEventInfo& Candidate) { return Candidate.NodeGuid == Entry->NodeGuid; });
			checkf(Event != nullptr, TEXT("PublishedEvent may only be called with an entry node of the pawn"));
			return *Event;
		}

		FString Modified(const UEdGraphNode* Entry) const
		{
			const FQuorvelEventInfo& Event = PublishedEvent(Entry);
			return FString(ProtectedEventModified) + Record->ObjectPath + TEXT(" :: ") + Event.DisplayName + TEXT(" [") + Event.EventId + TEXT("]");
		}

		// What the editor's validate hook says of the loaded content; empty when it passes.
		static FString EditorValidation()
		{
			FString Error;
			return FEditorHookSlots::ValidateLoadedPackages(Error) ? FString() : (Error.IsEmpty() ? FString(TEXT("<refused without a text>")) : Error);
		}

		// A new object of the pawn's class, and one call of an axis handler on it.
		AActor* NewPawn() const { return NewObject<AActor>(GetTransientPackage(), Pawn->Blueprint->GeneratedClass); }
		float CallAxis(const TCHAR* AxisName, float Value) const
		{
			AActor* Object = NewPawn();
			const FQuorvelHostPawn::FAxis& Axis = Pawn->Axis(AxisName);
			UFunction* Handler = Object->FindFunction(PublishedEvent(Axis.Event).FunctionName);
			EXPECT_NE(Handler, nullptr) << Utf8(AxisName);
			FFloatParms Parms{Value};
			if (Handler != nullptr)
			{
				Object->ProcessEvent(Handler, &Parms);
			}
			return Pawn->Member(Object, Axis.Member);
		}

		const UEdGraphSchema_K2* Schema() const { return GetDefault<UEdGraphSchema_K2>(); }

		// Through the graph editor: the axis value's wire into the open branch's setter is broken,
		// the setter's default becomes 5 and a new branch after it reads the shared getter.
		void ChangeOpenBranch() const
		{
			const FQuorvelHostPawn::FAxis& Forward = Pawn->Axis(TEXT("MoveForward"));
			UEdGraphPin* Value = Forward.Set->GetValuePin();
			Schema()->BreakSinglePinLink(Forward.Event->FindPin(TEXT("AxisValue")), Value);
			Schema()->TrySetDefaultValue(*Value, TEXT("5.0"));
			EXPECT_TRUE(Value->LinkedTo.IsEmpty());
			EXPECT_EQ(Utf8(Value->DefaultValue), "5.0");
			UK2Node_IfThenElse* Check = NewObject<UK2Node_IfThenElse>(Pawn->Graph);
			ASSERT_EQ(Schema()->AddNodeToGraph(Pawn->Graph, Check, 400, 0), Check);
			EXPECT_TRUE(Schema()->TryCreateConnection(Forward.Set->GetThenPin(), Check->GetExecPin()));
			EXPECT_TRUE(Schema()->TryCreateConnection(Pawn->CanMove->GetValuePin(), Check->GetConditionPin())) << "the open branch reads the shared getter";
		}

		FQuorvelEditorModule Module;
		TUniquePtr<FQuorvelHostPawn> Pawn;
		FQuorvelAssetInfo* Record = nullptr;
	};
}

// Four axis events and the begin-play and tick events are six host events, each with an identity
// and a compiled handler of its own that runs its own branch; the untouched pawn validates.
TEST_F(QuorvelHostEventScenario, SixEventsHaveSixIdentitiesAndSixHandlersThatRunTheirOwnBranches)
{
	ASSERT_EQ(Record->Events.Num(), 6);
	TSet<FString> Ids;
	TSet<FName> Handlers;
	for (const FQuorvelEventInfo& Event : Record->Events)
	{
		Ids.Add(Event.EventId);
		Handlers.Add(Event.FunctionName);
		EXPECT_NE(Pawn->Blueprint->GeneratedClass->FindFunctionByName(Event.FunctionName), nullptr) << Utf8(Event.EventId);
		EXPECT_TRUE(Event.bPublic) << Utf8(Event.EventId);
		EXPECT_EQ(Event.bOverridable, Event.NodeGuid == Pawn->Axis(TEXT("MoveForward")).Event->NodeGuid) << Utf8(Event.EventId);
		ASSERT_EQ(Event.SharedNodes.Num(), 1) << Utf8(Event.EventId);
		EXPECT_EQ(Event.SharedNodes[0].NodeGuid, Pawn->CanMove->NodeGuid) << "the getter four branches read";
	}
	EXPECT_EQ(Ids.Num(), 6);
	EXPECT_EQ(Handlers.Num(), 6);
	EXPECT_EQ(PublishedEvent(Pawn->BeginPlay).FunctionName, FName(TEXT("ReceiveBeginPlay")));
	EXPECT_EQ(PublishedEvent(Pawn->Tick).FunctionName, FName(TEXT("ReceiveTick")));
	// The names refusals give the author.
	EXPECT_EQ(Utf8(PublishedEvent(Pawn->BeginPlay).DisplayName), "Event BeginPlay");
	EXPECT_EQ(Utf8(PublishedEvent(Pawn->Tick).DisplayName), "Event Tick");
	EXPECT_EQ(Utf8(PublishedEvent(Pawn->Axis(TEXT("LookUp")).Event).DisplayName), "InputAxis LookUp");
	EXPECT_EQ(Utf8(EditorValidation()), "");

	// Each handler writes only its own member.
	const TPair<const TCHAR*, float> Values[] = {{TEXT("MoveForward"), 0.75f}, {TEXT("MoveRight"), -0.5f}, {TEXT("Turn"), 0.25f}, {TEXT("LookUp"), 1.0f}};
	AActor* Object = NewPawn();
	for (const TPair<const TCHAR*, float>& Value : Values)
	{
		FFloatParms Parms{Value.Value};
		Object->ProcessEvent(Object->FindFunction(PublishedEvent(Pawn->Axis(Value.Key).Event).FunctionName), &Parms);
	}
	FFloatParms Delta{0.125f};
	Object->ProcessEvent(Object->FindFunction(TEXT("ReceiveTick")), &Delta);
	for (const TPair<const TCHAR*, float>& Value : Values)
	{
		EXPECT_EQ(Pawn->Member(Object, Pawn->Axis(Value.Key).Member), Value.Value) << Utf8(Value.Key);
	}
	EXPECT_EQ(Pawn->Member(Object, TEXT("Elapsed")), 0.125f);

	// Without event rules every event of the public, editable pawn is open.
	PublishEvents(false);
	for (const FQuorvelEventInfo& Event : Record->Events)
	{
		EXPECT_TRUE(Event.bOverridable) << Utf8(Event.EventId);
	}
}

// The graph editor asks the hooks through its schema: a protected default stays and shows no
// editor, a wire from the open event into another event's body is disallowed, the open event's
// entry is not deleted, and while the pawn compiles its protected pins are open again.
TEST_F(QuorvelHostEventScenario, TheGraphSchemaRefusesProtectedDefaultsWiresAndDeletions)
{
	const FQuorvelHostPawn::FAxis& Forward = Pawn->Axis(TEXT("MoveForward"));
	const FQuorvelHostPawn::FAxis& Right = Pawn->Axis(TEXT("MoveRight"));
	struct FNodeCase
	{
		const char* Name;
		const UEdGraphNode* Node;
		bool bAllowed;
	};
	const FNodeCase Nodes[] = {
		{"the open axis branch", Forward.Branch, true},
		{"the open axis setter", Forward.Set, true},
		{"another axis branch", Right.Branch, false},
		{"the begin-play body", Pawn->SetCanMove, false},
		{"the tick body", Pawn->SetElapsed, false},
		{"the shared getter", Pawn->CanMove, false},
	};
	for (const FNodeCase& Case : Nodes)
	{
		EXPECT_EQ(FEditorHookSlots::NodeEdit.Execute(Case.Node, false), Case.bAllowed) << Case.Name;
	}

	UEdGraphPin* Protected = Pawn->SetCanMove->GetValuePin();
	Schema()->TrySetDefaultValue(*Protected, TEXT("false"));
	EXPECT_EQ(Utf8(Protected->DefaultValue), "true");
	EXPECT_TRUE(Schema()->ShouldHidePinDefaultValue(Protected)) << "no default-value editor for a protected pin";

	UEdGraphPin* ForwardThen = Forward.Event->GetThenPin();
	EXPECT_EQ(Schema()->CanCreateConnection(ForwardThen, Right.Branch->GetExecPin()).Response, CONNECT_RESPONSE_DISALLOW);
	EXPECT_FALSE(Schema()->TryCreateConnection(ForwardThen, Right.Branch->GetExecPin()));
	EXPECT_EQ(ForwardThen->LinkedTo, TArray<TObjectPtr<UEdGraphPin>>{Forward.Branch->GetExecPin()});
	EXPECT_TRUE(Right.Branch->GetExecPin()->LinkedTo.Contains(Right.Event->GetThenPin()));

	EXPECT_FALSE(Schema()->SafeDeleteNodeFromGraph(Pawn->Graph, Forward.Event)) << "the open event's own entry";
	EXPECT_TRUE(Pawn->Graph->Nodes.Contains(Forward.Event));

	// The compiler rebuilds the protected graph: the module's compile step runs as before, and the
	// pin hook answers yes while the compile lasts.
	const THookSlot<FEditorHookSlots::FBlueprintCompileGraph> ModuleStep = FEditorHookSlots::BlueprintCompileGraph;
	ASSERT_TRUE(ModuleStep.IsBound());
	TArray<bool> During;
	FEditorHookSlots::BlueprintCompileGraph.BindLambda([&ModuleStep, &During, Protected](FKismetCompilerContext& Context, UEdGraph* Graph) {
		During.Add(FEditorHookSlots::PinEdit.Execute(Protected));
		ModuleStep.ExecuteIfBound(Context, Graph);
	});
	FCompilerResultsLog Log;
	FKismetEditorUtilities::CompileBlueprint(Pawn->Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
	FEditorHookSlots::BlueprintCompileGraph = ModuleStep;
	EXPECT_EQ(Log.NumErrors, 0);
	ASSERT_FALSE(During.IsEmpty());
	EXPECT_FALSE(During.Contains(false));
	EXPECT_FALSE(FEditorHookSlots::PinEdit.Execute(Protected)) << "locked again once compiled";
	EXPECT_EQ(Utf8(EditorValidation()), "");
}

// A protected default changed by script inside a transaction is refused by the validate hook; undo
// restores it, and the redo is refused because the state it would bring back is refused.
TEST_F(QuorvelHostEventScenario, UndoRestoresARevokedProtectedDefaultAndItsRedoIsRefused)
{
	UEdGraphPin* Protected = Pawn->SetCanMove->GetValuePin();
	{
		const FScopedTransaction Transaction(FText::FromString(TEXT("Scripted default")));
		Protected->Modify();
		Protected->DefaultValue = TEXT("false");
	}
	const FString Refusal = Modified(Pawn->BeginPlay);
	EXPECT_EQ(Utf8(EditorValidation()), Utf8(Refusal));

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Utf8(Protected->DefaultValue), "true");
	EXPECT_EQ(Utf8(EditorValidation()), "");

	FScopedLogCapture Captured;
	EXPECT_FALSE(GEditor->RedoTransaction());
	EXPECT_EQ(Utf8(GEditor->Trans->GetLastRedoError()), Utf8(Refusal));
	EXPECT_TRUE(Captured.ContainsMessage(TEXT("Redo refused: ") + Refusal));
	EXPECT_EQ(Utf8(Protected->DefaultValue), "true") << "the restored baseline stays";
	EXPECT_EQ(Utf8(EditorValidation()), "");
}

// Rebinding the open event to another axis and changing the shared getter are refused even where
// the graph editor would let the node change; a changed body of the open event validates.
TEST_F(QuorvelHostEventScenario, RebindingAnAxisOrChangingTheSharedGetterIsRefusedWhileTheOpenBodyValidates)
{
	const FQuorvelHostPawn::FAxis& Forward = Pawn->Axis(TEXT("MoveForward"));
	EXPECT_TRUE(FEditorHookSlots::NodeEdit.Execute(Forward.Event, false));
	Forward.Event->InputAxisName = TEXT("LookUp");
	EXPECT_EQ(Utf8(EditorValidation()), Utf8(Modified(Forward.Event)));
	Forward.Event->InputAxisName = TEXT("MoveForward");
	EXPECT_EQ(Utf8(EditorValidation()), "");

	PublishEvents(false);
	EXPECT_FALSE(FEditorHookSlots::NodeEdit.Execute(Pawn->CanMove, false)) << "shared, though every event is open";
	Pawn->CanMove->VariableReference.SetSelfMember(TEXT("Forward"));
	EXPECT_EQ(Utf8(EditorValidation()),
		Utf8(FString(SharedEventNodeReadOnly) + EventIdOf(Forward.Event) + TEXT(" :: ") + Pawn->CanMove->NodeGuid.ToString()));
	Pawn->CanMove->VariableReference.SetSelfMember(TEXT("bCanMove"));
	EXPECT_EQ(Utf8(EditorValidation()), "");
}

// The author changes the open branch through the graph editor: the axis value's wire is broken,
// the setter's default becomes 5 and a new branch after it reads the shared getter. The pawn
// validates, and one event is baked into one patch; applied, the host's handler stores 5.0 for an
// axis value of 0.75, and once removed it stores 0.75 again.
TEST_F(QuorvelHostEventScenario, TheChangedOpenEventIsBakedIntoOnePatchThatTheHostRuns)
{
	const FQuorvelHostPawn::FAxis& Forward = Pawn->Axis(TEXT("MoveForward"));
	ASSERT_EQ(CallAxis(TEXT("MoveForward"), 0.75f), 0.75f);
	ChangeOpenBranch();
	EXPECT_EQ(Utf8(EditorValidation()), "");

	UQuorvelFunctionPatch* Patch = nullptr;
	FString Error;
	ASSERT_TRUE(QuorvelCompiler::BuildFunctionPatches(Pawn->Blueprint, *Contract, PatchModRoot, Patch, Error, EQuorvelPatchOutput::InMemory)) << Utf8(Error);
	ASSERT_NE(Patch, nullptr);
	ASSERT_EQ(Patch->Functions.Num(), 1) << "unchanged events stay with the host";
	EXPECT_EQ(Patch->Functions[0].EventId, EventIdOf(Forward.Event));
	EXPECT_EQ(Patch->Functions[0].FunctionName, PublishedEvent(Forward.Event).FunctionName);
	EXPECT_TRUE(Patch->Defaults.IsEmpty());

	UQuorvelSubsystem* Game = NewObject<UQuorvelSubsystem>();
	ASSERT_TRUE(QuorvelFunctionPatches::Apply(Game, TEXT("hello-arena"), 0, Patch, Contract, Error)) << Utf8(Error);
	EXPECT_NEAR(CallAxis(TEXT("MoveForward"), 0.75f), 5.0f, 0.0001f);
	EXPECT_EQ(CallAxis(TEXT("MoveRight"), 0.75f), 0.75f);
	QuorvelFunctionPatches::RemoveOwner(Game);
	EXPECT_EQ(CallAxis(TEXT("MoveForward"), 0.75f), 0.75f);
}

namespace
{
	// The same editor on a Mod whose plugin name carries its GUID, as the export's bake stage
	// names the Mod content that patches live in. It keeps no "project.json" once the editor has
	// started: the lifecycle gate has its own scenario.
	class QuorvelHostEventBakeScenario : public QuorvelHostEventScenario
	{
	protected:
		static constexpr const TCHAR* Plugin = GuidPlugin;

		void PrepareMod() override
		{
			ModDir = Workspace.Root() / TEXT("My Mods") / Plugin;
			Workspace.WriteText(ModDir / TEXT("Mod.qvelproject"),
				FString::Printf(TEXT(R"({"formatVersion": 2, "id": "hello-arena", "pluginName": "%s", "gameId": "arena", "modType": "content"})"), Plugin));
			Workspace.WriteText(ModDir / TEXT("project.json"),
				FString::Printf(TEXT(R"({"id": "hello-arena", "namespace": "%s", "gameId": "arena", "hostContract": "%s", "cookProfile": "Windows", "engineVersion": "5.0.3", "apiVersion": 1})"),
					Plugin, FQuorvelWorkspaceFixture::ContractId));
			Workspace.WriteText(ModDir / TEXT("manifest.template.json"),
				FString::Printf(TEXT(R"({"id": "hello-arena", "entryClass": "/%s/BP_Entry.BP_Entry_C", "additionalAssets": [], "publishedMaps": [], "overridePackages": ["%s"]})"),
					Plugin, PawnPackage));
			IFileManager::Get().MakeDirectory(*(ModDir / TEXT("Content")), true);
			FCommandLine::Set(*FString(FCommandLine::Get()).Replace(*Workspace.ModProjectFile(), *(ModDir / TEXT("Mod.qvelproject"))));
		}

		FString ModDir;
	};
}

// The export's catalog run in its bake stage, as the catalog commandlet starts it, takes the pawn
// from the Mod's override list and bakes its one changed event into one function patch, saved in
// the Mod's content.
TEST_F(QuorvelHostEventBakeScenario, TheCatalogCommandletBakesTheChangedOpenEventIntoOnePatch)
{
	ASSERT_EQ(Utf8(UQuorvelExportSettings::GetActiveModPlugin()), Utf8(Plugin));
	IFileManager::Get().Delete(*(ModDir / TEXT("project.json")));
	Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("blueprint");
	FQuorvelTypeInfo& Actor = Contract->Types.AddDefaulted_GetRef();
	Actor.ClassPath = FSoftClassPath(AActor::StaticClass()->GetPathName());
	Actor.bAllowInheritance = true;
	Actor.bAllowModDescendants = true;
	UBlueprint* Entry = MakeBlueprint(FString::Printf(TEXT("/%s/BP_Entry"), Plugin), AActor::StaticClass());
	FKismetEditorUtilities::CompileBlueprint(Entry);
	// Saves queue source saves, which this Mod without a lifecycle entry refuses in the log.
	FScopedLogCapture Quiet;
	ASSERT_TRUE(UPackage::SavePackage(Entry->GetOutermost(), Entry, RF_Standalone, *(ModDir / TEXT("Content/BP_Entry.uasset"))));
	GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = {PawnPackage};
	ChangeOpenBranch();

	const FString Line = FCommandLine::Get();
	FCommandLine::Set(*(Line + TEXT(" -QuorvelBakeStage")));
	FScopedTempDir Out;
	const int32 Exit = NewObject<UQuorvelCatalogCommandlet>()->Main(FString::Printf(TEXT("-Mod=%s \"-Out=%s\""), Plugin, *Out.Path()));
	FCommandLine::Set(*Line);
	ASSERT_EQ(Exit, 0);
	TSharedPtr<FJsonObject> Usage;
	FString Error;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Out.Path() / TEXT("host-usage.json"), 1 << 20, Usage, Error)) << Utf8(Error);
	const TArray<TSharedPtr<FJsonValue>>& Patches = Usage->GetArrayField(TEXT("functionPatches"));
	ASSERT_EQ(Patches.Num(), 1);
	EXPECT_EQ(Utf8(Patches[0]->AsObject()->GetStringField(TEXT("targetClassPath"))), Utf8(Pawn->Blueprint->GeneratedClass->GetPathName()));
	UQuorvelFunctionPatch* Patch = FindObject<UQuorvelFunctionPatch>(nullptr, *Patches[0]->AsObject()->GetStringField(TEXT("assetPath")));
	ASSERT_NE(Patch, nullptr);
	ASSERT_EQ(Patch->Functions.Num(), 1);
	EXPECT_EQ(Patch->Functions[0].EventId, EventIdOf(Pawn->Axis(TEXT("MoveForward")).Event));
	EXPECT_TRUE(IFileManager::Get().FileExists(*(ModDir / TEXT("Content/__QuorvelFunctions") / FPaths::GetCleanFilename(Patch->GetOutermost()->GetName()) + TEXT(".uasset"))));
	ASSERT_NE(Module.GetSourceSaveQueue(), nullptr);
	Module.GetSourceSaveQueue()->Flush();
}
