#include "Workspace/QuorvelSourceManifest.h"

#include "Adapters/QuorvelSourceText.h"

#include "QuorvelSha256.h"

#include "Containers/StringConv.h"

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

	// The lower-case hexadecimal text of the digest Sha has been fed.
	FString Finish(FQuorvelSha256& Sha)
	{
		uint8 Digest[FQuorvelSha256::DigestSize];
		Sha.Final(Digest);
		return BytesToHexLower(Digest, FQuorvelSha256::DigestSize);
	}
}

bool QuorvelCommandletWork::SourceFileRecordLess(const FQuorvelSourceFileRecord& A, const FQuorvelSourceFileRecord& B)
{
	// Root + TAB + Path compared unit by unit in place, without joining the texts.
	const int32 LengthA = A.Root.Len() + 1 + A.Path.Len();
	const int32 LengthB = B.Root.Len() + 1 + B.Path.Len();
	const auto Unit = [](const FQuorvelSourceFileRecord& Record, int32 Index) {
		const int32 RootLength = Record.Root.Len();
		return Index < RootLength ? Record.Root[Index] : (Index == RootLength ? TEXT('\t') : Record.Path[Index - RootLength - 1]);
	};
	for (int32 Index = 0; Index < LengthA && Index < LengthB; ++Index)
	{
		const TCHAR UnitA = Unit(A, Index);
		const TCHAR UnitB = Unit(B, Index);
		if (UnitA != UnitB)
		{
			return UnitA < UnitB;
		}
	}
	return LengthA < LengthB;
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
	bool bAscending = true;
	for (int32 Index = 1; Index < Sorted.Num() && bAscending; ++Index)
	{
		bAscending = !PackageLess(*Sorted[Index], *Sorted[Index - 1]);
	}
	if (!bAscending)
	{
		Sorted.StableSort(PackageLess);
	}
	// The text is hashed line by line as it is made, in its UTF-8 form: the same bytes as the whole
	// text converted at once (no surrogate pair spans a line break), without holding the text.
	FQuorvelSha256 Sha;
	FString Line;
	TArray<UTF8CHAR> Bytes;
	for (const FQuorvelDependencyPolicyRecord* Record : Sorted)
	{
		for (const FQuorvelSourceFileRecord& Source : Record->SourceFiles)
		{
			// "package, root, path, bytes, sha256", tab-separated, one line each; bytes in decimal.
			Line.Reset();
			Line.Append(Record->PackagePath).AppendChar(TEXT('\t')).Append(Source.Root).AppendChar(TEXT('\t')).Append(Source.Path).AppendChar(TEXT('\t'));
			AppendDecimal(Line, Source.Bytes);
			Line.AppendChar(TEXT('\t')).Append(Source.Sha256).AppendChar(TEXT('\n'));
			// A text's digest (QuorvelFiles::Sha256Text) ends at its first zero character.
			const int32 Units = FCString::Strlen(*Line);
			const int32 ByteCount = UE::Core::Private::Utf16ToUtf8Length(*Line, Units);
			if (Bytes.Num() < ByteCount)
			{
				Bytes.SetNumUninitialized(ByteCount);
			}
			UE::Core::Private::Utf16ToUtf8(*Line, Units, Bytes.GetData());
			Sha.Update(reinterpret_cast<const uint8*>(Bytes.GetData()), uint64(ByteCount));
			if (Units < Line.Len())
			{
				return Finish(Sha);
			}
		}
	}
	return Finish(Sha);
}
