/*
 * Builds small Blueprints node by node, compiles them with the editor module's hooks bound, and
 * checks what typed socket names turn into. The fixture starts the module and points the command
 * line at the fixture's Mod before a test body runs, since that selection decides which content
 * counts as the Mod's own. One test reads just the compiler's error messages. The other also runs
 * the compiled function on a spawned actor, with a probe standing in for the native creation
 * tracker, so one compiled class can be run against both tracker answers.
 */
#include "Editor/QuorvelEditorModule.h"
#include "GraphNodeTestUtils.h"
#include "QuorvelNamesFixture.h"
#include "QuorvelTestSupport.h"

#include "Components/SceneComponent.h"
#include "Components/StaticMeshComponent.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "K2Node_AddComponentByClass.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Variable.h"
#include "QuorvelLifetimeLibrary.h"
#include "UObject/Stack.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Modules/ModuleManager.h"
#include "UObject/Package.h"

namespace
{
	using S = UEdGraphSchema_K2;

	// The Mod editor started in this process for the Mod of the names fixture, as the launcher
	// starts it for a selected Mod "mod.<guid>": the Blueprint compile hook expands typed names
	// of the Mod's own Blueprints.
	class QuorvelTypedNamesScenario : public FQuorvelNamesFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelNamesFixture::SetUp();
			UseLauncherLine();
			FModuleManager::Get().LoadModule(TEXT("LevelEditor"));
			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());
			// The fixture's line selects "hello-arena"; the names fixture's Mod is selected by its
			// GUID as 32 lowercase hex digits without hyphens. Replace leaves the line as it is
			// when the old text is absent, so the Contains check below catches a selection that
			// never changed.
			const FString Line = FCommandLine::Get();
			const FString Selected = TEXT("QuorvelSelectedMod=mod.") + ModGuid.ToString(EGuidFormats::Digits).ToLower();
			FCommandLine::Set(*Line.Replace(TEXT("QuorvelSelectedMod=hello-arena"), *Selected));
			ASSERT_TRUE(FString(FCommandLine::Get()).Contains(Selected));
		}
		void TearDown() override
		{
			Module.ShutdownModule();
			FQuorvelNamesFixture::TearDown();
		}

		// Root must end with a slash, because it is joined directly to Name: "/Game/Scenario/" and
		// "BP_Aim" give "/Game/Scenario/BP_Aim".
		static UBlueprint* ActorBlueprint(const FString& Root, const TCHAR* Name)
		{
			return FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(*(Root + Name)), FName(Name), BPTYPE_Normal);
		}
		template <typename T>
		static T* Add(UEdGraph* Graph, TFunction<void(T&)> Setup = nullptr)
		{
			return AddGraphNode<T>(Graph, [&Setup](T& Node) { if (Setup) { Setup(Node); } });
		}
		static UK2Node_CustomEvent* Event(UEdGraph* Graph, const TCHAR* Name)
		{
			return Add<UK2Node_CustomEvent>(Graph, [Name](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(Name); });
		}
		// A refused connection fails the test but returns from Link alone; the caller's next steps
		// still run.
		static void Link(UEdGraphPin* From, UEdGraphPin* To) { ASSERT_TRUE(GetDefault<S>()->TryCreateConnection(From, To)); }
		// Warnings and notes are dropped, so an empty result does not mean an empty log.
		static TArray<FString> Errors(const FCompilerResultsLog& Log)
		{
			TArray<FString> Texts;
			for (const FCompilerResultsLog::FMessage& Message : Log.Messages)
			{
				if (Message.Severity == FCompilerResultsLog::ESeverity::Error)
				{
					Texts.Add(Message.Text);
				}
			}
			return Texts;
		}

		FQuorvelEditorModule Module;
	};
}

