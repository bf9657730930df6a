/*
 * Checks how the object that owns a name is reached from a context object, which path text stands
 * for a target once an alias is set, and how an attachment parent, an object path or a member name
 * is turned into an object. FTargets builds a small graph of actor, components, meshes and
 * skeleton, so that a walk has a known end and results can be compared by pointer. Aliases and the
 * runtime object resolver are static state of UQuorvelNames and outlast a test, so the test that
 * binds the resolver must also unbind it.
 */
#include "QuorvelNames.h"

#include "Animation/AnimInstance.h"
#include "Animation/Skeleton.h"
#include "Components/SkeletalMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "NewPackagesTest.h"

#include <gtest/gtest.h>

// Its tests make packages at fixed paths; each goes with the test that made it.
using QuorvelNameTargets = FNewPackagesTest;

namespace
{
	// A skeletal mesh with its skeleton in an actor's root component, a static mesh component,
	// and an animation instance of the skeletal component.
	struct FTargets
	{
		// Members are initialized in the order they are declared: Actor must stay ahead of the two
		// components that take it as their outer, and SkeletalComponent ahead of Instance.
		USkeleton* Skeleton = NewObject<USkeleton>();
		USkeletalMesh* SkeletalMesh = NewObject<USkeletalMesh>();
		UStaticMesh* StaticMesh = NewObject<UStaticMesh>();
		AActor* Actor = NewObject<AActor>();
		USkeletalMeshComponent* SkeletalComponent = NewObject<USkeletalMeshComponent>(Actor, TEXT("Body"));
		UStaticMeshComponent* StaticComponent = NewObject<UStaticMeshComponent>(Actor, TEXT("Prop"));
		UAnimInstance* Instance = NewObject<UAnimInstance>(SkeletalComponent);

		// Links the chain the walks follow: actor to root component, component to mesh, skeletal
		// mesh to skeleton. StaticComponent has the actor as outer but is not attached to the root
		// here; a test that needs the attachment makes it itself.
		FTargets()
		{
			SkeletalMesh->SetSkeleton(Skeleton);
			SkeletalComponent->SkeletalMesh = SkeletalMesh;
			StaticComponent->SetStaticMesh(StaticMesh);
			Actor->SetRootComponent(SkeletalComponent);
		}
	};
}

// The kind decides where a walk ends. From the skeletal component a socket stops at the mesh,
// while a slot goes one step further to the skeleton; from the actor the walk first passes through
// the root component.
TEST_F(QuorvelNameTargets, NameTargetWalksFromContextToTheAssetThatOwnsTheKind)
{
	FTargets T;
	// A package is no actor, component, mesh or animation instance, so it stands for a context the
	// walk cannot follow and is expected back unchanged.
	UObject* Unrelated = NewObject<UPackage>();
	AActor* Rootless = NewObject<AActor>();
	struct FCase
	{
		const char* Name;
		const UObject* Context;
		EQuorvelNameKind Kind;
		UObject* Expected;
	};
	const FCase Cases[] = {
		{"null", nullptr, EQuorvelNameKind::Socket, nullptr},
		{"static mesh component, socket", T.StaticComponent, EQuorvelNameKind::Socket, T.StaticMesh},
		{"skeletal mesh component, socket", T.SkeletalComponent, EQuorvelNameKind::Socket, T.SkeletalMesh},
		{"skeletal mesh component, slot", T.SkeletalComponent, EQuorvelNameKind::AnimationSlot, T.Skeleton},
		{"actor, slot group", T.Actor, EQuorvelNameKind::AnimationSlotGroup, T.Skeleton},
		{"actor without root", Rootless, EQuorvelNameKind::Socket, nullptr},
		{"animation instance, socket", T.Instance, EQuorvelNameKind::Socket, T.SkeletalMesh},
		{"skeletal mesh, slot", T.SkeletalMesh, EQuorvelNameKind::AnimationSlot, T.Skeleton},
		{"skeleton, socket", T.Skeleton, EQuorvelNameKind::Socket, T.Skeleton},
		{"unrelated object", Unrelated, EQuorvelNameKind::Socket, Unrelated},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(UQuorvelNames::NameTarget(Case.Context, Case.Kind), Case.Expected) << Case.Name;
	}
}

