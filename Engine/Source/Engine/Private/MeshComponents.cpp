#include "Components/SkeletalMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Components/TextRenderComponent.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/TextRenderActor.h"
#include "UObject/UObjectGlobals.h"

bool UStaticMeshComponent::SetStaticMesh(UStaticMesh* NewMesh)
{
	if (NewMesh == StaticMesh)
	{
		return false;
	}
	StaticMesh = NewMesh;
	return true;
}

void USkinnedMeshComponent::SetSkeletalMesh(USkeletalMesh* NewMesh, bool bReinitPose)
{
	(void)bReinitPose;
	SkeletalMesh = NewMesh;
}

void USkeletalMeshComponent::SetAnimInstanceClass(UClass* NewClass)
{
	AnimClass = NewClass;
	InitAnim(true);
}

void USkeletalMeshComponent::InitAnim(bool bForceReinit)
{
	if (AnimScriptInstance && !bForceReinit)
	{
		AnimScriptInstance->CurrentSkeleton = SkeletalMesh ? SkeletalMesh->GetSkeleton() : nullptr;
		return;
	}
	UClass* Class = AnimClass.Get();
	if (!Class || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		AnimScriptInstance = nullptr;
		return;
	}
	AnimScriptInstance = NewObject<UAnimInstance>(this, Class);
	AnimScriptInstance->CurrentSkeleton = SkeletalMesh ? SkeletalMesh->GetSkeleton() : nullptr;
}

void USkeletalMeshComponent::SetSkeletalMesh(USkeletalMesh* NewMesh, bool bReinitPose)
{
	Super::SetSkeletalMesh(NewMesh, bReinitPose);
	InitAnim(bReinitPose);
}

void USkeletalMeshComponent::OnRegister()
{
	Super::OnRegister();
	InitAnim(false);
}

AStaticMeshActor::AStaticMeshActor()
{
	StaticMeshComponent = CreateDefaultSubobject<UStaticMeshComponent>(FName(TEXT("StaticMeshComponent0")));
	RootComponent = StaticMeshComponent;
}

ATextRenderActor::ATextRenderActor()
{
	TextRender = CreateDefaultSubobject<UTextRenderComponent>(FName(TEXT("NewTextRenderComponent")));
	RootComponent = TextRender;
}
