#include "Compiler/QuorvelOverrideRecording.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Editor/QuorvelEditorState.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "QuorvelAuthoringTestTypes.h"
#include "QuorvelProtectionFixture.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelSourceSaveQueue.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelTypes.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Misc/CommandLine.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace Recording = QuorvelOverrideRecording;

namespace
{
	// The package-saved handling of a module that was not started, with the fixture's Mod project
	// on the command line and a granted, published SDK mesh.
	class QuorvelPackageSavedTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			PreviousCommandLine = FCommandLine::Get();
			FCommandLine::Set(*Workspace.LauncherArguments());
			Mesh = MakeAsset<UStaticMesh>(MeshPackage, TEXT("SM_Granted"));
			PublishSnapshot(Mesh, true);
			GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = {MeshPackage};
			Workspace.WriteModProject(TEXT(R"({"pluginName": "QV_Hello", "modType": "content", "overridePackages": []})"));
			Module.GetModWorkspace().SetSourceSaveRunnerForTests([](const FQuorvelToolCommand&) { return FQuorvelToolRunResult(); });
		}
		void TearDown() override
		{
			FCommandLine::Set(*PreviousCommandLine);
			FQuorvelProtectionFixture::TearDown();
		}

		void Save(const FString& File, UPackage* Package) { Module.OnPackageSaved(File, Package, FObjectPostSaveContext(FString(), 0)); }
		void SaveMesh() { Save(SdkFile(TEXT("Data/SM_Granted.uasset")), Mesh->GetOutermost()); }
		FString SdkFile(const FString& Relative) const { return Workspace.SdkDir() / TEXT("Content") / Relative; }
		FString Descriptor() const
		{
			FString Text;
			FFileHelper::LoadFileToString(Text, *Workspace.ModProjectFile());
			return Text;
		}
		TArray<FString> Listed(const TCHAR* Field) const
		{
			TSharedPtr<FJsonObject> Object;
			FString Error;
			TArray<FString> Names;
			if (QuorvelFiles::ReadJson(Workspace.ModProjectFile(), 1 << 20, Object, Error))
			{
				const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
				if (Object->TryGetArrayField(Field, Values))
				{
					for (const TSharedPtr<FJsonValue>& Value : *Values)
					{
						Names.Add(Value->AsString());
					}
				}
			}
			return Names;
		}
		int32 SourceSaves() const { return Module.GetSourceSaveQueue() != nullptr ? int32(Module.GetSourceSaveQueue()->RequestedCount) : 0; }
		// The failed notifications shown so far, by text.
		TArray<FString> Failures() const
		{
			TArray<FString> Texts;
			for (const TSharedRef<SNotificationItem>& Item : FSlateNotificationManager::Get().GetHistory())
			{
				EXPECT_EQ(Item->GetCompletionState(), SNotificationItem::CS_Fail);
				Texts.Add(Item->GetText().ToString());
			}
			return Texts;
		}

		const FString MeshPackage = TEXT("/Game/Data/SM_Granted");
		FQuorvelEditorModule Module;
		UStaticMesh* Mesh = nullptr;
		FString PreviousCommandLine;
	};
}

TEST_F(QuorvelPackageSavedTest, ModContentRequestsASourceSaveAndOtherSdkPackagesNothing)
{
	const FString Before = Descriptor();
	Save(Workspace.ModDir() / TEXT("Content/DA_Tuning.uasset"), nullptr);
	EXPECT_EQ(SourceSaves(), 1);
	Save(SdkFile(TEXT("Data/DT_Secret.uasset")), nullptr);
	Save(Workspace.Root() / TEXT("Elsewhere/Other.uasset"), nullptr);
	EXPECT_EQ(SourceSaves(), 1);
	EXPECT_EQ(Descriptor(), Before);
	EXPECT_TRUE(Failures().IsEmpty());
}

// Two saves of a granted package (the second in other letter case) leave one entry, set the SDK
// project and keep every other key; each save asks for a source save.
TEST_F(QuorvelPackageSavedTest, RecordsAGrantedPackageOnceAndRequestsASourceSave)
{
	SaveMesh();
	Save(SdkFile(TEXT("data/sm_granted.uasset")), Mesh->GetOutermost());
	EXPECT_EQ(Listed(Recording::OverridePackagesField), TArray<FString>{MeshPackage});
	TSharedPtr<FJsonObject> Object;
	FString Error;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Workspace.ModProjectFile(), 1 << 20, Object, Error)) << ToDisplay(Error);
	FString SdkProject = FPaths::ConvertRelativePathToFull(Workspace.SdkProjectFile());
	FPaths::NormalizeFilename(SdkProject);
	EXPECT_EQ(Object->GetStringField(Recording::SdkProjectField), SdkProject);
	EXPECT_EQ(Object->GetStringField(TEXT("pluginName")), TEXT("QV_Hello"));
	EXPECT_EQ(Object->GetStringField(TEXT("modType")), TEXT("content"));
	EXPECT_EQ(SourceSaves(), 2);
	EXPECT_TRUE(Failures().IsEmpty());

	// The module's own saves record the override but ask for no source save.
	{
		const FQuorvelModWorkspace::FModActionSaveScope Saving(Module.GetModWorkspace());
		SaveMesh();
	}
	EXPECT_EQ(SourceSaves(), 2);
}

