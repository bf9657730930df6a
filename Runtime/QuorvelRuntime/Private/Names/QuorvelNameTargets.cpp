/*
 * Turns the objects a caller has at hand into the objects that names are declared on, and those
 * objects into the path texts the registry matches. NameTarget walks from a context object down to
 * its mesh or skeleton, while ResolveNameTarget finds a target from an owner and a member name,
 * path or attachment. Aliases go to and come from the shared FQuorvelNameRegistry. The two static
 * resolvers are optional hooks: unbound, objects pass through unchanged and only registered
 * aliases count.
 */
#include "QuorvelNames.h"

#include "Names/QuorvelNameRegistry.h"
#include "Templates/Casts.h"

#include "Animation/AnimInstance.h"
#include "Animation/Skeleton.h"
#include "Components/SceneComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/SkeletalMesh.h"
#include "GameFramework/Actor.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/UnrealType.h"

// Name targets, target aliases and runtime objects.

UQuorvelNames::FRuntimeObjectResolver UQuorvelNames::RuntimeObjectResolver;
// The registry executes this while it holds its lock, which is not re-entrant, so a handler must
// not register or look up anything there.
UQuorvelNames::FTargetAliasResolver UQuorvelNames::TargetAliasResolver;

namespace
{
	// What NameTarget does with an object: the class among these that its class is or derives from
	// (none derives from another), found in one walk up the class chain.
	enum class ENameContext : uint8
	{
		Other,
		Actor,
		AnimInstance,
		SkinnedComponent,
		StaticComponent,
		SkeletalMesh,
	};

	ENameContext ContextOf(const UObject* Object)
	{
		if (Object == nullptr)
		{
			return ENameContext::Other;
		}
		const UClass* const Actor = AActor::StaticClass();
		const UClass* const AnimInstance = UAnimInstance::StaticClass();
		const UClass* const Skinned = USkinnedMeshComponent::StaticClass();
		const UClass* const StaticComponent = UStaticMeshComponent::StaticClass();
		const UClass* const SkeletalMesh = USkeletalMesh::StaticClass();
		// Subclasses, Blueprint ones included, are recognised when the walk reaches their native
		// base.
		for (const UStruct* Class = Object->GetClass(); Class != nullptr; Class = Class->GetSuperStruct())
		{
			if (Class == Actor)
			{
				return ENameContext::Actor;
			}
			if (Class == AnimInstance)
			{
				return ENameContext::AnimInstance;
			}
			if (Class == Skinned)
			{
				return ENameContext::SkinnedComponent;
			}
			if (Class == StaticComponent)
			{
				return ENameContext::StaticComponent;
			}
			if (Class == SkeletalMesh)
			{
				return ENameContext::SkeletalMesh;
			}
		}
		return ENameContext::Other;
	}
}

// Each step reclassifies what it reached, so the order of the steps matters: an actor with a
// skeletal mesh component as root goes to that component, then its mesh and, for slot kinds, its
// skeleton. A missing link gives null, which classifies as Other and skips the remaining steps.
UObject* UQuorvelNames::NameTarget(const UObject* Context, EQuorvelNameKind Kind)
{
	UObject* Target = const_cast<UObject*>(Context);
	ENameContext What = ContextOf(Target);
	if (What == ENameContext::Actor)
	{
		Target = static_cast<const AActor*>(Target)->GetRootComponent();
		What = ContextOf(Target);
	}
	if (What == ENameContext::AnimInstance)
	{
		Target = static_cast<const UAnimInstance*>(Target)->GetSkelMeshComponent();
		What = ContextOf(Target);
	}
	if (What == ENameContext::SkinnedComponent)
	{
		Target = static_cast<const USkinnedMeshComponent*>(Target)->GetSkeletalMeshAsset();
		What = ContextOf(Target);
	}
	else if (What == ENameContext::StaticComponent)
	{
		Target = static_cast<const UStaticMeshComponent*>(Target)->GetStaticMesh();
		What = ContextOf(Target);
	}
	// Sockets stay on the mesh; the other kinds belong to its skeleton.
	if (Kind != EQuorvelNameKind::Socket && What == ENameContext::SkeletalMesh)
	{
		Target = static_cast<const USkeletalMesh*>(Target)->GetSkeleton();
	}
	return Target;
}

FString UQuorvelNames::TargetPath(const UObject* Object)
{
	FString Alias;
	if (FQuorvelNameRegistry::Get().FindAlias(Object, Alias))
	{
		return Alias;
	}
	return Object ? Object->GetPathName() : FString();
}

void UQuorvelNames::RegisterTargetAlias(const UObject* Object, const FString& Path)
{
	FQuorvelNameRegistry::Get().RegisterAlias(Object, Path);
}

// The map must be registered first: without it the number is dropped and the alias is matched by
// its text alone.
void UQuorvelNames::RegisterTargetAlias(const UObject* Object, FString&& Path, const FGuid& ModGuid, int32 Target)
{
	FQuorvelNameRegistry::Get().RegisterAlias(Object, MoveTemp(Path), ModGuid, Target);
}

UObject* UQuorvelNames::ResolveNameTarget(UObject* Owner, FName TargetMember, bool bAttachmentParent)
{
	UObject* Target = nullptr;
	const FString MemberText = TargetMember.IsNone() ? FString() : TargetMember.ToString();
	if (bAttachmentParent)
	{
		UObject* Attached = Owner;
		if (const AActor* Actor = Cast<AActor>(Attached))
		{
			Attached = Actor->GetRootComponent();
		}
		const USceneComponent* Component = Cast<USceneComponent>(Attached);
		Target = Component ? Component->GetAttachParent() : nullptr;
	}
	else if (MemberText.StartsWith(TEXT("/")))
	{
		Target = FSoftObjectPath(MemberText).TryLoad();
	}
	else if (Owner != nullptr && !TargetMember.IsNone())
	{
		// Inherited properties are visited too. The first one with this name ends the search, even
		// when it holds null.
		for (TFieldIterator<FObjectPropertyBase> It(Owner->GetClass()); It; ++It)
		{
			if (It->GetFName() == TargetMember)
			{
				Target = It->GetObjectPropertyValue(It->ContainerPtrToValuePtr<void>(Owner));
				break;
			}
		}
	}
	// A bound resolver also receives null when no target was found.
	return RuntimeObjectResolver.IsBound() ? RuntimeObjectResolver.Execute(Target) : Target;
}

UObject* UQuorvelNames::RuntimeObject(UObject* Object)
{
	return RuntimeObjectResolver.IsBound() ? RuntimeObjectResolver.Execute(Object) : Object;
}

UObject* UQuorvelNames::ResolveRuntimeObject(UObject* Object)
{
	return RuntimeObject(Object);
}
