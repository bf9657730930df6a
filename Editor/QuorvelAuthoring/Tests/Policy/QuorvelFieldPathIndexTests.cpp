#include "Policy/QuorvelFieldPathIndex.h"

#include "QuorvelTypes.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	using QuorvelAssetPolicy::FFieldPathIndex;

	TArray<FQuorvelAssetFieldInfo> Records(std::initializer_list<const TCHAR*> Paths)
	{
		TArray<FQuorvelAssetFieldInfo> Fields;
		for (const TCHAR* Path : Paths)
		{
			Fields.AddDefaulted_GetRef().Path = Path;
		}
		return Fields;
	}
}

// Consecutive records share most of their paths; each path must still find every parent it has,
// whichever record brought the parent and whatever its case.
TEST(QuorvelFieldPathIndex, PathsAndParentsInAnyOrder)
{
	const TArray<FQuorvelAssetFieldInfo> Fields = Records({
		TEXT("Rows.A.Loc.X"),  // before its parent "Rows.A.Loc"
		TEXT("Rows.A.Loc"),
		TEXT("Rows.A.Loc.Y"),  // shares the whole of the record before it
		TEXT("Rows.AB.Tag"),   // shares "Rows.A" but continues a different row
		TEXT("ROWS.AB"),       // a parent spelled in another case
		TEXT("rows.a.loc.x"),  // a repeated path
		TEXT("Arr[0]"),        // "[" does not make "Arr" a parent
		TEXT("Arr"),
		TEXT("Rows.ABC"),      // shares "Rows.AB" but is no child of it
		TEXT("Plain"),
		TEXT("Plain.Sub"),     // the only child, right after its parent
	});
	const FFieldPathIndex Index(Fields);

	struct FCase
	{
		const TCHAR* Path;
		int32 FirstField;
		bool bParent;
	};
	const FCase Cases[] = {
		{TEXT("rows.A.LOC.x"), 0, false},
		{TEXT("Rows.A.Loc"), 1, true},
		{TEXT("Rows.A.Loc.Y"), 2, false},
		{TEXT("Rows.AB.Tag"), 3, false},
		{TEXT("Rows.AB"), 4, true},
		{TEXT("Arr[0]"), 6, false},
		{TEXT("Arr"), 7, false},
		{TEXT("Rows.ABC"), 8, false},
		{TEXT("Plain"), 9, true},
		{TEXT("Plain.Sub"), 10, false},
	};
	ASSERT_EQ(Index.Num(), static_cast<int32>(UE_ARRAY_COUNT(Cases)));
	for (const FCase& Case : Cases)
	{
		const int32 Number = Index.Find(Case.Path);
		ASSERT_NE(Number, INDEX_NONE) << Utf8(Case.Path);
		EXPECT_EQ(Index.FirstField(Number), Case.FirstField) << Utf8(Case.Path);
		EXPECT_EQ(Index.IsParent(Number), Case.bParent) << Utf8(Case.Path);
	}
	EXPECT_EQ(Index.PathNumberOf(5), Index.PathNumberOf(0));
	for (const TCHAR* Absent : {TEXT("Rows"), TEXT("Rows.A"), TEXT("Rows.A.Lo"), TEXT("Arr[0].X")})
	{
		EXPECT_EQ(Index.Find(Absent), INDEX_NONE) << Utf8(Absent);
	}
}

// Every order of a set of related paths against a direct scan of the records.
TEST(QuorvelFieldPathIndex, AgreesWithAScanOfTheRecords)
{
	const TCHAR* const Segments[] = {TEXT("a"), TEXT("A"), TEXT("ab"), TEXT("b[1]")};
	TArray<FString> Paths;
	for (const TCHAR* First : Segments)
	{
		Paths.Add(First);
		for (const TCHAR* Second : Segments)
		{
			Paths.Add(FString(First) + TEXT(".") + Second);
			Paths.Add(FString(First) + TEXT(".") + Second + TEXT(".z"));
		}
	}
	for (const int32 Stride : {1, 7, 11, 23})
	{
		// The records in another order for each stride (coprime with the count).
		TArray<FQuorvelAssetFieldInfo> Fields;
		for (int32 At = 0; At < Paths.Num(); ++At)
		{
			Fields.AddDefaulted_GetRef().Path = Paths[(At * Stride) % Paths.Num()];
		}
		const FFieldPathIndex Index(Fields);
		for (int32 Field = 0; Field < Fields.Num(); ++Field)
		{
			const FString& Path = Fields[Field].Path;
			int32 First = 0;
			while (!Fields[First].Path.Equals(Path, ESearchCase::IgnoreCase))
			{
				++First;
			}
			const bool bParent = Fields.ContainsByPredicate([&Path](const FQuorvelAssetFieldInfo& Other) { return Other.Path.StartsWith(Path + TEXT("."), ESearchCase::IgnoreCase); });
			const int32 Number = Index.PathNumberOf(Field);
			EXPECT_EQ(Index.Find(Path), Number) << Utf8(Path) << " stride " << Stride;
			EXPECT_EQ(Index.FirstField(Number), First) << Utf8(Path) << " stride " << Stride;
			EXPECT_EQ(Index.IsParent(Number), bParent) << Utf8(Path) << " stride " << Stride;
		}
	}
}

