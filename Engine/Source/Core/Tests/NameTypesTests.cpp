#include "Containers/Map.h"
#include "UObject/NameTypes.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The name table lives for the process, so each test uses names no other test creates.

TEST(NameTypes, NumberSuffixRule)
{
	struct FCase
	{
		const TCHAR* Text;
		const TCHAR* Plain;
		int32 InternalNumber;
	};
	const FCase Cases[] = {
		{TEXT("SuffixSlot_3"), TEXT("SuffixSlot"), 4},
		{TEXT("SuffixSlot_0"), TEXT("SuffixSlot"), 1},
		{TEXT("SuffixSlot_03"), TEXT("SuffixSlot_03"), 0},
		{TEXT("SuffixSlot_00"), TEXT("SuffixSlot_00"), 0},
		{TEXT("SuffixSlot_"), TEXT("SuffixSlot_"), 0},
		{TEXT("SuffixSlot3"), TEXT("SuffixSlot3"), 0},
		{TEXT("SuffixSlot_12_7"), TEXT("SuffixSlot_12"), 8},
		{TEXT("SuffixSlot_2147483646"), TEXT("SuffixSlot"), 2147483647},
		{TEXT("SuffixSlot_2147483647"), TEXT("SuffixSlot_2147483647"), 0},
		{TEXT("SuffixSlot_99999999999"), TEXT("SuffixSlot_99999999999"), 0},
		{TEXT("SuffixSlot_-1"), TEXT("SuffixSlot_-1"), 0},
		{TEXT("42"), TEXT("42"), 0},
		{TEXT("Suffix__5"), TEXT("Suffix_"), 6},
	};
	for (const FCase& Case : Cases)
	{
		const FName Name(Case.Text);
		EXPECT_TRUE(Name.GetPlainNameString().Equals(Case.Plain)) << Utf8(Case.Text) << " plain " << Utf8(Name.GetPlainNameString());
		EXPECT_EQ(Name.GetNumber(), Case.InternalNumber) << Utf8(Case.Text);
		EXPECT_TRUE(Name.ToString().Equals(Case.Text)) << Utf8(Case.Text) << " printed " << Utf8(Name.ToString());
	}
}

// A number given directly prints as "_" and its external value, as "%d" writes it.
TEST(NameTypes, PrintsAGivenNumber)
{
	const FName Plain(TEXT("GivenNumberSlot"));
	const TPair<int32, const TCHAR*> Cases[] = {{1, TEXT("GivenNumberSlot_0")}, {11, TEXT("GivenNumberSlot_10")},
		{MAX_int32, TEXT("GivenNumberSlot_2147483646")}, {-4, TEXT("GivenNumberSlot_-5")}};
	for (const TPair<int32, const TCHAR*>& Case : Cases)
	{
		FString Appended(TEXT("x"));
		FName(Plain, Case.Key).AppendString(Appended);
		EXPECT_TRUE(Appended.Equals(FString(TEXT("x")) + Case.Value)) << Case.Key << " printed " << Utf8(Appended);
	}
}

TEST(NameTypes, ComparesIgnoringCaseAndIncludesTheNumber)
{
	EXPECT_EQ(FName(TEXT("CmpName_1")), FName(TEXT("cmpname_1")));
	EXPECT_NE(FName(TEXT("CmpName_1")), FName(TEXT("CmpName_2")));
	EXPECT_NE(FName(TEXT("CmpName_1")), FName(TEXT("CmpName")));
	EXPECT_EQ(FName(TEXT("CmpName")), FName(TEXT("CmpName"), NAME_NO_NUMBER_INTERNAL));
	EXPECT_EQ(FName(FName(TEXT("CmpName")), 3), FName(TEXT("CMPNAME_2")));
	EXPECT_NE(FName(TEXT("Cmp\u00c4")), FName(TEXT("Cmp\u00e4")));
	EXPECT_TRUE(FName(TEXT("CmpName_1")) == TEXT("CMPNAME_1"));
	EXPECT_FALSE(FName(TEXT("CmpName_1")) == TEXT("CmpName_01"));
	EXPECT_TRUE(FName(TEXT("CmpName_1")) != TEXT("CmpName"));
}

TEST(NameTypes, KeepsTheFirstSpelling)
{
	const FName First(TEXT("SpellingSpeed"));
	const FName Second(TEXT("spellingspeed"));
	EXPECT_EQ(First, Second);
	EXPECT_TRUE(Second.ToString().Equals(TEXT("SpellingSpeed")));
	EXPECT_TRUE(FName(TEXT("SPELLINGSPEED_4")).ToString().Equals(TEXT("SpellingSpeed_4")));
	FString Out(TEXT("stale"));
	Second.ToString(Out);
	EXPECT_TRUE(Out.Equals(TEXT("SpellingSpeed")));
	FString Appended(TEXT("x="));
	FName(TEXT("spellingSPEED_1")).AppendString(Appended);
	EXPECT_TRUE(Appended.Equals(TEXT("x=SpellingSpeed_1")));
}

