/*
 * Builds a small partitioned map, saves it, and checks the files, the loading of single actors and
 * the registry's records of them. SaveMap writes the map and its external actors and notes their
 * package names in ActorPackages; UnloadAll uses that list to drop them from memory, so that what
 * a test finds afterwards comes from disk. The loading tests depend on that order: save, unload,
 * and only then load the map or scan the registry. TearDown unloads again so that nothing is left
 * for the next test.
 */
#include "MountedContentTest.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/Level.h"
#include "Engine/Model.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "UObject/Package.h"
#include "UObject/PackageFileContents.h"
#include "UObject/UObjectGlobals.h"
#include "WorldPartition/WorldPartition.h"
#include "WorldPartition/WorldPartitionHandle.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

// Actors saved in packages of their own beside their map, and the World Partition that finds them
// on disk and loads and unloads them through hard references.
namespace
{
	// Lies under the mount root passed to the base fixture. The full object paths written out in
	// the tests repeat this name, so they have to change with it.
	const TCHAR* const MapName = TEXT("/WPTest/Maps/Open");

	// The file name is derived from the package name, so the package must lie under a mounted
	// root.
	bool Save(UPackage* Package)
	{
		// As the editor saves: an asset with the standalone flag, which an external actor package's
		// actor stands for.
		return UPackage::SavePackage(Package, nullptr, RF_Standalone, *FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension()));
	}

	class WorldPartition : public FMountedContentTest
	{
	public:
		WorldPartition()
			: FMountedContentTest(TEXT("/WPTest/"), TEXT("WorldPartitionContent"))
		{
		}

	protected:
		// An editor map with a partition, two external actors ("Door", "Lamp", the lamp 1e-7 off
		// the unit grid) and one actor kept in the map's package ("Floor"), all saved.
		void SaveMap()
		{
			UPackage* Package = CreatePackage(MapName);
			// A world named "Open" inside the package "/WPTest/Maps/Open" gives the path
			// "/WPTest/Maps/Open.Open" that the tests look up.
			UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, FName(TEXT("Open")), Package);
			// This has to come before the spawns: an actor gets a package of its own only when the
			// level already uses external actors as it is spawned.
			UWorldPartition::CreateOrRepairWorldPartition(World->GetWorldSettings());
			FActorSpawnParameters Door;
			Door.Name = TEXT("Door");
			World->SpawnActor<AActor>(AActor::StaticClass(), Door)->Tags = {TEXT("Wooden")};
			FActorSpawnParameters Lamp;
			Lamp.Name = TEXT("Lamp");
			AStaticMeshActor* LampActor = World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), Lamp);
			// Neither 1.0000001 nor 1.0e-7 survives a trip through float unchanged, so any loss of
			// double precision in saving or loading shows up in the exact comparisons later.
			LampActor->SetActorLocation(FVector(1.0000001, -2.0, 1.0e-7));
			FActorSpawnParameters Floor;
			Floor.Name = TEXT("Floor");
			AActor* FloorActor = World->SpawnActor<AActor>(AActor::StaticClass(), Floor);
			// Puts the actor back into the map's package, so the same map holds both kinds of
			// actor.
			FloorActor->SetPackageExternal(false);
			ASSERT_TRUE(Save(Package));
			for (AActor* Actor : World->PersistentLevel->Actors)
			{
				// The array can hold null entries, and it also lists actors that belong to the
				// map's package, such as Floor. Only Door and Lamp pass, which gives two package
				// names.
				if (Actor && Actor->IsPackageExternal())
				{
					ActorPackages.Add(Actor->GetExternalPackage()->GetName());
					ASSERT_TRUE(Save(Actor->GetExternalPackage()));
				}
			}
			World->DestroyWorld(false);
		}

		// The actor packages go first and the map last, since the actors sit inside the map's
		// level. TearDown calls this even when a test has already unloaded the packages or never
		// saved them, so UnloadPackage has to accept a name that is not in memory.
		void UnloadAll()
		{
			for (const FString& Name : ActorPackages)
			{
				UnloadPackage(*Name);
			}
			UnloadPackage(MapName);
		}

		void TearDown() override
		{
			UnloadAll();
			FMountedContentTest::TearDown();
		}

		// Filled by SaveMap. The registry test adds the package of its extra object, so that
		// UnloadAll covers it too.
		TArray<FString> ActorPackages;
	};
}

