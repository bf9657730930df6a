#include "QuorvelLocalization.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSha256.h"

#include "Common/QuorvelFailure.h"
#include "Localization/QuorvelCatalogRows.h"
#include "Localization/QuorvelNamespaceOwners.h"
#include "Localization/QuorvelTextPlaceIndex.h"

#include "HAL/PlatformString.h"
#include "Misc/Crc.h"

namespace
{
	using namespace QuorvelLocalization;

	bool HasLocalizationPermission(const UQuorvelContract* Contract)
	{
		return Contract != nullptr && Contract->LocalizationFormatVersion == 1 && IsCulture(Contract->LocalizationNativeCulture);
	}

	bool KeepsNamespaceLimits(const FString& Namespace)
	{
		return Namespace.Len() <= MaxNamespaceLength && IsWellFormedText(Namespace);
	}

	bool KeepsLimits(const FString& Key, const FString& Source)
	{
		return Key.Len() >= 1 && Key.Len() <= MaxKeyLength && Source.Len() <= MaxTextLength && IsWellFormedText(Key) && IsWellFormedText(Source);
	}

	bool KeepsLimits(const FString& Namespace, const FString& Key, const FString& Source)
	{
		return KeepsNamespaceLimits(Namespace) && KeepsLimits(Key, Source);
	}

	uint32 HashPart(const FString& Part)
	{
		return FCrc::Strihash_DEPRECATED(Part.Len(), *Part);
	}

	uint32 HashPair(uint32 NamespaceHash, const FString& Key)
	{
		return HashCombineFast(NamespaceHash, HashPart(Key));
	}

	// Whether two identities are one: both parts compare ignoring case, so that checking a row
	// makes no identity text.
	bool SameIdentity(const FString& Namespace, const FString& Key, const FString& OtherNamespace, const FString& OtherKey)
	{
		return Namespace.Equals(OtherNamespace, ESearchCase::IgnoreCase) && Key.Equals(OtherKey, ESearchCase::IgnoreCase);
	}

	// The hash of a row's namespace, made once for a run of rows that share it.
	struct FNamespaceHash
	{
		const FString* Last = nullptr;
		uint32 Hash = 0;

		uint32 Of(const FString& Namespace)
		{
			if (Last == nullptr || !Last->Equals(Namespace, ESearchCase::CaseSensitive))
			{
				Last = &Namespace;
				Hash = HashPart(Namespace);
			}
			return Hash;
		}
	};

	// What a row's namespace gives every row of a run that shares it: whether it keeps the limits
	// and whether it has an owner.
	struct FNamespaceFacts
	{
		const FString* Last = nullptr;
		bool bKeepsLimits = false;
		bool bHasOwner = false;

		void Remember(const FString& Namespace)
		{
			if (Last != nullptr && Last->Equals(Namespace, ESearchCase::CaseSensitive))
			{
				return;
			}
			Last = &Namespace;
			bKeepsLimits = KeepsNamespaceLimits(Namespace);
			bHasOwner = HasNamespaceOwner(Namespace);
		}
	};

	// The identity hashes of the places from 0 up, each made some places before it is taken and
	// handed to Prefetch then: with tens of thousands of rows the indexes outgrow the core's cache,
	// and a look-up whose slot was asked for ahead does not wait on memory.
	template <typename HashOfType, typename PrefetchType>
	class THashesAhead
	{
	public:
		THashesAhead(int32 InCount, HashOfType&& InHashOf, PrefetchType&& InPrefetch)
			: Count(InCount), HashOf(MoveTemp(InHashOf)), Prefetch(MoveTemp(InPrefetch))
		{
			for (int32 Place = 0; Place < FMath::Min(Count, Distance); ++Place)
			{
				Make(Place);
			}
		}

		// The hash of Place, taken in order from 0.
		uint32 Take(int32 Place)
		{
			const uint32 Hash = Hashes[Place % Distance];
			if (Place + Distance < Count)
			{
				Make(Place + Distance);
			}
			return Hash;
		}