// The engine's own class and type names keep its spelling, however a module that loads first
// spells them.
TEST(NameTypes, EngineNamesKeepTheEnginesSpelling)
{
	for (const TCHAR* Name : {TEXT("Object"), TEXT("Class"), TEXT("Enum"), TEXT("Interface"), TEXT("Name"), TEXT("Double")})
	{
		const FName Lower(*FString(Name).ToLower());
		EXPECT_EQ(Lower, FName(Name)) << Utf8(Name);
		EXPECT_TRUE(Lower.ToString().Equals(Name, ESearchCase::CaseSensitive)) << Utf8(Name);
	}
}

// Look-ups hash four units at a time, folding case loosely: a letter's case changed at any place,
// on either side of each group of four, finds the first entry, while units that differ in the
// same bit outside ASCII letters ("@" and "`", units above 0x7F) hash alike but name other entries.
TEST(NameTypes, CaseVariantsAtEveryPlaceFindOneEntry)
{
	for (int32 Len = 1; Len <= 9; ++Len)
	{
		FString First = FString::Printf(TEXT("Hv%d"), Len);
		while (First.Len() < Len + 3)
		{
			First.AppendChar(static_cast<TCHAR>(TEXT('a') + First.Len() % 26));
		}
		const FName Name(*First);
		for (int32 Place = 0; Place < First.Len(); ++Place)
		{
			FString Variant = First;
			const TCHAR Unit = Variant[Place];
			if (!FChar::IsAlpha(Unit))
			{
				continue;
			}
			Variant[Place] = FChar::IsUpper(Unit) ? FChar::ToLower(Unit) : FChar::ToUpper(Unit);
			const FName Found(*Variant, FNAME_Find);
			EXPECT_EQ(Found.GetComparisonIndex(), Name.GetComparisonIndex()) << Utf8(Variant);
			EXPECT_TRUE(Found.ToString().Equals(First, ESearchCase::CaseSensitive)) << Utf8(Variant);
		}
	}
	// 'A' + 0x8000, 'A' + 0x100, 'A' + 0x80 against their units 0x20 higher; Latin-1 letters; signs.
	const TCHAR* const Distinct[][2] = {
		{TEXT("HvSign@x"), TEXT("HvSign`x")},
		{TEXT("HvSign_[x"), TEXT("HvSign_{x")},
		{TEXT("HvWide\x8041x"), TEXT("HvWide\x8061x")},
		{TEXT("HvWide\x0141x"), TEXT("HvWide\x0161x")},
		{TEXT("HvWide\x00C1x"), TEXT("HvWide\x00E1x")},
		{TEXT("HvWideLong\x00C4xyz"), TEXT("HvWideLong\x00E4xyz")},
	};
	for (const auto& Pair : Distinct)
	{
		const FName A(Pair[0]);
		const FName B(Pair[1]);
		EXPECT_NE(A.GetComparisonIndex(), B.GetComparisonIndex()) << Utf8(Pair[0]);
		EXPECT_TRUE(B.ToString().Equals(Pair[1], ESearchCase::CaseSensitive)) << Utf8(Pair[1]);
	}
	// Numbered names split before the look-up: "A_1" and "a_1" share the entry, "A_01" is its own.
	const FName Numbered(TEXT("HvNumbered_1"));
	EXPECT_EQ(FName(TEXT("hvnumbered_2")).GetComparisonIndex(), Numbered.GetComparisonIndex());
	EXPECT_NE(FName(TEXT("HvNumbered_01")).GetComparisonIndex(), Numbered.GetComparisonIndex());
	EXPECT_TRUE(FName(TEXT("HVNUMBERED_01")).ToString().Equals(TEXT("HvNumbered_01"), ESearchCase::CaseSensitive));
	// Narrow texts are Latin-1 units and find the same entries as wide ones.
	EXPECT_EQ(FName("HVNUMBERED_4"), FName(TEXT("HvNumbered_4")));
	EXPECT_EQ(FName("HvWide\xC1x").GetComparisonIndex(), FName(TEXT("HvWide\x00C1x")).GetComparisonIndex());
}

TEST(NameTypes, NoneAndFindOnly)
{
	EXPECT_TRUE(FName().IsNone());
	EXPECT_TRUE(FName(NAME_None).IsNone());
	EXPECT_TRUE(FName(TEXT("")).IsNone());
	EXPECT_TRUE(FName(static_cast<const TCHAR*>(nullptr)).IsNone());
	EXPECT_TRUE(FName(TEXT("None")).IsNone());
	EXPECT_TRUE(FName(TEXT("none")).IsNone());
	EXPECT_TRUE(FName().ToString().Equals(TEXT("None")));
	EXPECT_EQ(FName(TEXT("None")), NAME_None);
	// A bare suffix names None with a number.
	EXPECT_FALSE(FName(TEXT("_3")).IsNone());
	EXPECT_TRUE(FName(TEXT("_3")).ToString().Equals(TEXT("None_3")));

	const int32 Before = FName::GetNumNames();
	const FName Missing(TEXT("FindOnlyNeverAdded_7"), FNAME_Find);
	EXPECT_TRUE(Missing.IsNone());
	EXPECT_EQ(Missing.GetNumber(), 0);
	EXPECT_EQ(FName::GetNumNames(), Before);

	const FName Added(TEXT("FindOnlyAdded"));
	const FName Found(TEXT("FINDONLYADDED_7"), FNAME_Find);
	EXPECT_FALSE(Found.IsNone());
	EXPECT_EQ(Found.GetNumber(), 8);
	EXPECT_EQ(Found.GetComparisonIndex(), Added.GetComparisonIndex());
}

