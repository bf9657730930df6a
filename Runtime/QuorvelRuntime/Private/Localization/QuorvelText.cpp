/*
 * Turns message sources into localizable texts. The first lookup builds a table that gives each
 * listed source a fixed key or one derived from its hash. A source outside the table still yields
 * a text, which stays the same in every culture.
 */
#include "QuorvelText.h"

#include "Containers/StringConv.h"
#include "Misc/SecureHash.h"

namespace
{
	const TCHAR* const Namespace = TEXT("QuorvelMessages");

	const TCHAR* const Sources[] = {
#include "Localization/QuorvelMessageSources.inl"
	};

	struct FFixedKey
	{
		const TCHAR* Source;
		const TCHAR* Key;
	};

	const FFixedKey FixedKeys[] = {
#include "Localization/QuorvelMessageFixedKeys.inl"
	};

	// The key is "Message_" and the first 8 of the 20 SHA-1 bytes as 16 hex digits. Rewording a
	// source changes its derived key, so translations stored under the old key no longer match.
	FString DerivedKey(const FString& Source)
	{
		const FTCHARToUTF8 Utf8(*Source);
		uint8 Digest[FSHA1::DigestSize];
		FSHA1::HashBuffer(Utf8.Get(), static_cast<uint64>(Utf8.Length()), Digest);
		return TEXT("Message_") + BytesToHexLower(Digest, 8);
	}

	FString TableKey(const FString& Source)
	{
		for (const FFixedKey& Fixed : FixedKeys)
		{
			if (Source.Equals(Fixed.Source, ESearchCase::CaseSensitive))
			{
				return Fixed.Key;
			}
		}
		return DerivedKey(Source);
	}

	// Built once on first use; only read afterwards. FString keys hash and compare ignoring case.
	const TMap<FString, FText>& Table()
	{
		static const TMap<FString, FText> Map = []
		{
			TMap<FString, FText> Result;
			Result.Reserve(UE_ARRAY_COUNT(Sources));
			for (const TCHAR* Source : Sources)
			{
				Result.Add(Source, FText::AsLocalizable_Advanced(Namespace, TableKey(Source), Source));
			}
			return Result;
		}();
		return Map;
	}
}

FText QuorvelText::FromSource(const FString& Source)
{
	if (const FText* Found = Table().Find(Source))
	{
		return *Found;
	}
	return FText::AsCultureInvariant(Source);
}

FString QuorvelText::Localize(const FString& Source)
{
	return FromSource(Source).ToString();
}

// Gives a key even for a source the table does not list.
FString QuorvelText::KeyOf(const FString& Source)
{
	return TableKey(Source);
}
