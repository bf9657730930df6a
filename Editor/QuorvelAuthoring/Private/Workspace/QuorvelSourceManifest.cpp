#include "Workspace/QuorvelSourceManifest.h"

#include "Adapters/QuorvelSourceText.h"

#include "QuorvelSha256.h"

#include "Containers/StringConv.h"
#include "HAL/PlatformString.h"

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

	// The digest of the records' lines, the packages ascending by package path code unit by code
	// unit. LinesOf(Index, Bytes) gives the UTF-8 lines of Records[Index], false when the text ends
	// within them. The text is hashed a package at a time: the same bytes as the whole text
	// converted at once (no surrogate pair spans a line break), without holding it.
	FString DigestInOrder(TArrayView<const FQuorvelDependencyPolicyRecord* const> Records,
		TFunctionRef<bool(int32, TConstArrayView<UTF8CHAR>&)> LinesOf)
	{
		TArray<int32> Order;
		Order.SetNumUninitialized(Records.Num());
		bool bAscending = true;
		for (int32 Index = 0; Index < Records.Num(); ++Index)
		{
			Order[Index] = Index;
			bAscending = bAscending && (Index == 0 || !CodeUnitLess(Records[Index]->PackagePath, Records[Index - 1]->PackagePath));
		}
		// Records usually come in index order, which is often this order already.
		if (!bAscending)
		{
			Order.StableSort([Records](int32 A, int32 B) { return CodeUnitLess(Records[A]->PackagePath, Records[B]->PackagePath); });
		}
		FQuorvelSha256 Sha;
		for (const int32 Index : Order)
		{
			TConstArrayView<UTF8CHAR> Bytes;
			const bool bGoesOn = LinesOf(Index, Bytes);
			Sha.Update(reinterpret_cast<const uint8*>(Bytes.GetData()), uint64(Bytes.Num()));
			if (!bGoesOn)
			{
				break;
			}
		}
		return Finish(Sha);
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

bool FQuorvelSourceManifestLines::Append(const FQuorvelDependencyPolicyRecord& Record)
{
	for (const FQuorvelSourceFileRecord& Source : Record.SourceFiles)
	{
		if (bEnded)
		{
			return false;
		}
		// "package, root, path, bytes, sha256", tab-separated, one line each; bytes in decimal.
		Line.Reset();
		Line.Append(Record.PackagePath).AppendChar(TEXT('\t')).Append(Source.Root).AppendChar(TEXT('\t')).Append(Source.Path).AppendChar(TEXT('\t'));
		AppendDecimal(Line, Source.Bytes);
		Line.AppendChar(TEXT('\t')).Append(Source.Sha256).AppendChar(TEXT('\n'));
		// A text's digest (QuorvelFiles::Sha256Text) ends at its first zero character.
		const int32 Units = FCString::Strlen(*Line);
		// Room for the longest UTF-8 form (three bytes a unit) spares measuring the line first.
		const int32 Start = Bytes.Num();
		const int32 Room = int64(Units) * 3 <= MAX_int32 - Start ? Units * 3 : FPlatformString::ConvertedLength<UTF8CHAR>(*Line, Units);
		Bytes.AddUninitialized(Room);
		const UTF8CHAR* End = FPlatformString::Convert(Bytes.GetData() + Start, Room, *Line, Units);
		Bytes.SetNum(int32(End - Bytes.GetData()), false);
		bEnded = Units < Line.Len();
	}
	return !bEnded;
}

void FQuorvelSourceManifestLines::Reset()
{
	Bytes.Reset();
	bEnded = false;
}

FString QuorvelCommandletWork::SourceManifestDigest(TArrayView<const FQuorvelDependencyPolicyRecord* const> Records)
{
	FQuorvelSourceManifestLines Lines;
	return DigestInOrder(Records, [&Lines, Records](int32 Index, TConstArrayView<UTF8CHAR>& OutBytes) {
		Lines.Reset();
		const bool bGoesOn = Lines.Append(*Records[Index]);
		OutBytes = Lines.GetBytes();
		return bGoesOn;
	});
}

FString QuorvelCommandletWork::SourceManifestDigest(TArrayView<const FQuorvelDependencyPolicyRecord* const> Records,
	TFunctionRef<TConstArrayView<UTF8CHAR>(int32)> MadeLines)
{
	return DigestInOrder(Records, [MadeLines](int32 Index, TConstArrayView<UTF8CHAR>& OutBytes) {
		OutBytes = MadeLines(Index);
		return true;
	});
}
