/*
 * Checks a mesh's socket list and the bookkeeping of its asynchronous build. The socket test fills
 * one list, queries it, removes an entry and queries again, so its later expectations depend on
 * the earlier edits. The build test follows one mesh from pending to finished through the
 * compiling manager's counter.
 */
#include "Engine/StaticMesh.h"

#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

TEST(StaticMesh, SocketsAddFindAndRemove)
{
	UStaticMesh* Mesh = NewObject<UStaticMesh>();
	UStaticMeshSocket* Grip = NewObject<UStaticMeshSocket>(Mesh);
	Grip->SocketName = FName(TEXT("Grip"));
	Grip->Tag = TEXT("hand");
	UStaticMeshSocket* SecondGrip = NewObject<UStaticMeshSocket>(Mesh);
	// Names compare without regard to case, so this socket collides with Grip. Being added later,
	// it is found only once Grip is gone.
	SecondGrip->SocketName = FName(TEXT("grip"));
	UStaticMeshSocket* Top = NewObject<UStaticMeshSocket>(Mesh);
	Top->SocketName = FName(TEXT("Top"));

	// Goes straight into the array, past AddSocket, so the count below is this null plus Grip,
	// SecondGrip and Top.
	Mesh->Sockets.Add(nullptr);
	Mesh->AddSocket(Grip);
	Mesh->AddSocket(nullptr);
	Mesh->AddSocket(SecondGrip);
	Mesh->AddSocket(Top);
	EXPECT_EQ(Mesh->Sockets.Num(), 4) << "AddSocket ignores null, the list itself may hold it";

	struct FCase
	{
		const TCHAR* Name;
		UStaticMeshSocket* Expected;
	};
	const FCase Cases[] = {
		{TEXT("Grip"), Grip},
		{TEXT("GRIP"), Grip},
		{TEXT("Top"), Top},
		{TEXT("Bottom"), nullptr},
		{TEXT("None"), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Mesh->FindSocket(FName(Case.Name)), Case.Expected) << TCHAR_TO_UTF8(Case.Name);
	}

	Mesh->RemoveSocket(Grip);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Grip"))), SecondGrip);
	EXPECT_EQ(Mesh->Sockets.Num(), 3);
	EXPECT_EQ(Mesh->Sockets[0], nullptr) << "null entries keep their place";
	EXPECT_EQ(Grip->RelativeScale, FVector(1.0, 1.0, 1.0));
	EXPECT_EQ(Grip->GetSocketLocalTransform().GetScale3D(), FVector::OneVector);
}

TEST(StaticMesh, CompilingManagerFinishesPendingBuilds)
{
	UStaticMesh* Mesh = NewObject<UStaticMesh>(GetTransientPackage());
	// The manager is shared by the whole process, so the counts are checked relative to this
	// value.
	const int32 Before = FStaticMeshCompilingManager::Get().GetNumRemainingMeshes();
	Mesh->BeginCompilation();
	EXPECT_TRUE(Mesh->IsCompiling());
	EXPECT_EQ(FStaticMeshCompilingManager::Get().GetNumRemainingMeshes(), Before + 1);
	UStaticMesh* Meshes[] = {Mesh};
	FStaticMeshCompilingManager::Get().FinishCompilation(Meshes);
	EXPECT_FALSE(Mesh->IsCompiling());
	EXPECT_EQ(FStaticMeshCompilingManager::Get().GetNumRemainingMeshes(), Before);
}
