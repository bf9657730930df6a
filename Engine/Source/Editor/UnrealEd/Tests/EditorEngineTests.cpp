/*
 * Exercises the editor engine and its file utilities: saving dirty packages, choosing the startup
 * map, opening and creating maps, and deferred commands. The save tests make dirty packages in
 * memory, bind the save hooks and then compare the result with the dirty flags, the events or the
 * files on disk. The startup map test writes to the config and to a settings default object, both
 * shared beyond one test, so the fixture puts them back. The map tests follow the editor world
 * through GEditor and GWorld, which must agree after each change.
 */
#include "EditorTestFixture.h"
#include "Reflected/EditorTestTypes.h"

#include "FileHelpers.h"
#include "GameMapsSettings.h"
#include "HAL/FileManager.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/CoreMisc.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	class EditorEngine : public FEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			FEditorTestFixture::SetUp();
			FConfigCacheIni::InitializeConfigSystem(GetContentDir() + TEXT("../Config"));
			// Kept because a test overwrites this default object, which the whole process shares.
			SavedStartupMap = GetDefault<UGameMapsSettings>()->EditorStartupMap;
		}

		void TearDown() override
		{
			GetMutableDefault<UGameMapsSettings>()->EditorStartupMap = SavedStartupMap;
			if (GConfig)
			{
				GConfig->SetString(TEXT("/Script/UnrealEd.EditorLoadingSavingSettings"), TEXT("LoadLevelAtStartup"), TEXT(""), GEditorPerProjectIni);
				GConfig->SetString(TEXT("EditorStartup"), TEXT("LastLevel"), TEXT(""), GEditorPerProjectIni);
			}
			FEditorTestFixture::TearDown();
		}

		// Makes a package with one asset named after the last part of its path, so
		// "/Game/Maps/Last" holds "Last". RF_Standalone keeps the asset alive though nothing
		// refers to it, and the dirty flag is what makes SaveDirtyPackages pick the package up.
		// Nothing is written to disk here.
		static UPackage* MakeDirtyAsset(const TCHAR* PackageName)
		{
			UPackage* Package = CreatePackage(PackageName);
			NewObject<UEditorTestObject>(Package, FName(*FPackageName::GetShortName(PackageName)), EObjectFlags(RF_Public | RF_Standalone));
			Package->SetDirtyFlag(true);
			return Package;
		}

		FSoftObjectPath SavedStartupMap;
	};
}

TEST_F(EditorEngine, RefusedSaveWritesNothingRaisesNothingAndKeepsThePackageDirty)
{
	UPackage* Refused = MakeDirtyAsset(TEXT("/Game/Refused"));
	UPackage* Saved = MakeDirtyAsset(TEXT("/Game/Saved"));
	TArray<bool> GateCapabilityOnly;
	// The handler fills OutError for both packages but refuses only one, so the return value alone
	// must decide. It also records the capability flag of each question.
	FObjectHookSlots::PackageSaveGate.BindLambda([&GateCapabilityOnly, Refused](UPackage* Package, bool bCapabilityOnly, FString& OutError)
	{
		GateCapabilityOnly.Add(bCapabilityOnly);
		OutError = TEXT("this package is protected");
		return Package != Refused;
	});
	TArray<FString> SavedEvents;
	const FDelegateHandle Handle = UPackage::PackageSavedEvent.AddLambda([&SavedEvents](const FString&, UPackage* Package) { SavedEvents.Add(Package->GetName()); });

	bool bNeeded = false;
	// One refusal makes the whole call return false, but it does not stop the other package from
	// being saved.
	EXPECT_FALSE(FEditorFileUtils::SaveDirtyPackages(false, true, true, false, false, true, &bNeeded));
	// The lambda refers to a local array, so it has to be removed before that array goes out of
	// scope.
	UPackage::PackageSavedEvent.Remove(Handle);

	// Saving was needed even though part of it was refused.
	EXPECT_TRUE(bNeeded);
	EXPECT_EQ(SavedEvents, (TArray<FString>{TEXT("/Game/Saved")}));
	EXPECT_TRUE(Refused->IsDirty());
	EXPECT_FALSE(Saved->IsDirty());
	EXPECT_FALSE(IFileManager::Get().FileExists(*(GetContentDir() + TEXT("Refused.uasset"))));
	EXPECT_TRUE(IFileManager::Get().FileExists(*(GetContentDir() + TEXT("Saved.uasset"))));
	// One real save question per package, none that asks about the capability only.
	EXPECT_EQ(GateCapabilityOnly, (TArray<bool>{false, false}));
}