// A repeated path takes no second path number: paths are the same ignoring letter case alone,
// whatever their length; units that differ only in the bit that makes letters lower case are still
// different units.
TEST(QuorvelFieldPathIndex, RepeatedPathsIgnoringLetterCaseOnly)
{
	const struct
	{
		std::initializer_list<const TCHAR*> Paths;
		bool bRepeated;
	} Cases[] = {
		{{}, false},
		{{TEXT("Rows.A")}, false},
		{{TEXT("Rows.A"), TEXT("Rows.B"), TEXT("Rows.A.X")}, false},
		{{TEXT("Rows.A"), TEXT("Rows.B"), TEXT("rOWS.a")}, true},
		{{TEXT("a"), TEXT("A")}, true},
		{{TEXT("abc"), TEXT("ABCD")}, false},
		{{TEXT("Rows.Row_1.Loc"), TEXT("Rows.Row_1.LOC")}, true},
		{{TEXT("Rows.Row_1.Loc"), TEXT("Rows.Row_1.Lod")}, false},
		{{TEXT("Arr[0]"), TEXT("Arr{0}")}, false},  // "[" and "{" differ in that bit alone
		{{TEXT("A@"), TEXT("A`")}, false},
		{{TEXT("Objects.Sub.Value"), TEXT("Objects.Sub.Value"), TEXT("Other")}, true},
		{{TEXT("Rows.LongRowName_000001.Member"), TEXT("Rows.LongRowName_000002.Member"), TEXT("ROWS.LONGROWNAME_000002.MEMBER")}, true},
		{{TEXT("Rows.LongRowName_000001.Member"), TEXT("Rows.LongRowName_000002.Member"), TEXT("Rows.LongRowName_000002.Membe")}, false},
	};
	for (const auto& Case : Cases)
	{
		const TArray<FQuorvelAssetFieldInfo> Fields = Records(Case.Paths);
		FString Listed;
		for (const FQuorvelAssetFieldInfo& Field : Fields)
		{
			Listed += Field.Path + TEXT(" ");
		}
		EXPECT_EQ(FFieldPathIndex(Fields).Num() < Fields.Num(), Case.bRepeated) << Utf8(Listed);
	}
	// Many distinct paths that share long starts, then one of them again in another case.
	TArray<FQuorvelAssetFieldInfo> Many;
	for (int32 Row = 0; Row < 5000; ++Row)
	{
		Many.AddDefaulted_GetRef().Path = FString::Printf(TEXT("Rows.Row_%d.RelativeLocation"), Row);
	}
	EXPECT_EQ(FFieldPathIndex(Many).Num(), Many.Num());
	Many.AddDefaulted_GetRef().Path = TEXT("rows.row_4321.relativelocation");
	EXPECT_EQ(FFieldPathIndex(Many).Num(), Many.Num() - 1);
}

namespace
{
	using QuorvelAssetPolicy::FSamePathRecords;

	// Whether another record's path continues the path after a ".", ignoring case.
	bool HasChild(const TArray<FQuorvelAssetFieldInfo>& Fields, const FString& Path)
	{
		return Fields.ContainsByPredicate([&Path](const FQuorvelAssetFieldInfo& Other) { return Other.Path.StartsWith(Path + TEXT("."), ESearchCase::IgnoreCase); });
	}