TEST_F(WorldPartition, NewMapsHaveAModelAndSpawnedEditorActorsGetPackagesOfTheirOwn)
{
	UPackage* Package = CreatePackage(MapName);
	UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, FName(TEXT("Open")), Package);
	ASSERT_NE(World->PersistentLevel->Model, nullptr);
	EXPECT_EQ(World->PersistentLevel->Model->GetOuter(), World->PersistentLevel);
	EXPECT_EQ(World->GetWorldPartition(), nullptr);
	EXPECT_EQ(World->PersistentLevel->GetWorldSettings()->GetExternalPackage(), nullptr) << "settings spawned before the partition stay in the map";

	UWorldPartition* Partition = UWorldPartition::CreateOrRepairWorldPartition(World->GetWorldSettings());
	EXPECT_EQ(World->GetWorldPartition(), Partition);
	EXPECT_EQ(UWorldPartition::CreateOrRepairWorldPartition(World->GetWorldSettings()), Partition) << "a second call repairs, it makes none";
	EXPECT_TRUE(World->PersistentLevel->IsUsingExternalActors());
	FActorSpawnParameters Door;
	Door.Name = TEXT("Door");
	AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), Door);
	ASSERT_TRUE(Actor->IsPackageExternal());
	EXPECT_TRUE(Actor->GetActorGuid().IsValid());
	// GetOutermost follows the chain of outers up to the map's package, while GetPackage gives the
	// package the actor is saved in. For an external actor the two differ.
	EXPECT_EQ(Actor->GetOutermost(), Package) << "the actor stays in its level";
	EXPECT_EQ(Actor->GetPackage(), Actor->GetExternalPackage());
	const FString Name = Actor->GetExternalPackage()->GetName();
	// The name can be worked out again from the map's package and the actor's path alone.
	EXPECT_EQ(Name, ULevel::GetActorPackageName(Package, Actor->GetPathName()));
	EXPECT_TRUE(Name.StartsWith(TEXT("/WPTest/__ExternalActors__/Maps/Open/"))) << Utf8(Name);
	EXPECT_EQ(Name.Len(), FString(TEXT("/WPTest/__ExternalActors__/Maps/Open/")).Len() + 34) << Utf8(Name);
	EXPECT_TRUE(Actor->IsAsset());
	EXPECT_TRUE(Actor->GetExternalPackage()->IsDirty()) << "a new actor package waits to be saved";
	// Both flags are cleared first, so the checks below see only what MarkPackageDirty does.
	Actor->GetExternalPackage()->SetDirtyFlag(false);
	Package->SetDirtyFlag(false);
	Actor->MarkPackageDirty();
	EXPECT_TRUE(Actor->GetExternalPackage()->IsDirty());
	EXPECT_FALSE(Package->IsDirty()) << "an edit of an external actor dirties its own package";

	// A game world of the same level makes no packages.
	UWorld* Game = UWorld::CreateWorld(EWorldType::Game, false, FName(TEXT("Play")));
	// This world gets a partition as well, so it is the world's type, and not a missing partition,
	// that keeps the spawned actor in the level's package.
	UWorldPartition::CreateOrRepairWorldPartition(Game->GetWorldSettings());
	EXPECT_FALSE(Game->SpawnActor<AActor>(AActor::StaticClass())->IsPackageExternal());
	Game->DestroyWorld(false);
	World->DestroyWorld(false);
}

