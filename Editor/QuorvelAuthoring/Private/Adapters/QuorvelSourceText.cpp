#include "Adapters/QuorvelSourceText.h"

#include "QuorvelFiles.h"

#include <openssl/evp.h>

FString QuorvelAssetAdapters::LengthPrefixed(const FString& Text)
{
	FString Out;
	AppendLengthPrefixed(Out, Text);
	return Out;
}

void QuorvelAssetAdapters::AppendLengthPrefixed(FString& Out, const FString& Text)
{
	Out += FString::FromInt(Text.Len());
	Out += TEXT(":");
	Out += Text;
}

bool QuorvelAssetAdapters::CanonicalLess(const FString& A, const FString& B)
{
	const int32 IgnoringCase = A.Compare(B, ESearchCase::IgnoreCase);
	if (IgnoringCase != 0)
	{
		return IgnoringCase < 0;
	}
	return A.Compare(B, ESearchCase::CaseSensitive) < 0;
}

void QuorvelAssetAdapters::SortCanonical(TArray<FString>& Records)
{
	Records.Sort([](const FString& A, const FString& B) { return CanonicalLess(A, B); });
}

FString QuorvelAssetAdapters::JoinCanonical(TArray<FString>& Records)
{
	SortCanonical(Records);
	int32 Length = 0;
	for (const FString& Record : Records)
	{
		Length += Record.Len();
	}
	FString Out;
	Out.Reserve(Length);
	for (const FString& Record : Records)
	{
		Out += Record;
	}
	return Out;
}

FString QuorvelAssetAdapters::Sha256BytesText(const void* Data, int64 Size)
{
	checkf(Size >= 0 && (Size == 0 || Data != nullptr), TEXT("Sha256BytesText may only be called with a byte range that exists"));
	unsigned char Digest[EVP_MAX_MD_SIZE];
	unsigned int DigestLength = 0;
	static const uint8 Empty = 0;
	if (EVP_Digest(Size > 0 ? Data : &Empty, static_cast<size_t>(Size), Digest, &DigestLength, EVP_sha256(), nullptr) == 1 && DigestLength == 32)
	{
		return BytesToHexLower(Digest, static_cast<int32>(DigestLength));
	}
	return QuorvelFiles::Sha256Bytes(static_cast<const uint8*>(Data), Size);
}

FString QuorvelAssetAdapters::Sha256Text(const FString& Text)
{
	const FTCHARToUTF8 Utf8(*Text, Text.Len());
	return Sha256BytesText(Utf8.Get(), Utf8.Length());
}