	// Checks a true Compare against a direct scan: the changed records in order, and for each
	// whether it is a parent.
	void ExpectAgreesWithAScan(const FSamePathRecords& Records, const TArray<FQuorvelAssetFieldInfo>& Published, const TArray<FQuorvelAssetFieldInfo>& Present)
	{
		TArray<int32> Changed;
		for (int32 Field = 0; Field < Published.Num(); ++Field)
		{
			if (!Published[Field].BaselineValue.Equals(Present[Field].BaselineValue, ESearchCase::CaseSensitive)
				|| !Published[Field].Signature.Equals(Present[Field].Signature, ESearchCase::IgnoreCase))
			{
				Changed.Add(Field);
			}
		}
		ASSERT_EQ(Records.GetChanged(), Changed);
		for (const int32 Field : Changed)
		{
			EXPECT_EQ(Records.IsChangedParent(Field), HasChild(Published, Published[Field].Path)) << Utf8(Published[Field].Path);
		}
	}
}

// Records that differ in value (letter case included) or in signature (ignoring case) are listed,
// each with whether a path continues it: a child met before its parent, a parent whose children
// lie in the groups of other rows, a row path with its members after it; "[" makes no parent.
TEST(QuorvelSamePathRecords, ListsChangedRecordsWithTheirParents)
{
	TArray<FQuorvelAssetFieldInfo> Published = Records({
		TEXT("RowStruct"),
		TEXT("Rows"),          // its children are the rows' groups
		TEXT("Rows.A.Loc.X"),  // before its parent
		TEXT("Rows.A.Loc"),
		TEXT("Rows.A.Tag"),
		TEXT("Rows.B"),        // a row recorded whole, its members after it
		TEXT("Rows.B.Tag"),
		TEXT("Rows.BC.Tag"),
		TEXT("Plain"),
		TEXT("Plain.Sub"),
		TEXT("Arr[0]"),
		TEXT("Arr"),
		TEXT("Last"),
	});
	for (FQuorvelAssetFieldInfo& Field : Published)
	{
		Field.Signature = TEXT("int32");
		Field.BaselineValue = TEXT("v");
	}
	TArray<FQuorvelAssetFieldInfo> Present = Published;
	FSamePathRecords Same;
	ASSERT_TRUE(Same.Compare(Published, Present, [](int32) {}));
	EXPECT_TRUE(Same.GetChanged().IsEmpty());

	for (const TCHAR* Path : {TEXT("Rows"), TEXT("Rows.A.Loc.X"), TEXT("Rows.A.Loc"), TEXT("Rows.B"), TEXT("Plain"), TEXT("Arr"), TEXT("Last")})
	{
		Present.FindByPredicate([Path](const FQuorvelAssetFieldInfo& Field) { return Field.Path == Path; })->BaselineValue = TEXT("w");
	}
	Present[7].BaselineValue = TEXT("V");  // Rows.BC.Tag: letter case is a change
	Present[4].Signature = TEXT("INT32");  // Rows.A.Tag: the same type
	Present[9].Signature = TEXT("float");  // Plain.Sub
	TArray<int32> Visited;
	ASSERT_TRUE(Same.Compare(Published, Present, [&Visited](int32 Field) { Visited.Add(Field); }));
	EXPECT_EQ(Visited.Num(), Published.Num());
	EXPECT_EQ(Same.GetChanged(), (TArray<int32>{1, 2, 3, 5, 7, 8, 9, 11, 12}));
	ExpectAgreesWithAScan(Same, Published, Present);
	EXPECT_TRUE(Same.IsChangedParent(1) && Same.IsChangedParent(3) && Same.IsChangedParent(5) && Same.IsChangedParent(8));
}

// Lists that do not hold the same paths place for place, or that hold a path twice ignoring case
// (inside a row's group, across groups, without a "."), are not compared; nor are lists whose
// groups would meet again further on, which an index of every path would judge instead.
TEST(QuorvelSamePathRecords, RefusesListsItCannotJudgePlaceForPlace)
{
	const TArray<FQuorvelAssetFieldInfo> Table = Records({TEXT("Rows"), TEXT("Rows.A.X"), TEXT("Rows.A.Y"), TEXT("Rows.B.X")});
	FSamePathRecords Same;
	ASSERT_TRUE(Same.Compare(Table, Table, [](int32) {}));
	{
		TArray<FQuorvelAssetFieldInfo> Present = Table;
		Present[2].Path = TEXT("Rows.A.y");
		EXPECT_FALSE(Same.Compare(Table, Present, [](int32) {})) << "a path spelled otherwise at its place";
		TArray<FQuorvelAssetFieldInfo> Shorter = Table;
		Shorter.Pop();
		EXPECT_FALSE(Same.Compare(Table, Shorter, [](int32) {})) << "one record fewer";
	}
	const struct
	{
		std::initializer_list<const TCHAR*> Paths;
		const char* What;
	} Cases[] = {
		{{TEXT("Rows.A.X"), TEXT("Rows.A.x")}, "a path twice in one group"},
		{{TEXT("Rows.A.X"), TEXT("Other"), TEXT("rows.a.X")}, "a path twice in two groups"},
		{{TEXT("Tag"), TEXT("TAG")}, "a path without a dot twice"},
		{{TEXT("Rows.A.X"), TEXT("Rows.B.X"), TEXT("Rows.A.Y")}, "a row's group met again"},
		{{TEXT("Rows.A"), TEXT("Rows.AB"), TEXT("Rows.A")}, "a row path twice around another"},
	};
	for (const auto& Case : Cases)
	{
		const TArray<FQuorvelAssetFieldInfo> Fields = Records(Case.Paths);
		EXPECT_FALSE(Same.Compare(Fields, Fields, [](int32) {})) << Case.What;
	}
}

