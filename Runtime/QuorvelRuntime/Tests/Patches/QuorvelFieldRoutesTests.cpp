/*
 * Follows patched values through the field routes: what a row holds while several Mods set the
 * same field, and what comes back when they go. Each patched field has one route in a registry
 * shared by the process, and a route holds an entry for each owner and Mod that sets the field.
 * The entry with the lowest load order supplies the value, whatever the order of applying, and
 * without entries the baseline returns. The tests apply patches for one or two subsystems, remove
 * Mods or whole owners, and compare the rows. Several also save the table before and after and
 * expect identical bytes. As the registry is shared, each test must leave it without routes.
 */
#include "QuorvelDataTablePatches.h"

#include "QuorvelDataTableFixture.h"
#include "QuorvelSubsystem.h"
#include "QuorvelTableTestTypes.h"
#include "QuorvelTestSupport.h"
#include "Patches/QuorvelDataTablePatchTexts.h"
#include "Patches/QuorvelFieldRoutes.h"

#include "Engine/DataTable.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace Messages = QuorvelDataTablePatchMessages;

namespace
{
	// The table's package as the package writer saves it.
	std::vector<uint8> SavedTable(const FQuorvelDataTableFixture& F, const FScopedTempDir& Temp)
	{
		// Each call overwrites the same file, so the bytes are read out before returning.
		const FString File = Temp / TEXT("Table.uasset");
		EXPECT_TRUE(UPackage::SavePackage(F.Table->GetOutermost(), F.Table, RF_Standalone, *File));
		return ReadBytes(File);
	}

	// A missing row gives a static default row, which keeps the returned reference valid. The
	// caller cannot tell it from a real row with default values, so tests that care whether a row
	// exists ask the table directly.
	const FQuorvelTestRow& Row(const FQuorvelDataTableFixture& F, const TCHAR* Name)
	{
		const FQuorvelTestRow* Found = F.Table->FindRow<FQuorvelTestRow>(Name, TEXT("test"), false);
		static const FQuorvelTestRow Missing{};
		return Found != nullptr ? *Found : Missing;
	}

	// Reports the refusal's text here and returns the result, so that a caller can stop its test
	// with ASSERT_TRUE. A lower Order wins over a higher one.
	bool Apply(UQuorvelSubsystem* Owner, const TCHAR* ModId, int32 Order, const UQuorvelDataTablePatch* Patch, const FQuorvelDataTableFixture& F)
	{
		FString Error;
		const bool bOk = QuorvelDataTablePatches::Apply(Owner, ModId, Order, Patch, F.Contract, Error);
		EXPECT_TRUE(bOk) << ToUtf8(Error);
		return bOk;
	}

	// Removes whatever a test left routed, so the next test starts clean.
	struct FRouteCleanup
	{
		TArray<UQuorvelSubsystem*> Owners;
		~FRouteCleanup()
		{
			for (UQuorvelSubsystem* Owner : Owners)
			{
				QuorvelDataTablePatches::RemoveOwner(Owner);
			}
		}
		UQuorvelSubsystem* Make()
		{
			UQuorvelSubsystem* Owner = NewObject<UQuorvelSubsystem>();
			// Rooted, so that a garbage collection during a test cannot take an owner that is
			// still in use.
			Owner->AddToRoot();
			Owners.Add(Owner);
			return Owner;
		}
	};
}

