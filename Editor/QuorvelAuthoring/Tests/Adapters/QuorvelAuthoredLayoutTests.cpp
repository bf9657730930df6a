/*
 * Builds the canonical text of an object by hand, property by property, and expects
 * CanonicalProperties to write the same text from its prepared layout. Sorting whole entries is
 * the slow but obvious way, which makes it the reference for the order the layout works out in
 * advance.
 */
#include "Adapters/QuorvelAuthoredLayout.h"
#include "Adapters/QuorvelCaptureScope.h"
#include "Adapters/QuorvelOwnedSource.h"
#include "Adapters/QuorvelPropertyCapture.h"
#include "Adapters/QuorvelSourceText.h"
#include "QuorvelAdapterTestAssets.h"
#include "QuorvelAdapterTestTypes.h"

#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

using namespace QuorvelAdapterTests;

// The layout leaves out what capture skips, gives each element of a fixed array its own slot, and
// orders the slots by their heads: the canonical text written in that order is the one of every
// entry built whole and sorted, with a capture scope and without one.
TEST(QuorvelAuthoredLayout, HeadOrderGivesTheSortedWholeEntries)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Layout"));
	UQuorvelCaptureTestPart* Part = NewObject<UQuorvelCaptureTestPart>(Asset, TEXT("Part"));
	Asset->Count = 4;
	Asset->Ratio = 0.75f;
	Asset->Label = TEXT("L\u00E9");
	Asset->Reference = Part;
	Asset->Numbers = {3, 1};
	// The keys are added out of order, and the numbers above aren't sorted either, so containers
	// with an order of their own pass through the comparison.
	Asset->Counts = {{TEXT("b"), 2}, {TEXT("a"), 1}};
	Asset->Slots[0] = 7;
	Asset->Slots[2] = 9;
	Asset->Parts = {Part, Asset};

	const QuorvelAssetAdapters::FAuthoredLayout Layout = QuorvelAssetAdapters::MakeAuthoredLayout(UQuorvelCaptureTestAsset::StaticClass());
	EXPECT_TRUE(Layout.bHeadsDecideOrder);
	TArray<FString> Entries;
	int32 SlotsElements = 0;
	for (TFieldIterator<FProperty> It(UQuorvelCaptureTestAsset::StaticClass()); It; ++It)
	{
		if (QuorvelAssetAdapters::IsSkippedProperty(*It))
		{
			continue;
		}
		// ArrayDim is 1 for an ordinary property and the element count for a fixed array, so Slots
		// adds three entries with the indices 0, 1 and 2.
		for (int32 Index = 0; Index < It->ArrayDim; ++Index)
		{
			FString Error;
			// An entry is name, index and value, each with its length in front, so text inside one
			// part can't be mistaken for the start of the next.
			FString Entry = QuorvelAssetAdapters::LengthPrefixed(It->GetName()) + QuorvelAssetAdapters::LengthPrefixed(FString::FromInt(Index));
			Entry += QuorvelAssetAdapters::LengthPrefixed(QuorvelAssetAdapters::CapturePropertyValue(*It, It->ContainerPtrToValuePtr<void>(Asset, Index), Asset, Asset, 0, Error));
			EXPECT_EQ(Error, FString());
			Entries.Add(Entry);
			SlotsElements += It->GetName() == TEXT("Slots") ? 1 : 0;
		}
	}
	EXPECT_EQ(SlotsElements, 3);
	EXPECT_EQ(Layout.Slots.Num(), Entries.Num());
	EXPECT_FALSE(Layout.Slots.ContainsByPredicate([](const QuorvelAssetAdapters::FAuthoredSlot& Slot) { return Slot.Property->GetName() == TEXT("Scratch"); }))
		<< "transient members have no slot";
	const FString Expected = QuorvelAssetAdapters::JoinCanonical(Entries);

	EXPECT_EQ(QuorvelAssetAdapters::CanonicalProperties(Asset, Asset), Expected) << "without a scope";
	// Has to outlive both calls below: the first runs with a fresh scope, the second can reuse
	// what the first left there.
	const QuorvelAssetAdapters::FCaptureScope Scope;
	EXPECT_EQ(QuorvelAssetAdapters::CanonicalProperties(Asset, Asset), Expected) << "in a scope";
	EXPECT_EQ(QuorvelAssetAdapters::CanonicalProperties(Asset, Asset), Expected) << "from the scope";
}
