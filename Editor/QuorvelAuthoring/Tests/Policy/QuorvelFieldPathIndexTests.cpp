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