TEST_F(QuorvelNameTargets, AliasesReplaceThePathUntilTheirObjectIsGone)
{
	// The object has the same name as the last part of its package, which gives the path name its
	// form: package name, a dot, then the object name.
	UStaticMesh* Copy = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/QvAlias/SM_Copy")), TEXT("SM_Copy"));
	UStaticMesh* Other = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/QvAlias/SM_Other")), TEXT("SM_Other"));
	EXPECT_EQ(UQuorvelNames::TargetPath(Copy), TEXT("/Game/QvAlias/SM_Copy.SM_Copy"));
	EXPECT_EQ(UQuorvelNames::TargetPath(nullptr), FString());
	UQuorvelNames::RegisterTargetAlias(Copy, TEXT("/QV_x/SM_Source.SM_Source"));
	EXPECT_EQ(UQuorvelNames::TargetPath(Copy), TEXT("/QV_x/SM_Source.SM_Source"));
	// Registering an empty text does not remove the alias. The path then reads as empty instead of
	// falling back to the object's own path.
	UQuorvelNames::RegisterTargetAlias(Copy, FString());
	EXPECT_EQ(UQuorvelNames::TargetPath(Copy), FString()) << "an empty alias is stored too";
	EXPECT_EQ(UQuorvelNames::TargetPath(Other), TEXT("/Game/QvAlias/SM_Other.SM_Other"));

	// A weak pointer does not keep the object alive, so it can show that the collection took it.
	// The assertion ends the test if Copy survived, as the checks on Reborn would then prove
	// nothing.
	TWeakObjectPtr<UStaticMesh> Weak(Copy);
	Copy->MarkAsGarbage();
	CollectGarbage(RF_NoFlags);
	ASSERT_FALSE(Weak.IsValid());
	UQuorvelNames::RegisterTargetAlias(nullptr, TEXT("ignored"));
	// Reborn has the very path that Copy had. Getting its own path back shows that an alias
	// belongs to the object it was registered for and not to the path text.
	UStaticMesh* Reborn = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/QvAlias/SM_Copy")), TEXT("SM_Copy"));
	EXPECT_EQ(UQuorvelNames::TargetPath(Reborn), TEXT("/Game/QvAlias/SM_Copy.SM_Copy")) << "the pruned alias does not come back";
}

TEST_F(QuorvelNameTargets, ResolveNameTargetFindsAttachmentParentAssetPathOrMember)
{
	FTargets T;
	T.StaticComponent->SetupAttachment(T.SkeletalComponent);
	AActor* Rootless = NewObject<AActor>();
	UStaticMesh* Asset = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/QvResolve/SM_Asset")), TEXT("SM_Asset"));
	// With the last argument true the attachment parent is the answer and no name is needed. An
	// actor is asked through its root, so a missing root or a root without a parent gives null.
	EXPECT_EQ(UQuorvelNames::ResolveNameTarget(T.StaticComponent, NAME_None, true), T.SkeletalComponent);
	EXPECT_EQ(UQuorvelNames::ResolveNameTarget(Rootless, TEXT("Anything"), true), nullptr);
	EXPECT_EQ(UQuorvelNames::ResolveNameTarget(T.Actor, NAME_None, true), nullptr) << "the root is attached to nothing";
	// A full object path needs no context, whereas a plain name is read as a member of the context
	// and finds nothing without one.
	EXPECT_EQ(UQuorvelNames::ResolveNameTarget(nullptr, TEXT("/Game/QvResolve/SM_Asset.SM_Asset")), Asset);
	EXPECT_EQ(UQuorvelNames::ResolveNameTarget(T.StaticComponent, TEXT("StaticMesh")), T.StaticMesh);
	EXPECT_EQ(UQuorvelNames::ResolveNameTarget(T.StaticComponent, TEXT("NoSuchMember")), nullptr);
	EXPECT_EQ(UQuorvelNames::ResolveNameTarget(nullptr, TEXT("StaticMesh")), nullptr);

	EXPECT_EQ(UQuorvelNames::RuntimeObject(Asset), Asset);
	// The lambda holds T by reference and must not stay bound after this test. It gives the
	// skeleton for an object and the skeletal mesh for null, so the result tells which of the two
	// the resolver was handed.
	UQuorvelNames::RuntimeObjectResolver.BindLambda([&T](UObject* Object) -> UObject* { return Object ? static_cast<UObject*>(T.Skeleton) : static_cast<UObject*>(T.SkeletalMesh); });
	EXPECT_EQ(UQuorvelNames::RuntimeObject(Asset), T.Skeleton);
	EXPECT_EQ(UQuorvelNames::ResolveRuntimeObject(Asset), T.Skeleton);
	EXPECT_EQ(UQuorvelNames::ResolveNameTarget(T.StaticComponent, TEXT("NoSuchMember")), T.SkeletalMesh) << "a null target goes to the resolver too";
	// Failed EXPECT checks do not end a test, so this line is reached even when one of those above
	// fails.
	UQuorvelNames::RuntimeObjectResolver.Unbind();
}
