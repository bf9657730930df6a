/*
 * Shows a Mod's packaging content in a searchable list and changes its manual references. Refresh
 * collects Items and the parallel ItemPaths, ApplyFilter narrows them to VisibleItems, which the
 * list view displays, and the chosen row becomes SelectedItem, which the details column reads
 * through lambdas. Adding and removing start from the project file's current list, not from Items,
 * and hand the whole new list to OnSaveSelection; the panel writes no file itself.
 */
#include "Panels/QuorvelPackagingPanel.h"

#include "Common/QuorvelEditorTexts.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "AssetThumbnail.h"
#include "ContentBrowserModule.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Styling/AppStyle.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/Layout/SSplitter.h"
#include "Widgets/SBoxPanel.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::PackagingPanel;
	using QuorvelEditorTexts::Make;

	constexpr int64 MaxProjectBytes = 1024 * 1024;
	constexpr uint32 ThumbnailSize = 48;

	FSlateFontInfo Font(const TCHAR* Name, int32 Size)
	{
		// The style's font is held by value, so setting the size leaves the shared editor style
		// alone.
		FSlateFontInfo Info = FAppStyle::GetFontStyle(Name);
		Info.Size = Size;
		return Info;
	}

	FText KindText(const FQuorvelPackagingItem& Item)
	{
		return Make(Item.bDirect ? Texts::Direct : Texts::Indirect);
	}

	FText DeliveryText(const FQuorvelPackagingItem& Item)
	{
		return Make(Item.bIncludedInMod ? Texts::InMod : Texts::InGame);
	}

	bool ListsIgnoringCase(const TArray<FString>& List, const FString& Name)
	{
		return List.ContainsByPredicate([&Name](const FString& Known) { return Known.Equals(Name, ESearchCase::IgnoreCase); });
	}
}

void SQuorvelPackagingPanel::Construct(const FArguments& InArgs)
{
	ModProjectFile = InArgs._ModProjectFile;
	CanModifyAttribute = InArgs._CanModify;
	OnSaveSelection = InArgs._OnSaveSelection;
	// One pool, sized for 64 thumbnails, is shared by the rows that MakeThumbnail serves.
	ThumbnailPool = MakeShared<FAssetThumbnailPool>(64);

	const TSharedRef<SHorizontalBox> Filters = SNew(SHorizontalBox);
	// The numbers are what ApplyFilter tests: 0 for all, 1 for direct, 2 for indirect.
	Filters->AddSlot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))[MakeFilterBox(0, Make(Texts::All))];
	Filters->AddSlot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))[MakeFilterBox(1, Make(Texts::Direct))];
	Filters->AddSlot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 12.0f, 0.0f))[MakeFilterBox(2, Make(Texts::Indirect))];
	Filters->AddSlot().FillWidth(1.0f)
	[
		SNew(SSearchBox)
		.Tag(TEXT("Quorvel.Packaging.Search"))
		.HintText(Make(Texts::Search))
		.OnTextChanged_Lambda([this](const FText& Text) {
			SearchText = Text.ToString();
			ApplyFilter();
		})
	];

	// The list view keeps a pointer to VisibleItems, so that array must stay a member, changed in
	// place; the view learns of a change through RequestListRefresh. Multiple selection lets one
	// click remove several references.
	SAssignNew(PackageList, SListView<FItemPtr>)
		.Tag(TEXT("Quorvel.Packaging.List"))
		.ListItemsSource(&VisibleItems)
		.SelectionMode(ESelectionMode::Multi)
		.ItemHeight(64.0f)
		.OnGenerateRow_Lambda([this](FItemPtr Item, const TSharedRef<STableViewBase>& Owner) { return MakePackageRow(Item, Owner); })
		.OnSelectionChanged_Lambda([this](FItemPtr Item, ESelectInfo::Type Info) { OnSelectionChanged(Item, Info); });

	ChildSlot
	[
		SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Panel")))
		.Padding(FMargin(12.0f))
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(Make(Texts::Title)).Font(Font(TEXT("NormalFontBold"), 20))]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 8.0f))
			[
				SNew(STextBlock).Text(Make(Texts::Description)).TextStyle(&FAppStyle::GetWidgetStyle<FTextBlockStyle>(TEXT("NormalText.Subdued"))).AutoWrapText(true)
			]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("ToolPanel.GroupBorder"))).Padding(FMargin(6.0f))
				[
					SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
					[
						SNew(SButton)
						.Tag(TEXT("Quorvel.Packaging.Add"))
						.Text(Make(Texts::AddSelected))
						.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("PrimaryButton")))
						.IsEnabled_Lambda([this]() { return CanModify(); })
						.OnClicked_Lambda([this]() { return AddSelectedAssets(); })
					]
					+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
					[
						SNew(SButton)
						.Tag(TEXT("Quorvel.Packaging.Remove"))
						.Text(Make(Texts::RemoveSelected))
						.IsEnabled_Lambda([this]() { return CanRemoveManualReferences(); })
						.OnClicked_Lambda([this]() { return RemoveManualReferences(); })
					]
					+ SHorizontalBox::Slot().AutoWidth()
					[
						SNew(SButton).Tag(TEXT("Quorvel.Packaging.Refresh")).Text(Make(Texts::Refresh)).OnClicked_Lambda([this]() {
							Refresh();
							return FReply::Handled();
						})
					]
				]
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 8.0f))[Filters]
			+ SVerticalBox::Slot().FillHeight(1.0f)
			[
				SNew(SSplitter)
				+ SSplitter::Slot().Value(0.72f)
				[
					SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Recessed")))
					[
						SNew(SVerticalBox)
						+ SVerticalBox::Slot().AutoHeight()
						[
							SNew(SHorizontalBox)
							+ SHorizontalBox::Slot().FillWidth(1.0f)[SNew(STextBlock).Text(Make(Texts::AssetColumn))]
							+ SHorizontalBox::Slot().AutoWidth()[SNew(SBox).WidthOverride(100.0f)[SNew(STextBlock).Text(Make(Texts::ReferenceColumn))]]
							+ SHorizontalBox::Slot().AutoWidth()[SNew(SBox).WidthOverride(120.0f)[SNew(STextBlock).Text(Make(Texts::DeliveryColumn))]]
						]
						+ SVerticalBox::Slot().FillHeight(1.0f)[PackageList.ToSharedRef()]
					]
				]
				+ SSplitter::Slot().Value(0.28f)[SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Recessed")))[MakeDetails()]]
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 6.0f, 0.0f, 0.0f))
			[
				SNew(STextBlock)
				.Tag(TEXT("Quorvel.Packaging.Status"))
				.Text_Lambda([this]() { return StatusText; })
				.TextStyle(&FAppStyle::GetWidgetStyle<FTextBlockStyle>(TEXT("NormalText.Subdued")))
			]
		]
	];
	Refresh();
}