// The loser is applied first on purpose, so the winner is decided by load order and not by time.
// Removing the winner must bring back the loser's value, and removing both must bring back the
// table as it was.
TEST(QuorvelFieldRoutes, TheFirstModInLoadOrderWinsAndRemovalWritesBackTheNextValue)
{
	FScopedTempDir Temp;
	FRouteCleanup Cleanup;
	FQuorvelDataTableFixture F;
	// Taken before any patch, as the bytes to return to at the end.
	const std::vector<uint8> Pristine = SavedTable(F, Temp);
	UQuorvelDataTablePatch* A = F.MakePatch(1, {QuorvelCell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("11"))});
	UQuorvelDataTablePatch* B = F.MakePatch(2,
		{QuorvelCell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("22")), QuorvelCell(TEXT("Sword"), TEXT("Stats.Speed"), TEXT("float"), TEXT("4.5"))});
	UQuorvelSubsystem* Owner = Cleanup.Make();

	ASSERT_TRUE(Apply(Owner, TEXT("mod.b"), 1, B, F));
	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, A, F));
	EXPECT_EQ(Row(F, TEXT("Sword")).Count, 11);
	// Only the second Mod sets Speed, so its value stands although that Mod loses on Count.
	EXPECT_EQ(Row(F, TEXT("Sword")).Stats.Speed, 4.5f);
	EXPECT_EQ(*F.Changes, 2) << "one announcement per applied patch";

	const TArray<FQuorvelConflictInfo> Conflicts = QuorvelDataTablePatches::Conflicts(Owner);
	// Two fields are patched but only Count has two Mods, so there is one conflict.
	ASSERT_EQ(Conflicts.Num(), 1);
	EXPECT_EQ(ToUtf8(Conflicts[0].PackagePath), ToUtf8(F.Table->GetPathName() + TEXT("::Sword::Count")));
	EXPECT_EQ(ToUtf8(Conflicts[0].Description), ToUtf8(Messages::Conflict));
	// Listed in load order, although mod.b was applied first.
	EXPECT_EQ(Conflicts[0].ModIds, (TArray<FString>{TEXT("mod.a"), TEXT("mod.b")}));
	EXPECT_EQ(ToUtf8(Conflicts[0].WinningModId), "mod.a");
	EXPECT_TRUE(QuorvelDataTablePatches::Conflicts(NewObject<UQuorvelSubsystem>()).IsEmpty()) << "only the owner's Mods";

	// The Mod is found although its id is spelled in other letter case.
	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, TEXT("MOD.A")));
	EXPECT_EQ(Row(F, TEXT("Sword")).Count, 22) << "B's value";
	EXPECT_EQ(*F.Changes, 3);
	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, TEXT("mod.b")));
	// With the last entry gone both fields return to their baselines, 7 and 1.5, and not to a
	// value some Mod wrote.
	EXPECT_EQ(Row(F, TEXT("Sword")).Count, 7);
	EXPECT_EQ(Row(F, TEXT("Sword")).Stats.Speed, 1.5f);
	EXPECT_EQ(SavedTable(F, Temp), Pristine) << "the table saves as before";
	EXPECT_TRUE(FQuorvelFieldRouteRegistry::Get().Routes.IsEmpty());
}

