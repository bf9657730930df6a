/*
 * Writes a main map and a sub-level map under the /LSTest/ mount, then loads the main map afresh
 * and follows its level list through flushing, removal, duplication and saving. SaveMaps has to
 * run first in a test, since it writes both packages and clears them from memory. The checks
 * compare level pointers and object paths, because a streamed level stays part of its own world
 * and the main world merely lists it.
 */
#include "MountedContentTest.h"

#include "Engine/Level.h"
#include "Engine/LevelStreaming.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "UObject/Package.h"
#include "UObject/PackageFileContents.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <string>

// A map's sub-levels: the world loads the maps its streaming levels name and holds their levels in
// its level list, which is not saved with the map.
namespace
{
	const TCHAR* const MainName = TEXT("/LSTest/Maps/Main");
	const TCHAR* const SubName = TEXT("/LSTest/Maps/Main_Sub");

	bool Save(UWorld* World)
	{
		UPackage* Package = World->GetOutermost();
		// Both maps are written with the asset extension, not the map extension; the test that
		// reads the main map's file back builds its path with the same one.
		return UPackage::SavePackage(Package, World, RF_Standalone, *FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension()));
	}

	UWorld* Load(const TCHAR* Name)
	{
		UPackage* Package = LoadPackage(nullptr, Name, LOAD_NoWarn | LOAD_Quiet);
		// A world is found by the last part of its package name, such as Main in
		// /LSTest/Maps/Main. A package that does not load gives null.
		return Package ? FindObject<UWorld>(Package, *FPackageName::GetShortName(Name)) : nullptr;
	}

	class LevelStreaming : public FMountedContentTest
	{
	public:
		LevelStreaming()
			: FMountedContentTest(TEXT("/LSTest/"), TEXT("LevelStreamingContent"))
		{
		}

	protected:
		// A sub-level map with one actor ("Door") and a main map that streams it and a map that
		// does not exist; both saved and put out of memory.
		void SaveMaps()
		{
			// The world's name has to equal the short name of its package, or Load would not find
			// it.
			UWorld* Sub = UWorld::CreateWorld(EWorldType::Editor, false, FName(TEXT("Main_Sub")), CreatePackage(SubName), false);
			FActorSpawnParameters Door;
			Door.Name = TEXT("Door");
			Sub->SpawnActor<AActor>(AActor::StaticClass(), Door);
			ASSERT_TRUE(Save(Sub));
			UWorld* Main = UWorld::CreateWorld(EWorldType::Editor, false, FName(TEXT("Main")), CreatePackage(MainName), false);
			// The order fixes the indexes the tests use: streaming level 0 names the saved
			// sub-level, 1 the map that is never created.
			for (const TCHAR* Name : {SubName, TEXT("/LSTest/Maps/Missing")})
			{
				ULevelStreaming* Streaming = NewObject<ULevelStreaming>(Main);
				Streaming->SetWorldAssetByPackageName(FName(Name));
				Main->AddStreamingLevel(Streaming);
			}
			ASSERT_TRUE(Save(Main));
			// With the worlds ended and their packages unloaded, the next Load has to read the
			// files and cannot hand back these objects.
			Sub->DestroyWorld(false);
			Main->DestroyWorld(false);
			UnloadPackage(MainName);
			UnloadPackage(SubName);
		}

		void TearDown() override
		{
			// Both tests use the same package names, so a world left in memory by one could be
			// found by the other.
			UnloadPackage(MainName);
			UnloadPackage(SubName);
			FMountedContentTest::TearDown();
		}
	};
}