TEST_F(EditorEngine, SavePermissionIsAskedAfterTheGateWithTheFileName)
{
	UPackage* Package = MakeDirtyAsset(TEXT("/Game/Permission"));
	TArray<FString> Asked;
	FObjectHookSlots::PackageSaveGate.BindLambda([&Asked](UPackage*, bool, FString&) { Asked.Add(TEXT("gate")); return true; });
	FCoreUObjectDelegates::IsPackageOKToSaveDelegate.BindLambda([&Asked](UPackage*, const FString& Filename, FOutputDevice*)
	{
		// The order of entries in Asked is the point: "gate" must come before the file name, so a
		// package refused by the gate need not reach the permission question.
		Asked.Add(FPaths::GetCleanFilename(Filename));
		return false;
	});
	EXPECT_FALSE(FEditorFileUtils::SaveDirtyPackages(false, true, true));
	EXPECT_EQ(Asked, (TArray<FString>{TEXT("gate"), TEXT("Permission.uasset")}));
	EXPECT_TRUE(Package->IsDirty());
	FCoreUObjectDelegates::IsPackageOKToSaveDelegate.Unbind();
	// With the permission handler gone the same package saves, so the earlier refusal left it
	// dirty and ready for another try.
	EXPECT_TRUE(FEditorFileUtils::SaveDirtyPackages(false, true, true));
	EXPECT_FALSE(Package->IsDirty());
}

TEST_F(EditorEngine, StartupMapIsTheLastOpenedMapWhenAskedForAndPresentElseTheConfiguredOne)
{
	// Saved to disk because the last opened map counts only if its file is present;
	// "/Game/Maps/Missing" below has none.
	MakeDirtyAsset(TEXT("/Game/Maps/Last"));
	ASSERT_TRUE(FEditorFileUtils::SaveDirtyPackages(false, true, true));
	// An object path, while GetStartupMap answers with the package name:
	// "/Game/Maps/Startup.Startup" becomes "/Game/Maps/Startup".
	GetMutableDefault<UGameMapsSettings>()->EditorStartupMap = FSoftObjectPath(TEXT("/Game/Maps/Startup.Startup"));
	struct FCase
	{
		const TCHAR* LoadAtStartup;
		const TCHAR* LastLevel;
		const TCHAR* Expected;
	};
	// The last level wins only in the first case. Each of the others breaks one condition: the
	// file is missing, the project default is asked for, or no last level is recorded.
	const FCase Cases[] = {
		{TEXT("LastOpened"), TEXT("/Game/Maps/Last"), TEXT("/Game/Maps/Last")},
		{TEXT("LastOpened"), TEXT("/Game/Maps/Missing"), TEXT("/Game/Maps/Startup")},
		{TEXT("ProjectDefault"), TEXT("/Game/Maps/Last"), TEXT("/Game/Maps/Startup")},
		{TEXT("LastOpened"), TEXT(""), TEXT("/Game/Maps/Startup")},
	};
	for (const FCase& Case : Cases)
	{
		GConfig->SetString(TEXT("/Script/UnrealEd.EditorLoadingSavingSettings"), TEXT("LoadLevelAtStartup"), Case.LoadAtStartup, GEditorPerProjectIni);
		GConfig->SetString(TEXT("EditorStartup"), TEXT("LastLevel"), Case.LastLevel, GEditorPerProjectIni);
		EXPECT_EQ(UEditorEngine::GetStartupMap(), Case.Expected) << Utf8(Case.LoadAtStartup) << " " << Utf8(Case.LastLevel);
	}
}