// Each write is the winner's value, whichever Mod's patch comes last: numbers, enums and names
// (plain data and not) alike, and a Mod applied again keeps its first values.
TEST(QuorvelFieldRoutes, EveryWriteIsTheWinnersValueWhateverTheOrderOfApplying)
{
	FRouteCleanup Cleanup;
	FQuorvelDataTableFixture F;
	// Sets one field of each of four kinds on the same row. The asset name is a parameter because
	// the first Mod needs two different patches under one GUID.
	const auto Make = [&F](uint32 Guid, const TCHAR* Count, const TCHAR* Weight, const TCHAR* Grade, const TCHAR* Tag, const TCHAR* Name) {
		return F.MakePatch(Guid,
			{QuorvelCell(TEXT("Shield"), TEXT("Count"), TEXT("int32"), Count), QuorvelCell(TEXT("Shield"), TEXT("Weight"), TEXT("float"), Weight),
				QuorvelCell(TEXT("Shield"), TEXT("Grade"), TEXT("EQuorvelTestGrade"), Grade), QuorvelCell(TEXT("Shield"), TEXT("Tag"), TEXT("FName"), Tag)},
			Name);
	};
	UQuorvelDataTablePatch* A = Make(1, TEXT("11"), TEXT("1.25"), TEXT("Epic"), TEXT("First"), TEXT("DP_Items"));
	UQuorvelDataTablePatch* B = Make(2, TEXT("22"), TEXT("2.5"), TEXT("Rare"), TEXT("Second"), TEXT("DP_Items"));
	// Belongs to the same Mod as the first patch but has other values, so a test can tell which of
	// the two patches supplied what the row holds.
	UQuorvelDataTablePatch* AAgain = Make(1, TEXT("33"), TEXT("3.75"), TEXT("Common"), TEXT("Third"), TEXT("DP_Again"));
	UQuorvelSubsystem* Owner = Cleanup.Make();
	const auto Expect = [&F](int32 Count, float Weight, EQuorvelTestGrade Grade, const TCHAR* Tag, const char* Step) {
		const FQuorvelTestRow& Shield = Row(F, TEXT("Shield"));
		EXPECT_EQ(Shield.Count, Count) << Step;
		EXPECT_EQ(Shield.Weight, Weight) << Step;
		EXPECT_EQ(Shield.Grade, Grade) << Step;
		EXPECT_EQ(Shield.Tag, FName(Tag)) << Step;
	};

	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, A, F));
	Expect(11, 1.25f, EQuorvelTestGrade::Epic, TEXT("First"), "the first Mod");
	ASSERT_TRUE(Apply(Owner, TEXT("mod.b"), 1, B, F));
	Expect(11, 1.25f, EQuorvelTestGrade::Epic, TEXT("First"), "a later Mod that loses");
	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, AAgain, F));
	// The Mod already has its entries, so a second apply leaves 11 in place and does not bring in
	// 33.
	Expect(11, 1.25f, EQuorvelTestGrade::Epic, TEXT("First"), "the same Mod again");
	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, TEXT("mod.a")));
	Expect(22, 2.5f, EQuorvelTestGrade::Rare, TEXT("Second"), "the next Mod");
	// The removal dropped the Mod's entries, so this time the values of the new patch are taken:
	// 33 replaces 22.
	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, AAgain, F));
	Expect(33, 3.75f, EQuorvelTestGrade::Common, TEXT("Third"), "a Mod that wins again");
	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, TEXT("mod.a")));
	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, TEXT("mod.b")));
	// The baseline Tag is None, which is what an FName made from an empty text yields.
	Expect(7, 0.5f, EQuorvelTestGrade::Common, TEXT(""), "the baseline");
}

// A baseline of zero, empty or None could be taken for no baseline at all. Each field is first
// changed to something else, so a value that is not written back shows up.
TEST(QuorvelFieldRoutes, BaselinesComeBackWholeForZeroEmptyAndNoneValues)
{
	FScopedTempDir Temp;
	FRouteCleanup Cleanup;
	FQuorvelDataTableFixture F;
	// Shield starts with zero, empty and None values: a zero count, no tag, no levels, no mesh.
	FQuorvelTestRow* Shield = F.Table->FindRow<FQuorvelTestRow>(TEXT("Shield"), TEXT("test"));
	// Written straight to the row, as the fixture's count is 7. It must come before the save
	// below, so that zero is part of the state to return to.
	Shield->Count = 0;
	const std::vector<uint8> Pristine = SavedTable(F, Temp);
	UObject* Own = F.MakeModAsset(1, TEXT("SM_Own"));
	UQuorvelDataTablePatch* Patch = F.MakePatch(1, {
		QuorvelCell(TEXT("Shield"), TEXT("Count"), TEXT("int32"), TEXT("3")),
		QuorvelCell(TEXT("Shield"), TEXT("Tag"), TEXT("FName"), TEXT("Heavy")),
		QuorvelCell(TEXT("Shield"), TEXT("Levels"), TEXT("TArray"), TEXT("(4,5)")),
		QuorvelCell(TEXT("Shield"), TEXT("Mesh"), TEXT("TSoftObjectPtr<UObject>"), Own->GetPathName()),
		QuorvelCell(TEXT("Shield"), TEXT("Limits"), TEXT("TMap"), TEXT("((\"Hp\",9))")),
	});
	// The Mesh cell refers to this asset, and a patch may refer only to what it lists.
	Patch->ReferencedAssets.Add(FSoftObjectPath(Own));
	UQuorvelSubsystem* Owner = Cleanup.Make();
	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, Patch, F));
	// The row pointer from before the patch is still used here and after the removal, which relies
	// on values being written into the existing row in place.
	EXPECT_EQ(Shield->Count, 3);
	EXPECT_EQ(Shield->Tag, FName(TEXT("Heavy")));
	EXPECT_EQ(Shield->Levels.Num(), 2);
	EXPECT_EQ(Shield->Mesh.ToSoftObjectPath(), FSoftObjectPath(Own));
	EXPECT_EQ(Shield->Limits.Num(), 1);

	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, TEXT("mod.a")));
	EXPECT_EQ(Shield->Count, 0);
	EXPECT_TRUE(Shield->Tag.IsNone());
	EXPECT_EQ(Shield->Levels.Num(), 0);
	EXPECT_TRUE(Shield->Mesh.ToSoftObjectPath().IsNull());
	EXPECT_EQ(Shield->Limits.Num(), 0);
	// The saved bytes also cover the fields that are not compared one by one above.
	EXPECT_EQ(SavedTable(F, Temp), Pristine);
}

