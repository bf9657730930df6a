/*
 * Checks how a changed Blueprint event that waits is built into an executor Blueprint, and how the
 * game then runs that executor on the host. The fixture builds and publishes a host Blueprint; a
 * test then edits the host's graph, builds a patch, and inspects the generated assets or applies
 * the patch in a small running game. What SetUp publishes is the baseline, so graph edits have to
 * come after it to count as changes. The test actions and the latent test function get their
 * bodies here too.
 */
#include "Compiler/Patches/QuorvelEventExecutors.h"
#include "Compiler/Patches/QuorvelAsyncActionNode.h"
#include "Compiler/Patches/QuorvelFunctionPatchBuilder.h"
#include "Compiler/Patches/QuorvelGeneratedAssets.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelCatalogTestTypes.h"
#include "QuorvelProtectionFixture.h"
#include "QuorvelTypeRuleRequests.h"
#include "QuorvelWorldFixture.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "K2Node_BaseAsyncTask.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "QuorvelAsyncOperations.h"
#include "QuorvelContract.h"
#include "QuorvelEventExecutor.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatches.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelTypes.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"

// Keeps the newest action in Last, so that a test can reach the operation a Blueprint started and
// fire its delegate by hand.
UQuorvelCatalogTestWait* UQuorvelCatalogTestWait::StartWait(UObject* WorldContextObject)
{
	Last = NewObject<UQuorvelCatalogTestWait>(GetTransientPackage());
	// Registration makes the game instance hold the action, which nothing else may keep from
	// garbage collection while it waits.
	Last->RegisterWithGameInstance(WorldContextObject);
	return Last;
}

UQuorvelCatalogTestPlainWait* UQuorvelCatalogTestPlainWait::StartPlainWait(UObject*)
{
	return NewObject<UQuorvelCatalogTestPlainWait>(GetTransientPackage());
}

// Empty because the tests only place a call to it in a graph whose build is refused; the function
// never has to finish a wait.
void UQuorvelCatalogTestLatentLibrary::WaitForSignal(const UObject*, FLatentActionInfo)
{
}

namespace
{
	const FString ExecutorModRoot = TEXT("/QV_0123456789abcdef0123456789abcdef/");

	// Links the main execution output of one node to the execution input of the next. MakeLinkTo
	// keeps links that are already there, so From should be the tail of its chain. On an
	// asynchronous action this is the output that runs at once; its delegate outputs have to be
	// linked by name.
	void Chain(UEdGraphNode* From, UEdGraphNode* To)
	{
		CastChecked<UK2Node>(From)->GetThenPin()->MakeLinkTo(CastChecked<UK2Node>(To)->GetExecPin());
	}

