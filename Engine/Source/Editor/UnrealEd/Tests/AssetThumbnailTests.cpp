/*
 * Checks that a thumbnail's widget has the requested size and shows the asset's name, and how
 * thumbnails share the slots of one pool. The first test fills a pool of 64 and then goes one
 * over, so the order in which widgets are made decides which thumbnail loses its slot. The second
 * gives a record without an asset, which must still yield a widget of the right size.
 */
#include "EditorTestFixture.h"

#include "AssetThumbnail.h"
#include "Framework/Testing/WidgetHarness.h"
#include "Widgets/Layout/SBox.h"

namespace
{
	FAssetData Asset(int32 Index)
	{
		FAssetData Data;
		Data.AssetName = FName(*FString::Printf(TEXT("Mesh_%d"), Index));
		Data.PackageName = FName(*FString::Printf(TEXT("/Game/Mesh_%d"), Index));
		Data.ObjectPath = FName(*FString::Printf(TEXT("/Game/Mesh_%d.Mesh_%d"), Index, Index));
		return Data;
	}
}

TEST(AssetThumbnail, WidgetsHaveTheirSizeAndThePoolKeepsTheLatestSixtyFour)
{
	const TSharedRef<FAssetThumbnailPool> Pool = MakeShared<FAssetThumbnailPool>(64);
	TArray<TSharedRef<FAssetThumbnail>> Thumbnails;
	// 65 thumbnails now exist against 64 slots, yet that alone pushes none out: after 64 widgets
	// are made, index 0 is still rendered.
	for (int32 Index = 0; Index < 65; ++Index)
	{
		Thumbnails.Add(MakeShared<FAssetThumbnail>(Asset(Index), 48, 48, Pool));
	}
	const TSharedRef<SWidget> First = Thumbnails[0]->MakeThumbnailWidget();
	EXPECT_EQ(First->GetType(), FName(TEXT("SBox")));
	EXPECT_EQ(StaticCastSharedRef<SBox>(First)->GetWidthOverride(), 48.0f);
	EXPECT_EQ(StaticCastSharedRef<SBox>(First)->GetHeightOverride(), 48.0f);
	EXPECT_TRUE(FWidgetHarness(First).FindByText(TEXT("Mesh_0")).IsValid());

	// Index 0 was rendered first and the rest follow in order, so 0 is the oldest and 1 the next
	// oldest.
	for (int32 Index = 1; Index < 64; ++Index)
	{
		Thumbnails[Index]->MakeThumbnailWidget();
	}
	EXPECT_EQ(Pool->GetNumRendered(), 64);
	EXPECT_TRUE(Pool->IsRendered(*Thumbnails[0]));
	// The 65th takes the slot of the one rendered longest ago; rendering that again takes the next.
	Thumbnails[64]->MakeThumbnailWidget();
	EXPECT_EQ(Pool->GetNumRendered(), 64);
	EXPECT_FALSE(Pool->IsRendered(*Thumbnails[0]));
	EXPECT_TRUE(Pool->IsRendered(*Thumbnails[64]));
	Thumbnails[0]->MakeThumbnailWidget();
	EXPECT_TRUE(Pool->IsRendered(*Thumbnails[0]));
	EXPECT_FALSE(Pool->IsRendered(*Thumbnails[1]));
	// A thumbnail that goes away frees its slot.
	Thumbnails.RemoveAt(64);
	EXPECT_EQ(Pool->GetNumRendered(), 63);
}

TEST(AssetThumbnail, AnEmptyAssetRecordShowsAnEmptyThumbnailAndTakesNoSlot)
{
	const TSharedRef<FAssetThumbnailPool> Pool = MakeShared<FAssetThumbnailPool>(64);
	const TSharedRef<FAssetThumbnail> Thumbnail = MakeShared<FAssetThumbnail>(FAssetData(), 48, 48, Pool);
	const TSharedRef<SWidget> Widget = Thumbnail->MakeThumbnailWidget();
	EXPECT_EQ(StaticCastSharedRef<SBox>(Widget)->GetWidthOverride(), 48.0f);
	for (const TSharedRef<SWidget>& Shown : FWidgetHarness(Widget).Walk())
	{
		// The walk covers the whole widget tree; the message gives the type of the widget that
		// held text.
		EXPECT_TRUE(FWidgetHarness::GetText(Shown).IsEmpty()) << Utf8(Shown->GetTypeAsString());
	}
	EXPECT_EQ(Pool->GetNumRendered(), 0);
}