// A row that a patch creates is shared by the owners that patch it. Removing a Mod only resets
// values; the row itself goes when the last owner with a field in it is removed.
TEST(QuorvelFieldRoutes, AddedRowsStayUntilTheLastOwnerThatNeedsThemEnds)
{
	FScopedTempDir Temp;
	FRouteCleanup Cleanup;
	FQuorvelDataTableFixture F;
	const std::vector<uint8> Pristine = SavedTable(F, Temp);
	// Two cells for one missing row, so the row must be created for the first and found again for
	// the second.
	UQuorvelDataTablePatch* C = F.MakePatch(3,
		{QuorvelCell(TEXT("Bow"), TEXT("Count"), TEXT("int32"), TEXT("2")), QuorvelCell(TEXT("Bow"), TEXT("Tag"), TEXT("FName"), TEXT("Ranged"))});
	UQuorvelDataTablePatch* Other = F.MakePatch(4, {QuorvelCell(TEXT("Bow"), TEXT("Weight"), TEXT("float"), TEXT("3"))});
	UQuorvelSubsystem* First = Cleanup.Make();
	UQuorvelSubsystem* Second = Cleanup.Make();

	ASSERT_TRUE(Apply(First, TEXT("mod.c"), 0, C, F));
	// The new row comes after the existing ones, and appears once although two cells name it.
	EXPECT_EQ(F.Table->GetRowNames(), (TArray<FName>{TEXT("Sword"), TEXT("Shield"), TEXT("Bow")})) << "the row is added once";
	EXPECT_EQ(Row(F, TEXT("Bow")).Count, 2);
	for (const TUniquePtr<FQuorvelFieldRoute>& Route : FQuorvelFieldRouteRegistry::Get().Routes)
	{
		EXPECT_TRUE(Route->bAddedRow) << ToUtf8(Route->KeyText());
	}
	ASSERT_TRUE(Apply(First, TEXT("mod.c"), 0, C, F));
	// A route's key text is the table path, the row and the field, joined by double colons. The
	// pointer is good only while the route exists, so it is not used after the removals below.
	const FQuorvelFieldRoute* BowCount = FQuorvelFieldRouteRegistry::Get().FindByText(F.Table->GetPathName() + TEXT("::Bow::Count"));
	ASSERT_NE(BowCount, nullptr);
	EXPECT_EQ(BowCount->Entries.Num(), 1) << "applying again adds nothing";
	ASSERT_TRUE(Apply(Second, TEXT("mod.d"), 0, Other, F));
	// The same Mod id under another owner. Entries are kept apart by owner, so this adds one of
	// its own and does not count as applying again.
	ASSERT_TRUE(Apply(Second, TEXT("mod.c"), 0, C, F));

	// False means that the Mod's values are out but something it added remains. Callers turn this
	// into a request for a restart.
	EXPECT_FALSE(QuorvelDataTablePatches::RemoveMod(First, TEXT("mod.c"))) << "a restart is needed to be rid of the row";
	EXPECT_NE(F.Table->FindRowUnchecked(TEXT("Bow")), nullptr);
	EXPECT_EQ(Row(F, TEXT("Bow")).Count, 2) << "the second owner's C still wins";

	// The first owner has no values left here, but its ending must not take the row from the
	// second.
	QuorvelDataTablePatches::RemoveOwner(First);
	EXPECT_NE(F.Table->FindRowUnchecked(TEXT("Bow")), nullptr) << "the second owner still needs the row";
	QuorvelDataTablePatches::RemoveOwner(Second);
	EXPECT_EQ(F.Table->FindRowUnchecked(TEXT("Bow")), nullptr);
	EXPECT_TRUE(FQuorvelFieldRouteRegistry::Get().Routes.IsEmpty());
	EXPECT_EQ(SavedTable(F, Temp), Pristine);
}