TEST(NameTypes, OrderIsCaseInsensitiveTextThenNumber)
{
	TArray<FName> Names = {
		FName(TEXT("OrderB_2")), FName(TEXT("orderA_10")), FName(TEXT("OrderB")), FName(TEXT("OrderA_9")),
		FName(TEXT("Order_")), FName(TEXT("OrderB_1")), FName(TEXT("Order10")), FName(TEXT("Order4")),
	};
	Names.Sort(FNameLexicalLess());
	const TCHAR* Expected[] = {
		TEXT("Order10"), TEXT("Order4"), TEXT("Order_"), TEXT("orderA_9"), TEXT("orderA_10"),  // first spelling wins
		TEXT("OrderB"), TEXT("OrderB_1"), TEXT("OrderB_2"),
	};
	ASSERT_EQ(Names.Num(), static_cast<int32>(UE_ARRAY_COUNT(Expected)));
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		EXPECT_TRUE(Names[Index].ToString().Equals(Expected[Index])) << Index << ": " << Utf8(Names[Index].ToString());
	}
	EXPECT_LT(FName(TEXT("OrderA_9")).Compare(FName(TEXT("ORDERA_10"))), 0);
	EXPECT_EQ(FName(TEXT("OrderA_9")).Compare(FName(TEXT("ORDERA_9"))), 0);
	EXPECT_TRUE(FName(TEXT("OrderA_9")).LexicalLess(FName(TEXT("OrderB"))));

	// FastLess is a strict order that agrees with equality.
	const FName A(TEXT("OrderFastA"));
	const FName B(TEXT("OrderFastB"));
	EXPECT_NE(A.FastLess(B), B.FastLess(A));
	EXPECT_FALSE(A.FastLess(A));
}

TEST(NameTypes, LengthLimit)
{
	const FString AtLimit = FString(TEXT("L")) + FString::ChrN(NAME_SIZE - 2, TEXT('x'));
	ASSERT_EQ(AtLimit.Len(), 1023);
	EXPECT_TRUE(FName(*AtLimit).ToString().Equals(AtLimit));
	// The limit is on the plain part: a suffix may take the text past it.
	const FString WithNumber = AtLimit + TEXT("_5");
	EXPECT_EQ(FName(*WithNumber).GetNumber(), 6);
}

TEST(NameTypesDeathTest, TooLongIsAFailedCheck)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Core's own handler (print to stderr, abort), whatever a logging layer installed.
	const FScopedAssertHandler DefaultHandler(nullptr);
	const FString TooLong = FString::ChrN(NAME_SIZE, TEXT('y'));
	EXPECT_DEATH((void)FName(*TooLong), "FName's 1023 max length exceeded. Got 1024 characters");
}

TEST(NameTypes, TableIsThreadSafe)
{
	std::atomic<int32> Mismatches{0};
	std::vector<std::thread> Threads;
	for (int32 Thread = 0; Thread < 8; ++Thread)
	{
		Threads.emplace_back([Thread, &Mismatches]()
		{
			for (int32 Index = 0; Index < 500; ++Index)
			{
				// Every thread adds the same names in different cases.
				const FString Text = FString::Printf(Thread % 2 ? TEXT("THREADNAME%d_%d") : TEXT("ThreadName%d_%d"), Index, Thread);
				const FName Name(*Text);
				if (!Name.ToString().Equals(Text, ESearchCase::IgnoreCase) || Name != FName(*Text.ToLower()))
				{
					++Mismatches;
				}
			}
		});
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	EXPECT_EQ(Mismatches.load(), 0);
	EXPECT_EQ(FName(TEXT("threadname7_3")).GetComparisonIndex(), FName(TEXT("ThreadName7_0")).GetComparisonIndex());
}

TEST(NameTypes, UsableAsMapKey)
{
	TMap<FName, int32> Map;
	Map.Add(FName(TEXT("KeyName_1")), 1);
	Map.Add(FName(TEXT("KEYNAME_1")), 2);
	Map.Add(FName(TEXT("KeyName_2")), 3);
	EXPECT_EQ(Map.Num(), 2);
	EXPECT_EQ(Map.FindRef(FName(TEXT("keyname_1"))), 2);
}
