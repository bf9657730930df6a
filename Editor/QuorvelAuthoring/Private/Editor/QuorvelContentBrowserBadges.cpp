#include "Editor/QuorvelContentBrowserBadges.h"
#include "Common/QuorvelEditorTexts.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"

#include "ContentBrowserModule.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/UObjectGlobals.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateColor.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	constexpr uint8 Bit(EQuorvelContentBadge Kind) { return static_cast<uint8>(Kind); }

	struct FBadgeLook
	{
		EQuorvelContentBadge Kind;
		const FQuorvelTextId& Help;
		const TCHAR* Icon;
		EStyleColor Colour;
	};

	const FBadgeLook& Look(EQuorvelContentBadge Kind)
	{
		using namespace QuorvelEditorTexts::ContentBrowserBadges;
		static const FBadgeLook Looks[] = {
			{EQuorvelContentBadge::Dependency, DependencyHelp, TEXT("Icons.Link"), EStyleColor::Foreground},
			{EQuorvelContentBadge::ReadOnly, ReadOnlyHelp, TEXT("PropertyWindow.Locked"), EStyleColor::Foreground},
			{EQuorvelContentBadge::Override, OverrideHelp, TEXT("Icons.ReplaceActor"), EStyleColor::AccentOrange},
			{EQuorvelContentBadge::Inheritance, InheritanceHelp, TEXT("Icons.Blueprint"), EStyleColor::AccentGreen},
			{EQuorvelContentBadge::Mod, ModHelp, TEXT("Icons.Edit"), EStyleColor::AccentBlue},
		};
		for (const FBadgeLook& Entry : Looks)
		{
			if (Entry.Kind == Kind)
			{
				return Entry;
			}
		}
		return Looks[UE_ARRAY_COUNT(Looks) - 1];
	}

	bool IsKnownKind(uint8 Kind)
	{
		return Kind == 1 || Kind == 2 || Kind == 4 || Kind == 8;
	}
}

TSet<FName> QuorvelContentBrowserBadges::ReadAutomaticReadOnlyPackages(const FString& PlanFile)
{
	TSet<FName> Packages;
	TSharedPtr<FJsonObject> Plan;
	FString Error;
	const TArray<TSharedPtr<FJsonValue>>* List = nullptr;
	if (!QuorvelFiles::ReadJson(PlanFile, FQuorvelContentBrowserBadges::MaxSdkPlanBytes, Plan, Error) || !Plan->TryGetArrayField(TEXT("automaticReadOnlyPackages"), List))
	{
		return Packages;
	}
	for (const TSharedPtr<FJsonValue>& Value : *List)
	{
		// Only a string that is a package name becomes a name: a number or a boolean is no package,
		// and a text longer than any name would end the editor.
		if (Value.IsValid() && Value->Type == EJson::String && FPackageName::IsValidLongPackageName(Value->AsString(), true))
		{
			Packages.Add(FName(*Value->AsString()));
		}
	}
	return Packages;
}

FQuorvelContentBrowserBadges::~FQuorvelContentBrowserBadges()
{
	if (FContentBrowserModule* Browser = FModuleManager::GetModulePtr<FContentBrowserModule>(TEXT("ContentBrowser")))
	{
		for (const FDelegateHandle& Handle : GeneratorHandles)
		{
			Browser->RemoveAssetViewExtraStateGenerator(Handle);
		}
	}
}

uint8 FQuorvelContentBrowserBadges::GetBadgeFlags(FName PackageName) const
{
	if (const uint8* Known = Answers.Find(PackageName))
	{
		return *Known;
	}
	const FString Text = PackageName.ToString();
	uint8 Flags = 0;
	if (!ModRoot.IsEmpty() && Text.StartsWith(ModRoot, ESearchCase::IgnoreCase))
	{
		Flags = Bit(EQuorvelContentBadge::Mod);
	}
	else if (const uint8* Stored = PackageFlags.Find(Text))
	{
		Flags = *Stored;
	}
	else if (Text.StartsWith(TEXT("/Game/"), ESearchCase::IgnoreCase))
	{
		Flags = Bit(EQuorvelContentBadge::ReadOnly);
	}
	Answers.Add(PackageName, Flags);
	return Flags;
}

FQuorvelPackageFlagIndex& FQuorvelContentBrowserBadges::ResetClassification(FString InModRoot)
{
	// The packages stay with no badge: a classification of the same Contract finds its keys in place
	// instead of freeing and copying every package name again. RemoveUnclassified drops the rest.
	PackageFlags.ClearFlags();
	ModRoot = MoveTemp(InModRoot);
	Answers.Reset();
	return PackageFlags;
}

void FQuorvelContentBrowserBadges::RemoveUnclassified()
{
	PackageFlags.RemoveWithoutFlags();
}