// Makes the check boxes behave as one choice: each shows as checked only while ReferenceFilter
// equals its number, and the new state it is given is ignored. Clicking the box that is already
// checked therefore leaves it checked.
TSharedRef<SWidget> SQuorvelPackagingPanel::MakeFilterBox(int32 Filter, const FText& Label)
{
	return SNew(SCheckBox)
		.Tag(*FString::Printf(TEXT("Quorvel.Packaging.Filter%d"), Filter))
		.Style(&FAppStyle::GetWidgetStyle<FCheckBoxStyle>(TEXT("DetailsView.SectionButton")))
		.IsChecked_Lambda([this, Filter]() { return ReferenceFilter == Filter ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
		.OnCheckStateChanged_Lambda([this, Filter](ECheckBoxState) {
			ReferenceFilter = Filter;
			ApplyFilter();
		})
		[
			SNew(STextBlock).Text(Label)
		];
}

// Builds the details column once; the lambdas read SelectedItem anew, so a new selection needs no
// rebuild. Each one tests the pointer first, because with no row chosen it is null: the path line
// then shows a prompt and the others stay empty.
TSharedRef<SWidget> SQuorvelPackagingPanel::MakeDetails()
{
	const FTextBlockStyle* Subdued = &FAppStyle::GetWidgetStyle<FTextBlockStyle>(TEXT("NormalText.Subdued"));
	return SNew(SScrollBox)
		+ SScrollBox::Slot().Padding(FMargin(10.0f))
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 6.0f))[SNew(STextBlock).Text(Make(Texts::Details)).Font(Font(TEXT("NormalFontBold"), 14))]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock).Tag(TEXT("Quorvel.Packaging.DetailPath")).AutoWrapText(true).Text_Lambda([this]() {
					return SelectedItem.IsValid() ? FText::FromString(SelectedItem->PackagePath) : Make(Texts::ChooseRow);
				})
			]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock).Tag(TEXT("Quorvel.Packaging.DetailOrigin")).TextStyle(Subdued).Text_Lambda([this]() {
					return SelectedItem.IsValid() ? GetOriginText(SelectedItem) : FText::GetEmpty();
				})
			]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock).Tag(TEXT("Quorvel.Packaging.DetailDelivery")).Text_Lambda([this]() {
					return SelectedItem.IsValid() ? DeliveryText(*SelectedItem) : FText::GetEmpty();
				})
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 8.0f, 0.0f, 2.0f))[SNew(STextBlock).Text(Make(Texts::ReferencedBy)).Font(Font(TEXT("NormalFontBold"), 10))]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock).Tag(TEXT("Quorvel.Packaging.DetailReferencers")).TextStyle(Subdued).AutoWrapText(true).Text_Lambda([this]() {
					return SelectedItem.IsValid() ? FText::FromString(FString::Join(SelectedItem->ReferencedBy, TEXT("\n"))) : FText::GetEmpty();
				})
			]
		];
}

