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
