#include "Compiler/QuorvelOverrideRecording.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Policy/QuorvelExternalActorPackages.h"
#include "QuorvelProtectionFixture.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelSDKSync.h"
#include "Workspace/QuorvelSourceSaveQueue.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "QuorvelTypes.h"

#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Framework/Notifications/NotificationManager.h"
#include "GameFramework/WorldSettings.h"
#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "WorldPartition/WorldPartition.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace Recording = QuorvelOverrideRecording;

namespace
{
	constexpr const TCHAR* Field = TEXT("/Game/Maps/Field");
	constexpr const TCHAR* FieldBuiltData = TEXT("/Game/Maps/Field_BuiltData");

	// The Mod editor started in this process; its SDK publishes the World Partition map "Field",
	// public and editable, with its built data and the actors "Tree" and "Rock" saved in packages
	// of their own. The settings grant the map itself; its actors are granted through its source
	// roots. The map is the editor's world.
	class QuorvelWorldPartitionOverrideScenario : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			UseLauncherLine();
			GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = {Field};
			Workspace.WriteModProject(FString::Printf(TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"pluginName\": \"%s\", \"gameId\": \"%s\", \"overridePackages\": []}"),
				FQuorvelWorkspaceFixture::ModId, FQuorvelWorkspaceFixture::PluginName, FQuorvelWorkspaceFixture::GameId));

			World = MakeMap(Field);
			UWorldPartition::CreateOrRepairWorldPartition(World->GetWorldSettings());
			Tree = Spawn(TEXT("Tree"));
			Rock = Spawn(TEXT("Rock"));
			ASSERT_TRUE(Tree->IsPackageExternal() && Rock->IsPackageExternal());
			ASSERT_TRUE(SaveAsPublisher(World->GetOutermost(), World));
			UStaticMesh* BuiltData = MakeAsset<UStaticMesh>(FieldBuiltData, FPackageName::GetShortName(FieldBuiltData));
			ASSERT_TRUE(SaveAsPublisher(BuiltData->GetOutermost(), BuiltData));
			for (const AActor* Actor : {Tree, Rock})
			{
				ASSERT_TRUE(SaveAsPublisher(Actor->GetExternalPackage(), nullptr));
			}
			const FQuorvelAssetInfo& Policy = PublishSnapshot(World, true);
			ASSERT_EQ(Policy.MapPackages, TArray<FString>({Field, FieldBuiltData}));
			ASSERT_EQ(Policy.MapSourcePackages.Num(), 2);
			ASSERT_TRUE(Policy.MapSourceRoots.Contains(ULevel::GetExternalActorsPath(Field)));

			Module.GetModWorkspace().SetSourceSaveRunnerForTests([](const FQuorvelToolCommand&) { return FQuorvelToolRunResult(); });
			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());
			FString Error;
			ASSERT_TRUE(GEditor->OpenMap(Field, Error)) << ToDisplay(Error);
			ASSERT_EQ(GEditor->GetEditorWorld(), World);
		}
		void TearDown() override
		{
			Module.ShutdownModule();
			FQuorvelProtectionFixture::TearDown();
		}

		AActor* Spawn(const TCHAR* Name) const
		{
			FActorSpawnParameters Parameters;
			Parameters.Name = FName(Name);
			return World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform(), Parameters);
		}

		static FString FileOf(const UPackage* Package)
		{
			return FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
		}

		// The publisher's save, before the Mod editor starts.
		static bool SaveAsPublisher(UPackage* Package, UObject* Asset) { return UPackage::SavePackage(Package, Asset, RF_Standalone, *FileOf(Package)); }

		// The author's save through the engine, which raises the package-saved event.
		static bool Save(UPackage* Package, UObject* Asset)
		{
			Package->SetDirtyFlag(true);
			return UPackage::SavePackage(Package, Asset, RF_Standalone, *FileOf(Package));
		}

		TArray<FString> Listed(const TCHAR* Key) const
		{
			TSharedPtr<FJsonObject> Project;
			FString Error;
			TArray<FString> Names;
			EXPECT_TRUE(QuorvelFiles::ReadJson(Workspace.ModProjectFile(), Recording::MaxDescriptorBytes, Project, Error)) << ToDisplay(Error);
			if (Project.IsValid())
			{
				Project->TryGetStringArrayField(Key, Names);
			}
			return Names;
		}

		int32 SourceSaves() const { return Module.GetSourceSaveQueue() != nullptr ? int32(Module.GetSourceSaveQueue()->RequestedCount) : 0; }

		// Saves queue source saves, which this Mod without a lifecycle entry refuses in the log.
		FScopedLogCapture Quiet;
		FQuorvelEditorModule Module;
		UWorld* World = nullptr;
		AActor* Tree = nullptr;
		AActor* Rock = nullptr;
	};
}