// The row is created for the first owner, and the second then patches a field the first never set.
// When the second ends, that field must be reset although the row itself stays.
TEST(QuorvelFieldRoutes, EndingOneOfTwoOwnersOfAnAddedRowWritesTheBaselineToItsOwnFields)
{
	FRouteCleanup Cleanup;
	FQuorvelDataTableFixture F;
	UQuorvelDataTablePatch* OnlyFirst = F.MakePatch(3, {QuorvelCell(TEXT("Bow"), TEXT("Count"), TEXT("int32"), TEXT("2"))});
	UQuorvelDataTablePatch* OnlySecond = F.MakePatch(4, {QuorvelCell(TEXT("Bow"), TEXT("Tag"), TEXT("FName"), TEXT("Ranged"))});
	UQuorvelSubsystem* First = Cleanup.Make();
	UQuorvelSubsystem* Second = Cleanup.Make();
	ASSERT_TRUE(Apply(First, TEXT("mod.c"), 0, OnlyFirst, F));
	ASSERT_TRUE(Apply(Second, TEXT("mod.d"), 0, OnlySecond, F));
	// The second owner's field of the row made by the first counts as an added row too.
	ASSERT_TRUE(Apply(Second, TEXT("mod.c"), 0, OnlyFirst, F));
	// Takes out both of the second owner's entries. Tag had no other entry and goes back to None,
	// while Count keeps the 2 that the first owner's entry supplies.
	QuorvelDataTablePatches::RemoveOwner(Second);
	EXPECT_NE(F.Table->FindRowUnchecked(TEXT("Bow")), nullptr);
	EXPECT_TRUE(Row(F, TEXT("Bow")).Tag.IsNone()) << "the baseline of the second owner's field";
	EXPECT_EQ(Row(F, TEXT("Bow")).Count, 2);
	QuorvelDataTablePatches::RemoveOwner(First);
	// The first owner was the last one that needed the row.
	EXPECT_EQ(F.Table->FindRowUnchecked(TEXT("Bow")), nullptr);
}

TEST(QuorvelFieldRoutes, ApplyRefusesBeforeChangingAnythingAndOwnersThatNoLongerExistAreRemoved)
{
	FRouteCleanup Cleanup;
	FQuorvelDataTableFixture F;
	// The valid cell comes first and would create the Bow row. The bad value in the second must be
	// found before that happens, so a refused patch leaves no half-written table.
	UQuorvelDataTablePatch* Broken = F.MakePatch(1,
		{QuorvelCell(TEXT("Bow"), TEXT("Count"), TEXT("int32"), TEXT("2")), QuorvelCell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("x"))});
	FString Error;
	EXPECT_FALSE(QuorvelDataTablePatches::Apply(Cleanup.Make(), TEXT("mod.a"), 0, Broken, F.Contract, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(Messages::InvalidValue) + TEXT("Sword.Count")));
	EXPECT_EQ(F.Table->FindRowUnchecked(TEXT("Bow")), nullptr);
	EXPECT_EQ(*F.Changes, 0);
	// A null owner together with a patch without cells must be refused as well, and not crash.
	EXPECT_FALSE(QuorvelDataTablePatches::Apply(nullptr, TEXT("mod.a"), 0, F.MakePatch(2, {}, TEXT("DP_Empty")), F.Contract, Error));

	// Neither rooted nor handed to the cleanup, because this owner has to vanish during the test
	// while its entry is still routed.
	UQuorvelSubsystem* Gone = NewObject<UQuorvelSubsystem>();
	ASSERT_TRUE(Apply(Gone, TEXT("mod.a"), 0, F.MakePatch(1, {QuorvelCell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("40"))}, TEXT("DP_Two")), F));
	Gone->MarkAsGarbage();
	CollectGarbage();
	UQuorvelSubsystem* Owner = Cleanup.Make();
	ASSERT_TRUE(Apply(Owner, TEXT("mod.b"), 1, F.MakePatch(2, {QuorvelCell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("50"))}), F));
	// The vanished owner's entry has load order 0 and so still beats the new entry with order 1.
	// Its value is stored in the route, so reading it does not need the owner.
	EXPECT_EQ(Row(F, TEXT("Sword")).Count, 40) << "the entry stays until a removal sweeps it";
	// This Mod has no entries, and removing it still succeeds. The call matters for its side
	// effect of dropping entries whose owner is gone, after which 50 is the only value left.
	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, TEXT("mod.other")));
	EXPECT_EQ(Row(F, TEXT("Sword")).Count, 50) << "the dead owner's entry went";
}

