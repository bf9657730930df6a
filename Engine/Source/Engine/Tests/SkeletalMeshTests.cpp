#include "Engine/SkeletalMesh.h"

#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	USkeletalMeshSocket* MakeSocket(UObject* Outer, const TCHAR* Name, const TCHAR* Bone)
	{
		USkeletalMeshSocket* Socket = NewObject<USkeletalMeshSocket>(Outer);
		Socket->SocketName = FName(Name);
		Socket->BoneName = FName(Bone);
		return Socket;
	}
}

TEST(SkeletalMesh, MeshSocketsHideSkeletonSocketsOfTheSameName)
{
	USkeleton* Skeleton = NewObject<USkeleton>();
	USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
	Mesh->SetSkeleton(Skeleton);
	USkeletalMeshSocket* SkeletonGrip = MakeSocket(Skeleton, TEXT("Grip"), TEXT("hand_r"));
	USkeletalMeshSocket* SkeletonHead = MakeSocket(Skeleton, TEXT("Head"), TEXT("head"));
	USkeletalMeshSocket* MeshGrip = MakeSocket(Mesh, TEXT("grip"), TEXT("hand_l"));
	Skeleton->Sockets.Add(SkeletonGrip);
	Skeleton->Sockets.Add(SkeletonHead);
	Mesh->AddSocket(MeshGrip);
	Mesh->GetMeshOnlySocketList().Add(nullptr);

	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Grip"))), MeshGrip);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Head"))), SkeletonHead);
	EXPECT_EQ(Mesh->NumSockets(), 2);
	Mesh->RebuildSocketMap();
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Grip"))), MeshGrip);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Head"))), SkeletonHead);
}

TEST(SkeletalMesh, AddedSocketsAreFoundAfterTheSocketMapIsRebuilt)
{
	USkeleton* Skeleton = NewObject<USkeleton>();
	USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
	Mesh->SetSkeleton(Skeleton);
	Mesh->RebuildSocketMap();

	USkeletalMeshSocket* Added = MakeSocket(Skeleton, TEXT("Muzzle"), TEXT("gun"));
	Skeleton->Sockets.Add(Added);
	USkeletalMeshSocket* MeshOnly = MakeSocket(Mesh, TEXT("Sight"), TEXT("gun"));
	Mesh->AddSocket(MeshOnly);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Muzzle"))), nullptr) << "the built map does not know the new socket yet";
	Mesh->RebuildSocketMap();
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Muzzle"))), Added);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Sight"))), MeshOnly);

	Mesh->GetMeshOnlySocketList().Remove(MeshOnly);
	Skeleton->Sockets.Remove(Added);
	Mesh->RebuildSocketMap();
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Muzzle"))), nullptr);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Sight"))), nullptr);
}

TEST(SkeletalMesh, ReferenceSkeletonAndRenderData)
{
	USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
	EXPECT_FALSE(Mesh->HasRenderData());
	EXPECT_EQ(Mesh->GetRefSkeleton().GetNum(), 0);
	FReferenceSkeleton Bones;
	FReferenceSkeletonModifier(Bones, nullptr).Add(FMeshBoneInfo(FName(TEXT("root")), INDEX_NONE), FTransform::Identity);
	Mesh->SetRefSkeleton(Bones);
	Mesh->SetHasRenderData(true);
	Mesh->WaitForPendingInitOrStreaming();
	EXPECT_TRUE(Mesh->HasRenderData());
	EXPECT_EQ(Mesh->GetRefSkeleton().FindBoneIndex(FName(TEXT("ROOT"))), 0);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Any"))), nullptr) << "no skeleton, no sockets";
}
