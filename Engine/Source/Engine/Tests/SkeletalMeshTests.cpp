/*
 * Checks how a skeletal mesh finds sockets of its own and of its skeleton, holds its bones and
 * render data flag, and comes back from disk. The first tests use objects in memory. The last two
 * build an FSavedRig, which saves a skeleton and a mesh package under a content root of its own
 * and unloads them, so that the test loads them from the files. The rig's destructor unloads again
 * and deletes the files, so loaded objects must not be used once the rig is gone.
 */
#include "Engine/SkeletalMesh.h"

#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "NewPackagesTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
	// The socket is not yet in any list; the caller adds it to Skeleton->Sockets or passes it to
	// AddSocket. Outer should be the object that will hold it, so that both are saved in the same
	// package.
	USkeletalMeshSocket* MakeSocket(UObject* Outer, const TCHAR* Name, const TCHAR* Bone)
	{
		USkeletalMeshSocket* Socket = NewObject<USkeletalMeshSocket>(Outer);
		Socket->SocketName = FName(Name);
		Socket->BoneName = FName(Bone);
		return Socket;
	}
}

namespace
{
	class SkeletalMesh : public FNewPackagesTest
	{
	};
}

TEST_F(SkeletalMesh, MeshSocketsHideSkeletonSocketsOfTheSameName)
{
	USkeleton* Skeleton = NewObject<USkeleton>();
	USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
	Mesh->SetSkeleton(Skeleton);
	USkeletalMeshSocket* SkeletonGrip = MakeSocket(Skeleton, TEXT("Grip"), TEXT("hand_r"));
	USkeletalMeshSocket* SkeletonHead = MakeSocket(Skeleton, TEXT("Head"), TEXT("head"));
	// FName ignores case, so "grip" is the same name as the skeleton's "Grip" and competes with
	// it.
	USkeletalMeshSocket* MeshGrip = MakeSocket(Mesh, TEXT("grip"), TEXT("hand_l"));
	Skeleton->Sockets.Add(SkeletonGrip);
	Skeleton->Sockets.Add(SkeletonHead);
	Mesh->AddSocket(MeshGrip);
	// A null entry in the list must upset neither the lookups nor the rebuild.
	Mesh->GetMeshOnlySocketList().Add(nullptr);

	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Grip"))), MeshGrip);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Head"))), SkeletonHead);
	EXPECT_EQ(Mesh->NumSockets(), 2);
	// The lookups above ran without an explicit rebuild; the same ones are repeated on a rebuilt
	// map and have to agree.
	Mesh->RebuildSocketMap();
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Grip"))), MeshGrip);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Head"))), SkeletonHead);
}

TEST_F(SkeletalMesh, AddedSocketsAreFoundAfterTheSocketMapIsRebuilt)
{
	USkeleton* Skeleton = NewObject<USkeleton>();
	USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
	Mesh->SetSkeleton(Skeleton);
	// Builds the map while both socket lists are still empty, so it is out of date as soon as a
	// socket is added.
	Mesh->RebuildSocketMap();

	USkeletalMeshSocket* Added = MakeSocket(Skeleton, TEXT("Muzzle"), TEXT("gun"));
	Skeleton->Sockets.Add(Added);
	USkeletalMeshSocket* MeshOnly = MakeSocket(Mesh, TEXT("Sight"), TEXT("gun"));
	Mesh->AddSocket(MeshOnly);
	// Only the skeleton's socket is checked before the rebuild; the test leaves open whether
	// AddSocket alone makes Sight known.
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Muzzle"))), nullptr) << "the built map does not know the new socket yet";
	Mesh->RebuildSocketMap();
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Muzzle"))), Added);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Sight"))), MeshOnly);

	// Both lists are changed directly, so the map has to be rebuilt before the lookups; until then
	// it could still hand out the removed sockets.
	Mesh->GetMeshOnlySocketList().Remove(MeshOnly);
	Skeleton->Sockets.Remove(Added);
	Mesh->RebuildSocketMap();
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Muzzle"))), nullptr);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Sight"))), nullptr);
}

TEST_F(SkeletalMesh, ReferenceSkeletonAndRenderData)
{
	USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
	EXPECT_FALSE(Mesh->HasRenderData());
	EXPECT_EQ(Mesh->GetRefSkeleton().GetNum(), 0);
	FReferenceSkeleton Bones;
	// The modifier is a temporary that is destroyed at the end of this statement, which completes
	// the edit before Bones is handed to the mesh.
	FReferenceSkeletonModifier(Bones, nullptr).Add(FMeshBoneInfo(FName(TEXT("root")), INDEX_NONE), FTransform::Identity);
	Mesh->SetRefSkeleton(Bones);
	Mesh->SetHasRenderData(true);
	Mesh->WaitForPendingInitOrStreaming();
	EXPECT_TRUE(Mesh->HasRenderData());
	EXPECT_EQ(Mesh->GetRefSkeleton().FindBoneIndex(FName(TEXT("ROOT"))), 0);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Any"))), nullptr) << "no skeleton, no sockets";
}