// Two spellings of one field must share a route. With two routes, the second would record the
// first Mod's value as its baseline and write it back at the end.
TEST(QuorvelFieldRoutes, OneFieldHasOneRouteHoweverItsPathIsSpelled)
{
	FScopedTempDir Temp;
	FRouteCleanup Cleanup;
	FQuorvelDataTableFixture F;
	const std::vector<uint8> Pristine = SavedTable(F, Temp);
	UQuorvelSubsystem* Owner = Cleanup.Make();
	ASSERT_TRUE(Apply(Owner, TEXT("mod.b"), 1, F.MakePatch(2, {QuorvelCell(TEXT("Shield"), TEXT("Stats.Speed"), TEXT("float"), TEXT("4"))}), F));
	// Differs from the patch above in letter case and has a doubled dot, yet it names the same
	// field. Its load order is 0, so 3 wins over 4.
	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, F.MakePatch(1, {QuorvelCell(TEXT("SHIELD"), TEXT("stats..speed"), TEXT("float"), TEXT("3"))}), F));
	EXPECT_EQ(FQuorvelFieldRouteRegistry::Get().Routes.Num(), 1);
	EXPECT_EQ(Row(F, TEXT("Shield")).Stats.Speed, 3.0f);
	// The loser goes first, though it was the one whose patch created the route. The baseline must
	// stay with the route and not leave with this Mod's entry.
	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, TEXT("mod.b")));
	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, TEXT("mod.a")));
	EXPECT_EQ(SavedTable(F, Temp), Pristine) << "the value from before the first change, not the first Mod's";
}