// A table's records in the order a snapshot writes them, and a struct of many members (one group
// larger than its first index), some values changed, against a scan; then the same with one row
// spelled again in other letter case.
TEST(QuorvelSamePathRecords, AgreesWithAScanOfATable)
{
	const TCHAR* const Members[] = {TEXT("Name"), TEXT("Location"), TEXT("Location.X"), TEXT("Location.Y"), TEXT("Scale"), TEXT("Scale.X"), TEXT("Tags[0]"), TEXT("Tags")};
	TArray<FQuorvelAssetFieldInfo> Published = Records({TEXT("RowStruct"), TEXT("Rows")});
	for (int32 Row = 0; Row < 300; ++Row)
	{
		for (const TCHAR* Member : Members)
		{
			FQuorvelAssetFieldInfo& Field = Published.AddDefaulted_GetRef();
			Field.Path = FString::Printf(TEXT("Rows.Row_%d.%s"), Row, Member);
			Field.BaselineValue = FString::FromInt(Row);
		}
	}
	for (int32 Item = 0; Item < 100; ++Item)
	{
		Published.AddDefaulted_GetRef().Path = FString::Printf(TEXT("Config.Values.Item_%d"), Item);
		if (Item % 10 == 3)
		{
			Published.AddDefaulted_GetRef().Path = FString::Printf(TEXT("Config.Values.Item_%d.Sub"), Item);
		}
	}
	TArray<FQuorvelAssetFieldInfo> Present = Published;
	for (int32 Field = 1; Field < Present.Num(); Field += 7)
	{
		Present[Field].BaselineValue += TEXT("!");
	}
	FSamePathRecords Same;
	ASSERT_TRUE(Same.Compare(Published, Present, [](int32) {}));
	ExpectAgreesWithAScan(Same, Published, Present);

	Published.AddDefaulted_GetRef().Path = TEXT("ROWS.ROW_123.LOCATION");
	Present.Add(Published.Last());
	EXPECT_FALSE(Same.Compare(Published, Present, [](int32) {}));
}

