#pragma once

#include "CoreMinimal.h"
#include "Components/PrimitiveComponent.h"
#include "Engine/Texture.h"
#include "BillboardComponent.generated.h"

// A component that shows a texture facing the viewer. Actors use it as the icon the editor draws
// for them, and games place it as a visible sprite of their own.
UCLASS(Blueprintable, BlueprintType)
class ENGINE_API UBillboardComponent : public UPrimitiveComponent
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Sprite")
	UTexture2D* Sprite = nullptr;

	void SetSprite(UTexture2D* NewSprite) { Sprite = NewSprite; }
};
