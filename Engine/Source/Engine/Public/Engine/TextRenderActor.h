#pragma once

#include "CoreMinimal.h"
#include "Components/BillboardComponent.h"
#include "Components/TextRenderComponent.h"
#include "GameFramework/Actor.h"
#include "TextRenderActor.generated.h"

// An actor placed to show a text; its root is "NewTextRenderComponent". The editor draws it with
// an icon: the editor-only billboard "Sprite" attached to the root, whose texture is set only in an
// editor with its user interface (not in a commandlet), as the editor's icons load there alone.
UCLASS()
class ENGINE_API ATextRenderActor : public AActor
{
	GENERATED_BODY()

public:
	// The icon texture of the editor's billboard.
	static const TCHAR* const SpriteTexturePath;

	ATextRenderActor();

	UTextRenderComponent* GetTextRender() const { return TextRender; }
#if WITH_EDITORONLY_DATA
	UBillboardComponent* GetSpriteComponent() const { return SpriteComponent; }
#endif

private:
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "TextRenderActor")
	UTextRenderComponent* TextRender = nullptr;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	UBillboardComponent* SpriteComponent = nullptr;
#endif
};
