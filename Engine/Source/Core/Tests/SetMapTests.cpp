/*
 * Exercises the hash containers through their visible order, their slot indices and their lookups.
 * Keys and Elements flatten a container to text, so one string comparison checks content and order
 * together. Removal leaves a hole in the slot array, and the tests follow such holes through later
 * adds, compaction, comparison and the type-erased view of a map. The hash tests then tie
 * GetTypeHash to equality, since a lookup can find a key only if equal keys hash alike.
 */
#include "Containers/Map.h"
#include "Containers/Set.h"
#include "Containers/UnrealString.h"
#include "Templates/UniquePtr.h"
#include "UObject/NameTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	std::string Keys(const TMap<FString, int32>& Map)
	{
		std::string Result;
		for (const TPair<FString, int32>& Pair : Map)
		{
			if (!Result.empty())
			{
				Result += ',';
			}
			for (TCHAR Unit : Pair.Key)
			{
				Result += static_cast<char>(Unit);
			}
			Result += '=';
			Result += std::to_string(Pair.Value);
		}
		return Result;
	}

	std::string Elements(const TSet<int32>& Set)
	{
		std::string Result;
		for (int32 Value : Set)
		{
			if (!Result.empty())
			{
				Result += ',';
			}
			Result += std::to_string(Value);
		}
		return Result;
	}

	enum class EColour : uint8
	{
		Red,
		Green
	};
}

TEST(Map, IteratesInInsertionOrderAfterInterleavedAddAndRemove)
{
	TMap<FString, int32> Map;
	Map.Add(TEXT("c"), 1);
	Map.Add(TEXT("a"), 2);
	Map.Add(TEXT("b"), 3);
	EXPECT_EQ(Keys(Map), "c=1,a=2,b=3");

	Map.Add(TEXT("A"), 20);  // re-setting keeps the position and the first spelling
	EXPECT_EQ(Keys(Map), "c=1,a=20,b=3");

	EXPECT_EQ(Map.Remove(TEXT("c")), 1);  // the rest keep their order
	EXPECT_EQ(Keys(Map), "a=20,b=3");
	EXPECT_EQ(Map.Remove(TEXT("missing")), 0);

	Map.Add(TEXT("d"), 4);
	Map.Add(TEXT("c"), 5);  // removed, then added: goes to the end
	EXPECT_EQ(Keys(Map), "a=20,b=3,d=4,c=5");

	// Removing b leaves a=20,d=4,c=5. FindOrAdd(e) then appends a new value and sets it to 6,
	// while FindOrAdd(a) returns the value already there, so 20 becomes 21 without moving.
	Map.Remove(TEXT("b"));
	Map.FindOrAdd(TEXT("e")) = 6;
	Map.FindOrAdd(TEXT("a")) += 1;
	Map.Emplace(TEXT("f"), 7);
	EXPECT_EQ(Keys(Map), "a=21,d=4,c=5,e=6,f=7");

	TArray<FString> KeyArray;
	EXPECT_EQ(Map.GenerateKeyArray(KeyArray), 5);
	EXPECT_TRUE(KeyArray[1].Equals(TEXT("d")));
	TArray<int32> Values;
	Map.GenerateValueArray(Values);
	EXPECT_EQ(Values[4], 7);
}

