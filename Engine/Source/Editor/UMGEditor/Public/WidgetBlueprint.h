#pragma once

#include "CoreMinimal.h"
#include "Animation/WidgetAnimation.h"
#include "Blueprint/WidgetTree.h"
#include "Engine/Blueprint.h"
#include "WidgetBlueprint.generated.h"

// Binds a property of a widget, found by the widget's object name, to a function or a property
// of the Blueprint.
USTRUCT()
struct UMGEDITOR_API FDelegateEditorBinding
{
	GENERATED_BODY()

	UPROPERTY()
	FString ObjectName;

	UPROPERTY()
	FName PropertyName;

	UPROPERTY()
	FName FunctionName;

	UPROPERTY()
	FName SourceProperty;
};

// A Blueprint that lays out a user interface widget: its widget tree, its bindings and its
// animations.
UCLASS(BlueprintType)
class UMGEDITOR_API UWidgetBlueprint : public UBlueprint
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<UWidgetTree> WidgetTree;

	UPROPERTY()
	TArray<FDelegateEditorBinding> Bindings;

	UPROPERTY()
	TArray<TObjectPtr<UWidgetAnimation>> Animations;
};
