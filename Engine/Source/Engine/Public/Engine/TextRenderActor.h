#pragma once

#include "CoreMinimal.h"
#include "Components/TextRenderComponent.h"
#include "GameFramework/Actor.h"
#include "TextRenderActor.generated.h"

// An actor placed to show a text; its root is "NewTextRenderComponent".
UCLASS()
class ENGINE_API ATextRenderActor : public AActor
{
	GENERATED_BODY()

public:
	ATextRenderActor();

	UTextRenderComponent* GetTextRender() const { return TextRender; }

private:
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "TextRenderActor")
	UTextRenderComponent* TextRender = nullptr;
};