FText SQuorvelPackagingPanel::GetOriginText(const FItemPtr& Item) const
{
	// Automatic wins over manual: an entry class's package that is also in additionalAssets reads
	// as automatic. With neither flag, the package was only reached through dependencies.
	return Make(Item->bAutomatic ? Texts::Automatic : Item->bManual ? Texts::Manual : Texts::Indirect);
}

void SQuorvelPackagingPanel::Refresh()
{
	const UQuorvelSettings* Settings = GetDefault<UQuorvelSettings>();
	// TryLoad loads the Contract at once when it is not in memory, and Cast gives null for an
	// asset of another type.
	const UQuorvelContract* Contract = Settings->ContractAsset.IsNull() ? nullptr : Cast<UQuorvelContract>(Settings->ContractAsset.TryLoad());
	FString Error;
	// A missing Contract skips the collection and leaves Error empty, which is how the status
	// below tells it from a failed collection.
	bCollected = Contract != nullptr && QuorvelPackaging::CollectPackagingItems(ModProjectFile, *Contract, Items, Error);
	if (!bCollected)
	{
		StatusText = Error.IsEmpty() ? Make(Texts::NoContract) : FText::FromString(Error);
	}
	// ItemPaths[i] must be the path of Items[i], since ApplyFilter uses one index for both.
	// Rebuild it whenever Items changes.
	ItemPaths.Reset(Items.Num());
	for (const FItemPtr& Item : Items)
	{
		ItemPaths.Add(Item->PackagePath);
	}
	ApplyFilter();
}

void SQuorvelPackagingPanel::ApplyFilter()
{
	// The search runs over the paths side by side, so a keystroke over a large Mod costs about a
	// plain scan of them; only the matches are visited.
	VisibleItems.Reset();
	for (int32 Index = 0; Index < ItemPaths.Num(); ++Index)
	{
		// Matches anywhere in the path, so "maps" finds "/MyMod/Maps/Arena"; an empty search lets
		// everything through.
		if (!SearchText.IsEmpty() && !ItemPaths[Index].Contains(SearchText, ESearchCase::IgnoreCase))
		{
			continue;
		}
		const FItemPtr& Item = Items[Index];
		// Filter 1 makes the left side true and keeps direct items; filter 2 makes it false and
		// keeps the indirect ones.
		if (ReferenceFilter == 0 || (ReferenceFilter == 1) == Item->bDirect)
		{
			VisibleItems.Add(Item);
		}
	}
	// Contains compares pointers. A collection makes new items, so after it the details are
	// cleared even when the same package is still listed.
	if (SelectedItem.IsValid() && !VisibleItems.Contains(SelectedItem))
	{
		SelectedItem.Reset();
	}
	// Skipped after a failed collection, so a count does not replace the error text set by
	// Refresh.
	if (bCollected)
	{
		StatusText = FText::Format(Make(Texts::Count), FText::AsNumber(VisibleItems.Num()));
	}
	if (PackageList.IsValid())
	{
		PackageList->RequestListRefresh();
	}
}

// Reads the list to be changed straight from the project file. Entries that the collection leaves
// out, such as texts that are no valid name, stay in it and survive a save. publishedMaps is not
// read, so it adds nothing to the list.
bool SQuorvelPackagingPanel::ReadManualReferences(TArray<FString>& OutList, FString& OutPluginName, FString& OutError) const
{
	TSharedPtr<FJsonObject> Project;
	if (!QuorvelFiles::ReadJson(ModProjectFile, MaxProjectBytes, Project, OutError))
	{
		return false;
	}
	OutList = QuorvelPackaging::ReadUniqueStrings(*Project, TEXT("additionalAssets"));
	Project->TryGetStringField(TEXT("pluginName"), OutPluginName);
	return true;
}

