#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "UObject/SoftObjectPtr.h"
#include "PreviewAssetAttachComponent.generated.h"

// An object shown attached to a bone or socket in the editor's preview.
USTRUCT()
struct ENGINE_API FPreviewAttachedObjectPair
{
	GENERATED_BODY()

	UPROPERTY()
	TSoftObjectPtr<UObject> AttachedObject;

	UPROPERTY()
	FName AttachedTo;
};

// The preview attachments of a skeleton or skeletal mesh; editor data only.
USTRUCT()
struct ENGINE_API FPreviewAssetAttachContainer
{
	GENERATED_BODY()

	UPROPERTY()
	TArray<FPreviewAttachedObjectPair> AttachedObjects;
};