// Three Mods over shared and own fields, removed one by one in every order: after each removal the
// rows are exactly those of applying only the Mods that remain, and after the last the table saves
// as before. Removal visits only the removed Mod's routes, so a route it forgot would keep a value.
TEST(QuorvelFieldRoutes, RemovingModsInEveryOrderLeavesTheRowsOfTheModsThatRemain)
{
	FScopedTempDir Temp;
	FRouteCleanup Cleanup;
	FQuorvelDataTableFixture F;
	const std::vector<uint8> Pristine = SavedTable(F, Temp);
	const FString PristineRows = F.RowsText();
	// The index of a Mod is its load order and also its bit in the masks below.
	const TCHAR* const Ids[] = {TEXT("mod.a"), TEXT("mod.b"), TEXT("mod.c")};
	// All three set Sword's Count, two share Speed, two share Tag, and Levels and Shield's Count
	// have one Mod each. Routes with three, two and one entries are thus all covered.
	UQuorvelDataTablePatch* const Patches[] = {
		F.MakePatch(1, {QuorvelCell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("11")),
			QuorvelCell(TEXT("Sword"), TEXT("Stats.Speed"), TEXT("float"), TEXT("4.5")),
			QuorvelCell(TEXT("Shield"), TEXT("Levels"), TEXT("TArray"), TEXT("(4,5)"))}),
		F.MakePatch(2, {QuorvelCell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("22")),
			QuorvelCell(TEXT("Shield"), TEXT("Tag"), TEXT("FName"), TEXT("Second")),
			QuorvelCell(TEXT("Shield"), TEXT("Count"), TEXT("int32"), TEXT("44"))}),
		F.MakePatch(3, {QuorvelCell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("33")),
			QuorvelCell(TEXT("Sword"), TEXT("Stats.Speed"), TEXT("float"), TEXT("6.5")),
			QuorvelCell(TEXT("Shield"), TEXT("Tag"), TEXT("FName"), TEXT("Third"))}),
	};

	// The rows of each set of Mods (bit N for Ids[N]), applied alone.
	FString Expected[8];
	// Runs through the eight subsets, from none to all three. Mask 5, for instance, is 0b101 and
	// applies mod.a and mod.c.
	for (int32 Mask = 0; Mask < 8; ++Mask)
	{
		UQuorvelSubsystem* Owner = Cleanup.Make();
		for (int32 Mod = 0; Mod < 3; ++Mod)
		{
			if ((Mask & (1 << Mod)) != 0)
			{
				ASSERT_TRUE(Apply(Owner, Ids[Mod], Mod, Patches[Mod], F));
			}
		}
		Expected[Mask] = F.RowsText();
		QuorvelDataTablePatches::RemoveOwner(Owner);
		// Stops the test if a set leaves something behind, since that would distort the expected
		// rows of the sets after it.
		ASSERT_EQ(ToUtf8(F.RowsText()), ToUtf8(PristineRows));
	}
	EXPECT_EQ(ToUtf8(Expected[0]), ToUtf8(PristineRows));
	// These two checks make sure that the expected texts differ. If they were equal, the
	// comparisons below could pass without showing who won. Here Sword's Count is 22 against 33.
	EXPECT_NE(Expected[0b110], Expected[0b100]) << "B's values win over C's";
	EXPECT_NE(Expected[0b111], Expected[0b110]) << "A's values win over both";

	// Has to start in ascending order, because next_permutation stops after the last arrangement.
	// From here it gives all six.
	int32 Order[] = {0, 1, 2};
	do
	{
		const std::string Case = "removed in the order " + std::to_string(Order[0]) + std::to_string(Order[1]) + std::to_string(Order[2]);
		UQuorvelSubsystem* Owner = Cleanup.Make();
		// Applied in the reverse of the removal order, so that the winner is not always the first applied.
		for (int32 Step = 2; Step >= 0; --Step)
		{
			// The load order passed is the Mod's own index, whatever the step. For the removal
			// order 0, 1, 2 the patches go on as mod.c, mod.b, mod.a, and mod.a still wins.
			ASSERT_TRUE(Apply(Owner, Ids[Order[Step]], Order[Step], Patches[Order[Step]], F)) << Case;
		}
		ASSERT_EQ(ToUtf8(F.RowsText()), ToUtf8(Expected[0b111])) << Case;
		int32 Remaining = 0b111;
		for (const int32 Mod : Order)
		{
			EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, Ids[Mod])) << Case;
			// Clears the removed Mod's bit, so the mask picks the expected rows for those left.
			// Removing mod.b from 0b111 leaves 0b101.
			Remaining &= ~(1 << Mod);
			EXPECT_EQ(ToUtf8(F.RowsText()), ToUtf8(Expected[Remaining])) << Case << ", after removing " << ToUtf8(Ids[Mod]);
		}
		EXPECT_TRUE(FQuorvelFieldRouteRegistry::Get().Routes.IsEmpty()) << Case;
		// The registry's record of which Mods contribute must empty along with the routes, or a
		// later removal could visit routes that are gone.
		EXPECT_TRUE(FQuorvelFieldRouteRegistry::Get().Contributors.IsEmpty()) << Case;
		EXPECT_EQ(SavedTable(F, Temp), Pristine) << Case;
	} while (std::next_permutation(std::begin(Order), std::end(Order)));
}