TEST(Map, LookupFunctions)
{
	TMap<int32, FString> Map;
	Map.Add(1, TEXT("one"));
	Map.Add(2, TEXT("two"));
	ASSERT_NE(Map.Find(1), nullptr);
	EXPECT_TRUE(Map.Find(1)->Equals(TEXT("one")));
	EXPECT_EQ(Map.Find(3), nullptr);
	EXPECT_TRUE(Map.FindRef(2).Equals(TEXT("two")));
	// A missing key yields a default-constructed value here, an empty string, where Find gives
	// null.
	EXPECT_TRUE(Map.FindRef(3).IsEmpty());
	EXPECT_TRUE(Map.FindChecked(2).Equals(TEXT("two")));
	EXPECT_TRUE(Map.Contains(2));
	EXPECT_FALSE(Map.Contains(3));
	EXPECT_TRUE(Map[1].Equals(TEXT("one")));
	ASSERT_NE(Map.FindKey(TEXT("two")), nullptr);
	EXPECT_EQ(*Map.FindKey(TEXT("two")), 2);
	EXPECT_EQ(Map.Add(3), FString());
	FString Removed;
	EXPECT_TRUE(Map.RemoveAndCopyValue(1, Removed));
	EXPECT_TRUE(Removed.Equals(TEXT("one")));
	EXPECT_FALSE(Map.RemoveAndCopyValue(1, Removed));
	EXPECT_TRUE(Map.FindAndRemoveChecked(2).Equals(TEXT("two")));
	EXPECT_EQ(Map.Num(), 1);
	Map.Empty();
	EXPECT_TRUE(Map.IsEmpty());

	TMap<FName, int32> Names;
	Names.Add(FName(TEXT("MapKey_1")), 1);
	EXPECT_EQ(Names.FindRef(FName(TEXT("mapkey_1"))), 1);
	EXPECT_EQ(Names.FindRef(FName(TEXT("MapKey_2"))), 0);

	TMap<EColour, int32> Enums = {{EColour::Green, 2}, {EColour::Red, 1}};
	EXPECT_EQ(Enums.FindRef(EColour::Red), 1);

	TMap<FString, TUniquePtr<int32>> MoveOnly;
	// TUniquePtr cannot be copied, so these calls compile only if the map moves values all the way
	// into its storage.
	MoveOnly.Add(TEXT("a"), MakeUnique<int32>(1));
	MoveOnly.Emplace(TEXT("b"), MakeUnique<int32>(2));
	EXPECT_EQ(*MoveOnly.FindChecked(TEXT("b")), 2);
}

TEST(Map, SortsAndIteratorsRemoveAsTheyGo)
{
	TMap<FString, int32> Map;
	Map.Add(TEXT("b"), 1);
	Map.Add(TEXT("C"), 3);
	Map.Add(TEXT("a"), 2);
	// String comparison with < ignores case here: ordered by code unit, C would come before a.
	Map.KeySort([](const FString& A, const FString& B) { return A < B; });
	EXPECT_EQ(Keys(Map), "a=2,b=1,C=3");
	Map.ValueSort([](int32 A, int32 B) { return A > B; });
	EXPECT_EQ(Keys(Map), "C=3,a=2,b=1");
	Map.KeyStableSort(TLess<FString>());
	EXPECT_EQ(Keys(Map), "a=2,b=1,C=3");

	// Removing through the iterator keeps the loop valid: ++It still goes on to C after b is gone,
	// so a and C are each multiplied once.
	for (auto It = Map.CreateIterator(); It; ++It)
	{
		if (It.Value() == 1)
		{
			It.RemoveCurrent();
		}
		else
		{
			It.Value() *= 10;
		}
	}
	EXPECT_EQ(Keys(Map), "a=20,C=30");
	int32 Visited = 0;
	for (auto It = Map.CreateConstIterator(); It; ++It)
	{
		EXPECT_FALSE(It.Key().IsEmpty());
		EXPECT_EQ(It->Value, It.Value());
		++Visited;
	}
	EXPECT_EQ(Visited, 2);
}

TEST(Map, SparseAndDenseMapsWithSameContentAreEqual)
{
	TMap<int32, int32> Sparse;
	for (int32 Key = 0; Key < 6; ++Key)
	{
		Sparse.Add(Key, Key * 10);
	}
	Sparse.Remove(1);
	Sparse.Remove(4);
	// The index range still spans the holes at 1 and 4: six slots, four of them live.
	EXPECT_EQ(Sparse.GetMaxIndex(), 6);
	EXPECT_EQ(Sparse.Num(), 4);
	EXPECT_FALSE(Sparse.IsValidIndex(1));
	EXPECT_TRUE(Sparse.IsValidIndex(2));

	TMap<int32, int32> Dense;
	// The same four pairs in another order and with no holes, so equality has to go by key and not
	// by slot.
	for (int32 Key : {5, 3, 2, 0})
	{
		Dense.Add(Key, Key * 10);
	}
	EXPECT_EQ(Dense.GetMaxIndex(), 4);
	EXPECT_TRUE(Sparse == Dense);
	EXPECT_TRUE(Sparse.OrderIndependentCompareEqual(Dense));
	// Overwrites 50 with 0, so the maps keep the same keys and count and differ in one value.
	Dense.Add(5, 0);
	EXPECT_TRUE(Sparse != Dense);

	Sparse.Compact();
	EXPECT_EQ(Sparse.GetMaxIndex(), 4);
	EXPECT_TRUE(Sparse.IsValidIndex(3));
}

