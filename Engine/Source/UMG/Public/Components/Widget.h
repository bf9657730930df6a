#pragma once

#include "CoreMinimal.h"
#include "Internationalization/Text.h"
#include "UObject/Object.h"
#include "Widget.generated.h"

class UWidget;

// The base of widgets and their slots.
UCLASS(Abstract)
class UMG_API UVisual : public UObject
{
	GENERATED_BODY()
};

// Where a child sits inside its panel.
UCLASS()
class UMG_API UPanelSlot : public UVisual
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<UWidget> Parent;

	UPROPERTY()
	TObjectPtr<UWidget> Content;
};

// One widget of a user interface. A widget marked as a variable is declared to the Blueprint's code.
UCLASS(Abstract)
class UMG_API UWidget : public UVisual
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<UPanelSlot> Slot;

	UPROPERTY(EditAnywhere, Category = "Widget")
	FText ToolTipText;

	UPROPERTY()
	bool bIsVariable = false;
};

// A widget that holds child widgets, each in a slot.
UCLASS()
class UMG_API UPanelWidget : public UWidget
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TArray<TObjectPtr<UPanelSlot>> Slots;

	UPanelSlot* AddChild(UWidget* Content);
};

UCLASS()
class UMG_API UVerticalBox : public UPanelWidget
{
	GENERATED_BODY()
};

// A slot a widget using this one fills with content of its own.
UCLASS()
class UMG_API UNamedSlot : public UPanelWidget
{
	GENERATED_BODY()
};

UCLASS()
class UMG_API UTextBlock : public UWidget
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Content")
	FText Text;
};