TEST_F(WorldPartition, TheMapSavesWithoutItsExternalActorsAndEachActorPackageHoldsItsActor)
{
	SaveMap();
	// A failed assertion inside SaveMap returns only from SaveMap, so the count is checked here
	// before the packages are read.
	ASSERT_EQ(ActorPackages.Num(), 2);
	using UE::CoreUObject::PackageFile::FPackageFileObject;
	// Lists the objects and dependencies stored in a package file without going through
	// LoadPackage. The package name and the error text are dropped; callers see only success or
	// failure.
	auto Read = [](const FString& Name, TArray<FPackageFileObject>& Objects, TArray<TPair<FName, bool>>& Dependencies)
	{
		FString Package;
		FString Error;
		return UE::CoreUObject::PackageFile::ReadPackageFileContents(
			FPackageName::LongPackageNameToFilename(Name, FPackageName::GetAssetPackageExtension()), Package, Objects, Dependencies, Error);
	};
	TArray<FPackageFileObject> MapObjects;
	TArray<TPair<FName, bool>> MapDependencies;
	ASSERT_TRUE(Read(MapName, MapObjects, MapDependencies));
	TArray<FString> Paths;
	for (const FPackageFileObject& Object : MapObjects)
	{
		Paths.Add(Object.Path);
	}
	// Paths in the map's own file start at the world and carry no package name. In the actor
	// packages below they start with "/WPTest/Maps/Open.", because the actor's outer lives in
	// another package.
	EXPECT_TRUE(Paths.Contains(TEXT("Open:PersistentLevel.Floor")));
	EXPECT_TRUE(Paths.Contains(TEXT("Open:PersistentLevel.Model_0")));
	EXPECT_TRUE(Paths.Contains(TEXT("Open:PersistentLevel.WorldSettings.WorldPartition")));
	for (const FString& Path : Paths)
	{
		EXPECT_FALSE(Path.Contains(TEXT("Door")) || Path.Contains(TEXT("Lamp"))) << Utf8(Path);
	}
	for (const FString& Name : ActorPackages)
	{
		TArray<FPackageFileObject> Objects;
		TArray<TPair<FName, bool>> Dependencies;
		ASSERT_TRUE(Read(Name, Objects, Dependencies));
		// The checks below read Objects[0], so an empty list has to end the test here.
		ASSERT_FALSE(Objects.IsEmpty());
		EXPECT_TRUE(Objects[0].Path.StartsWith(TEXT("/WPTest/Maps/Open.Open:PersistentLevel."))) << Utf8(Objects[0].Path);
		EXPECT_TRUE(Objects[0].Tags.ContainsByPredicate([](const TPair<FName, FString>& Tag) { return Tag.Key == TEXT("ActorMetaData") && Tag.Value.Len() == 32; }));
		EXPECT_TRUE(Dependencies.Contains(TPair<FName, bool>(FName(MapName), false))) << "the map loads first";
		for (const FPackageFileObject& Object : Objects)
		{
			EXPECT_FALSE(Object.Path.Contains(TEXT("Floor"))) << Utf8(Object.Path);
		}
	}
}