// Entries keep their values in shared blocks of bounded size: two long values that do not fit one
// block, and short ones after them, each come back when the Mod above them goes.
TEST(QuorvelFieldRoutes, LongAndShortValuesComeBackWhenTheModAboveThemGoes)
{
	FRouteCleanup Cleanup;
	FQuorvelDataTableFixture F;
	// Builds the text of an array that repeats one level: three times 7 gives "(7,7,7)".
	const auto Levels = [](int32 Count, int32 Level) {
		FString Text = TEXT("(");
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Text.Append(Index > 0 ? TEXT(",") : TEXT(""));
			Text.Append(FString::FromInt(Level));
		}
		return Text + TEXT(")");
	};
	// Each long text has 20000 digits, 19999 commas and two brackets, 40001 characters in all. The
	// two long cells come before the short ones, so the short values are stored after them.
	UQuorvelDataTablePatch* Below = F.MakePatch(1,
		{QuorvelCell(TEXT("Sword"), TEXT("Levels"), TEXT("TArray"), Levels(20000, 3)), QuorvelCell(TEXT("Shield"), TEXT("Levels"), TEXT("TArray"), Levels(20000, 4)),
			QuorvelCell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("11")), QuorvelCell(TEXT("Shield"), TEXT("Count"), TEXT("int32"), TEXT("12"))});
	// Covers a long value with a short one for Sword and with an even longer one for Shield. It
	// leaves Shield's Count alone, so that field shows the lower Mod's value throughout.
	UQuorvelDataTablePatch* Above = F.MakePatch(2,
		{QuorvelCell(TEXT("Sword"), TEXT("Levels"), TEXT("TArray"), TEXT("(9)")), QuorvelCell(TEXT("Shield"), TEXT("Levels"), TEXT("TArray"), Levels(30000, 8)),
			QuorvelCell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("21"))});
	UQuorvelSubsystem* Owner = Cleanup.Make();
	// Compares the number of levels and the first and last of them, which shows a cut or shifted
	// value without going through thousands of elements. For an empty array only the number is
	// compared.
	const auto Expect = [&F](const TCHAR* RowName, int32 Num, int32 Level, int32 Count, const char* Case) {
		const FQuorvelTestRow& Item = Row(F, RowName);
		EXPECT_EQ(Item.Levels.Num(), Num) << Case;
		EXPECT_TRUE(Item.Levels.IsEmpty() || (Item.Levels[0] == Level && Item.Levels.Last() == Level)) << Case;
		EXPECT_EQ(Item.Count, Count) << Case;
	};

	ASSERT_TRUE(Apply(Owner, TEXT("mod.below"), 1, Below, F));
	ASSERT_TRUE(Apply(Owner, TEXT("mod.above"), 0, Above, F));
	Expect(TEXT("Sword"), 1, 9, 21, "the Mod above wins");
	Expect(TEXT("Shield"), 30000, 8, 12, "the Mod above wins");

	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, TEXT("mod.above")));
	Expect(TEXT("Sword"), 20000, 3, 11, "the Mod below comes back");
	Expect(TEXT("Shield"), 20000, 4, 12, "the Mod below comes back");
	// The entries were dropped by the removal, so the long values have to be stored a second time.
	ASSERT_TRUE(Apply(Owner, TEXT("mod.above"), 0, Above, F));
	Expect(TEXT("Shield"), 30000, 8, 12, "applied again");

	// Removes the losing Mod while the other one wins. Fields that both set do not change, but
	// Shield's Count had no other entry and drops from 12 to the baseline 7.
	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, TEXT("mod.below")));
	Expect(TEXT("Sword"), 1, 9, 21, "the Mod above alone");
	Expect(TEXT("Shield"), 30000, 8, 7, "the Mod above alone, and the baseline where it sets nothing");
	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Owner, TEXT("mod.above")));
	Expect(TEXT("Sword"), 0, 0, 7, "the baseline");
	Expect(TEXT("Shield"), 0, 0, 7, "the baseline");
	EXPECT_TRUE(FQuorvelFieldRouteRegistry::Get().Routes.IsEmpty());
}
