#include "Workspace/QuorvelSourceManifest.h"

#include "Adapters/QuorvelSourceText.h"

#include "QuorvelFiles.h"

namespace
{
	bool CodeUnitLess(const FString& A, const FString& B)
	{
		return A.Compare(B, ESearchCase::CaseSensitive) < 0;
	}

	// Value in decimal, as "%lld" writes it.
	void AppendDecimal(FString& Text, int64 Value)
	{
		TCHAR Digits[20];
		TCHAR* const End = Digits + UE_ARRAY_COUNT(Digits);
		const TCHAR* Start = QuorvelAssetAdapters::WriteDecimalBefore(End, Value);
		Text.Append(Start, static_cast<int32>(End - Start));
	}
}

bool QuorvelCommandletWork::SourceFileRecordLess(const FQuorvelSourceFileRecord& A, const FQuorvelSourceFileRecord& B)
{
	return CodeUnitLess(A.Root + TEXT("\t") + A.Path, B.Root + TEXT("\t") + B.Path);
}

void QuorvelCommandletWork::SortSourceFileRecords(TArray<FQuorvelSourceFileRecord>& Records)
{
	Records.StableSort(&SourceFileRecordLess);
}

FString QuorvelCommandletWork::SourceManifestDigest(TArrayView<const FQuorvelDependencyPolicyRecord* const> Records)
{
	const auto PackageLess = [](const FQuorvelDependencyPolicyRecord& A, const FQuorvelDependencyPolicyRecord& B) { return CodeUnitLess(A.PackagePath, B.PackagePath); };
	TArray<const FQuorvelDependencyPolicyRecord*> Sorted(Records.GetData(), Records.Num());
	// Records usually come in index order, which is already this order: a stable sort of an
	// ascending list leaves it as it is, so it is sorted only when a package is out of order.
	int64 Length = 0;
	bool bAscending = true;
	for (int32 Index = 0; Index < Sorted.Num(); ++Index)
	{
		bAscending = bAscending && (Index == 0 || !PackageLess(*Sorted[Index], *Sorted[Index - 1]));
		for (const FQuorvelSourceFileRecord& Source : Sorted[Index]->SourceFiles)
		{
			Length += Sorted[Index]->PackagePath.Len() + Source.Root.Len() + Source.Path.Len() + Source.Sha256.Len() + 25;
		}
	}
	if (!bAscending)
	{
		Sorted.StableSort(PackageLess);
	}
	FString Text;
	Text.Reserve(static_cast<int32>(FMath::Min<int64>(Length, MAX_int32)));
	for (const FQuorvelDependencyPolicyRecord* Record : Sorted)
	{
		for (const FQuorvelSourceFileRecord& Source : Record->SourceFiles)
		{
			// "package, root, path, bytes, sha256", tab-separated, one line each; bytes in decimal.
			Text.Append(Record->PackagePath).AppendChar(TEXT('\t')).Append(Source.Root).AppendChar(TEXT('\t')).Append(Source.Path).AppendChar(TEXT('\t'));
			AppendDecimal(Text, Source.Bytes);
			Text.AppendChar(TEXT('\t')).Append(Source.Sha256).AppendChar(TEXT('\n'));
		}
	}
	return QuorvelFiles::Sha256Text(Text);
}
