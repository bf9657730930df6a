#pragma once

#include "CoreMinimal.h"
#include "Editor/EditorEngine.h"

struct FPlaceableItem;

// Asset pickers: a Mod may reference only assets the SDK publishes or that the Mod owns. Chained
// behind the filter that was installed before it, whose refusals stand.
class FQuorvelAssetReferenceFilter : public IAssetReferenceFilter
{
public:
	explicit FQuorvelAssetReferenceFilter(TSharedPtr<IAssetReferenceFilter> InInner) : Inner(MoveTemp(InInner)) {}
	bool PassesFilter(const FAssetData& AssetData, FText* OutReason = nullptr) const override;

private:
	TSharedPtr<IAssetReferenceFilter> Inner;
};

// What the placement mode's category "QuorvelContract" lists.
struct FQuorvelPlacementFilter
{
	// Path names of the Contract's types that allow instantiation and are not abstract.
	TSet<FString> PlaceableClasses;
	bool bBasicShapesAllowed = false;
};

namespace QuorvelScenePlacement
{
	inline constexpr const TCHAR* Owner = TEXT("QuorvelContract");

	// Registers the placement filter once; bRegistered becomes the registration's answer.
	void RegisterPlacementPolicy(bool& bRegistered);
	FQuorvelPlacementFilter MakePlacementFilter();
	bool IsPlaceableItem(const FQuorvelPlacementFilter& Filter, const TSharedPtr<const FPlaceableItem>& Item);
}

namespace QuorvelLevelEditor
{
	// False when any object is, or is a component of, an actor that the automatic read-only actor
	// rule makes read-only; an empty list and stale references are editable.
	bool AreObjectsEditable(const TArray<TWeakObjectPtr<UObject>>& Objects);
}

namespace QuorvelEditorGuards
{
	// The Enhanced Input key mapping's "PlayerMappableOptions" follows "bIsPlayerMappable" when its
	// edit condition still names the old "bIsPlayerBindable".
	void FixEnhancedInputMetadata();
}