TEST_F(WorldPartition, HardReferencesLoadAndUnloadExternalActorsWithTheirExactValues)
{
	SaveMap();
	// Without this the map and actors from SaveMap could still be found in memory, and the checks
	// would not prove that anything was read from disk.
	UnloadAll();
	ASSERT_NE(LoadPackage(nullptr, MapName, LOAD_None), nullptr);
	UWorld* World = FindObject<UWorld>(nullptr, TEXT("/WPTest/Maps/Open.Open"));
	ASSERT_NE(World, nullptr);
	ULevel* Level = World->PersistentLevel;
	// Tells whether the level currently lists an actor of that name. Null entries are skipped.
	auto Resident = [Level](const TCHAR* Name)
	{
		return Level->Actors.ContainsByPredicate([Name](AActor* Actor) { return Actor && Actor->GetFName() == Name; });
	};
	EXPECT_TRUE(Resident(TEXT("Floor")));
	// Loading the map brings in only the actors of its own package; Door and Lamp wait for a
	// reference through the partition.
	EXPECT_FALSE(Resident(TEXT("Door")));
	ASSERT_NE(Level->Model, nullptr);

	UWorldPartition* Partition = World->GetWorldPartition();
	ASSERT_NE(Partition, nullptr);
	EXPECT_FALSE(Partition->IsInitialized());
	// Loading the map leaves the partition uninitialized. This step finds the two saved actors and
	// describes them without loading them.
	Partition->Initialize(World, FTransform::Identity);
	ASSERT_TRUE(Partition->IsInitialized());
	ASSERT_EQ(Partition->GetActorDescCount(), 2);
	int32 StaticMeshActors = 0;
	// The typed iterator visits only descriptions of that class, one of the two here. The untyped
	// one further down visits both.
	for (UWorldPartition::TIterator<AStaticMeshActor> It(Partition); It; ++It)
	{
		++StaticMeshActors;
		EXPECT_EQ(It->GetActorPath(), FName(TEXT("/WPTest/Maps/Open.Open:PersistentLevel.Lamp")));
	}
	EXPECT_EQ(StaticMeshActors, 1);

	FWorldPartitionActorDesc* Lamp = nullptr;
	for (UWorldPartition::TIterator<> It(Partition); It; ++It)
	{
		EXPECT_FALSE(It->IsLoaded());
		if (It->GetActorNativeClass() == AStaticMeshActor::StaticClass())
		{
			// The class is known from the description while the actor is still unloaded. The
			// description belongs to the partition, so this pointer is not used after
			// Uninitialize.
			Lamp = *It;
		}
	}
	ASSERT_NE(Lamp, nullptr);
	const FWorldPartitionHandle Handle(Partition, Lamp->GetGuid());
	ASSERT_TRUE(Handle.IsValid());
	// The step from 0 to 1 loads the actor before the call returns, so GetActor can be read
	// straight after it.
	EXPECT_EQ(Handle->IncHardRefCount(), 1u);
	AActor* Loaded = Lamp->GetActor();
	ASSERT_NE(Loaded, nullptr);
	EXPECT_TRUE(Resident(TEXT("Lamp")));
	EXPECT_EQ(Loaded->GetExternalPackage()->GetFName(), Lamp->GetActorPackage());
	EXPECT_EQ(Loaded->GetActorGuid(), Lamp->GetGuid());
	const FVector Location = Loaded->GetActorLocation();
	EXPECT_EQ(Location.X, 1.0000001) << "a saved value keeps every bit";
	EXPECT_EQ(Location.Z, 1.0e-7);
	// A second reference only raises the count. Going 2 to 1 keeps the same actor, and going 1 to
	// 0 below unloads it.
	EXPECT_EQ(Handle->IncHardRefCount(), 2u);
	EXPECT_EQ(Handle->DecHardRefCount(), 1u);
	EXPECT_EQ(Lamp->GetActor(), Loaded) << "still referenced";

	// From here on Loaded must not be dereferenced; the later check only compares its address.
	EXPECT_EQ(Handle->DecHardRefCount(), 0u);
	EXPECT_FALSE(Lamp->IsLoaded());
	EXPECT_FALSE(Resident(TEXT("Lamp")));
	EXPECT_TRUE(Resident(TEXT("Floor")));
	// Loading again reads the file again.
	Handle->IncHardRefCount();
	ASSERT_TRUE(Lamp->IsLoaded());
	EXPECT_NE(Lamp->GetActor(), Loaded);
	EXPECT_EQ(Lamp->GetActor()->GetActorLocation().X, 1.0000001);
	Handle->DecHardRefCount();

	Partition->Uninitialize();
	EXPECT_FALSE(Partition->IsInitialized());
	EXPECT_FALSE(Handle.IsValid()) << "a handle resolves only while the partition describes the actor";
}