	// A host actor Blueprint whose OnCheer shouts with the cheer's volume, waits a second, then
	// shouts 5; OnWave shouts 10 at once. Both events are published as they stand, open for override.
	class QuorvelEventExecutorsTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			Host = MakeBlueprint(TEXT("/Game/Waiting/BP_Waiter"), AQuorvelCatalogWaitingHost::StaticClass());
			Graph = Host->UbergraphPages[0];
			Cheer = AddEvent(TEXT("OnCheer"));
			Shout = AddShout();
			// The first shout takes its volume from the event, so a cheer of 4 adds 4; the later
			// shouts carry fixed numbers that can be told apart in the sum.
			Shout->FindPin(TEXT("Volume"))->MakeLinkTo(Cheer->FindPin(TEXT("Volume")));
			Wait = AddCall(UKismetSystemLibrary::StaticClass(), TEXT("Delay"));
			Wait->FindPin(TEXT("Duration"))->DefaultValue = TEXT("1.0");
			Later = AddShout(TEXT("5"));
			Chain(Cheer, Shout);
			Chain(Shout, Wait);
			Chain(Wait, Later);
			Wave = AddEvent(TEXT("OnWave"));
			Chain(Wave, AddShout(TEXT("10")));
			FKismetEditorUtilities::CompileBlueprint(Host);
			// Published after the compile and before a test touches the graph: this is the state
			// that later edits are compared with.
			ASSERT_EQ(PublishHostBlueprint(Host).Events.Num(), 2);
		}

		UK2Node_Event* AddEvent(const TCHAR* Name) const
		{
			// The reference is set in the callback because a node's pins follow from the function
			// it names, and SetUp looks up the Volume pin as soon as the node is returned.
			return AddGraphNode<UK2Node_Event>(Graph, [Name](UK2Node_Event& Node) {
				Node.EventReference.SetExternalMember(Name, AQuorvelCatalogWaitingHost::StaticClass());
				// Makes the node the body of an event the parent class declares, instead of a new
				// event.
				Node.bOverrideFunction = true;
			});
		}

		UK2Node_CallFunction* AddCall(UClass* Owner, const TCHAR* Name) const
		{
			return AddGraphNode<UK2Node_CallFunction>(Graph, [Owner, Name](UK2Node_CallFunction& Node) { Node.FunctionReference.SetExternalMember(Name, Owner); });
		}

		UK2Node_CallFunction* AddShout(const TCHAR* Volume = nullptr) const
		{
			// A self member is resolved against the Blueprint that holds the node. On the
			// executor, self is a different object, so the build has to redirect these calls to
			// the host.
			UK2Node_CallFunction* Call = AddGraphNode<UK2Node_CallFunction>(Graph, [](UK2Node_CallFunction& Node) { Node.FunctionReference.SetSelfMember(TEXT("Shout")); });
			// Without a volume the pin keeps its own default, and the caller is expected to link
			// it.
			if (Volume != nullptr)
			{
				Call->FindPin(TEXT("Volume"))->DefaultValue = Volume;
			}
			return Call;
		}

		// Factory has to name a reflected function of Action, since the node is set up from the
		// function found under that name.
		UK2Node_AsyncAction* AddAsync(UClass* Action, const TCHAR* Factory) const
		{
			return AddGraphNode<UK2Node_AsyncAction>(Graph, [Action, Factory](UK2Node_AsyncAction& Node) { Node.SetFromFunction(Action->FindFunctionByName(Factory)); });
		}

		// The author's change: the cheer shouts 5 once more after the wait.
		void ShoutTwiceAfterTheWait() { Chain(Later, AddShout(TEXT("5"))); }

		// Output stays in memory unless a test asks for saving, which needs a mounted Mod root.
		// The refusal text lands in the fixture's Error.
		bool Build(UQuorvelFunctionPatch*& OutPatch, EQuorvelPatchOutput Output = EQuorvelPatchOutput::InMemory)
		{
			return QuorvelCompiler::BuildValidatedFunctionPatches(Host, *Contract, ExecutorModRoot, OutPatch, Error, Output);
		}

		// Finds the executor by its generated name, which is Executor_ and the host's hash for
		// both package and object. FindPackage looks in memory only, so null means that no such
		// package is loaded, whatever is on disk.
		UBlueprint* Executor() const
		{
			const FString Hash = QuorvelCompiler::HostHash(*Host);
			UPackage* Package = FindPackage(nullptr, *(ExecutorModRoot + TEXT("__QuorvelFunctions/Executor_") + Hash));
			return Package != nullptr ? FindObject<UBlueprint>(Package, *(TEXT("Executor_") + Hash)) : nullptr;
		}

		// Spells out the whole refusal for one node, so that tests compare the full text, with the
		// GUID as 32 digits without separators.
		FString UnsupportedText(const UEdGraphNode* Node) const
		{
			return QuorvelCompiler::UnsupportedExecutorNode + Host->GetPathName() + TEXT(" NodeGuid=") + Node->NodeGuid.ToString(EGuidFormats::Digits) + TEXT(" :: ")
				+ Node->GetName();
		}

		UBlueprint* Host = nullptr;
		UEdGraph* Graph = nullptr;
		UK2Node_Event* Cheer = nullptr;
		UK2Node_Event* Wave = nullptr;
		UK2Node_CallFunction* Wait = nullptr;
		UK2Node_CallFunction* Shout = nullptr;
		UK2Node_CallFunction* Later = nullptr;
		FString Error;
	};

	// A game instance whose Mod subsystem has "mod.a" mounted, and a begun world of its own.
	class FGameWithMod
	{
	public:
		FGameWithMod()
		{
			UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
			const FSoftObjectPath PreviousContract = Settings->ContractAsset;
			const bool bPreviousDiscover = Settings->bDiscoverOnStartup;
			// Cleared only while the game instance starts its subsystems, so that the start does
			// not depend on the project's contract or on Mod discovery. The settings object is
			// shared by the whole process, so the old values go back right after.
			Settings->ContractAsset.Reset();
			Settings->bDiscoverOnStartup = false;
			GameInstance = NewObject<UGameInstance>(GetTransientPackage());
			// Rooted because this class is not a reflected object and its pointers do not keep
			// anything alive; the destructor takes the root away again.
			GameInstance->AddToRoot();
			GameInstance->InitializeStandalone();
			Settings->ContractAsset = PreviousContract;
			Settings->bDiscoverOnStartup = bPreviousDiscover;
			Owner = &FQuorvelWorldFixture::Subsystem(GameInstance);
			FQuorvelWorldFixture::AddMod(*Owner, ModId, EQuorvelState::Mounted).Manifest.bTranslationOnly = true;
			// CreatePackage returns an existing package of the same name, so each game needs a map
			// name of its own.
			const FString Map = FQuorvelWorldFixture::UniqueMap(TEXT("Executor"));
			World = UWorld::CreateWorld(EWorldType::Game, false, FName(*FPackageName::GetShortName(Map)), CreatePackage(*Map));
			// The order matters: the game mode is created through the game instance, actors are
			// initialised after that, and play begins last, so that actors spawned by a test begin
			// play at once.
			World->SetGameInstance(GameInstance);
			World->InitWorld();
			World->SetGameMode(World->URL);
			World->InitializeActorsForPlay(World->URL);
			// The standalone start gives the context a world of its own; this points it at the
			// world the tests tick.
			GameInstance->GetWorldContext()->SetCurrentWorld(World);
			World->BeginPlay();
		}

		~FGameWithMod()
		{
			// Patches come off while the world and the subsystem still exist, then the world goes,
			// then the game instance. A failed ASSERT returns from the test, so this also cleans
			// up after tests that end early.
			QuorvelFunctionPatches::RemoveOwner(Owner);
			World->DestroyWorld(false);
			GameInstance->Shutdown();
			GameInstance->RemoveFromRoot();
			GameInstance->MarkAsGarbage();
		}

		AQuorvelCatalogWaitingHost* Spawn(UClass* Class) const { return World->SpawnActor<AQuorvelCatalogWaitingHost>(Class); }

		// ProcessEvent reads the parameters as raw memory laid out like the function's parameters.
		// For the single int32 of OnCheer the address of Volume is enough; OnWave has none and is
		// called with null.
		static void CheerAt(AQuorvelCatalogWaitingHost* Actor, int32 Volume) { Actor->ProcessEvent(Actor->FindFunction(TEXT("OnCheer")), &Volume); }

		const FString ModId = TEXT("mod.a");
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Owner = nullptr;
		UWorld* World = nullptr;
	};
}

