/*
 * Checks that a load scope brings the absent actors of a partitioned map into memory for its
 * lifetime and then restores the earlier state. The fixture builds and saves a map, then leaves
 * two of its three actors unloaded and the partition uninitialised, which is the state both tests
 * start from. One test drives the scope directly, nested and with the partition already
 * initialised. The other goes through the map snapshot, which has to see the absent actors and
 * leave residency as it found it.
 */
#include "Policy/QuorvelWorldPartitionLoadScope.h"
#include "Policy/QuorvelMapSceneSnapshot.h"
#include "QuorvelProtectionFixture.h"

#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "WorldPartition/WorldPartition.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	// A World Partition map with three actors saved in packages of their own; "Gate" and "Wall"
	// are out of memory again, "Kept" stays loaded, and the partition is not initialised.
	class QuorvelWorldPartitionLoadScope : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			World = MakeMap(TEXT("/Game/Maps/Partitioned"));
			// The partition has to exist before the spawns: it is what puts each new actor in its
			// own package, and the loop below dereferences that package.
			UWorldPartition* Partition = UWorldPartition::CreateOrRepairWorldPartition(World->GetWorldSettings());
			for (const TCHAR* Name : {TEXT("Gate"), TEXT("Wall"), TEXT("Kept")})
			{
				FActorSpawnParameters Parameters;
				Parameters.Name = FName(Name);
				AActor* Actor = World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform(), Parameters);
				ActorPackages.Add(Actor->GetExternalPackage()->GetName());
			}
			// The snapshot test compares this list element by element, so it must not depend on
			// spawn order.
			ActorPackages.Sort();
			ASSERT_TRUE(Save(World->GetOutermost()));
			for (AActor* Actor : World->PersistentLevel->Actors)
			{
				if (Actor != nullptr && Actor->IsPackageExternal())
				{
					ASSERT_TRUE(Save(Actor->GetExternalPackage()));
				}
			}
			// Initialising has to follow the saves, because the partition finds its actors through
			// their packages on disk.
			Partition->Initialize(World, FTransform::Identity);
			for (UWorldPartition::TIterator<> It(Partition); It; ++It)
			{
				if (!It->GetActorPath().ToString().EndsWith(TEXT(".Kept")))
				{
					// Freshly spawned actors sit in memory with no reference counted. Raising the
					// count to one and dropping it to zero triggers the unload; Kept is skipped
					// and so stays.
					It->IncHardRefCount();
					It->DecHardRefCount();
				}
			}
			Partition->Uninitialize();
			// A fatal failure here keeps the test body from running against a wrong starting
			// state.
			ASSERT_FALSE(Resident(TEXT("Gate")));
			ASSERT_TRUE(Resident(TEXT("Kept")));
		}

		static bool Save(UPackage* Package)
		{
			return UPackage::SavePackage(Package, nullptr, RF_NoFlags, *FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension()));
		}

		bool Resident(const TCHAR* Name) const
		{
			// An unloaded actor can leave a null or a garbage entry in the array, and neither
			// counts as resident.
			return World->PersistentLevel->Actors.ContainsByPredicate([Name](AActor* Actor) { return Actor != nullptr && !Actor->IsGarbage() && Actor->GetFName() == Name; });
		}

		UWorld* World = nullptr;
		TArray<FString> ActorPackages;
	};
}

TEST_F(QuorvelWorldPartitionLoadScope, LoadsEveryMissingActorAndReleasesOnlyWhatItTook)
{
	UWorldPartition* Partition = World->GetWorldPartition();
	{
		const FQuorvelWorldPartitionLoadScope Scope(World);
		EXPECT_TRUE(Partition->IsInitialized());
		// Three actors less the resident Kept leaves Gate and Wall.
		EXPECT_EQ(Scope.NumLoadedByScope(), 2);
		EXPECT_TRUE(Resident(TEXT("Gate")));
		EXPECT_TRUE(Resident(TEXT("Wall")));
		{
			const FQuorvelWorldPartitionLoadScope Nested(World);
			EXPECT_EQ(Nested.NumLoadedByScope(), 0) << "everything is loaded already";
		}
		EXPECT_TRUE(Resident(TEXT("Gate"))) << "the nested scope gave back nothing it did not take";
	}
	EXPECT_FALSE(Resident(TEXT("Gate")));
	EXPECT_FALSE(Resident(TEXT("Wall")));
	EXPECT_TRUE(Resident(TEXT("Kept"))) << "loaded before the scope, loaded after it";
	EXPECT_FALSE(Partition->IsInitialized()) << "the scope initialised the partition, so it uninitialises it";

	// A partition initialised by someone else stays initialised.
	Partition->Initialize(World, FTransform::Identity);
	{
		const FQuorvelWorldPartitionLoadScope Scope(World);
		EXPECT_EQ(Scope.NumLoadedByScope(), 2);
	}
	EXPECT_TRUE(Partition->IsInitialized());
	EXPECT_FALSE(Resident(TEXT("Gate")));
	Partition->Uninitialize();

	// Worlds without a partition, and no world, give empty scopes.
	UWorld* Plain = MakeMap(TEXT("/Game/Maps/Plain"));
	// The temporary scope is destroyed at the end of the statement, so its release path runs for
	// this case too.
	EXPECT_EQ(FQuorvelWorldPartitionLoadScope(Plain).NumLoadedByScope(), 0);
	EXPECT_EQ(FQuorvelWorldPartitionLoadScope(nullptr).NumLoadedByScope(), 0);
}

TEST_F(QuorvelWorldPartitionLoadScope, TheSceneSnapshotCapturesActorsInTheirOwnPackagesAndListsThosePackages)
{
	FQuorvelAssetRule Rule;
	Rule.bPublic = true;
	FQuorvelAssetInfo Info;
	QuorvelAssetPolicy::SnapshotMapScene(World, Rule, Info);
	for (const TCHAR* Name : {TEXT("Gate"), TEXT("Wall"), TEXT("Kept")})
	{
		// The closing dot ends the actor's name, so an actor called Gate2 could not satisfy the
		// check for Gate.
		const FString Prefix = FString(QuorvelAssetPolicy::MapActorPrefix) + TEXT("PersistentLevel.") + Name + TEXT(".");
		EXPECT_TRUE(Info.Fields.ContainsByPredicate([&Prefix](const FQuorvelAssetFieldInfo& Field) { return Field.Path.StartsWith(Prefix); })) << Utf8(Prefix);
	}
	const FQuorvelAssetFieldInfo* Scene = Info.Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path == QuorvelAssetPolicy::MapScenePath; });
	ASSERT_NE(Scene, nullptr);
	EXPECT_TRUE(Scene->BaselineValue.Contains(TEXT("PersistentLevel.Gate|")));
	// Array equality also demands the same order, so the snapshot has to list its packages sorted.
	EXPECT_EQ(Info.MapSourcePackages, ActorPackages);
	EXPECT_EQ(Info.MapSourceRoots, TArray<FString>({ULevel::GetExternalActorsPath(TEXT("/Game/Maps/Partitioned")), TEXT("/Game/__ExternalObjects__/Maps/Partitioned")}));
	EXPECT_FALSE(Resident(TEXT("Gate"))) << "the capture's scope released what it loaded";
	EXPECT_TRUE(Resident(TEXT("Kept")));
}