// Adds the packages of the Content Browser's selected assets to the list. Assets outside the Mod,
// in its internal folder or already listed are passed over, and the check sees additions made in
// the same loop, so two assets of one package add it once.
FReply SQuorvelPackagingPanel::AddSelectedAssets()
{
	if (!CanModify())
	{
		return FReply::Handled();
	}
	TArray<FAssetData> Selected;
	FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser")).Get().GetSelectedAssets(Selected);
	TArray<FString> List;
	FString PluginName, Error;
	if (!ReadManualReferences(List, PluginName, Error))
	{
		StatusText = FText::FromString(Error);
		return FReply::Handled();
	}
	for (const FAssetData& Asset : Selected)
	{
		const FString Package = Asset.PackageName.ToString();
		if (QuorvelPackaging::IsModContentAsset(Asset, PluginName) && !ListsIgnoringCase(List, Package))
		{
			List.Add(Package);
		}
	}
	if (Selected.IsEmpty())
	{
		StatusText = Make(Texts::ChooseAssets);
		return FReply::Handled();
	}
	// The receiver gets the complete list, not just the additions. Without a bound handler nothing
	// happens. The view is not updated here; Refresh does that.
	OnSaveSelection.ExecuteIfBound(List);
	return FReply::Handled();
}

FReply SQuorvelPackagingPanel::RemoveManualReferences()
{
	TArray<FString> List;
	FString PluginName, Error;
	if (!CanModify() || !ReadManualReferences(List, PluginName, Error))
	{
		return FReply::Handled();
	}
	for (const FItemPtr& Item : PackageList->GetSelectedItems())
	{
		// Rows without the flag are left alone in a mixed selection. A package that is manual
		// through publishedMaps alone matches nothing in the list and stays.
		if (Item->bManual)
		{
			List.RemoveAll([&Item](const FString& Entry) { return Entry.Equals(Item->PackagePath, ESearchCase::IgnoreCase); });
		}
	}
	OnSaveSelection.ExecuteIfBound(List);
	return FReply::Handled();
}

// One manual reference among the selected rows is enough, since RemoveManualReferences passes over
// the rest.
bool SQuorvelPackagingPanel::CanRemoveManualReferences() const
{
	return CanModify() && PackageList.IsValid() && PackageList->GetSelectedItems().ContainsByPredicate([](const FItemPtr& Item) { return Item->bManual; });
}

void SQuorvelPackagingPanel::OnSelectionChanged(FItemPtr Item, ESelectInfo::Type)
{
	// Null when the selection is cleared. With several rows selected, the details follow the item
	// of the latest change.
	SelectedItem = Item;
}

// Builds one row from plain values rather than lambdas, which works because an item is not changed
// after its collection and a new collection makes new items.
TSharedRef<ITableRow> SQuorvelPackagingPanel::MakePackageRow(FItemPtr Item, const TSharedRef<STableViewBase>& Owner)
{
	const FTextBlockStyle* Subdued = &FAppStyle::GetWidgetStyle<FTextBlockStyle>(TEXT("NormalText.Subdued"));
	// Left empty for an indirect item, because KindText prints that word just above it.
	const FText Origin = Item->bAutomatic ? Make(Texts::Automatic) : Item->bManual ? Make(Texts::Manual) : FText::GetEmpty();
	// The columns 100 and 120 wide match the header built in Construct, so change them together.
	return SNew(STableRow<FItemPtr>, Owner)
		.Padding(FMargin(0.0f, 2.0f))
		.ToolTipText(FText::FromString(FString::Join(Item->ReferencedBy, TEXT("\n"))))
		[
			SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Panel"))).Padding(FMargin(8.0f, 6.0f))
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
				[
					SNew(SBox).WidthOverride(float(ThumbnailSize)).HeightOverride(float(ThumbnailSize))[MakeThumbnail(Item->PackagePath)]
				]
				+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
				[
					SNew(SVerticalBox)
					+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(FPaths::GetBaseFilename(Item->PackagePath))).Font(Font(TEXT("NormalFontBold"), 11))]
					+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(Item->PackagePath)).TextStyle(Subdued).Font(Font(TEXT("NormalFont"), 9))]
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
				[
					SNew(SBox).WidthOverride(100.0f)
					[
						SNew(SVerticalBox)
						+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(KindText(*Item))]
						+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(Origin).TextStyle(Subdued)]
					]
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)[SNew(SBox).WidthOverride(120.0f)[SNew(STextBlock).Text(DeliveryText(*Item))]]
			]
		];
}

TSharedRef<SWidget> SQuorvelPackagingPanel::MakeThumbnail(const FString& PackagePath) const
{
	// The list comes from the Mod's project file: a text that cannot be a name has no assets.
	TArray<FAssetData> Assets;
	if (QuorvelFiles::IsEngineName(PackagePath))
	{
		IAssetRegistry::Get().GetAssetsByPackageName(FName(*PackagePath), Assets);
	}
	// A package with no known asset gets an empty FAssetData, so the row keeps its picture box; of
	// several assets the first stands for the package.
	const TSharedRef<FAssetThumbnail> Thumbnail =
		MakeShared<FAssetThumbnail>(Assets.IsEmpty() ? FAssetData() : Assets[0], ThumbnailSize, ThumbnailSize, ThumbnailPool);
	return Thumbnail->MakeThumbnailWidget();
}
