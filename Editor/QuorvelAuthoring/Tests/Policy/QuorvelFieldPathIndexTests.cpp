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

// A repeated path is told ignoring letter case alone, whatever the path's length against the four
// units a word the check hashes at a time; units that differ only in the bit that makes letters
// lower case are still different units.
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
		EXPECT_EQ(FFieldPathIndex::HasRepeatedPath(Fields), Case.bRepeated) << Utf8(Listed);
	}
	// Many distinct paths that share long starts, then one of them again in another case.
	TArray<FQuorvelAssetFieldInfo> Many;
	for (int32 Row = 0; Row < 5000; ++Row)
	{
		Many.AddDefaulted_GetRef().Path = FString::Printf(TEXT("Rows.Row_%d.RelativeLocation"), Row);
	}
	EXPECT_FALSE(FFieldPathIndex::HasRepeatedPath(Many));
	Many.AddDefaulted_GetRef().Path = TEXT("rows.row_4321.relativelocation");
	EXPECT_TRUE(FFieldPathIndex::HasRepeatedPath(Many));
}
