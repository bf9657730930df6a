#include "Workspace/QuorvelSourceManifest.h"

#include "QuorvelFiles.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	FQuorvelDependencyPolicyRecord Record(const TCHAR* Package, TArray<FQuorvelSourceFileRecord> Sources)
	{
		FQuorvelDependencyPolicyRecord Made;
		Made.PackagePath = Package;
		Made.SourceFiles = MoveTemp(Sources);
		return Made;
	}

	FQuorvelSourceFileRecord Source(const TCHAR* Root, const TCHAR* Path, int64 Bytes)
	{
		return {Root, Path, QuorvelFiles::Sha256Text(Path), Bytes};
	}

	FString Line(const FQuorvelDependencyPolicyRecord& Owner, const FQuorvelSourceFileRecord& File)
	{
		return FString::Printf(TEXT("%s\t%s\t%s\t%lld\t%s\n"), *Owner.PackagePath, *File.Root, *File.Path, File.Bytes, *File.Sha256);
	}
}

// The digest is of one line per source, packages in code-unit order whatever order they come in
// (upper case before lower case), each package's sources as stored, sizes in decimal.
TEST(QuorvelSourceManifest, DigestsTheLinesOfThePackagesInCodeUnitOrder)
{
	const FQuorvelDependencyPolicyRecord Lower = Record(TEXT("/Game/a"), {Source(TEXT("sdk"), TEXT("Content/a.uasset"), 0)});
	const FQuorvelDependencyPolicyRecord Upper =
		Record(TEXT("/Game/B"), {Source(TEXT("sdk"), TEXT("Content/B.uexp"), 9223372036854775807ll), Source(TEXT("editor"), TEXT("Content/B.uasset"), 4294967296ll)});
	const FQuorvelDependencyPolicyRecord Longer = Record(TEXT("/Game/B2"), {Source(TEXT("sdk"), TEXT("Content/B2.umap"), 1000)});
	const FString Expected = QuorvelFiles::Sha256Text(Line(Upper, Upper.SourceFiles[0]) + Line(Upper, Upper.SourceFiles[1]) + Line(Longer, Longer.SourceFiles[0])
		+ Line(Lower, Lower.SourceFiles[0]));

	const TArray<TArray<const FQuorvelDependencyPolicyRecord*>> Orders = {{&Upper, &Longer, &Lower}, {&Lower, &Longer, &Upper}, {&Longer, &Lower, &Upper}};
	for (const TArray<const FQuorvelDependencyPolicyRecord*>& Order : Orders)
	{
		EXPECT_EQ(QuorvelCommandletWork::SourceManifestDigest(Order), Expected) << ToDisplay(Order[0]->PackagePath);
		// The same from lines made beforehand, in the records' order, into one buffer.
		FQuorvelSourceManifestLines Made;
		TArray<TPair<int32, int32>> Ranges;
		for (const FQuorvelDependencyPolicyRecord* Each : Order)
		{
			const int32 Start = Made.GetBytes().Num();
			ASSERT_TRUE(Made.Append(*Each));
			Ranges.Emplace(Start, Made.GetBytes().Num() - Start);
		}
		EXPECT_EQ(QuorvelCommandletWork::SourceManifestDigest(Order, [&](int32 Index) { return Made.GetBytes().Slice(Ranges[Index].Key, Ranges[Index].Value); }), Expected)
			<< ToDisplay(Order[0]->PackagePath);
	}
	EXPECT_EQ(QuorvelCommandletWork::SourceManifestDigest({}), QuorvelFiles::Sha256Text(FString()));
}

// Sources sort by root, tab and path, code unit by code unit: "editor" before "sdk", upper case
// before lower case, a shorter path before a longer one it begins.
TEST(QuorvelSourceManifest, SortsSourcesByRootAndPathInCodeUnitOrder)
{
	TArray<FQuorvelSourceFileRecord> Sources = {Source(TEXT("sdk"), TEXT("Content/a.uasset"), 1), Source(TEXT("sdk"), TEXT("Content/B.uasset"), 2),
		Source(TEXT("editor"), TEXT("Engine/Z.uasset"), 3), Source(TEXT("sdk"), TEXT("Content/B.uasset2"), 4), Source(TEXT("sdk"), TEXT("Content/A.uasset"), 5)};
	QuorvelCommandletWork::SortSourceFileRecords(Sources);
	TArray<int64> Order;
	for (const FQuorvelSourceFileRecord& Sorted : Sources)
	{
		Order.Add(Sorted.Bytes);
	}
	EXPECT_EQ(Order, TArray<int64>({3, 5, 2, 4, 1}));
}