TEST_F(EditorEngine, OpeningAMapReplacesTheEditorWorldAndAnnouncesTheFile)
{
	TArray<FString> Opened;
	FEditorDelegates::OnMapOpened.AddLambda([&Opened](const FString& Filename, bool bAsTemplate)
	{
		// Adds " template" for a map opened as a template, so the plain names expected below also
		// prove that the flag was false.
		Opened.Add(FPaths::GetCleanFilename(Filename) + (bAsTemplate ? TEXT(" template") : TEXT("")));
	});
	FString Error;
	ASSERT_TRUE(GEditor->OpenMap(TEXT("/Game/Maps/Arena"), Error));
	EXPECT_EQ(GEditor->GetEditorWorld()->GetOutermost()->GetName(), TEXT("/Game/Maps/Arena"));
	EXPECT_EQ(GEditor->GetEditorWorld()->WorldType, EWorldType::Editor);
	EXPECT_EQ(Opened, (TArray<FString>{TEXT("Arena.umap")}));

	// Opening it again keeps the same, usable world and announces the file again.
	UWorld* Arena = GEditor->GetEditorWorld();
	ASSERT_TRUE(GEditor->OpenMap(TEXT("/Game/Maps/Arena"), Error));
	EXPECT_EQ(GEditor->GetEditorWorld(), Arena);
	// The same pointer alone would not show that the world survived; it must not have been torn
	// down and must still have its world settings.
	EXPECT_FALSE(Arena->IsTearingDown());
	EXPECT_NE(Arena->GetWorldSettings(), nullptr);
	EXPECT_EQ(GWorld, Arena);
	EXPECT_EQ(Opened, (TArray<FString>{TEXT("Arena.umap"), TEXT("Arena.umap")}));

	EXPECT_FALSE(GEditor->OpenMap(TEXT("not a map"), Error));
	// The error quotes the name exactly as it was given.
	EXPECT_EQ(Error, TEXT("\"not a map\" is not a map name"));
}

// A new map replaces the editor world by an empty untitled one, each in a "/Temp/" package of its
// own, and announces no file.
TEST_F(EditorEngine, NewMapReplacesTheEditorWorldWithAnUntitledOne)
{
	int32 Announced = 0;
	FEditorDelegates::OnMapOpened.AddLambda([&Announced](const FString&, bool) { ++Announced; });
	FString Error;
	ASSERT_TRUE(GEditor->OpenMap(TEXT("/Game/Maps/Arena"), Error));
	UWorld* Arena = GEditor->GetEditorWorld();
	// Names are kept as strings, so the first untitled package can still be compared after its
	// world has been replaced.
	TArray<FString> Packages;
	UWorld* Second = nullptr;
	for (int32 Made = 0; Made < 2; ++Made)
	{
		Second = GEditor->NewMap();
		Packages.Add(Second->GetOutermost()->GetName());
		EXPECT_TRUE(Packages.Last().StartsWith(TEXT("/Temp/Untitled_"))) << Utf8(Packages.Last());
		EXPECT_EQ(Second->WorldType, EWorldType::Editor);
		EXPECT_NE(Second->GetWorldSettings(), nullptr);
	}
	EXPECT_NE(Packages[0], Packages[1]);
	EXPECT_EQ(GEditor->GetEditorWorld(), Second);
	EXPECT_EQ(GWorld, Second);
	// The replaced world is torn down, unlike the one that is opened again in the test above.
	EXPECT_TRUE(Arena->IsTearingDown());
	// The 1 comes from OpenMap; the two NewMap calls add nothing.
	EXPECT_EQ(Announced, 1) << "only the opened map is announced";
}

TEST_F(EditorEngine, QuitEditorIsCarriedOutOnTheNextTick)
{
	GEditor->DeferredCommands.Add(TEXT("QUIT_EDITOR"));
	// Adding the command only queues it; the exit is requested when Pump ticks the engine, which
	// also empties the queue.
	EXPECT_FALSE(IsEngineExitRequested());
	Pump();
	EXPECT_TRUE(IsEngineExitRequested());
	EXPECT_TRUE(GEditor->DeferredCommands.IsEmpty());
	// An unknown command is reported as not handled.
	EXPECT_FALSE(GEditor->Exec(nullptr, TEXT("NOT_A_COMMAND")));
}
