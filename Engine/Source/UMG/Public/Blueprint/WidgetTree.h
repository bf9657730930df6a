#pragma once

#include "CoreMinimal.h"
#include "Components/Widget.h"
#include "GameFramework/PlayerController.h"
#include "Templates/Function.h"
#include "UObject/UObjectGlobals.h"
#include "WidgetTree.generated.h"

// The widgets of a user widget, from its root through every panel's children. AllWidgets is the
// editor's flat list of them, kept for look-ups.
UCLASS()
class UMG_API UWidgetTree : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<UWidget> RootWidget;

	UPROPERTY()
	TArray<TObjectPtr<UWidget>> AllWidgets;

	template <typename WidgetType>
	WidgetType* ConstructWidget(FName Name)
	{
		WidgetType* Widget = NewObject<WidgetType>(this, Name);
		AllWidgets.Add(Widget);
		return Widget;
	}

	// Visits the root and then every child of every panel, depth first, in slot order.
	void ForEachWidget(TFunctionRef<void(UWidget*)> Visit) const;
};

// A widget made from a Widget Blueprint.
UCLASS(Blueprintable)
class UMG_API UUserWidget : public UWidget
{
	GENERATED_BODY()
public:
	// The local player the widget was made for, or null.
	APlayerController* GetOwningPlayer() const { return OwningPlayer; }
	void SetOwningPlayer(APlayerController* LocalPlayerController) { OwningPlayer = LocalPlayerController; }

	UPROPERTY()
	TObjectPtr<UWidgetTree> WidgetTree;

	UPROPERTY()
	bool bHasScriptImplementedTick = true;

	UPROPERTY()
	bool bHasScriptImplementedPaint = true;

private:
	UPROPERTY(Transient)
	TObjectPtr<APlayerController> OwningPlayer;
};