	private:
		static constexpr int32 Distance = 16;

		void Make(int32 Place)
		{
			const uint32 Hash = HashOf(Place);
			Hashes[Place % Distance] = Hash;
			Prefetch(Hash);
		}

		int32 Count;
		HashOfType HashOf;
		PrefetchType Prefetch;
		uint32 Hashes[Distance];
	};

	// Whether Digest is the SHA-256 of Text's UTF-8 bytes as QuorvelFiles::Sha256Text writes it,
	// compared ignoring case. Text is well-formed, so it has no zero unit and all of it is digested.
	// The digest is compared as units and the UTF-8 goes through Buffer, so that checking 65,536
	// published texts makes no string.
	bool IsSha256TextOf(const FString& Digest, const FString& Text, TArray<UTF8CHAR>& Buffer)
	{
		constexpr int32 DigestUnits = FQuorvelSha256::DigestSize * 2;
		if (Digest.Len() != DigestUnits)
		{
			return false;
		}
		// Room for the longest UTF-8 form (three bytes a unit; the text keeps MaxTextLength), so
		// the text is converted without being measured first.
		const int32 Units = Text.Len();
		Buffer.SetNumUninitialized(Units * 3, false);
		const int32 Bytes = int32(FPlatformString::Convert(Buffer.GetData(), Units * 3, *Text, Units) - Buffer.GetData());
		FQuorvelSha256 Sha256;
		Sha256.Update(reinterpret_cast<const uint8*>(Buffer.GetData()), uint64(Bytes));
		uint8 Out[FQuorvelSha256::DigestSize];
		Sha256.Final(Out);
		static constexpr TCHAR HexDigits[] = TEXT("0123456789abcdef");
		TCHAR Expected[DigestUnits];
		for (int32 Index = 0; Index < FQuorvelSha256::DigestSize; ++Index)
		{
			Expected[Index * 2] = HexDigits[Out[Index] >> 4];
			Expected[Index * 2 + 1] = HexDigits[Out[Index] & 15];
		}
		// Digests are written in lower case: one block comparison settles those.
		if (FMemory::Memcmp(*Digest, Expected, sizeof(Expected)) == 0)
		{
			return true;
		}
		for (int32 Index = 0; Index < DigestUnits; ++Index)
		{
			if (FChar::ToLower(Digest[Index]) != Expected[Index])
			{
				return false;
			}
		}
		return true;
	}

	// The places of the published texts by identity. False when one breaks a rule.
	bool IndexPublished(const TArray<FQuorvelLocalizedTextInfo>& Texts, FQuorvelTextPlaceIndex& OutPlaces)
	{
		OutPlaces.Reserve(Texts.Num());
		TArray<UTF8CHAR> Utf8;
		FNamespaceHash Namespace;
		THashesAhead Hashes(
			Texts.Num(), [&Texts, &Namespace](int32 Place) { return HashPair(Namespace.Of(Texts[Place].Namespace), Texts[Place].Key); },
			[&OutPlaces](uint32 Hash) { OutPlaces.Prefetch(Hash); });
		for (int32 Place = 0; Place < Texts.Num(); ++Place)
		{
			const FQuorvelLocalizedTextInfo& Text = Texts[Place];
			const uint32 Hash = Hashes.Take(Place);
			if (!KeepsLimits(Text.Namespace, Text.Key, Text.Source)
				|| !IsSha256TextOf(Text.SourceHash, Text.Source, Utf8))
			{
				return false;
			}
			const auto Matches = [&Texts, &Text](int32 Other) { return SameIdentity(Text.Namespace, Text.Key, Texts[Other].Namespace, Texts[Other].Key); };
			if (OutPlaces.FindOrAdd(Hash, Place, Matches) != INDEX_NONE)
			{
				return false;
			}
		}
		return true;
	}
}

