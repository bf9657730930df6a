#pragma once

#include "CoreMinimal.h"
#include "Policy/QuorvelReadOnlyPolicies.h"

// The source manifest of the SDK's automatic read-only policies, shared by the baselines export
// that writes the policy index and the reader that verifies it: the order of a package's source
// files and the digest that binds the index to them.
namespace QuorvelCommandletWork
{
	// Ascending by root + TAB + path, code unit by code unit (case counts: "editor" before "sdk").
	bool SourceFileRecordLess(const FQuorvelSourceFileRecord& A, const FQuorvelSourceFileRecord& B);
	void SortSourceFileRecords(TArray<FQuorvelSourceFileRecord>& Records);
	// SHA-256 text of one line per source file ("package TAB root TAB path TAB bytes TAB sha256 LF"),
	// the packages ascending by package path code unit by code unit, each package's files in their
	// stored order. No records: the digest of the empty text.
	FString SourceManifestDigest(TArrayView<const FQuorvelDependencyPolicyRecord* const> Records);
}