TEST(Set, InsertionOrderHolesAndCompaction)
{
	TSet<int32> Set;
	Set.Reserve(8);  // room enough that no add below compacts
	for (int32 Value : {30, 10, 20, 40})
	{
		Set.Add(Value);
	}
	bool bAlreadyIn = false;
	const FSetElementId Id = Set.Add(10, &bAlreadyIn);
	EXPECT_TRUE(bAlreadyIn);
	EXPECT_EQ(Id.AsInteger(), 1);
	EXPECT_EQ(Elements(Set), "30,10,20,40");

	EXPECT_EQ(Set.Remove(10), 1);
	EXPECT_EQ(Set.Remove(10), 0);
	EXPECT_EQ(Elements(Set), "30,20,40");
	EXPECT_EQ(Set.GetMaxIndex(), 4);
	EXPECT_EQ(Set.Num(), 3);
	EXPECT_FALSE(Set.IsValidIndex(1));
	// The hole at slot 1 is not reused: 10 goes to slot 4, which makes the index range 5 and keeps
	// iteration in insertion order.
	Set.Add(10);
	EXPECT_EQ(Elements(Set), "30,20,40,10");
	EXPECT_EQ(Set.GetMaxIndex(), 5);
	EXPECT_EQ(Set[Set.FindId(10)], 10);
	EXPECT_FALSE(Set.FindId(99).IsValidId());

	TSet<int32> Dense = {40, 30, 10, 20};
	EXPECT_TRUE(Set == Dense);

	// Churn: the holes are compacted away before the storage grows.
	TSet<int32> Churn;
	// At most two elements are live at any time, so the index range stays small only if holes are
	// reclaimed. Round 0 removes -1, which is absent.
	for (int32 Round = 0; Round < 1000; ++Round)
	{
		Churn.Add(Round);
		Churn.Remove(Round - 1);
	}
	EXPECT_EQ(Churn.Num(), 1);
	EXPECT_LT(Churn.GetMaxIndex(), 16);
	EXPECT_EQ(Elements(Churn), "999");

	// Emptied one element at a time, a set starts from its first slot again: refilling it after a
	// reserve reuses the storage it has instead of growing past the old holes.
	TSet<int32> Refilled;
	for (int32 Value = 0; Value < 100; ++Value)
	{
		Refilled.Add(Value);
	}
	for (int32 Value = 0; Value < 100; ++Value)
	{
		Refilled.Remove(Value);
	}
	EXPECT_EQ(Refilled.GetMaxIndex(), 0);
	Refilled.Reserve(100);
	for (int32 Value = 100; Value < 200; ++Value)
	{
		Refilled.Add(Value);
	}
	// Without the restart the hundred new values would sit after a hundred holes and the range
	// would be 200.
	EXPECT_EQ(Refilled.GetMaxIndex(), 100);
	EXPECT_TRUE(Refilled.Contains(150));
	EXPECT_FALSE(Refilled.Contains(50));

	for (auto It = Set.CreateIterator(); It; ++It)
	{
		if (*It >= 30)
		{
			It.RemoveCurrent();
		}
	}
	EXPECT_EQ(Elements(Set), "20,10");
}

