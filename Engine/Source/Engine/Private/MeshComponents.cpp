/*
 * Sets meshes, keeps a skeletal component's anim instance in line with its mesh and class, and
 * builds the static mesh and text render actors from default subobjects. On a skeletal component,
 * a change of mesh or class and registration pass through InitAnim, which refreshes the existing
 * instance's skeleton, makes a new instance or drops it.
 */
#include "Components/SkeletalMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Components/TextRenderComponent.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/TextRenderActor.h"
#include "Misc/CoreMisc.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// An icon of the editor's content: found, loaded, or made in memory where the engine has no
	// content of its own (tests of the engine alone).
	UTexture2D* FindOrLoadEditorIcon(const TCHAR* ObjectPath)
	{
		if (UTexture2D* Found = FindObject<UTexture2D>(nullptr, ObjectPath))
		{
			return Found;
		}
		const FString PackageName = FPackageName::ObjectPathToPackageName(ObjectPath);
		if (FPackageName::DoesPackageExist(PackageName))
		{
			if (UTexture2D* Loaded = LoadObject<UTexture2D>(nullptr, ObjectPath, nullptr, LOAD_NoWarn | LOAD_Quiet))
			{
				return Loaded;
			}
		}
		// An empty texture is made under the requested path, so the next call finds it with
		// FindObject. The dirty flag is cleared so that the package does not count as changed
		// content.
		UPackage* Package = CreatePackage(*PackageName);
		Package->SetDirtyFlag(false);
		return NewObject<UTexture2D>(Package, FName(*FPackageName::ObjectPathToObjectName(ObjectPath)), RF_Public | RF_Standalone);
	}
}

bool UStaticMeshComponent::SetStaticMesh(UStaticMesh* NewMesh)
{
	// False tells the caller that nothing changed.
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
	// Without a forced reinit the instance and its state survive, and only the skeleton is
	// refreshed.
	if (AnimScriptInstance && !bForceReinit)
	{
		AnimScriptInstance->CurrentSkeleton = SkeletalMesh ? SkeletalMesh->GetSkeleton() : nullptr;
		return;
	}
	UClass* Class = AnimClass.Get();
	// No instance can be made without a class or from an abstract one, so any earlier instance is
	// dropped.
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
	// The base sets SkeletalMesh first, because InitAnim reads the skeleton from it.
	Super::SetSkeletalMesh(NewMesh, bReinitPose);
	InitAnim(bReinitPose);
}

void USkeletalMeshComponent::OnRegister()
{
	Super::OnRegister();
	// Not forced, so registering again keeps an existing instance.
	InitAnim(false);
}

AStaticMeshActor::AStaticMeshActor()
{
	StaticMeshComponent = CreateDefaultSubobject<UStaticMeshComponent>(FName(TEXT("StaticMeshComponent0")));
	RootComponent = StaticMeshComponent;
}

const TCHAR* const ATextRenderActor::SpriteTexturePath = TEXT("/Engine/EditorResources/S_TextRenderActorIcon.S_TextRenderActorIcon");

ATextRenderActor::ATextRenderActor()
{
	TextRender = CreateDefaultSubobject<UTextRenderComponent>(FName(TEXT("NewTextRenderComponent")));
	RootComponent = TextRender;
#if WITH_EDITORONLY_DATA
	SpriteComponent = CreateDefaultSubobject<UBillboardComponent>(FName(TEXT("Sprite")));
	SpriteComponent->bIsEditorOnly = true;
	SpriteComponent->SetupAttachment(TextRender);
	// A commandlet loads no editor icons, so its actors keep the billboard without a texture.
	if (!IsRunningCommandlet())
	{
		SpriteComponent->SetSprite(FindOrLoadEditorIcon(SpriteTexturePath));
	}
#endif
}