TEST_F(QuorvelEventExecutorsTest, EventsThatDoNotWaitGetNoExecutor)
{
	// Goes from the wave's output to the shout behind it and adds another shout there. The event
	// is changed, but it still has no node that waits.
	Chain(Wave->GetThenPin()->LinkedTo[0]->GetOwningNode(), AddShout(TEXT("1")));
	UQuorvelFunctionPatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch)) << ToDisplay(Error);
	ASSERT_NE(Patch, nullptr);
	// The cheer holds a delay but equals its published state, so it gives no replacement and calls
	// for no executor.
	ASSERT_EQ(Patch->Functions.Num(), 1);
	EXPECT_TRUE(Patch->Functions[0].ExecutorClass.IsNull());
	EXPECT_EQ(Executor(), nullptr);
	EXPECT_FALSE(QuorvelCompiler::EventNeedsExecutor(Host, Patch->Functions[0].EventId, *Contract));
}

// The changed cheer runs on the executor: a custom event in place of the host's event, the wait
// and shouts kept by GUID, the host reached through the execution host, and nothing of the wave.
TEST_F(QuorvelEventExecutorsTest, AWaitingEventBecomesACustomEventOfTheExecutor)
{
	ShoutTwiceAfterTheWait();
	UQuorvelFunctionPatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch)) << ToDisplay(Error);
	ASSERT_NE(Patch, nullptr);
	ASSERT_EQ(Patch->Functions.Num(), 1);
	const FQuorvelFunctionReplacement& Replacement = Patch->Functions[0];
	UBlueprint* Built = Executor();
	ASSERT_NE(Built, nullptr);
	EXPECT_EQ(Built->ParentClass, AQuorvelEventExecutor::StaticClass());
	// The patch refers to the generated class, not to the Blueprint asset, because the class is
	// what can be instantiated.
	EXPECT_EQ(Replacement.ExecutorClass.ToString(), Built->GeneratedClass->GetPathName());
	EXPECT_NE(Built->GeneratedClass->FindFunctionByName(Replacement.ImplementationName), nullptr);
	EXPECT_TRUE(QuorvelFunctionPatches::Validate(Patch, Contract, Error)) << ToDisplay(Error);

	ASSERT_EQ(Built->UbergraphPages.Num(), 1);
	const UEdGraph* Page = Built->UbergraphPages[0];
	EXPECT_EQ(Page->GetFName(), Graph->GetFName());
	TSet<FGuid> Guids;
	int32 CustomEvents = 0;
	int32 HostCasts = 0;
	for (const UEdGraphNode* Node : Page->Nodes)
	{
		Guids.Add(Node->NodeGuid);
		if (const UK2Node_CustomEvent* Custom = Cast<UK2Node_CustomEvent>(Node))
		{
			++CustomEvents;
			EXPECT_EQ(Custom->CustomFunctionName, Replacement.ImplementationName);
			EXPECT_NE(Custom->FindPin(TEXT("Volume"), EGPD_Output), nullptr);
		}
		// One cast to the host's class has to serve all three shouts of the changed cheer.
		const UK2Node_DynamicCast* HostCast = Cast<UK2Node_DynamicCast>(Node);
		HostCasts += HostCast != nullptr && HostCast->TargetType.Get() == Host->GeneratedClass ? 1 : 0;
	}
	EXPECT_EQ(CustomEvents, 1);
	EXPECT_EQ(HostCasts, 1);
	EXPECT_TRUE(Guids.Contains(Wait->NodeGuid));
	EXPECT_TRUE(Guids.Contains(Shout->NodeGuid));
	EXPECT_TRUE(Guids.Contains(Later->NodeGuid));
	EXPECT_FALSE(Guids.Contains(Cheer->NodeGuid)) << "the host's event node is replaced";
	EXPECT_FALSE(Guids.Contains(Wave->NodeGuid)) << "nodes no executor event reaches are left out";
}

