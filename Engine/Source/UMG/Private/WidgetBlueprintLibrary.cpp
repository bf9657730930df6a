/*
 * Creates user widgets at run time, settling the class and then the outer before any object is
 * made.
 */
#include "Blueprint/WidgetBlueprintLibrary.h"

#include "Engine/Engine.h"
#include "Engine/World.h"

UUserWidget* UWidgetBlueprintLibrary::Create(UObject* WorldContextObject, TSubclassOf<UUserWidget> WidgetType, APlayerController* OwningPlayer)
{
	UClass* Class = WidgetType.Get();
	if (!Class || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		return nullptr;
	}
	UObject* Outer = OwningPlayer;
	// Without a player the world becomes the outer, and the widget's owning player stays null.
	if (!Outer)
	{
		Outer = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::ReturnNull) : nullptr;
	}
	if (!Outer)
	{
		return nullptr;
	}
	UUserWidget* Widget = NewObject<UUserWidget>(Outer, Class);
	Widget->SetOwningPlayer(OwningPlayer);
	return Widget;
}