TEST(Set, AlgebraAndSorting)
{
	const TSet<int32> A = {1, 2, 3};
	const TSet<int32> B = {3, 4};
	EXPECT_EQ(Elements(A.Union(B)), "1,2,3,4");
	EXPECT_EQ(Elements(A.Intersect(B)), "3");
	EXPECT_EQ(Elements(A.Difference(B)), "1,2");
	EXPECT_TRUE(A.Includes(TSet<int32>({2, 3})));
	EXPECT_FALSE(A.Includes(B));
	TSet<int32> Sorted = {5, 1, 4};
	Sorted.Sort(TGreater<>());
	EXPECT_EQ(Elements(Sorted), "5,4,1");
	EXPECT_EQ(Sorted.Array().Num(), 3);
	// Sorting moves elements to other slots, so a lookup afterwards works only if the hash links
	// follow them.
	EXPECT_NE(Sorted.Find(4), nullptr);
	EXPECT_EQ(Sorted.Find(6), nullptr);

	TSet<FString> Strings = {TEXT("x")};
	TSet<FString> Copy = Strings;
	Copy.Add(TEXT("X"));
	EXPECT_EQ(Copy.Num(), 1);
	TSet<FString> Moved = MoveTemp(Copy);
	EXPECT_EQ(Moved.Num(), 1);
	EXPECT_EQ(Copy.Num(), 0);
}

TEST(Set, ManyElementsStayFindable)
{
	// Three spellings are used, Item, ITEM and item, so each removal and lookup depends on hashing
	// that ignores case as well as on equality that does.
	TSet<FString> Set;
	for (int32 Index = 0; Index < 5000; ++Index)
	{
		Set.Add(FString::Printf(TEXT("Item%d"), Index));
	}
	for (int32 Index = 0; Index < 5000; Index += 2)
	{
		Set.Remove(FString::Printf(TEXT("ITEM%d"), Index));
	}
	EXPECT_EQ(Set.Num(), 2500);
	for (int32 Index = 0; Index < 5000; ++Index)
	{
		EXPECT_EQ(Set.Contains(FString::Printf(TEXT("item%d"), Index)), Index % 2 == 1) << Index;
	}
	// The survivors are Item1, Item3, Item5 and so on; they must come out in insertion order with
	// the spelling they were added with.
	int32 Expected = 1;
	for (const FString& Item : Set)
	{
		EXPECT_TRUE(Item.Equals(FString::Printf(TEXT("Item%d"), Expected)));
		Expected += 2;
	}
}

TEST(MultiMap, KeepsEveryValueInOrder)
{
	TMultiMap<FString, int32> Multi;
	Multi.Add(TEXT("k"), 1);
	Multi.Add(TEXT("j"), 2);
	Multi.Add(TEXT("K"), 3);
	TArray<int32> Values;
	Multi.MultiFind(TEXT("k"), Values);
	ASSERT_EQ(Values.Num(), 2);
	EXPECT_EQ(Values[0], 1);
	EXPECT_EQ(Values[1], 3);
	EXPECT_EQ(Multi.Num(TEXT("k")), 2);
	// RemoveSingle matches key and value and so takes only the pair (K, 3); Remove then deletes
	// whatever is left under the key, here one pair, and j stays.
	EXPECT_EQ(Multi.RemoveSingle(TEXT("k"), 3), 1);
	EXPECT_EQ(Multi.Remove(TEXT("k")), 1);
	EXPECT_EQ(Multi.Num(), 1);
}

TEST(TypeHash, EqualValuesHashEqual)
{
	EXPECT_EQ(GetTypeHash(FString(TEXT("AbC"))), GetTypeHash(FString(TEXT("aBc"))));
	// Unequal values may share a hash in general, so the inequality checks hold for these chosen
	// inputs, and a change of hash function may call for other ones.
	EXPECT_NE(GetTypeHash(FString(TEXT("abc"))), GetTypeHash(FString(TEXT("abd"))));
	EXPECT_EQ(GetTypeHash(FName(TEXT("HashName_2"))), GetTypeHash(FName(TEXT("hashname_2"))));
	EXPECT_NE(GetTypeHash(FName(TEXT("HashName_2"))), GetTypeHash(FName(TEXT("HashName_3"))));
	EXPECT_EQ(GetTypeHash(7), 7u);
	EXPECT_EQ(GetTypeHash(EColour::Green), 1u);
	// The two zeros differ in their sign bit yet compare equal, so the hash cannot be taken from
	// the raw bits alone.
	EXPECT_EQ(GetTypeHash(0.0), GetTypeHash(-0.0));
	int32 Value = 0;
	EXPECT_EQ(GetTypeHash(&Value), GetTypeHash(&Value));
	EXPECT_NE(HashCombine(1, 2), HashCombine(2, 1));
	EXPECT_EQ(GetTypeHash(MakeTuple(1, 2)), GetTypeHash(MakeTuple(1, 2)));
}

