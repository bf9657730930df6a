#include "Localization/QuorvelTextPlaceIndex.h"

#include <gtest/gtest.h>

#include <vector>

// Places whose values share a hash are told apart by their values: many values on few hashes make
// long probe runs that cross the end of the slots, and the index grows past what was reserved.
TEST(QuorvelTextPlaceIndex, FindsEachPlaceAmongSharedHashesAcrossGrowth)
{
	for (const int32 Reserved : {0, 100, 5000})
	{
		std::vector<int32> Values;
		FQuorvelTextPlaceIndex Index;
		Index.Reserve(Reserved);
		// The hash of a value: 13 values share each, and the hashes spread over the slots.
		const auto HashOf = [](int32 Value) { return uint32(Value / 13) * 0x9E3779B9u; };
		constexpr int32 Count = 3000;
		for (int32 Value = 0; Value < Count; ++Value)
		{
			const int32 Place = int32(Values.size());
			Values.push_back(Value);
			const auto Matches = [&Values, Value](int32 Other) { return Values[Other] == Value; };
			ASSERT_EQ(Index.FindOrAdd(HashOf(Value), Place, Matches), INDEX_NONE) << Reserved << " / " << Value;
			// Adding the same value again finds the first place and stores nothing.
			Values.push_back(Value);
			ASSERT_EQ(Index.FindOrAdd(HashOf(Value), Place + 1, Matches), Place) << Reserved << " / " << Value;
		}
		EXPECT_EQ(Index.Num(), Count) << Reserved;
		for (int32 Value = 0; Value < Count; ++Value)
		{
			const int32 Found = Index.Find(HashOf(Value), [&Values, Value](int32 Other) { return Values[Other] == Value; });
			ASSERT_EQ(Found, Value * 2) << Reserved << " / " << Value;
		}
		for (const int32 Missing : {-1, Count, Count + 13})
		{
			EXPECT_EQ(Index.Find(HashOf(Missing), [&Values, Missing](int32 Other) { return Values[Other] == Missing; }), INDEX_NONE) << Reserved;
		}
	}
	EXPECT_EQ(FQuorvelTextPlaceIndex().Find(0, [](int32) { return true; }), INDEX_NONE);
}