// Round trip: the game runs what was built. The cheer acts on the host after the pumped delay,
// through its executor; taking the Mod out gives the host's own body back.
TEST_F(QuorvelEventExecutorsTest, TheGameRunsTheExecutorOnItsHost)
{
	ShoutTwiceAfterTheWait();
	UQuorvelFunctionPatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch)) << ToDisplay(Error);
	ASSERT_NE(Patch, nullptr);

	FGameWithMod Game;
	ASSERT_TRUE(QuorvelFunctionPatches::Apply(Game.Owner, Game.ModId, 0, Patch, Contract, Error)) << ToDisplay(Error);
	AQuorvelCatalogWaitingHost* Actor = Game.Spawn(Host->GeneratedClass);
	ASSERT_NE(Actor, nullptr);
	FGameWithMod::CheerAt(Actor, 4);
	EXPECT_EQ(Actor->Shouts, 4) << "the host shouts with the cheer's volume, then the body waits";
	// The two ticks stand on either side of the one-second delay: after 0.5 the sum is still 4,
	// after 0.5 + 0.6 = 1.1 both later shouts have run and it is 4 + 5 + 5 = 14.
	Game.World->Tick(0.5f);
	EXPECT_EQ(Actor->Shouts, 4);
	Game.World->Tick(0.6f);
	EXPECT_EQ(Actor->Shouts, 14) << "both later shouts reach the host";

	QuorvelFunctionPatches::RemoveOwner(Game.Owner);
	// The sum goes on from 14: the published body adds 4 at once and 5 after the delay, which
	// makes 23. With the author's extra shout it would be 28.
	FGameWithMod::CheerAt(Actor, 4);
	Game.World->Tick(1.1f);
	EXPECT_EQ(Actor->Shouts, 23) << "the host's own body: one later shout";
}

