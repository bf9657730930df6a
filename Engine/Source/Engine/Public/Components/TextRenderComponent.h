#pragma once

#include "CoreMinimal.h"
#include "Components/PrimitiveComponent.h"
#include "TextRenderComponent.generated.h"

// A component that shows a text in the world.
UCLASS(Blueprintable, BlueprintType)
class ENGINE_API UTextRenderComponent : public UPrimitiveComponent
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Text")
	FText Text;

	void SetText(const FText& Value) { Text = Value; }
};