// A snapshot's planned rows spare the comparison the rows' keys and template checks; with them or
// without, a published table gets the same answer: the same changed records and parents when the
// paths match, a refusal when a published record differs from the present one in letter case only,
// a record is missing or added, a row is written twice, or the present rows are not distinct groups
// (a row name with a "." that continues an earlier row's key, a row name again in other case).
TEST(QuorvelSamePathRecords, PlannedRowsGetTheSameAnswers)
{
	const TCHAR* const Members[] = {TEXT("Location"), TEXT("Location.X"), TEXT("Name"), TEXT("Scale"), TEXT("Scale.X")};
	const int32 PerRow = UE_ARRAY_COUNT(Members);
	const auto Table = [&Members](std::initializer_list<const TCHAR*> RowNames) {
		TArray<FQuorvelAssetFieldInfo> Fields = Records({TEXT("Rows"), TEXT("$TableRowStruct")});
		for (const TCHAR* Row : RowNames)
		{
			for (const TCHAR* Member : Members)
			{
				FQuorvelAssetFieldInfo& Field = Fields.AddDefaulted_GetRef();
				Field.Path = FString::Printf(TEXT("Rows.%s.%s"), Row, Member);
				Field.BaselineValue = Row;
			}
		}
		Fields.AddDefaulted_GetRef().Path = TEXT("$Source");
		return Fields;
	};
	const auto PlanOf = [](const TArray<FQuorvelAssetFieldInfo>& Present) {
		return QuorvelAssetPolicy::FPlannedRows{2, Present.Num() - 1, PerRow, 8};
	};
	const TArray<FQuorvelAssetFieldInfo> Present = Table({TEXT("A"), TEXT("B"), TEXT("C"), TEXT("D")});
	TArray<FQuorvelAssetFieldInfo> Changed = Present;
	for (const int32 Field : {0, 2, 8, 9, 15, 20})
	{
		Changed[Field].BaselineValue += TEXT("!");
	}
	TArray<FQuorvelAssetFieldInfo> CaseOnly = Present;
	CaseOnly[18].Path = TEXT("Rows.D.location.X");
	TArray<FQuorvelAssetFieldInfo> Missing = Present;
	Missing.RemoveAt(13);
	TArray<FQuorvelAssetFieldInfo> Extra = Present;
	Extra.Insert(Present[13], 13);
	TArray<FQuorvelAssetFieldInfo> RowTwice = Present;
	for (int32 Member = 0; Member < PerRow; ++Member)
	{
		RowTwice[2 + 2 * PerRow + Member] = Present[2 + PerRow + Member];
	}
	const struct
	{
		TArray<FQuorvelAssetFieldInfo> Published;
		TArray<FQuorvelAssetFieldInfo> Present;
		bool bSame;
		const char* What;
	} Cases[] = {
		{Present, Present, true, "the same table"},
		{Changed, Present, true, "values changed in the first and later rows"},
		{CaseOnly, Present, false, "a later row's path in other letter case"},
		{Missing, Present, false, "a record missing"},
		{Extra, Present, false, "a record added"},
		{RowTwice, Present, false, "a row written twice"},
		{Table({TEXT("A"), TEXT("B"), TEXT("B.Location"), TEXT("C")}), Table({TEXT("A"), TEXT("B"), TEXT("B.Location"), TEXT("C")}), true, "a row name with a dot that continues the row before"},
		{Table({TEXT("A"), TEXT("B"), TEXT("C"), TEXT("B.Location")}), Table({TEXT("A"), TEXT("B"), TEXT("C"), TEXT("B.Location")}), false, "a row name with a dot that continues an earlier row"},
		{Table({TEXT("A.B"), TEXT("C"), TEXT("D")}), Table({TEXT("A.B"), TEXT("C"), TEXT("D")}), true, "a first row name with a dot"},
		{Table({TEXT("A"), TEXT("B"), TEXT("C.D"), TEXT("E")}), Table({TEXT("A"), TEXT("B"), TEXT("C.D"), TEXT("E")}), true, "a row name with a dot alone"},
		{Table({TEXT("A"), TEXT("B"), TEXT("b")}), Table({TEXT("A"), TEXT("B"), TEXT("b")}), false, "a row name again in other case"},
	};
	for (const auto& Case : Cases)
	{
		FSamePathRecords Planned;
		FSamePathRecords Plain;
		const bool bPlanned = Planned.Compare(Case.Published, Case.Present, [](int32) {}, PlanOf(Case.Present));
		EXPECT_EQ(bPlanned, Case.bSame) << Case.What;
		EXPECT_EQ(Plain.Compare(Case.Published, Case.Present, [](int32) {}), Case.bSame) << Case.What;
		if (bPlanned)
		{
			ExpectAgreesWithAScan(Planned, Case.Published, Case.Present);
		}
	}
}

// The word-at-a-time compare reads overlapping words at a text's end and hands long texts to the
// library: a difference at any unit of any length must be seen, and units past the length ignored.
TEST(QuorvelSameUnits, SeesADifferenceAtEveryUnitOfEveryLength)
{
	constexpr int32 MaxLen = 80;
	TCHAR A[MaxLen + 1];
	TCHAR B[MaxLen + 1];
	for (int32 At = 0; At <= MaxLen; ++At)
	{
		A[At] = B[At] = static_cast<TCHAR>('a' + At % 26);
	}
	for (int32 Len = 0; Len < MaxLen; ++Len)
	{
		B[Len] = TCHAR('#');  // past the length
		EXPECT_TRUE(QuorvelAssetPolicy::SameUnits(A, B, Len)) << Len;
		B[Len] = A[Len];
		for (int32 At = 0; At < Len; ++At)
		{
			B[At] = TCHAR('#');
			EXPECT_FALSE(QuorvelAssetPolicy::SameUnits(A, B, Len)) << Len << " " << At;
			B[At] = A[At];
		}
	}
}