// The registry lists each external actor package (and an external object package) with one record
// of the object it holds: the object's class and full path, in that package, whose dependencies
// name the map. The record is the same read from disk and in memory once it is loaded through it.
TEST_F(WorldPartition, TheRegistryListsExternalPackagesWithTheirObjectsClass)
{
	SaveMap();
	UnloadAll();
	ASSERT_NE(LoadPackage(nullptr, MapName, LOAD_None), nullptr);
	const UWorld* World = FindObject<UWorld>(nullptr, TEXT("/WPTest/Maps/Open.Open"));
	ASSERT_NE(World, nullptr);
	// A plain object instead of an actor, so the registry is also checked with a package from the
	// external objects folder.
	UModel* Ivy = NewObject<UModel>(World->PersistentLevel, TEXT("Ivy"));
	const FString IvyPackage = ULevel::GetExternalObjectsPaths(MapName)[0] + TEXT("/Ivy");
	// The object keeps the level as its outer, so its path stays inside the map, but it is now
	// saved to a file of its own.
	Ivy->SetExternalPackage(CreatePackage(*IvyPackage));
	ASSERT_TRUE(Save(Ivy->GetExternalPackage()));
	// Needed twice: UnloadAll must unload this package, and the loop below expects each record's
	// package to be in the list.
	ActorPackages.Add(IvyPackage);
	UnloadAll();

	IAssetRegistry& Registry = IAssetRegistry::Get();
	// The forced rescan makes the registry read the files just written even if it has scanned this
	// path before.
	Registry.ScanPathsSynchronous({TEXT("/WPTest/")}, true);
	const FString Level0 = TEXT("/WPTest/Maps/Open.Open:PersistentLevel.");
	struct FExpected
	{
		const TCHAR* Name;
		FString ClassPath;
	};
	const FExpected Expected[] = {
		{TEXT("Door"), AActor::StaticClass()->GetPathName()},
		{TEXT("Lamp"), AStaticMeshActor::StaticClass()->GetPathName()},
		{TEXT("Ivy"), UModel::StaticClass()->GetPathName()},
	};
	// The order matters. The first pass checks the records read from disk and ends each entry by
	// loading its object, so the second pass repeats the same checks with the objects in memory.
	for (const bool bLoaded : {false, true})
	{
		for (const FExpected& Entry : Expected)
		{
			const FString ObjectPath = Level0 + Entry.Name;
			const FAssetData ByPath = Registry.GetAssetByObjectPath(FName(*ObjectPath));
			ASSERT_TRUE(ByPath.IsValid()) << Utf8(ObjectPath) << (bLoaded ? " loaded" : " on disk");
			const FString Package = ByPath.PackageName.ToString();
			EXPECT_TRUE(ActorPackages.Contains(Package)) << Utf8(Package);
			EXPECT_EQ(ByPath.AssetClassPath, Entry.ClassPath) << Utf8(ObjectPath);
			EXPECT_EQ(ByPath.AssetName, FName(Entry.Name));
			EXPECT_EQ(ByPath.PackagePath.ToString(), FPackageName::GetLongPackagePath(Package));
			TArray<FAssetData> InPackage;
			Registry.GetAssetsByPackageName(ByPath.PackageName, InPackage);
			ASSERT_EQ(InPackage.Num(), 1) << Utf8(Package);
			EXPECT_EQ(InPackage[0].ObjectPath, FName(*ObjectPath));
			EXPECT_EQ(InPackage[0].AssetClassPath, Entry.ClassPath);
			TArray<FName> Dependencies;
			EXPECT_TRUE(Registry.GetDependencies(ByPath.PackageName, Dependencies));
			EXPECT_TRUE(Dependencies.Contains(FName(MapName))) << Utf8(Package);
			if (!bLoaded)
			{
				UObject* Asset = ByPath.GetAsset();
				ASSERT_NE(Asset, nullptr) << "loaded through its own package: " << Utf8(ObjectPath);
				EXPECT_EQ(Asset->GetPackage()->GetName(), Package);
				EXPECT_EQ(Asset->GetPathName(), ObjectPath);
			}
		}
	}
	TArray<FAssetData> Actors;
	// Ivy does not appear in this list because its package lies under the external objects path,
	// not the external actors path.
	Registry.GetAssetsByPath(FName(*ULevel::GetExternalActorsPath(MapName)), Actors, true);
	TArray<FString> Names;
	for (const FAssetData& Actor : Actors)
	{
		Names.Add(Actor.AssetName.ToString() + TEXT(" ") + Actor.AssetClass.ToString());
	}
	// Sorting makes the comparison independent of the order in which the registry returns its
	// records.
	Names.Sort();
	EXPECT_EQ(Names, (TArray<FString>{TEXT("Door Actor"), TEXT("Lamp StaticMeshActor")}));
	TArray<FAssetData> InMap;
	Registry.GetAssetsByPackageName(FName(MapName), InMap);
	EXPECT_FALSE(InMap.ContainsByPredicate([](const FAssetData& Data) { return Data.AssetName == TEXT("Door") || Data.AssetName == TEXT("Lamp"); }))
		<< "an external actor is not listed in its map's package";
}