void FQuorvelContentBrowserBadges::Refresh()
{
	const UQuorvelSettings* Settings = GetDefault<UQuorvelSettings>();
	QuorvelContentBrowserBadges::ClassifyPackages(*this, QuorvelSDKWorkspace::LoadContract(), QuorvelContentBrowserBadges::ReadAutomaticReadOnlyPackages(FPaths::ProjectSavedDir() / SdkPlanFile), Settings->AllowedOverridePackages,
		UQuorvelExportSettings::GetActiveModPlugin());
}

bool FQuorvelContentBrowserBadges::IsVisible(FName PackageName, EQuorvelContentBadge Kind) const
{
	return (GetBadgeFlags(PackageName) & Bit(Kind)) != 0;
}

FText FQuorvelContentBrowserBadges::GetBadgeHelp(uint8 Kind)
{
	return QuorvelEditorTexts::Make(Look(IsKnownKind(Kind) ? static_cast<EQuorvelContentBadge>(Kind) : EQuorvelContentBadge::Mod).Help);
}

FName FQuorvelContentBrowserBadges::GetBadgeIcon(EQuorvelContentBadge Kind)
{
	return Look(Kind).Icon;
}

namespace
{
	// Visible while the badge object lives and the package carries the kind.
	TAttribute<EVisibility> BadgeVisibility(const TWeakPtr<FQuorvelContentBrowserBadges>& Weak, FName PackageName, EQuorvelContentBadge Kind)
	{
		return TAttribute<EVisibility>::CreateLambda([Weak, PackageName, Kind]() {
			const TSharedPtr<FQuorvelContentBrowserBadges> Badges = Weak.Pin();
			return Badges.IsValid() && (Badges->GetBadgeFlags(PackageName) & Bit(Kind)) != 0 ? EVisibility::Visible : EVisibility::Collapsed;
		});
	}

	const FButtonStyle* SimpleButtonStyle()
	{
		return FAppStyle::Get().HasWidgetStyle(FButtonStyle::TypeName, TEXT("SimpleButton")) ? &FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton"))
																								: nullptr;
	}
}

TSharedRef<SWidget> FQuorvelContentBrowserBadges::MakeBadgeIcon(const FAssetData& Asset, EQuorvelContentBadge Kind)
{
	const FBadgeLook& Badge = Look(Kind);
	const FText Help = GetBadgeHelp(Bit(Kind));
	return SNew(SBox)
		.WidthOverride(24.0f)
		.HeightOverride(24.0f)
		.ToolTipText(Help)
		.Visibility(BadgeVisibility(AsShared(), Asset.PackageName, Kind))
		[
			SNew(SComboButton)
			.ButtonStyle(SimpleButtonStyle())
			.ContentPadding(FMargin(3.0f))
			.ButtonContent()
			[
				SNew(SImage).Image(FAppStyle::GetBrush(Badge.Icon)).ColorAndOpacity(FSlateColor(Badge.Colour))
			]
			.MenuContent()
			[
				SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("ToolPanel.GroupBorder"))).Padding(FMargin(12.0f))
				[
					SNew(SBox).WidthOverride(320.0f)
					[
						SNew(STextBlock).Text(Help).AutoWrapText(true)
					]
				]
			]
		];
}

TSharedRef<SWidget> FQuorvelContentBrowserBadges::MakeBadgeToolTip(const FAssetData& Asset, EQuorvelContentBadge Kind)
{
	return SNew(STextBlock).Text(GetBadgeHelp(Bit(Kind))).AutoWrapText(true).Visibility(BadgeVisibility(AsShared(), Asset.PackageName, Kind));
}

