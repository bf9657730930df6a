#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelPlayPreflight.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Editor/QuorvelPIENames.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "Policy/QuorvelMapSceneValidation.h"
#include "QuorvelPlayFixture.h"
#include "QuorvelSceneTestTypes.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "QuorvelTypes.h"

#include "ActorFactories/ActorFactoryStaticMesh.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "EdGraphSchema_K2.h"
#include "Editor.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/LevelScriptBlueprint.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "GameMapsSettings.h"
#include "K2Node_Event.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using S = UEdGraphSchema_K2;

	constexpr const TCHAR* MapPackage = TEXT("/Game/Maps/Plaza");
	constexpr const TCHAR* SpherePath = TEXT("/Engine/BasicShapes/Sphere.Sphere");
	constexpr const TCHAR* GuidPlugin = TEXT("QV_0123456789abcdef0123456789abcdef");

	const FVector CrateStart(100.0, 0.0, 0.0);
	const FVector CrateMoved(250.0, -40.0, 10.0);
	const FTransform SpherePlace(FRotator(0.0, 45.0, 0.0), FVector(300.0, 200.0, 0.0), FVector(2.0, 2.0, 2.0));

	// The Level Blueprint's BeginPlay writes its Level variable "Score" through one set node.
	UK2Node_VariableSet* ScoreSetter(UWorld* World)
	{
		ULevelScriptBlueprint* Script = World->PersistentLevel->GetLevelScriptBlueprint(true);
		TArray<UK2Node_VariableSet*> Sets;
		if (Script != nullptr)
		{
			Script->UbergraphPages[0]->GetNodesOfClass(Sets);
		}
		return Sets.Num() == 1 ? Sets[0] : nullptr;
	}

	AActor* FindActor(UWorld* World, TFunctionRef<bool(const AActor&)> Match)
	{
		for (AActor* Actor : World->PersistentLevel->Actors)
		{
			if (Actor != nullptr && Match(*Actor))
			{
				return Actor;
			}
		}
		return nullptr;
	}

	// The Mod editor started in this process on the workspace; its SDK publishes the plaza map:
	// a granted scene with a crate that may move, World Settings naming the publisher's game mode,
	// and a Level Blueprint whose BeginPlay writes the granted Level variable "Score". Static mesh
	// actors are open for instantiation with their members read-only, and the engine's basic
	// shapes are usable.
	class QuorvelMapSceneScenario : public FQuorvelPlayFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelPlayFixture::SetUp();
			for (const TCHAR* Path : EngineShapeObjects)
			{
				if (FindObject<UObject>(nullptr, Path) != nullptr)
				{
					EngineObjectsBefore.Add(Path);
				}
			}
			ASSERT_NO_FATAL_FAILURE(WriteArenaTestProfile());

			Contract->PublicMapPaths = {FString(MapPackage) + TEXT(".Plaza")};
			Contract->AllowedAssetRoots.Add(TEXT("/Engine/BasicShapes/"));
			PublishInstantiable(AStaticMeshActor::StaticClass(), {TEXT("Tags"), TEXT("InitialLifeSpan"), TEXT("RootComponent"), TEXT("ActorGuid"), TEXT("ActorLabel")});
			GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = {MapPackage};
			Workspace.WriteModProject(FString::Printf(TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"pluginName\": \"%s\", \"gameId\": \"%s\", \"overridePackages\": []}"),
				FQuorvelWorkspaceFixture::ModId, FQuorvelWorkspaceFixture::PluginName, FQuorvelWorkspaceFixture::GameId));
			WritePublishedMap();

			Module.GetModWorkspace().SetSourceSaveRunnerForTests([](const FQuorvelToolCommand&) { return FQuorvelToolRunResult(); });
			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());
			// The Mod's lifecycle Blueprint is another scenario's concern.
			FQuorvelPlayPreflightSteps Steps = Module.GetPlayPreflight().GetSteps();
			Steps.ValidateLifecycle = [](const FString&, FString&) { return true; };
			Steps.BeginSession = [](const FString&, FString& Error) { return QuorvelSDKOffline::BeginPIESession(GuidPlugin, Error); };
			Steps.BeginNames = [](const FString&, FString& Error) { return QuorvelPIENames::Begin(GuidPlugin, Error); };
			Module.GetPlayPreflight().SetStepsForTests(MoveTemp(Steps));
		}
		void TearDown() override
		{
			EndPlay();
			// The engine's packages outlive a test: the basic-shape objects made here (the sphere, and
			// the material the factory gives it) leave their names to later tests.
			for (const TCHAR* Path : EngineShapeObjects)
			{
				UObject* Made = EngineObjectsBefore.Contains(Path) ? nullptr : FindObject<UObject>(nullptr, Path);
				if (Made != nullptr)
				{
					static int32 Moved = 0;
					Made->Rename(*FString::Printf(TEXT("QuorvelMapSceneScenarioShape%d"), ++Moved), GetTransientPackage());
					Made->ClearFlags(RF_Standalone);
					Made->MarkAsGarbage();
				}
			}
			Module.ShutdownModule();
			FQuorvelPlayFixture::TearDown();
		}

		// The engine's basic-shape sphere. The distribution the tests stage carries no engine content,
		// so the sphere is the engine's package in memory, made here unless an earlier test made it.
		static UStaticMesh* EngineSphere()
		{
			UPackage* Package = CreatePackage(TEXT("/Engine/BasicShapes/Sphere"));
			UStaticMesh* Sphere = FindObject<UStaticMesh>(Package, TEXT("Sphere"));
			return Sphere != nullptr ? Sphere : NewObject<UStaticMesh>(Package, TEXT("Sphere"), RF_Public | RF_Standalone);
		}

		FString MapFile() const { return Workspace.SdkDir() / TEXT("Content/Maps/Plaza.umap"); }

		// Made, published with its snapshot and saved in the SDK's content, as its maker does; the
		// objects made leave their name, so that opening the map reads the file.
		void WritePublishedMap()
		{
			UWorld* World = MakeMap(MapPackage);
			FActorSpawnParameters Parameters;
			Parameters.Name = TEXT("Crate");
			const FTransform CrateTransform(CrateStart);
			World->SpawnActor(AStaticMeshActor::StaticClass(), &CrateTransform, Parameters);
			World->GetWorldSettings()->DefaultGameMode = AQuorvelSceneTestGameMode::StaticClass();

			ULevelScriptBlueprint* Script = World->PersistentLevel->GetLevelScriptBlueprint();
			Script->ParentClass = ALevelScriptActor::StaticClass();
			UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Script, TEXT("EventGraph"), S::StaticClass());
			FBlueprintEditorUtils::AddUbergraphPage(Script, Graph);
			ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Script, TEXT("Score"), FEdGraphPinType(S::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false)));
			UK2Node_Event* BeginPlay = AddGraphNode<UK2Node_Event>(Graph, [](UK2Node_Event& Node) {
				Node.EventReference.SetExternalMember(FName(TEXT("ReceiveBeginPlay")), AActor::StaticClass());
				Node.bOverrideFunction = true;
			});
			UK2Node_VariableSet* Set = AddGraphNode<UK2Node_VariableSet>(Graph, [](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(TEXT("Score")); });
			BeginPlay->GetThenPin()->MakeLinkTo(Set->GetExecPin());
			Set->GetValuePin()->DefaultValue = TEXT("1");
			FKismetEditorUtilities::CompileBlueprint(Script);
			ASSERT_NE(World->PersistentLevel->LevelScriptActor, nullptr);

			FQuorvelAssetRule Rule;
			Rule.bPublic = true;
			Rule.bEditable = true;
			Rule.Fields.AddDefaulted_GetRef().Path = TEXT("$LevelScript.") + Script->GetName() + TEXT(".Score");
			FQuorvelAssetInfo& Policy = Publish(MapPackage, TEXT("/Script/Engine.World"), true, true);
			QuorvelAssetPolicy::Snapshot(World, Rule, Policy);

			UPackage* Package = World->GetOutermost();
			ASSERT_TRUE(UPackage::SavePackage(Package, World, RF_Standalone, *MapFile()));
			LeaveName(Package);
		}

		// The loaded package moves aside under a name of its own, so that a later open reads the file.
		static void LeaveName(UPackage* Package)
		{
			static int32 Moved = 0;
			Package->Rename(*FString::Printf(TEXT("/Temp/QuorvelMapSceneScenario%d"), ++Moved));
		}

		static UWorld* Open()
		{
			FString Error;
			EXPECT_TRUE(GEditor->OpenMap(MapPackage, Error)) << Utf8(Error);
			UWorld* World = GEditor->GetEditorWorld();
			EXPECT_EQ(Utf8(World->GetOutermost()->GetName()), Utf8(MapPackage));
			return World;
		}

		bool Validate(const UObject* Object)
		{
			Error.Reset();
			return QuorvelAssetPolicy::Validate(Object, *Contract, Error);
		}

		// What the author's edits must still show in World: the crate where it was moved, the sphere
		// with the identity, mesh and place it was given, and the publisher's game mode.
		void ExpectAuthoredScene(UWorld* World, const char* Step) const
		{
			const AActor* Crate = FindActor(World, [](const AActor& Actor) { return Actor.GetName() == TEXT("Crate"); });
			ASSERT_NE(Crate, nullptr) << Step;
			EXPECT_EQ(Crate->GetRootComponent()->GetRelativeLocation(), CrateMoved) << Step;
			const AStaticMeshActor* Sphere =
				Cast<AStaticMeshActor>(FindActor(World, [this](const AActor& Actor) { return Actor.GetActorGuid() == SphereGuid; }));
			ASSERT_NE(Sphere, nullptr) << Step;
			const UStaticMeshComponent* Mesh = Sphere->GetStaticMeshComponent();
			ASSERT_NE(Mesh->GetStaticMesh(), nullptr) << Step;
			EXPECT_EQ(Utf8(Mesh->GetStaticMesh()->GetPathName()), Utf8(SpherePath)) << Step;
			EXPECT_TRUE(Mesh->GetRelativeLocation().Equals(SpherePlace.GetLocation())) << Step;
			EXPECT_TRUE(Mesh->GetRelativeRotation().Equals(SpherePlace.Rotator(), 1e-4)) << Step;
			EXPECT_TRUE(Mesh->GetRelativeScale3D().Equals(SpherePlace.GetScale3D())) << Step;
			EXPECT_EQ(World->GetWorldSettings()->DefaultGameMode.Get(), AQuorvelSceneTestGameMode::StaticClass()) << Step;
		}

		FQuorvelEditorModule Module;
		FGuid SphereGuid;
		static constexpr const TCHAR* EngineShapeObjects[] = {SpherePath, QuorvelAssetPolicy::BasicShapeMaterial};
		TSet<FString> EngineObjectsBefore;
		FString Error;
	};
}

