#pragma once

#include "CoreMinimal.h"
#include "Policy/QuorvelReadOnlyPolicies.h"

// The source manifest of the SDK's automatic read-only policies, shared by the baselines export
// that writes the policy index and the reader that verifies it: the order of a package's source
// files and the digest that binds the index to them.
// Part of the manifest text in its UTF-8 form: the lines of packages appended one after another.
// The text ends at its first zero character, as a text's digest does.
class FQuorvelSourceManifestLines
{
public:
	// Appends the lines of Record's source files; false once the text has ended, with the bytes up
	// to the zero character appended and nothing after.
	bool Append(const FQuorvelDependencyPolicyRecord& Record);
	// Empties the part and keeps its room.
	void Reset();
	TConstArrayView<UTF8CHAR> GetBytes() const { return Bytes; }
	bool HasEnded() const { return bEnded; }

private:
	TArray<UTF8CHAR> Bytes;
	FString Line;
	bool bEnded = false;
};

namespace QuorvelCommandletWork
{
	// Ascending by root + TAB + path, code unit by code unit (case counts: "editor" before "sdk").
	bool SourceFileRecordLess(const FQuorvelSourceFileRecord& A, const FQuorvelSourceFileRecord& B);
	void SortSourceFileRecords(TArray<FQuorvelSourceFileRecord>& Records);
	// SHA-256 text of one line per source file ("package TAB root TAB path TAB bytes TAB sha256 LF"),
	// the packages ascending by package path code unit by code unit, each package's files in their
	// stored order. No records: the digest of the empty text.
	FString SourceManifestDigest(TArrayView<const FQuorvelDependencyPolicyRecord* const> Records);
	// The same for records whose lines were made beforehand (FQuorvelSourceManifestLines, none
	// ending the text): MadeLines(Index) gives the UTF-8 lines of Records[Index].
	FString SourceManifestDigest(TArrayView<const FQuorvelDependencyPolicyRecord* const> Records, TFunctionRef<TConstArrayView<UTF8CHAR>(int32)> MadeLines);
}