namespace
{
	// A content root of its own on disk for packages saved and loaded again.
	struct FSavedRig
	{
		FString Content = FPaths::ConvertRelativePathToFull(TEXT("SkeletalMeshTestContent"));
		FString SkeletonFile = FPackageName::LongPackageNameToFilename(TEXT("/RigTest/SK_Rig"), FPackageName::GetAssetPackageExtension());
		FString MeshFile;

		FSavedRig()
		{
			// Clears what a run that never reached the destructor may have left behind.
			IFileManager::Get().DeleteDirectory(*Content, false, true);
			IFileManager::Get().MakeDirectory(*Content, true);
			FPackageName::RegisterMountPoint(TEXT("/RigTest/"), Content);
			// Set after the mount point is registered, so that names under /RigTest/ lead into
			// Content.
			SkeletonFile = FPackageName::LongPackageNameToFilename(TEXT("/RigTest/SK_Rig"), FPackageName::GetAssetPackageExtension());
			MeshFile = FPackageName::LongPackageNameToFilename(TEXT("/RigTest/SKM_Rig"), FPackageName::GetAssetPackageExtension());

			// RF_Standalone marks the object for SavePackage and also keeps it through garbage
			// collection, which is why Unload has to clear it.
			USkeleton* Skeleton = NewObject<USkeleton>(CreatePackage(TEXT("/RigTest/SK_Rig")), TEXT("SK_Rig"), EObjectFlags(RF_Public | RF_Standalone));
			{
				// The block ends the modifier's life, and with it the edit, before the bones are
				// copied to the mesh and saved.
				FReferenceSkeletonModifier Modifier(Skeleton->GetReferenceSkeleton(), Skeleton);
				Modifier.Add(FMeshBoneInfo(FName(TEXT("root")), INDEX_NONE), FTransform::Identity);
				// A parent is given by index and must have been added already: hand_l hangs on 0
				// (root), hand_r on 1 (hand_l).
				Modifier.Add(FMeshBoneInfo(FName(TEXT("hand_l")), 0), FTransform(FVector(0.0, 0.0, 50.0)));
				Modifier.Add(FMeshBoneInfo(FName(TEXT("hand_r")), 1), FTransform(FRotator(0.0, 90.0, 0.0), FVector(10.0, 0.0, 0.0), FVector(2.0, 2.0, 2.0)));
			}
			Skeleton->Sockets.Add(MakeSocket(Skeleton, TEXT("Muzzle"), TEXT("hand_r")));
			USkeletalMesh* Mesh = NewObject<USkeletalMesh>(CreatePackage(TEXT("/RigTest/SKM_Rig")), TEXT("SKM_Rig"), EObjectFlags(RF_Public | RF_Standalone));
			Mesh->SetSkeleton(Skeleton);
			// The mesh saves bones of its own in its package, so EditMesh can damage them while
			// the skeleton's stay whole.
			Mesh->SetRefSkeleton(Skeleton->GetReferenceSkeleton());
			Mesh->AddSocket(MakeSocket(Mesh, TEXT("Grip"), TEXT("hand_l")));
			// EXPECT rather than ASSERT, because a fatal assertion returns from the function and
			// cannot be used in a constructor.
			EXPECT_TRUE(UPackage::SavePackage(Skeleton->GetOutermost(), Skeleton, RF_Standalone, *SkeletonFile));
			EXPECT_TRUE(UPackage::SavePackage(Mesh->GetOutermost(), Mesh, RF_Standalone, *MeshFile));
			// With the packages out of memory, a later LoadObject has to read the files.
			Unload();
		}

		~FSavedRig()
		{
			Unload();
			FPackageName::UnRegisterMountPoint(TEXT("/RigTest/"), Content);
			IFileManager::Get().DeleteDirectory(*Content, false, true);
		}

		static void Unload()
		{
			for (const TCHAR* Name : {TEXT("/RigTest/SKM_Rig"), TEXT("/RigTest/SK_Rig")})
			{
				// A package that is not loaded is skipped, so the call also works when nothing is
				// left to unload.
				if (UPackage* Package = FindPackage(nullptr, Name))
				{
					// The flag has to go before the collection below, since it alone would keep
					// the object alive.
					ForEachObjectWithOuter(Package, [](UObject* Object) { Object->ClearFlags(RF_Standalone); Object->MarkAsGarbage(); });
					Package->MarkAsGarbage();
				}
			}
			CollectGarbage();
		}

