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
UQuorvelNames::FTargetAliasResolver UQuorvelNames::TargetAliasResolver;

UObject* UQuorvelNames::NameTarget(const UObject* Context, EQuorvelNameKind Kind)
{
	UObject* Target = const_cast<UObject*>(Context);
	if (const AActor* Actor = Cast<AActor>(Target))
	{
		Target = Actor->GetRootComponent();
	}
	if (const UAnimInstance* Instance = Cast<UAnimInstance>(Target))
	{
		Target = Instance->GetSkelMeshComponent();
	}
	if (const USkinnedMeshComponent* Skinned = Cast<USkinnedMeshComponent>(Target))
	{
		Target = Skinned->GetSkeletalMeshAsset();
	}
	else if (const UStaticMeshComponent* Static = Cast<UStaticMeshComponent>(Target))
	{
		Target = Static->GetStaticMesh();
	}
	if (Kind != EQuorvelNameKind::Socket)
	{
		if (const USkeletalMesh* Mesh = Cast<USkeletalMesh>(Target))
		{
			Target = Mesh->GetSkeleton();
		}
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
		for (TFieldIterator<FObjectPropertyBase> It(Owner->GetClass()); It; ++It)
		{
			if (It->GetFName() == TargetMember)
			{
				Target = It->GetObjectPropertyValue(It->ContainerPtrToValuePtr<void>(Owner));
				break;
			}
		}
	}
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