void QuorvelContentBrowserBadges::ClassifyPackages(FQuorvelContentBrowserBadges& Badges, const UQuorvelContract* Contract, const TSet<FName>& ReadOnlyPackages,
	const TArray<FString>& AllowedOverridePackages, const FString& ActivePlugin)
{
	FQuorvelPackageFlagIndex& Flags = Badges.ResetClassification(QuorvelFiles::IsPluginName(ActivePlugin) ? TEXT("/") + ActivePlugin + TEXT("/") : FString());
	if (Contract == nullptr)
	{
		Flags.RemoveWithoutFlags();
		return;
	}
	constexpr uint8 Dependency = Bit(EQuorvelContentBadge::Dependency);
	constexpr uint8 ReadOnly = Bit(EQuorvelContentBadge::ReadOnly);
	// Packages are keyed by their text as the Contract holds it (FString compares and hashes ignoring
	// case, as names do): no name is looked up or made for the thousands of entries of a Contract.
	TSet<FString> Dependencies;
	Dependencies.Reserve(ReadOnlyPackages.Num());
	for (const FName Package : ReadOnlyPackages)
	{
		Dependencies.Add(Package.ToString());
	}
	const auto SdkFlag = [&Dependencies](const FString& Package) { return Dependencies.Num() > 0 && Dependencies.Contains(Package) ? Dependency : ReadOnly; };
	// The lists mostly name the same packages: room for the longest keeps the index small.
	Flags.Reserve(Dependencies.Num() + FMath::Max(Contract->PublicAssetPackages.Num(), FMath::Max(Contract->AssetPolicies.Num(), Contract->Types.Num())));
	// Each list walks with its own cursor: where it meets the packages in the order they were first
	// added (the same Contract again, or lists in one order), each is found in place.
	int32 Cursor = 0;
	for (const FString& Package : Dependencies)
	{
		Flags.FindOrAdd(Package, Cursor) = Dependency;
	}
	Cursor = 0;
	for (const FString& Package : Contract->PublicAssetPackages)
	{
		Flags.FindOrAdd(Package, Cursor) = SdkFlag(Package);
	}
	// FString's set compares ignoring case, as the override list is compared. Few packages are
	// allowed overrides: a policy whose name has none of their lengths is ruled out unhashed.
	const TSet<FString> Overridable(AllowedOverridePackages);
	TArray<bool> OverrideLengths;
	for (const FString& Package : AllowedOverridePackages)
	{
		if (Package.Len() >= OverrideLengths.Num())
		{
			OverrideLengths.SetNumZeroed(Package.Len() + 1);
		}
		OverrideLengths[Package.Len()] = true;
	}
	const auto IsOverridable = [&Overridable, &OverrideLengths](const FString& Package) {
		return Package.Len() < OverrideLengths.Num() && OverrideLengths[Package.Len()] && Overridable.Contains(Package);
	};
	Cursor = 0;
	for (const FQuorvelAssetInfo& Policy : Contract->AssetPolicies)
	{
		const bool bOverridable = Policy.bPublic && Policy.bEditable && IsOverridable(Policy.PackagePath);
		Flags.FindOrAdd(Policy.PackagePath, Cursor) = bOverridable ? Bit(EQuorvelContentBadge::Override) : SdkFlag(Policy.PackagePath);
	}
	// The class path's package is cut out of one reused buffer: a listed package costs no string.
	FString Package;
	Cursor = 0;
	for (const FQuorvelTypeInfo& Type : Contract->Types)
	{
		const FName ClassPath = Type.ClassPath.GetAssetPathName();
		if (!Type.bAllowInheritance || !Type.bAllowModDescendants || ClassPath.IsNone())
		{
			continue;
		}
		ClassPath.ToString(Package);
		int32 Dot = INDEX_NONE;
		if (Package.FindChar(TEXT('.'), Dot))
		{
			Package.LeftInline(Dot, false);
		}
		if (Package.IsEmpty() || Package.StartsWith(TEXT("/Script/"), ESearchCase::IgnoreCase))
		{
			continue;
		}
		// A package not listed yet (no badge so far) counts as read-only SDK content first.
		uint8& Value = Flags.FindOrAdd(Package, Cursor);
		Value = (Value != 0 ? Value : ReadOnly) | Bit(EQuorvelContentBadge::Inheritance);
	}
	Badges.RemoveUnclassified();
}

void QuorvelContentBrowserBadges::Install(FQuorvelContentBrowserBadges& Badges)
{
	if (Badges.GetGeneratorHandles().Num() > 0)
	{
		return;
	}
	Badges.Refresh();
	FContentBrowserModule& Browser = FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser"));
	const TWeakPtr<FQuorvelContentBrowserBadges> Weak = Badges.AsShared();
	for (const EQuorvelContentBadge Kind : FQuorvelContentBrowserBadges::Kinds)
	{
		// Held weakly: a generator asked after the badges are gone shows nothing.
		const FAssetViewExtraStateGenerator Generator(FOnGenerateAssetViewExtraStateIndicators::CreateLambda([Weak, Kind](const FAssetData& Asset) -> TSharedRef<SWidget> {
			const TSharedPtr<FQuorvelContentBrowserBadges> Pinned = Weak.Pin();
			return Pinned.IsValid() ? Pinned->MakeBadgeIcon(Asset, Kind) : SNullWidget::NullWidget();
		}),
			FOnGenerateAssetViewExtraStateIndicators::CreateLambda([Weak, Kind](const FAssetData& Asset) -> TSharedRef<SWidget> {
				const TSharedPtr<FQuorvelContentBrowserBadges> Pinned = Weak.Pin();
				return Pinned.IsValid() ? Pinned->MakeBadgeToolTip(Asset, Kind) : SNullWidget::NullWidget();
			}));
		Badges.AddGeneratorHandle(Browser.AddAssetViewExtraStateGenerator(Generator));
	}
}