// Two changed events that wait share the host's one executor, each as a custom event of its own;
// the wave's later shout reads the host's Score, which the executor reads from the host.
TEST_F(QuorvelEventExecutorsTest, TwoWaitingEventsShareOneExecutor)
{
	ShoutTwiceAfterTheWait();
	UK2Node_CallFunction* WaveWait = AddCall(UKismetSystemLibrary::StaticClass(), TEXT("Delay"));
	WaveWait->FindPin(TEXT("Duration"))->DefaultValue = TEXT("1.0");
	UK2Node_CallFunction* WaveLater = AddShout();
	// Score is a variable of the host read through self, so it needs the same redirection as the
	// calls.
	UK2Node_VariableGet* Score = AddGraphNode<UK2Node_VariableGet>(Graph, [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("Score")); });
	Score->FindPin(TEXT("Score"))->MakeLinkTo(WaveLater->FindPin(TEXT("Volume")));
	Chain(Wave->GetThenPin()->LinkedTo[0]->GetOwningNode(), WaveWait);
	Chain(WaveWait, WaveLater);

	UQuorvelFunctionPatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch)) << ToDisplay(Error);
	ASSERT_NE(Patch, nullptr);
	UBlueprint* Built = Executor();
	ASSERT_NE(Built, nullptr);
	ASSERT_EQ(Patch->Functions.Num(), 2);
	TSet<FName> Implementations;
	for (const FQuorvelFunctionReplacement& Replacement : Patch->Functions)
	{
		EXPECT_EQ(Replacement.ExecutorClass.ToString(), Built->GeneratedClass->GetPathName()) << ToDisplay(Replacement.FunctionName.ToString());
		Implementations.Add(Replacement.ImplementationName);
	}
	ASSERT_EQ(Built->UbergraphPages.Num(), 1);
	TSet<FName> CustomEvents;
	for (const UEdGraphNode* Node : Built->UbergraphPages[0]->Nodes)
	{
		if (const UK2Node_CustomEvent* Custom = Cast<UK2Node_CustomEvent>(Node))
		{
			CustomEvents.Add(Custom->CustomFunctionName);
		}
	}
	EXPECT_EQ(CustomEvents.Num(), 2);
	// Each set includes the other, so they are equal: no replacement lacks its custom event, and
	// no custom event is left over.
	EXPECT_TRUE(CustomEvents.Includes(Implementations) && Implementations.Includes(CustomEvents));

	FGameWithMod Game;
	ASSERT_TRUE(QuorvelFunctionPatches::Apply(Game.Owner, Game.ModId, 0, Patch, Contract, Error)) << ToDisplay(Error);
	AQuorvelCatalogWaitingHost* Actor = Game.Spawn(Host->GeneratedClass);
	ASSERT_NE(Actor, nullptr);
	// At once the events add 4 + 10 = 14. One tick of 1.1 ends both delays and adds 5 + 5 + 7 =
	// 17, which makes 31.
	Actor->Score = 7;
	FGameWithMod::CheerAt(Actor, 4);
	Actor->ProcessEvent(Actor->FindFunction(TEXT("OnWave")), nullptr);
	EXPECT_EQ(Actor->Shouts, 14) << "both events shout at once, then wait";
	Game.World->Tick(1.1f);
	EXPECT_EQ(Actor->Shouts, 31) << "after the waits: the cheer's two shouts of 5 and the wave's shout of the host's Score";
}