TEST(TypeHash, TextHashFoldsExactlyWhatTheComparisonFolds)
{
	// Every unit against the unit that differs from it only in the 0x20 bit, once inside a
	// four-unit word and once in the tail: the hashes agree exactly when the texts compare equal
	// ignoring case, so only capitals and small ASCII letters pair up.
	for (const int32 Position : {1, 8})
	{
		// Nine units: index 1 lies in the first group of four, and index 8 is the single unit left
		// after two groups.
		FString A = TEXT("k0Lm-n1pQ");
		FString B = A;
		int32 Pairs = 0;
		// The counter is 32 bits wide because a 16-bit one would wrap after 0xFFFF and never end
		// the loop.
		for (uint32 Unit = 0; Unit <= 0xFFFF; ++Unit)
		{
			A[Position] = static_cast<TCHAR>(Unit);
			B[Position] = static_cast<TCHAR>(Unit ^ 0x20);
			const bool bEqual = A.Equals(B, ESearchCase::IgnoreCase);
			Pairs += bEqual ? 1 : 0;
			if (bEqual != (GetTypeHash(A) == GetTypeHash(B)))
			{
				ADD_FAILURE() << "unit 0x" << std::hex << Unit << " at " << std::dec << Position;
				break;
			}
		}
		// Each of the 26 letter pairs is met from both sides, as 0x41 with 0x61 and as 0x61 with
		// 0x41, hence 52.
		EXPECT_EQ(Pairs, 52) << Position;
	}
}

using FStringBytePair = TPair<FString, uint8>;
using FByteDoublePair = TPair<uint8, double>;

TEST(ScriptSet, TypeErasedViewMatchesTheTypedMap)
{
	const FScriptMapLayout Layout = GetScriptMapLayout(sizeof(FString), alignof(FString), sizeof(uint8), alignof(uint8));
	// The pair aliases are needed because offsetof is a macro: the comma inside TPair<FString,
	// uint8> would split its arguments.
	EXPECT_EQ(Layout.ValueOffset, static_cast<int32>(offsetof(FStringBytePair, Value)));
	EXPECT_EQ(Layout.SetLayout.Size, static_cast<int32>(sizeof(FStringBytePair)));
	EXPECT_EQ(Layout.SetLayout.Alignment, static_cast<int32>(alignof(FStringBytePair)));
	// A one-byte key before an eight-byte value aligned to 8 needs seven bytes of padding: value
	// offset 8, pair size 16.
	const FScriptMapLayout Mixed = GetScriptMapLayout(1, 1, 8, 8);
	EXPECT_EQ(Mixed.ValueOffset, static_cast<int32>(offsetof(FByteDoublePair, Value)));
	EXPECT_EQ(Mixed.SetLayout.Size, static_cast<int32>(sizeof(FByteDoublePair)));

	TMap<FString, uint8> Map;
	Map.Add(TEXT("a"), 1);
	Map.Add(TEXT("b"), 2);
	Map.Remove(TEXT("a"));
	// Reads the typed map's own memory, so it holds only while TMap and FScriptSet keep the same
	// member layout.
	const FScriptSet& Script = reinterpret_cast<const FScriptSet&>(Map);
	EXPECT_EQ(Script.Num(), 1);
	EXPECT_EQ(Script.GetMaxIndex(), 2);
	EXPECT_FALSE(Script.IsValidIndex(0));
	ASSERT_TRUE(Script.IsValidIndex(1));
	const uint8* Element = static_cast<const uint8*>(Script.GetData(1, Layout.SetLayout));
	EXPECT_TRUE(reinterpret_cast<const FString*>(Element + Layout.KeyOffset)->Equals(TEXT("b")));
	EXPECT_EQ(*(Element + Layout.ValueOffset), 2);
	EXPECT_EQ(Script.GetStoredHash(1), GetTypeHash(FString(TEXT("B"))));
}