// The order is that of the joined text root + TAB + path, also where a root begins another one or
// holds a tab itself.
TEST(QuorvelSourceManifest, OrdersSourcesAsTheirJoinedRootAndPath)
{
	struct FCase
	{
		const TCHAR* RootA;
		const TCHAR* PathA;
		const TCHAR* RootB;
		const TCHAR* PathB;
	};
	const FCase Cases[] = {
		{TEXT("sdk"), TEXT("a"), TEXT("sdk"), TEXT("a")},
		{TEXT("sdk"), TEXT("a"), TEXT("sdk"), TEXT("ab")},
		{TEXT("sdk"), TEXT("b"), TEXT("sdkx"), TEXT("a")},
		{TEXT("sdk"), TEXT("\x01"), TEXT("sdk\t"), TEXT("a")},
		{TEXT("sdk\t"), TEXT("a"), TEXT("sdk"), TEXT("\ta")},
		{TEXT("sd"), TEXT("k"), TEXT("sdk"), TEXT("")},
		{TEXT("editor"), TEXT("Z"), TEXT("sdk"), TEXT("A")},
		{TEXT(""), TEXT("x"), TEXT("a"), TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		const FQuorvelSourceFileRecord A = Source(Case.RootA, Case.PathA, 0);
		const FQuorvelSourceFileRecord B = Source(Case.RootB, Case.PathB, 0);
		const FString JoinedA = A.Root + TEXT("\t") + A.Path;
		const FString JoinedB = B.Root + TEXT("\t") + B.Path;
		EXPECT_EQ(QuorvelCommandletWork::SourceFileRecordLess(A, B), JoinedA.Compare(JoinedB, ESearchCase::CaseSensitive) < 0) << ToDisplay(JoinedA) << " " << ToDisplay(JoinedB);
		EXPECT_EQ(QuorvelCommandletWork::SourceFileRecordLess(B, A), JoinedB.Compare(JoinedA, ESearchCase::CaseSensitive) < 0) << ToDisplay(JoinedB) << " " << ToDisplay(JoinedA);
	}
}

// The digest is the text's SHA-256 text (QuorvelFiles::Sha256Text) whatever the text holds:
// characters beyond ASCII and pairs of surrogates, lines longer than a block, and a zero
// character, at which the text's digest ends.
TEST(QuorvelSourceManifest, DigestsTheSameBytesAsTheWholeText)
{
	const FString Long = TEXT("Content/") + FString::ChrN(150, TEXT('x')) + TEXT(".uasset");
	const FString Wide = FString(TEXT("Content/\x00e9t\x00e9/")) + FString::ChrN(1, TCHAR(0xD83D)) + FString::ChrN(1, TCHAR(0xDE00)) + TEXT(".uasset");
	FString Zero = TEXT("Content/a.uasset");
	Zero[9] = 0;
	const TArray<FString> PathsCases[] = {{Long}, {Wide, Long}, {Long, Zero, Wide}, {FString::ChrN(1, TCHAR(0xD800)) + TEXT("a")}};
	for (const TArray<FString>& Paths : PathsCases)
	{
		FQuorvelDependencyPolicyRecord First = Record(TEXT("/Game/A"), {});
		FQuorvelDependencyPolicyRecord Second = Record(TEXT("/Game/B"), {Source(TEXT("sdk"), TEXT("Content/B.uasset"), 7)});
		FString Text;
		for (const FString& Path : Paths)
		{
			First.SourceFiles.Add({TEXT("sdk"), Path, QuorvelFiles::Sha256Text(Path), Path.Len()});
			// Joined unit by unit: a formatted line would end the path at its zero character.
			Text += First.PackagePath + TEXT("\tsdk\t") + Path + TEXT("\t") + FString::Printf(TEXT("%d"), Path.Len()) + TEXT("\t") + First.SourceFiles.Last().Sha256 + TEXT("\n");
		}
		Text += Line(Second, Second.SourceFiles[0]);
		EXPECT_EQ(QuorvelCommandletWork::SourceManifestDigest({&Second, &First}), QuorvelFiles::Sha256Text(Text)) << ToDisplay(Paths[0]);
	}
}