// A typed name variable with nothing to live on cannot be converted: the compile of the Mod's own
// Blueprint fails naming it, while the same graph outside the Mod's content compiles untouched.
TEST_F(QuorvelTypedNamesScenario, AnUntargetedTypedVariableFailsOnlyTheModsCompile)
{
	struct FCase
	{
		const char* Name;
		FString Root;
		bool bRefused;
	};
	const FCase Cases[] = {{"the Mod's own Blueprint", OwnRoot(), true}, {"a host Blueprint outside a bake", TEXT("/Game/Scenario/"), false}};
	for (const FCase& Case : Cases)
	{
		UBlueprint* Blueprint = ActorBlueprint(Case.Root, TEXT("BP_Aim"));
		ASSERT_NE(Blueprint, nullptr) << Case.Name;
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Aim"), FEdGraphPinType(S::PC_Name, NAME_None, nullptr, EPinContainerType::None, false, false)));
		// This metadata is what sets Aim apart from a plain Name variable.
		FBlueprintEditorUtils::SetBlueprintVariableMetaData(Blueprint, TEXT("Aim"), TEXT("QuorvelNameKind"), TEXT("Socket"));
		FCompilerResultsLog Skeleton;
		// The variable is compiled into the class before a node refers to it. The messages of this
		// first compile are not examined.
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Skeleton);
		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		UK2Node_CustomEvent* Go = Event(Graph, TEXT("Go"));
		UK2Node_VariableSet* Set = Add<UK2Node_VariableSet>(Graph, [](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(TEXT("Aim")); });
		Set->FindPin(TEXT("Aim"), EGPD_Input)->DefaultValue = TEXT("Grip");
		// The compiler prunes nodes that no event reaches, so without this link the set node and
		// its "Grip" literal would drop out of the compile.
		Link(Go->GetThenPin(), Set->GetExecPin());

		FCompilerResultsLog Log;
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
		const TArray<FString> Found = Errors(Log);
		if (!Case.bRefused)
		{
			EXPECT_TRUE(Found.IsEmpty()) << Case.Name << ": " << ToDisplay(Found.IsEmpty() ? FString() : Found[0]);
			continue;
		}
		ASSERT_EQ(Found.Num(), 1) << Case.Name;
		// Only the fixed start of the message is compared; the text after "in " may vary.
		EXPECT_TRUE(Found[0].StartsWith(TEXT("QV2331: typed name variable has no associated target in "))) << ToDisplay(Found[0]);
	}
}

namespace
{
	// What the Mod's compiled graph handed to the creation tracker, and what the tracker answers.
	struct FTrackerProbe
	{
		// A native function pointer carries no test object, so the probe keeps its state in
		// statics that must be reset between runs.
		static inline TArray<TPair<FGuid, UObject*>> Calls;
		static inline bool bAnswer = true;

		static void Track(UObject*, FFrame& Stack, void* const Result)
		{
			// Arguments come off the script stack in declared order. Even the unused context
			// object has to be read, or the GUID would be read from the wrong place; P_FINISH then
			// steps past the end of the argument list.
			P_GET_OBJECT(UObject, WorldContextObject);
			P_GET_STRUCT(FGuid, Guid);
			P_GET_OBJECT(UObject, CreatedObject);
			P_FINISH;
			(void)WorldContextObject;
			Calls.Add({Guid, CreatedObject});
			*static_cast<bool*>(Result) = bAnswer;
		}
	};
}