// The author moves the granted crate, places a sphere from the engine's basic shapes and makes the
// Level Blueprint's BeginPlay write 42; the save records the map as the Mod's override. The map
// opened again from its file, and the play world made from it, keep every change and the
// publisher's game mode; the reopened scene validates, its placed actor's identity stays closed,
// and a protected member changed on it is refused by name until it is set back.
TEST_F(QuorvelMapSceneScenario, EditsSurviveSaveReopenAndPlayWithinTheGrant)
{
	UWorld* World = Open();
	ASSERT_TRUE(Validate(World)) << Utf8(Error);

	// Authoring, through the editor's hooks.
	AActor* Crate = FindActor(World, [](const AActor& Actor) { return Actor.GetName() == TEXT("Crate"); });
	ASSERT_NE(Crate, nullptr);
	USceneComponent* CrateRoot = Crate->GetRootComponent();
	const FProperty* Location = FindFProperty<FProperty>(USceneComponent::StaticClass(), TEXT("RelativeLocation"));
	EXPECT_TRUE(FEditorHookSlots::PropertyEdit.Execute(CrateRoot, Location, TEXT("RelativeLocation")));
	CrateRoot->SetRelativeLocation(CrateMoved);

	UStaticMesh* SphereMesh = EngineSphere();
	ASSERT_EQ(Utf8(SphereMesh->GetPathName()), Utf8(SpherePath));
	AStaticMeshActor* Sphere = FActorFactoryStaticMesh::PlaceStaticMesh(SphereMesh, World, SpherePlace);
	ASSERT_NE(Sphere, nullptr);
	SphereGuid = Sphere->GetActorGuid();
	ASSERT_TRUE(SphereGuid.IsValid());

	UK2Node_VariableSet* Set = ScoreSetter(World);
	ASSERT_NE(Set, nullptr);
	GetDefault<S>()->TrySetDefaultValue(*Set->GetValuePin(), TEXT("42"));
	ASSERT_EQ(Utf8(Set->GetValuePin()->DefaultValue), "42") << "the BeginPlay body is the author's";
	FKismetEditorUtilities::CompileBlueprint(World->PersistentLevel->GetLevelScriptBlueprint(true));
	ASSERT_TRUE(Validate(World)) << Utf8(Error);

	// Save: the check accepts the map, the file is written and the Mod project records it.
	FLogCaptureDevice Errors;
	ASSERT_TRUE(UPackage::SavePackage(World->GetOutermost(), World, RF_Standalone, *MapFile(), &Errors))
		<< Utf8(Errors.GetMessages().IsEmpty() ? FString() : Errors.GetMessages()[0]);
	TSharedPtr<FJsonObject> Project;
	FString ReadError;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Workspace.ModProjectFile(), 1 << 20, Project, ReadError)) << Utf8(ReadError);
	TArray<FString> Overrides;
	Project->TryGetStringArrayField(TEXT("overridePackages"), Overrides);
	EXPECT_EQ(Overrides, TArray<FString>({MapPackage}));

	// Reopen from the file.
	LeaveName(World->GetOutermost());
	UWorld* Reopened = Open();
	ASSERT_NE(Reopened, World);
	ExpectAuthoredScene(Reopened, "after reopen");
	EXPECT_TRUE(Validate(Reopened)) << Utf8(Error);
	AStaticMeshActor* Placed = Cast<AStaticMeshActor>(FindActor(Reopened, [this](const AActor& Actor) { return Actor.GetActorGuid() == SphereGuid; }));
	ASSERT_NE(Placed, nullptr);
	const FProperty* Guid = FindFProperty<FProperty>(AActor::StaticClass(), TEXT("ActorGuid"));
	EXPECT_FALSE(QuorvelAssetPolicy::CanEdit(*Contract, Placed, Guid, TEXT("ActorGuid")));
	EXPECT_FALSE(FEditorHookSlots::PropertyEdit.Execute(Placed, Guid, TEXT("ActorGuid")));
	Placed->InitialLifeSpan += 10.0f;
	EXPECT_FALSE(Validate(Reopened));
	EXPECT_EQ(Utf8(Error), Utf8(FString(QuorvelAssetPolicy::NewActorProtectedMember) + Placed->GetPathName() + TEXT(" :: InitialLifeSpan")));
	Placed->InitialLifeSpan -= 10.0f;
	EXPECT_TRUE(Validate(Reopened)) << Utf8(Error);

	// Play from the reopened map: the Level Blueprint's BeginPlay ran in the play world.
	ASSERT_TRUE(Play());
	UWorld* Played = GEditor->PlayWorld;
	ExpectAuthoredScene(Played, "in play");
	ASSERT_NE(Played->GetAuthGameMode(), nullptr);
	EXPECT_EQ(Played->GetAuthGameMode()->GetClass(), AQuorvelSceneTestGameMode::StaticClass()) << "the map's game mode, not the profile's";
	const ALevelScriptActor* Script = Played->PersistentLevel->LevelScriptActor;
	ASSERT_NE(Script, nullptr);
	EXPECT_TRUE(Script->HasActorBegunPlay());
	const FProperty* Score = Script->GetClass()->FindPropertyByName(TEXT("Score"));
	ASSERT_NE(Score, nullptr);
	EXPECT_EQ(*Score->ContainerPtrToValuePtr<int32>(Script), 42);
	GEditor->EndPlayMap();
	EXPECT_EQ(GEditor->GetEditorWorld(), Reopened) << "the editor's map stays";
}
