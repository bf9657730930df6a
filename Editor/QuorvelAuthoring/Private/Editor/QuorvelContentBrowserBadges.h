#pragma once

#include "CoreMinimal.h"
#include "AssetRegistry/AssetData.h"
#include "Delegates/IDelegateInstance.h"
#include "Editor/QuorvelPackageFlagIndex.h"
#include "Widgets/SWidget.h"

class UQuorvelContract;

// What a package is for the Mod being authored, one bit per badge. A tile shows its badges in
// this order.
enum class EQuorvelContentBadge : uint8
{
	Dependency = 1,
	ReadOnly = 2,
	Override = 4,
	Inheritance = 8,
	Mod = 16
};

// The content browser badges: per package which badges apply, and one icon and tooltip
// generator pair per badge kind. Visibility is asked live on every repaint, so a refresh shows on
// the next repaint without new widgets. Game thread only; generators hold the object weakly.
class FQuorvelContentBrowserBadges : public TSharedFromThis<FQuorvelContentBrowserBadges>
{
public:
	static constexpr const TCHAR* SdkPlanFile = TEXT("Quorvel/Contract/sdk-plan.json");
	static constexpr int64 MaxSdkPlanBytes = 16 * 1024 * 1024;
	static constexpr EQuorvelContentBadge Kinds[] = {EQuorvelContentBadge::Dependency, EQuorvelContentBadge::ReadOnly, EQuorvelContentBadge::Override,
		EQuorvelContentBadge::Inheritance, EQuorvelContentBadge::Mod};

	// Removes its generators from the content browser when that module is still loaded.
	~FQuorvelContentBrowserBadges();

	// The badge bits of a package: only Mod under the Mod root, else the classification, else
	// ReadOnly under "/Game/", else none. Builds no string once a name has been asked.
	uint8 GetBadgeFlags(FName PackageName) const;

	// Reads the SDK plan's automatic read-only packages and classifies again with the settings'
	// Contract, override packages and active Mod plugin. A missing or unreadable plan is no error.
	void Refresh();

	TSharedRef<SWidget> MakeBadgeIcon(const FAssetData& Asset, EQuorvelContentBadge Kind);
	TSharedRef<SWidget> MakeBadgeToolTip(const FAssetData& Asset, EQuorvelContentBadge Kind);

	static FText GetBadgeHelp(uint8 Kind);
	static FName GetBadgeIcon(EQuorvelContentBadge Kind);

	// By package name as text (any letter case): classifying makes no names from the Contract's
	// strings, and a tile's name is turned into text once anyway for the prefix rules.
	const FQuorvelPackageFlagIndex& GetPackageFlags() const { return PackageFlags; }
	const FString& GetModRoot() const { return ModRoot; }
	const TArray<FDelegateHandle>& GetGeneratorHandles() const { return GeneratorHandles; }

	// Clears every package's badges, keeping the packages and the room for the next classification,
	// sets the Mod root and forgets the answers given so far; ClassifyPackages fills the map returned
	// and then drops what RemoveUnclassified finds without a badge.
	FQuorvelPackageFlagIndex& ResetClassification(FString InModRoot);
	void RemoveUnclassified();
	void AddGeneratorHandle(FDelegateHandle Handle) { GeneratorHandles.Add(Handle); }

private:
	bool IsVisible(FName PackageName, EQuorvelContentBadge Kind) const;

	FQuorvelPackageFlagIndex PackageFlags;
	FString ModRoot;
	TArray<FDelegateHandle> GeneratorHandles;
	// Answers already given, by package: the prefix rules need the name's text, built once per name.
	mutable TMap<FName, uint8> Answers;
};

namespace QuorvelContentBrowserBadges
{
	// The plan file's "automaticReadOnlyPackages": each entry that is a JSON string and a valid long
	// package name (read-only roots included); anything else is passed over. A missing or unreadable
	// plan gives none.
	TSet<FName> ReadAutomaticReadOnlyPackages(const FString& PlanFile);

	// Rebuilds the classification: the Mod root from a valid plugin name; without a Contract nothing
	// else. Then the read-only dependencies (1), the published asset packages (1 when also a
	// dependency, else 2), the asset policies (4 when public, editable and an allowed override
	// package, else 1 or 2) and the Blueprint packages of inheritable types (+8, at least 2).
	void ClassifyPackages(FQuorvelContentBrowserBadges& Badges, const UQuorvelContract* Contract, const TSet<FName>& ReadOnlyPackages,
		const TArray<FString>& AllowedOverridePackages, const FString& ActivePlugin);
	// Classifies (Refresh) and registers the five generator pairs with the content browser, once per
	// object.
	void Install(FQuorvelContentBrowserBadges& Badges);
}