// The author moves the tree and saves its actor package: the map is validated and its package,
// both actors on disk and the saved one are recorded. Rock deleted and the map saved records the
// map's whole family and moves Rock's package to the deleted list; once its file is back, the next
// save moves it back to the overrides. Every save asks for one source save and shows nothing.
TEST_F(QuorvelWorldPartitionOverrideScenario, ActorSavesRecordTheMapAndDeletedActorsComeAndGo)
{
	const FString TreePackage = Tree->GetExternalPackage()->GetName();
	const FString RockPackage = Rock->GetExternalPackage()->GetName();
	// The map, then its actors in the order the folder lists them.
	TArray<FString> Recorded = {Field};
	TArray<FString> Roots;
	QuorvelAssetPolicy::CollectExternalActorPackages(Field, Recorded, Roots);
	ASSERT_EQ(Recorded.Num(), 3);

	Tree->SetActorLocation(FVector(300.0, 0.0, 0.0));
	ASSERT_TRUE(Save(Tree->GetExternalPackage(), nullptr));
	EXPECT_EQ(Listed(Recording::OverridePackagesField), Recorded);
	EXPECT_TRUE(Listed(Recording::DeletedOverridePackagesField).IsEmpty());
	EXPECT_EQ(SourceSaves(), 1);

	// The editor deletes a removed actor's package file when the map is saved.
	const FString RockFile = FileOf(Rock->GetExternalPackage());
	TArray<uint8> RockBytes;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(RockBytes, *RockFile));
	ASSERT_TRUE(World->DestroyActor(Rock));
	ASSERT_TRUE(IFileManager::Get().Delete(*RockFile));
	ASSERT_TRUE(Save(World->GetOutermost(), World));
	EXPECT_EQ(Listed(Recording::OverridePackagesField), (TArray<FString>{Field, TreePackage, FieldBuiltData}));
	EXPECT_EQ(Listed(Recording::DeletedOverridePackagesField), TArray<FString>{RockPackage});
	EXPECT_EQ(SourceSaves(), 2);

	ASSERT_TRUE(FFileHelper::SaveArrayToFile(RockBytes, *RockFile));
	ASSERT_TRUE(Save(Tree->GetExternalPackage(), nullptr));
	EXPECT_EQ(Listed(Recording::OverridePackagesField), (TArray<FString>{Field, TreePackage, FieldBuiltData, RockPackage}));
	EXPECT_TRUE(Listed(Recording::DeletedOverridePackagesField).IsEmpty());
	EXPECT_EQ(SourceSaves(), 3);
	EXPECT_TRUE(FSlateNotificationManager::Get().GetHistory().IsEmpty());
}

// A save while a live SDK update applies is recorded as any other and owes its source save (the
// queue holds it back until the update ends).
TEST_F(QuorvelWorldPartitionOverrideScenario, ASaveWhileAnSdkUpdateAppliesIsRecorded)
{
	ASSERT_TRUE(Module.GetSdkSync().IsValid());
	Module.GetSdkSync()->bApplying = true;
	ASSERT_TRUE(Save(Tree->GetExternalPackage(), nullptr));
	Module.GetSdkSync()->bApplying = false;
	EXPECT_TRUE(Listed(Recording::OverridePackagesField).Contains(Tree->GetExternalPackage()->GetName()));
	EXPECT_EQ(SourceSaves(), 1);
}