		// Replaces one text of the saved mesh package by another of the same length, in place.
		void EditMesh(const char* From, const char* To) const
		{
			const std::string Old(From);
			const std::string New(To);
			// An equal length leaves the file's size, and every position stored in it, as they
			// were.
			ASSERT_EQ(Old.size(), New.size());
			TArray<uint8> Bytes;
			ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *MeshFile));
			// Finds the first occurrence only. Without a match std::search returns the end of the
			// buffer, where the copy below would write out of bounds, hence the assertion in
			// between.
			uint8* const Found = std::search(Bytes.GetData(), Bytes.GetData() + Bytes.Num(), Old.begin(), Old.end());
			ASSERT_NE(Found, Bytes.GetData() + Bytes.Num()) << Old;
			std::copy(New.begin(), New.end(), Found);
			ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *MeshFile));
		}
	};
}

TEST_F(SkeletalMesh, SkeletonAndMeshKeepTheirBonesThroughTheirPackages)
{
	FSavedRig Rig;
	// Proves that the rig is really unloaded, so the load below cannot simply return the object
	// made in memory.
	ASSERT_EQ(FindPackage(nullptr, TEXT("/RigTest/SKM_Rig")), nullptr);
	USkeletalMesh* Mesh = LoadObject<USkeletalMesh>(nullptr, TEXT("/RigTest/SKM_Rig.SKM_Rig"));
	ASSERT_NE(Mesh, nullptr);
	ASSERT_NE(Mesh->GetSkeleton(), nullptr);
	// The mesh's own bones and those of the skeleton loaded with it must both match what the rig
	// saved.
	for (const FReferenceSkeleton* Bones : {&Mesh->GetRefSkeleton(), &Mesh->GetSkeleton()->GetReferenceSkeleton()})
	{
		ASSERT_EQ(Bones->GetNum(), 3);
		EXPECT_TRUE(Bones->IsWellFormed());
		EXPECT_EQ(Bones->GetBoneName(2), FName(TEXT("hand_r")));
		EXPECT_EQ(Bones->GetParentIndex(0), INDEX_NONE);
		EXPECT_EQ(Bones->GetParentIndex(2), 1);
		// An offset of 50 survives the text form exactly, so the tolerance is 0; the rotated bone
		// below is allowed a rounding error.
		EXPECT_TRUE(Bones->GetRefBonePose()[1].Equals(FTransform(FVector(0.0, 0.0, 50.0)), 0.0));
		EXPECT_TRUE(Bones->GetRefBonePose()[2].Equals(FTransform(FRotator(0.0, 90.0, 0.0), FVector(10.0, 0.0, 0.0), FVector(2.0, 2.0, 2.0)), 1e-6))
			<< "saved as text with six decimals";
	}
	USkeletalMeshSocket* Grip = Mesh->FindSocket(FName(TEXT("Grip")));
	ASSERT_NE(Grip, nullptr);
	EXPECT_EQ(Grip->BoneName, FName(TEXT("hand_l")));
	EXPECT_NE(Mesh->FindSocket(FName(TEXT("Muzzle"))), nullptr) << "the skeleton's socket came with it";
}

TEST_F(SkeletalMesh, ASavedReferenceSkeletonThatBreaksTheBoneRulesIsDropped)
{
	struct FCase
	{
		const char* Name;
		const char* From;
		const char* To;
	};
	// The saved order is root 0, hand_l 1, hand_r 2, and a parent must come before its child. For
	// hand_l, parent 2 points forward and parent 1 points at itself. HAND_R clashes with hand_r
	// because names ignore case. Each replacement is as long as the original, as EditMesh demands.
	const FCase Cases[] = {
		{"parent after the bone", "Name=hand_l,ParentIndex=0", "Name=hand_l,ParentIndex=2"},
		{"parent is the bone itself", "Name=hand_l,ParentIndex=0", "Name=hand_l,ParentIndex=1"},
		{"repeated name", "Name=hand_l,", "Name=HAND_R,"},
	};
	for (const FCase& Case : Cases)
	{
		// A new rig for each case writes the files afresh, so the edits do not add up.
		FSavedRig Rig;
		Rig.EditMesh(Case.From, Case.To);
		FScopedLogCapture Logs;
		USkeletalMesh* Mesh = LoadObject<USkeletalMesh>(nullptr, TEXT("/RigTest/SKM_Rig.SKM_Rig"));
		ASSERT_NE(Mesh, nullptr) << Case.Name;
		// The whole set of bones is dropped, not just the bad one, while the mesh itself still
		// loads.
		EXPECT_EQ(Mesh->GetRefSkeleton().GetNum(), 0) << Case.Name;
		EXPECT_EQ(Mesh->GetSkeleton()->GetReferenceSkeleton().GetNum(), 3) << Case.Name << ": the skeleton's own package is intact";
		EXPECT_TRUE(Logs.ContainsMessage(TEXT("/RigTest/SKM_Rig.SKM_Rig: the saved reference skeleton breaks the bone rules and is dropped"))) << Case.Name;
	}
}
