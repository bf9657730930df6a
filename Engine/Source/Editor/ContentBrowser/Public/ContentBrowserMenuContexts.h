#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "ContentBrowserMenuContexts.generated.h"

// The context of the asset context menu ("ContentBrowser.AssetContextMenu"): the selected assets.
UCLASS()
class CONTENTBROWSER_API UContentBrowserAssetContextMenuContext : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TArray<UObject*> SelectedObjects;

	const TArray<UObject*>& GetSelectedObjects() const { return SelectedObjects; }
};
