#include "Workspace/QuorvelSourceManifest.h"

#include "QuorvelFiles.h"

namespace
{
	bool CodeUnitLess(const FString& A, const FString& B)
	{
		return A.Compare(B, ESearchCase::CaseSensitive) < 0;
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
	TArray<const FQuorvelDependencyPolicyRecord*> Sorted(Records.GetData(), Records.Num());
	Sorted.StableSort([](const FQuorvelDependencyPolicyRecord& A, const FQuorvelDependencyPolicyRecord& B) { return CodeUnitLess(A.PackagePath, B.PackagePath); });
	FString Text;
	for (const FQuorvelDependencyPolicyRecord* Record : Sorted)
	{
		for (const FQuorvelSourceFileRecord& Source : Record->SourceFiles)
		{
			// "package, root, path, bytes, sha256", tab-separated, one line each.
			Text.Append(Record->PackagePath).AppendChar(TEXT('\t')).Append(Source.Root).AppendChar(TEXT('\t')).Append(Source.Path).AppendChar(TEXT('\t'));
			Text.Appendf(TEXT("%lld"), Source.Bytes).AppendChar(TEXT('\t')).Append(Source.Sha256).AppendChar(TEXT('\n'));
		}
	}
	return QuorvelFiles::Sha256Text(Text);
}
