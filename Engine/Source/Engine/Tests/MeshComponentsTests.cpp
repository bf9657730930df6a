/*
 * Checks the components that mesh and text render actors are built with, and the anim instance
 * that a skeletal mesh component makes. Each test creates its own play world and compares names,
 * outers and pointers, partly against the class default objects. The commandlet flag belongs to
 * the whole process, so the billboard test changes it only around a spawn and then puts it back.
 */
#include "Components/BillboardComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/TextRenderActor.h"
#include "EngineTestFixture.h"
#include "Misc/CoreMisc.h"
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
	// Saved actors are matched to their default subobjects by name, so renaming this component
	// would cut the tie to data already saved.
	EXPECT_EQ(MeshActor->GetRootComponent()->GetFName(), FName(TEXT("StaticMeshComponent0")));
	EXPECT_EQ(MeshActor->GetRootComponent(), MeshActor->GetStaticMeshComponent());
	EXPECT_NE(MeshActor->GetStaticMeshComponent(), GetDefault<AStaticMeshActor>()->GetStaticMeshComponent()) << "each actor has its own component";
	EXPECT_EQ(TextActor->GetRootComponent()->GetFName(), FName(TEXT("NewTextRenderComponent")));
	EXPECT_EQ(MeshActor->FindComponentByClass<UStaticMeshComponent>(), MeshActor->GetStaticMeshComponent());

	UStaticMesh* Mesh = NewObject<UStaticMesh>();
	// The result tells whether the mesh changed, so giving the same mesh a second time returns
	// false and leaves it set.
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
	// The class is written straight to the field and the mesh is given last, when its skeleton is
	// already set: the instance read below draws on the class, the mesh and the skeleton.
	Component->AnimClass = UAnimInstance::StaticClass();
	Component->SetSkeletalMesh(Mesh);
	UAnimInstance* Instance = Component->GetAnimInstance();
	ASSERT_NE(Instance, nullptr);
	EXPECT_EQ(Instance->CurrentSkeleton, Skeleton);
	EXPECT_EQ(Instance->GetSkelMeshComponent(), Component);
	// Taking the class away drops the instance, even though the mesh is still set.
	Component->SetAnimInstanceClass(nullptr);
	EXPECT_EQ(Component->GetAnimInstance(), nullptr);
}

// The editor draws a text render actor with an editor-only billboard whose class template is
// editor-only too; only an editor with its user interface gives it the icon texture.
TEST_F(MeshComponentsTest, TextRenderActorsCarryAnEditorOnlyIconTexturedOutsideCommandlets)
{
	EXPECT_EQ(UBillboardComponent::StaticClass()->GetPathName(), TEXT("/Script/Engine.BillboardComponent"));
	EXPECT_TRUE(UBillboardComponent::StaticClass()->IsChildOf(USceneComponent::StaticClass()));
	const bool bWasCommandlet = IsRunningCommandlet();
	UWorld* World = CreatePlayWorld();
	// Both cases run in one process with one class, so the icon has to be chosen for each spawned
	// actor and not once for the class.
	for (const bool bCommandlet : {false, true})
	{
		SetIsRunningCommandlet(bCommandlet);
		ATextRenderActor* Actor = World->SpawnActor<ATextRenderActor>();
		// Put back before the first assertion: a failing ASSERT leaves the function at once and
		// would otherwise leave the flag changed for later tests.
		SetIsRunningCommandlet(bWasCommandlet);
		ASSERT_NE(Actor, nullptr);
		UBillboardComponent* Sprite = Actor->GetSpriteComponent();
		ASSERT_NE(Sprite, nullptr) << bCommandlet;
		EXPECT_EQ(Sprite->GetFName(), FName(TEXT("Sprite")));
		EXPECT_EQ(Sprite->GetOuter(), Actor);
		EXPECT_TRUE(Sprite->HasAnyFlags(RF_DefaultSubObject));
		EXPECT_TRUE(Sprite->IsEditorOnly());
		// Attached below the text component, so the icon follows it while the text stays the root.
		EXPECT_EQ(Sprite->GetAttachParent(), Actor->GetTextRender());
		EXPECT_TRUE(Actor->GetOwnedComponents().Contains(Sprite));
		EXPECT_EQ(Actor->GetRootComponent(), Actor->GetTextRender()) << "the icon is no root";
		if (bCommandlet)
		{
			// A commandlet still gets the component, with the same name, owner and flags; only its
			// texture is absent.
			EXPECT_EQ(Sprite->Sprite, nullptr);
		}
		else
		{
			ASSERT_NE(Sprite->Sprite, nullptr);
			EXPECT_EQ(Sprite->Sprite->GetPathName(), ATextRenderActor::SpriteTexturePath);
		}
	}

	// Looks at the subobject of the class default object, not of a spawned actor. Its texture is
	// not compared, as that object was not built under a flag value chosen by this test.
	const UObject* Template = GetDefault<ATextRenderActor>()->GetDefaultSubobjectByName(FName(TEXT("Sprite")));
	ASSERT_NE(Template, nullptr);
	EXPECT_EQ(Template->GetClass(), UBillboardComponent::StaticClass());
	EXPECT_TRUE(Template->IsEditorOnly()) << "the class template itself is editor-only";
}