TEST_F(LevelStreaming, FlushAddsTheSubLevelOnceAndRemoveTakesOnlyStreamedLevelsOut)
{
	SaveMaps();
	UWorld* Main = Load(MainName);
	ASSERT_NE(Main, nullptr);
	EXPECT_EQ(Main->GetLevels(), TArray<ULevel*>{Main->PersistentLevel}) << "a loaded map holds its persistent level alone";
	ASSERT_EQ(Main->GetStreamingLevels().Num(), 2);
	EXPECT_EQ(Main->GetStreamingLevels()[0]->GetLoadedLevel(), nullptr);

	Main->FlushLevelStreaming();
	// A lookup that loads nothing itself, so a result here means the flush brought the map in.
	UWorld* Sub = FindObject<UWorld>(nullptr, TEXT("/LSTest/Maps/Main_Sub.Main_Sub"));
	ASSERT_NE(Sub, nullptr) << "the sub-level's map is loaded";
	ULevel* SubLevel = Sub->PersistentLevel;
	EXPECT_EQ(Main->GetStreamingLevels()[0]->GetLoadedLevel(), SubLevel);
	EXPECT_EQ(Main->GetStreamingLevels()[1]->GetLoadedLevel(), nullptr) << "a map that does not exist is left out";
	EXPECT_EQ(Main->GetLevels(), (TArray<ULevel*>{Main->PersistentLevel, SubLevel}));
	// Door follows the one actor the level already has, so it is at index 1.
	ASSERT_EQ(SubLevel->Actors.Num(), 2);
	// A path relative to Main would be cut short at Main if Main were among the actor's outers;
	// getting the full path shows that it is not.
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(*SubLevel->Actors[1]->GetPathName(Main))), "/LSTest/Maps/Main_Sub.Main_Sub:PersistentLevel.Door") << "the actor stays in its own map";
	EXPECT_EQ(SubLevel->OwningWorld, Sub);

	Main->FlushLevelStreaming();
	EXPECT_EQ(Main->GetLevels().Num(), 2) << "a second flush adds nothing";

	Main->RemoveFromWorld(Main->PersistentLevel);
	Main->RemoveFromWorld(SubLevel);
	EXPECT_EQ(Main->GetLevels(), TArray<ULevel*>{Main->PersistentLevel}) << "the persistent level stays";
	Main->FlushLevelStreaming();
	EXPECT_EQ(Main->GetLevels(), (TArray<ULevel*>{Main->PersistentLevel, SubLevel})) << "a removed level that is still loaded comes back";
}

TEST_F(LevelStreaming, StreamedLevelsAreNeitherSavedNorDuplicatedWithTheMap)
{
	SaveMaps();
	UWorld* Main = Load(MainName);
	ASSERT_NE(Main, nullptr);
	Main->FlushLevelStreaming();
	ASSERT_EQ(Main->GetLevels().Num(), 2);

	// Copied while Main lists two levels, so a list taken over from Main would show up as extra
	// entries in Copy.
	UWorld* Copy = DuplicateObject(Main, CreatePackage(TEXT("/LSTest/Maps/Copy")), TEXT("Copy"));
	ASSERT_NE(Copy, nullptr);
	ASSERT_NE(Copy->PersistentLevel, Main->PersistentLevel);
	EXPECT_EQ(Copy->GetLevels(), TArray<ULevel*>{Copy->PersistentLevel});
	Copy->DestroyWorld(false);

	// Saved with the sub-level still in the list, the state in which it could slip into the map's
	// file.
	ASSERT_TRUE(Save(Main));
	FString Package;
	TArray<UE::CoreUObject::PackageFile::FPackageFileObject> Objects;
	TArray<TPair<FName, bool>> Dependencies;
	FString Error;
	ASSERT_TRUE(UE::CoreUObject::PackageFile::ReadPackageFileContents(
		FPackageName::LongPackageNameToFilename(MainName, FPackageName::GetAssetPackageExtension()), Package, Objects, Dependencies, Error));
	EXPECT_FALSE(Dependencies.ContainsByPredicate([](const TPair<FName, bool>& Dependency) { return Dependency.Key == FName(SubName); }))
		<< "the map holds no reference that loads its sub-level";
	// Ends the world in memory so that Reloaded is built from the file just saved.
	Main->DestroyWorld(false);
	UnloadPackage(MainName);
	UWorld* Reloaded = Load(MainName);
	ASSERT_NE(Reloaded, nullptr);
	EXPECT_EQ(Reloaded->GetLevels(), TArray<ULevel*>{Reloaded->PersistentLevel});
}