// Nothing is recorded and no source save is asked for when the save cannot be validated or
// recorded; the author sees why.
TEST_F(QuorvelPackageSavedTest, RefusalsRecordNothingAndShowTheirText)
{
	struct FCase
	{
		const char* Name;
		TFunction<FString()> Break;
	};
	const FCase Cases[] = {
		{"no Contract",
			[this]() {
				LoseContract();
				return FString(QuorvelProtectionHooks::NoContract);
			}},
		{"a refused change",
			[this]() {
				FQuorvelSocketDefinition Socket;
				Socket.SocketName = TEXT("Grip");
				QuorvelSockets::Add(Mesh, Socket);
				FString Error;
				EXPECT_FALSE(QuorvelAssetPolicy::Validate(Mesh, *Contract, Error));
				EXPECT_TRUE(Error.StartsWith(TEXT("QV2"))) << ToDisplay(Error);
				return Error;
			}},
		{"an unreadable descriptor",
			[this]() {
				Workspace.WriteModProject(TEXT("[\"not an object\"]"));
				TSharedPtr<FJsonObject> Unused;
				FString Error;
				EXPECT_FALSE(QuorvelFiles::ReadJson(Workspace.ModProjectFile(), Recording::MaxDescriptorBytes, Unused, Error));
				return Error;
			}},
	};
	for (const FCase& Case : Cases)
	{
		TearDown();
		SetUp();
		const FString Expected = Case.Break();
		const FString Before = Descriptor();
		SaveMesh();
		EXPECT_EQ(Failures(), TArray<FString>{Expected}) << Case.Name;
		EXPECT_EQ(Descriptor(), Before) << Case.Name;
		EXPECT_EQ(SourceSaves(), 0) << Case.Name;
	}
}

// In a bake stage a save changes no descriptor and asks for no source save.
TEST_F(QuorvelPackageSavedTest, BakeStageRecordsNothing)
{
	FCommandLine::Set(*(Workspace.LauncherArguments() + TEXT(" -QuorvelBakeStage")));
	const FString Before = Descriptor();
	SaveMesh();
	Save(Workspace.ModDir() / TEXT("Content/DA_Tuning.uasset"), nullptr);
	EXPECT_EQ(Descriptor(), Before);
	EXPECT_EQ(SourceSaves(), 0);
}

// A save refreshes the stored editor state of a tracked package's assets, also in a bake stage,
// where it changes nothing else; an untracked package's assets get no entry.
TEST_F(QuorvelPackageSavedTest, SavesRefreshTrackedEditorStateAlsoInABakeStage)
{
	UQuorvelStateTestAsset::StaticClass()->FindPropertyByName(TEXT("ViewState"))->SetPropertyFlags(CPF_NonTransactional);
	UQuorvelStateTestAsset* Tracked = MakeAsset<UQuorvelStateTestAsset>(TEXT("/Game/Sdk/Panel"), TEXT("Panel"));
	UQuorvelStateTestAsset* Untracked = MakeAsset<UQuorvelStateTestAsset>(TEXT("/Game/Sdk/Loose"), TEXT("Loose"));
	Publish(TEXT("/Game/Sdk/Panel"), UQuorvelStateTestAsset::StaticClass()->GetPathName(), true, false);
	QuorvelEditorState::RestoreWorkspaceState(FQuorvelWorkspaceFixture::PluginName);
	struct FStateGuard
	{
		~FStateGuard() { QuorvelEditorState::ShutdownEditorState(); }
	} Guard;
	ASSERT_TRUE(QuorvelEditorState::IsActive());
	FCommandLine::Set(*(Workspace.LauncherArguments() + TEXT(" -QuorvelBakeStage")));
	const FString Before = Descriptor();

	Tracked->ViewState = TEXT("Expanded");
	Untracked->ViewState = TEXT("Folded");
	Save(SdkFile(TEXT("Sdk/Panel.uasset")), Tracked->GetOutermost());
	Save(SdkFile(TEXT("Sdk/Loose.uasset")), Untracked->GetOutermost());
	FString State;
	ASSERT_TRUE(FFileHelper::LoadFileToString(State, *QuorvelEditorState::GetFilePath()));
	EXPECT_TRUE(State.Contains(TEXT("\\\"Expanded\\\""))) << ToDisplay(State);
	EXPECT_FALSE(State.Contains(Untracked->GetPathName())) << ToDisplay(State);
	EXPECT_EQ(Descriptor(), Before);
	EXPECT_EQ(SourceSaves(), 0);
}

// A saved external actor package is validated through its map and records the map, the actors
// on disk and itself; a published actor that left the folder is listed as deleted.
TEST_F(QuorvelPackageSavedTest, ExternalActorSaveRecordsItsMap)
{
	const FString Arena = TEXT("/Game/Maps/Arena");
	UWorld* World = MakeMap(Arena);
	FQuorvelAssetInfo& Map = PublishSnapshot(World, true);
	const FString Folder = ULevel::GetExternalActorsPath(Arena);
	Map.MapPackages = {Arena, Arena + TEXT("_BuiltData")};
	Map.MapSourcePackages = {Folder + TEXT("/A1"), Folder + TEXT("/A2")};
	Map.MapSourceRoots = {Folder};
	FString Directory;
	ASSERT_TRUE(FPackageName::TryConvertLongPackageNameToFilename(Folder, Directory));
	Workspace.WriteText(Directory / TEXT("A1.uasset"), TEXT("x"));

	Save(Directory / TEXT("A1.uasset"), nullptr);
	EXPECT_TRUE(Failures().IsEmpty());
	EXPECT_EQ(Listed(Recording::OverridePackagesField), (TArray<FString>{Arena, Folder + TEXT("/A1")}));
	EXPECT_EQ(Listed(Recording::DeletedOverridePackagesField), TArray<FString>{Folder + TEXT("/A2")});
	EXPECT_EQ(SourceSaves(), 1);
	IFileManager::Get().DeleteDirectory(*Directory, false, true);
}