// A saving build writes the executor, the function Blueprint and the patch into the Mod's content;
// an executor that cannot be saved ends the build with its file name.
TEST_F(QuorvelEventExecutorsTest, ASavingBuildWritesTheExecutorWithTheFunctionsAndThePatch)
{
	FScopedTempDir Content;
	// The mount has to exist before the first build and before File is called, since both turn
	// package names under the Mod root into file names.
	FPackageName::RegisterMountPoint(ExecutorModRoot, Content.Path() + TEXT("/"));
	ShoutTwiceAfterTheWait();
	const FString Hash = QuorvelCompiler::HostHash(*Host);
	const auto File = [&Hash](const TCHAR* Prefix) {
		return FPackageName::LongPackageNameToFilename(ExecutorModRoot + TEXT("__QuorvelFunctions/") + Prefix + Hash, FPackageName::GetAssetPackageExtension());
	};
	const FName ExecutorPackage(*(ExecutorModRoot + TEXT("__QuorvelFunctions/Executor_") + Hash));

	// The failure is set for the executor's package alone and lifted right after the build, so
	// that the second build can save. The absent patch file shows that the executor is saved
	// before the patch.
	UPackage::SetSaveFailureForTesting(ExecutorPackage, true);
	UQuorvelFunctionPatch* Patch = nullptr;
	EXPECT_FALSE(Build(Patch, EQuorvelPatchOutput::Saved));
	UPackage::SetSaveFailureForTesting(ExecutorPackage, false);
	EXPECT_EQ(Error, QuorvelCompiler::CannotSaveExecutor + File(TEXT("Executor_")));
	EXPECT_EQ(Patch, nullptr);
	EXPECT_FALSE(FPaths::FileExists(File(TEXT("Patch_")))) << "the build ends at the executor";

	ASSERT_TRUE(Build(Patch, EQuorvelPatchOutput::Saved)) << ToDisplay(Error);
	for (const TCHAR* Prefix : {TEXT("Executor_"), TEXT("BP_"), TEXT("Patch_")})
	{
		EXPECT_TRUE(FPaths::FileExists(File(Prefix))) << ToDisplay(File(Prefix));
	}
	FPackageName::UnRegisterMountPoint(ExecutorModRoot, Content.Path() + TEXT("/"));
}

// An asynchronous action in a changed body is rebuilt as the adapter node, which hands the
// operation to the executor before the action's own continuation runs.
TEST_F(QuorvelEventExecutorsTest, AsynchronousActionsAreRegisteredWithTheExecutor)
{
	UK2Node_AsyncAction* Async = AddAsync(UQuorvelCatalogTestWait::StaticClass(), TEXT("StartWait"));
	Chain(Later, Async);
	// The continuation hangs on the delegate output Done, and its 100 cannot be confused with the
	// fives of the other shouts.
	Async->FindPin(TEXT("Done"))->MakeLinkTo(AddShout(TEXT("100"))->GetExecPin());
	UQuorvelFunctionPatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch)) << ToDisplay(Error);
	ASSERT_NE(Patch, nullptr);
	UBlueprint* Built = Executor();
	ASSERT_NE(Built, nullptr);
	int32 Adapters = 0;
	for (const UEdGraphNode* Node : Built->UbergraphPages[0]->Nodes)
	{
		// The base class catches stock nodes as well as the adapter, so a node that was copied
		// without being rebuilt fails the exact class check.
		if (Node->IsA<UK2Node_BaseAsyncTask>())
		{
			EXPECT_EQ(Node->GetClass(), UQuorvelAsyncActionNode::StaticClass());
			EXPECT_EQ(Node->NodeGuid, Async->NodeGuid);
			++Adapters;
		}
	}
	EXPECT_EQ(Adapters, 1);

	FGameWithMod Game;
	ASSERT_TRUE(QuorvelFunctionPatches::Apply(Game.Owner, Game.ModId, 0, Patch, Contract, Error)) << ToDisplay(Error);
	AQuorvelCatalogWaitingHost* Actor = Game.Spawn(Host->GeneratedClass);
	// Cleared so that an action left by an earlier run cannot pass for the one this cheer starts.
	UQuorvelCatalogTestWait::Last = nullptr;
	FGameWithMod::CheerAt(Actor, 2);
	Game.World->Tick(1.1f);
	ASSERT_NE(UQuorvelCatalogTestWait::Last, nullptr);
	EXPECT_TRUE(QuorvelAsyncOperations::IsTracked(UQuorvelCatalogTestWait::Last)) << "the Mod's scope owns the operation";
	EXPECT_EQ(Actor->Shouts, 7);
	// Stands in for the delegate's parameter memory. Firing Done by hand ends the wait, and the
	// sum goes from 2 + 5 = 7 to 107.
	int32 Value = 0;
	UQuorvelCatalogTestWait::Last->Done.ProcessMulticastDelegate(&Value);
	EXPECT_EQ(Actor->Shouts, 107) << "the action's continuation runs on the host";
}