// The Mod's compiled graph adds a component and attaches it at its literal socket "Grip" of a
// mesh component showing Crate: the literal becomes the Mod's runtime name for that mesh, and the
// component it made goes to the creation tracker with the Mod's GUID before the graph goes on.
TEST_F(QuorvelTypedNamesScenario, ACompiledModGraphAttachesAtTheRuntimeSocketAndTracksWhatItCreates)
{
	UBlueprint* Blueprint = ActorBlueprint(OwnRoot(), TEXT("BP_Holster"));
	ASSERT_NE(Blueprint, nullptr);
	UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, TEXT("Build"), S::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph(Blueprint, Graph, true, nullptr);
	TArray<UK2Node_FunctionEntry*> Entries;
	TArray<UK2Node_FunctionResult*> Results;
	Graph->GetNodesOfClass(Entries);
	Graph->GetNodesOfClass(Results);
	ASSERT_EQ(Entries.Num(), 1);
	ASSERT_EQ(Results.Num(), 1);
	UK2Node_FunctionEntry* Entry = Entries[0];
	UK2Node_FunctionResult* Result = Results[0];
	// An entry node's pins are outputs because parameters flow out of it into the graph, and a
	// result node's are inputs. Body and Arm, in this order, form the parameter block that Parms
	// mirrors below.
	Entry->CreateUserDefinedPin(TEXT("Body"), FEdGraphPinType(S::PC_Object, NAME_None, UStaticMeshComponent::StaticClass(), EPinContainerType::None, false, false), EGPD_Output);
	Result->CreateUserDefinedPin(TEXT("Arm"), FEdGraphPinType(S::PC_Object, NAME_None, USceneComponent::StaticClass(), EPinContainerType::None, false, false), EGPD_Input);

	const S* Schema = GetDefault<S>();
	UK2Node_AddComponentByClass* Arm = Add<UK2Node_AddComponentByClass>(Graph);
	Schema->TrySetDefaultObject(*Arm->FindPin(UK2Node_AddComponentByClass::PN_Class), USceneComponent::StaticClass());
	// With manual attachment the engine does not attach the new component to the actor's root, so
	// any attach parent found later comes from the Attach node.
	Schema->TrySetDefaultValue(*Arm->FindPin(UK2Node_AddComponentByClass::PN_ManualAttachment), TEXT("true"));
	UK2Node_CallFunction* Attach = Add<UK2Node_CallFunction>(Graph, [](UK2Node_CallFunction& Node) {
		Node.SetFromFunction(USceneComponent::StaticClass()->FindFunctionByName(TEXT("K2_AttachToComponent")));
	});
	Schema->TrySetDefaultValue(*Attach->FindPin(TEXT("SocketName")), TEXT("Grip"));
	Link(Entry->GetThenPin(), Arm->GetExecPin());
	Link(Arm->GetThenPin(), Attach->GetExecPin());
	Link(Arm->FindPin(S::PN_ReturnValue), Attach->FindPin(S::PN_Self));
	// The parent is a function parameter, so the mesh behind "Grip" is not known until the
	// function runs.
	Link(Entry->FindPin(TEXT("Body")), Attach->FindPin(TEXT("Parent")));
	Link(Attach->GetThenPin(), Result->GetExecPin());
	// Arm is written when execution reaches the result node, which lies after Attach; if the graph
	// ends earlier, the caller's null stays.
	Link(Arm->FindPin(S::PN_ReturnValue), Result->FindPin(TEXT("Arm")));

	FCompilerResultsLog Log;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
	// The streamed text is evaluated only on failure, when the list has a first entry.
	ASSERT_TRUE(Errors(Log).IsEmpty()) << ToDisplay(Errors(Log)[0]);
	// A compile with warnings ends in a different status, so this rejects warnings too.
	ASSERT_EQ(Blueprint->Status, BS_UpToDate);
	EXPECT_EQ(ToDisplay(Attach->FindPin(TEXT("SocketName"))->DefaultValue), "Grip") << "the author's graph is unchanged";

	UFunction* Tracker = UQuorvelLifetimeLibrary::StaticClass()->FindFunctionByName(TEXT("TrackCreatedModObject"));
	ASSERT_NE(Tracker, nullptr);
	// The UFunction is shared by the whole process, so the replacement would outlast this test if
	// it were not undone.
	Tracker->SetNativeFunc(&FTrackerProbe::Track);
	struct FRestore
	{
		UFunction* Function;
		// Runs on every exit, including an early return from a failed ASSERT. Bind looks up the
		// class's registered native function again, which removes the probe.
		~FRestore()
		{
			Function->Bind();
			FTrackerProbe::Calls.Reset();
			FTrackerProbe::bAnswer = true;
		}
	} Restore{Tracker};
	UWorld* World = GEditor->GetEditorWorld();
	struct FCase
	{
		const char* Name;
		bool bTracked;
	};
	for (const FCase& Case : {FCase{"tracked", true}, FCase{"refused by the tracker", false}})
	{
		// Clearing per case makes the count of one below refer to this run alone.
		FTrackerProbe::Calls.Reset();
		FTrackerProbe::bAnswer = Case.bTracked;
		// The cast picks the transform overload of SpawnActor; a bare nullptr would fit the
		// location overload as well.
		AActor* Holster = World->SpawnActor(Blueprint->GeneratedClass.Get(), static_cast<const FTransform*>(nullptr));
		ASSERT_NE(Holster, nullptr) << Case.Name;
		UStaticMeshComponent* Body = NewObject<UStaticMeshComponent>(Holster);
		Body->SetStaticMesh(Crate);
		// ProcessEvent treats this as raw memory, so the members must match Build's parameters in
		// order and type: Body goes in, Arm comes out.
		struct
		{
			UStaticMeshComponent* Body = nullptr;
			USceneComponent* Arm = nullptr;
		} Parms;
		Parms.Body = Body;
		// Must be alive before the call, so that script warnings raised while Build runs are
		// caught.
		FScopedLogCapture Capture;
		Holster->ProcessEvent(Blueprint->GeneratedClass->FindFunctionByName(TEXT("Build")), &Parms);
		EXPECT_TRUE(Capture.GetMessages(FName(TEXT("LogScript"))).IsEmpty()) << Case.Name;

		ASSERT_EQ(FTrackerProbe::Calls.Num(), 1) << Case.Name;
		EXPECT_EQ(FTrackerProbe::Calls[0].Key, ModGuid) << Case.Name;
		// The component exists in both cases, since it is created before the tracker is asked; a
		// refusal shows in what follows, not in a missing object.
		USceneComponent* Made = Cast<USceneComponent>(FTrackerProbe::Calls[0].Value);
		ASSERT_NE(Made, nullptr) << Case.Name;
		if (!Case.bTracked)
		{
			EXPECT_EQ(Parms.Arm, nullptr) << "the graph ends after a creation the tracker refused";
			EXPECT_EQ(Made->GetAttachParent(), nullptr);
			continue;
		}
		EXPECT_EQ(Parms.Arm, Made);
		EXPECT_EQ(Made->GetAttachParent(), Body);
		EXPECT_EQ(ToDisplay(Made->GetAttachSocketName().ToString()), ToDisplay(Runtime(TEXT("Grip")).ToString()));
		// If Runtime returned "Grip" unchanged, the comparison above would pass without any
		// conversion; this rules that out.
		EXPECT_NE(Made->GetAttachSocketName(), FName(TEXT("Grip")));
	}
}
