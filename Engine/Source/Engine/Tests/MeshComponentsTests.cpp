#include "Components/SkeletalMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/TextRenderActor.h"
#include "EngineTestFixture.h"
#include "UObject/UObjectGlobals.h"

class MeshComponentsTest : public FEngineTestFixture
{
};

TEST_F(MeshComponentsTest, PlacedActorsHaveTheirNamedRootComponents)
{
	UWorld* World = CreatePlayWorld();
	AStaticMeshActor* MeshActor = World->SpawnActor<AStaticMeshActor>();
	ATextRenderActor* TextActor = World->SpawnActor<ATextRenderActor>();
	ASSERT_NE(MeshActor, nullptr);
	ASSERT_NE(TextActor, nullptr);
	ASSERT_NE(MeshActor->GetRootComponent(), nullptr);
	EXPECT_EQ(MeshActor->GetRootComponent()->GetFName(), FName(TEXT("StaticMeshComponent0")));
	EXPECT_EQ(MeshActor->GetRootComponent(), MeshActor->GetStaticMeshComponent());
	EXPECT_NE(MeshActor->GetStaticMeshComponent(), GetDefault<AStaticMeshActor>()->GetStaticMeshComponent()) << "each actor has its own component";
	EXPECT_EQ(TextActor->GetRootComponent()->GetFName(), FName(TEXT("NewTextRenderComponent")));
	EXPECT_EQ(MeshActor->FindComponentByClass<UStaticMeshComponent>(), MeshActor->GetStaticMeshComponent());

	UStaticMesh* Mesh = NewObject<UStaticMesh>();
	EXPECT_TRUE(MeshActor->GetStaticMeshComponent()->SetStaticMesh(Mesh));
	EXPECT_FALSE(MeshActor->GetStaticMeshComponent()->SetStaticMesh(Mesh));
	EXPECT_EQ(MeshActor->GetStaticMeshComponent()->GetStaticMesh(), Mesh);
}

TEST_F(MeshComponentsTest, SkeletalMeshComponentMakesItsAnimInstanceForTheMeshSkeleton)
{
	UWorld* World = CreatePlayWorld();
	AActor* Actor = World->SpawnActor<AActor>();
	USkeletalMeshComponent* Component = NewObject<USkeletalMeshComponent>(Actor, FName(TEXT("Mesh")));
	USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
	USkeleton* Skeleton = NewObject<USkeleton>();
	Mesh->SetSkeleton(Skeleton);
	Component->AnimClass = UAnimInstance::StaticClass();
	Component->SetSkeletalMesh(Mesh);
	UAnimInstance* Instance = Component->GetAnimInstance();
	ASSERT_NE(Instance, nullptr);
	EXPECT_EQ(Instance->CurrentSkeleton, Skeleton);
	EXPECT_EQ(Instance->GetSkelMeshComponent(), Component);
	Component->SetAnimInstanceClass(nullptr);
	EXPECT_EQ(Component->GetAnimInstance(), nullptr);
}