namespace
{
	bool CheckCatalog(const FQuorvelTranslationCatalog& Catalog, const UQuorvelContract* Contract, bool bRowTextsKept, FString& OutError)
	{
		OutError.Empty();
		FNamespaceOwnerMemo Owners;
		const bool bHasGameTexts = Catalog.Entries.ContainsByPredicate(
			[&Owners](const FQuorvelTranslationEntry& Entry) { return !Owners.HasOwner(Entry.Namespace); });
		if (bHasGameTexts && !HasLocalizationPermission(Contract))
		{
			return QuorvelFailure::Fail(OutError, Messages::Permission);
		}
		const int32 PublishedCount = Contract != nullptr ? Contract->PublicLocalizedTexts.Num() : 0;
		if (!IsCulture(Catalog.Culture) || Catalog.Entries.Num() > MaxEntries || PublishedCount > MaxPublishedTexts)
		{
			return QuorvelFailure::Fail(OutError, Messages::Permission);
		}

		const TArray<FQuorvelLocalizedTextInfo> NoTexts;
		const TArray<FQuorvelLocalizedTextInfo>& PublishedTexts = Contract != nullptr ? Contract->PublicLocalizedTexts : NoTexts;
		FQuorvelTextPlaceIndex Published;
		if (!IndexPublished(PublishedTexts, Published))
		{
			return QuorvelFailure::Fail(OutError, Messages::MalformedPublished);
		}

		// The rows seen so far, by identity: a repeated identity is refused.
		const TArray<FQuorvelTranslationEntry>& Entries = Catalog.Entries;
		FQuorvelTextPlaceIndex Seen;
		Seen.Reserve(Entries.Num());
		FNamespaceFacts Namespace;
		FNamespaceHash NamespaceHash;
		THashesAhead Hashes(
			Entries.Num(), [&Entries, &NamespaceHash](int32 Row) { return HashPair(NamespaceHash.Of(Entries[Row].Namespace), Entries[Row].Key); },
			[&Published, &Seen](uint32 Hash)
			{
				Published.Prefetch(Hash);
				Seen.Prefetch(Hash);
			});
		for (int32 Row = 0; Row < Entries.Num(); ++Row)
		{
			const FQuorvelTranslationEntry& Entry = Entries[Row];
			Namespace.Remember(Entry.Namespace);
			const uint32 Hash = Hashes.Take(Row);
			bool bKnown = true;
			const int32 Text = Published.Find(Hash, [&PublishedTexts, &Entry](int32 Place)
				{ return SameIdentity(Entry.Namespace, Entry.Key, PublishedTexts[Place].Namespace, PublishedTexts[Place].Key); });
			if (Text != INDEX_NONE)
			{
				bKnown = Entry.Source.Equals(PublishedTexts[Text].Source, ESearchCase::IgnoreCase);
			}
			else
			{
				bKnown = Namespace.bHasOwner;
			}
			const bool bRepeated = Seen.FindOrAdd(Hash, Row, [&Entries, &Entry](int32 Place)
				{ return SameIdentity(Entry.Namespace, Entry.Key, Entries[Place].Namespace, Entries[Place].Key); }) != INDEX_NONE;
			if (!bKnown || bRepeated
				|| (!bRowTextsKept
					&& (!Namespace.bKeepsLimits || !KeepsLimits(Entry.Key, Entry.Source) || Entry.Translation.Len() > MaxTextLength
						|| !IsWellFormedText(Entry.Translation))))
			{
				return QuorvelFailure::Fail(OutError, FString(Messages::BadIdentity) + Entry.Namespace + TEXT("::") + Entry.Key);
			}
		}
		return true;
	}
}

bool QuorvelLocalization::ValidateCatalog(const FQuorvelTranslationCatalog& Catalog, const UQuorvelContract* Contract, FString& OutError)
{
	return CheckCatalog(Catalog, Contract, false, OutError);
}

bool QuorvelLocalization::ValidateReadCatalog(const FQuorvelTranslationCatalog& Catalog, const UQuorvelContract* Contract, FString& OutError)
{
	return CheckCatalog(Catalog, Contract, true, OutError);
}
