#include "Picker/ModEntry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace
{
// The texts live in one block that moves with the entries: their views stay valid through a move,
// a swap and a move assignment, and a text past the block's room is refused instead of growing
// the block (which would leave the views behind).
TEST(ModEntries, TextsStayWithTheirEntriesAndNeverOutgrowTheirBlock)
{
    ModEntries entries;
    entries.Reset(2, 9);
    ModEntry first;
    first.id = entries.Keep(std::wstring(L"mod.a"));
    first.name = entries.Keep(L"");
    entries.Add(std::move(first));
    ModEntry second;
    second.id = entries.Keep(L"mod");
    entries.Add(std::move(second));
    EXPECT_THROW((void)entries.Keep(L"xy"), std::length_error);
    EXPECT_EQ(entries.Keep(L"z"), L"z") << "the last code unit of the block can be used";

    ModEntries moved(std::move(entries));
    ModEntries swapped;
    swapped.swap(moved);
    ModEntries assigned;
    assigned = std::move(swapped);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(moved.empty());
    EXPECT_TRUE(swapped.empty());
    ASSERT_EQ(assigned.size(), 2u);
    EXPECT_EQ(assigned[0].id, L"mod.a");
    EXPECT_TRUE(assigned[0].name.empty());
    EXPECT_EQ(assigned[1].id, L"mod");

    assigned.clear();
    EXPECT_TRUE(assigned.empty());
    EXPECT_THROW((void)assigned.Keep(L"a"), std::length_error) << "an emptied list has no room left";
}
} // namespace