// Nodes an executor cannot run refuse the build with the node's GUID; nothing is created.
TEST_F(QuorvelEventExecutorsTest, RefusesNodesWithoutAnExecutionAdapter)
{
	struct FCase
	{
		const char* Name;
		TFunction<UEdGraphNode*()> Add;
	};
	const FCase Cases[] = {
		{"a latent call other than a delay", [this]() -> UEdGraphNode* { return AddCall(UQuorvelCatalogTestLatentLibrary::StaticClass(), TEXT("WaitForSignal")); }},
		{"an action no adapter can cancel", [this]() -> UEdGraphNode* { return AddAsync(UQuorvelCatalogTestPlainWait::StaticClass(), TEXT("StartPlainWait")); }},
		{"a parent-function call", [this]() -> UEdGraphNode* {
			 return AddGraphNode<UK2Node_CallParentFunction>(Graph, [](UK2Node_CallParentFunction& Node) {
				 Node.FunctionReference.SetExternalMember(TEXT("OnCheer"), AQuorvelCatalogWaitingHost::StaticClass());
			 });
		 }},
	};
	// Hosts share one path and one Mod root across the tests, so an executor built by an earlier
	// test may still be in memory. The cases therefore compare with what was there before, not
	// with null.
	UBlueprint* const Earlier = Executor();
	for (const FCase& Case : Cases)
	{
		UEdGraphNode* Node = Case.Add();
		Chain(Later, Node);
		UQuorvelFunctionPatch* Patch = nullptr;
		EXPECT_FALSE(Build(Patch)) << Case.Name;
		EXPECT_EQ(Error, UnsupportedText(Node)) << Case.Name;
		EXPECT_EQ(Executor(), Earlier) << Case.Name << ": nothing is created";
		// Unlinked and removed so that the next case is refused for its own node and not for this
		// one.
		Node->BreakAllNodeLinks();
		Graph->RemoveNode(Node);
	}
	UQuorvelFunctionPatch* Patch = nullptr;
	// With the refused nodes gone the same graph builds, so the refusals came from those nodes and
	// left nothing behind that blocks a build.
	ShoutTwiceAfterTheWait();
	EXPECT_TRUE(Build(Patch)) << ToDisplay(Error);
}

TEST_F(QuorvelEventExecutorsTest, SupportedNodes)
{
	EXPECT_TRUE(QuorvelCompiler::IsExecutorNodeSupported(Wait));
	EXPECT_TRUE(QuorvelCompiler::IsExecutorNodeSupported(Shout));
	EXPECT_TRUE(QuorvelCompiler::IsExecutorNodeSupported(AddAsync(UQuorvelCatalogTestWait::StaticClass(), TEXT("StartWait"))));
	UK2Node_AsyncAction* Missing = AddAsync(UQuorvelCatalogTestWait::StaticClass(), TEXT("StartWait"));
	// Renamed after the node was set up, so the class is still right but has no function of that
	// name.
	Missing->ProxyFactoryFunctionName = TEXT("Missing");
	EXPECT_EQ(QuorvelCompiler::FindProxyFactory(Missing), nullptr);
	EXPECT_FALSE(QuorvelCompiler::IsExecutorNodeSupported(Missing));
	EXPECT_EQ(QuorvelCompiler::FindProxyFactory(Shout), nullptr) << "a node without the factory properties";
}
