#include "QuorvelLocalization.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "Common/QuorvelFailure.h"
#include "Localization/QuorvelNamespaceOwners.h"
#include "Localization/QuorvelTextPlaceIndex.h"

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
		return UE::Core::Private::HashIgnoreCase(*Part, Part.Len());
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

	// What a row's namespace gives every row of a run that shares it: its hash, whether it keeps
	// the limits and whether it has an owner.
	struct FNamespaceFacts
	{
		const FString* Last = nullptr;
		uint32 Hash = 0;
		bool bKeepsLimits = false;
		bool bHasOwner = false;

		void Remember(const FString& Namespace)
		{
			if (Last != nullptr && Last->Equals(Namespace, ESearchCase::CaseSensitive))
			{
				return;
			}
			Last = &Namespace;
			Hash = HashPart(Namespace);
			bKeepsLimits = KeepsNamespaceLimits(Namespace);
			bHasOwner = HasNamespaceOwner(Namespace);
		}
	};

	// The places of the published texts by identity. False when one breaks a rule.
	bool IndexPublished(const TArray<FQuorvelLocalizedTextInfo>& Texts, FQuorvelTextPlaceIndex& OutPlaces)
	{
		OutPlaces.Reserve(Texts.Num());
		for (int32 Place = 0; Place < Texts.Num(); ++Place)
		{
			const FQuorvelLocalizedTextInfo& Text = Texts[Place];
			if (!KeepsLimits(Text.Namespace, Text.Key, Text.Source)
				|| !Text.SourceHash.Equals(QuorvelFiles::Sha256Text(Text.Source), ESearchCase::IgnoreCase))
			{
				return false;
			}
			const auto Matches = [&Texts, &Text](int32 Other) { return SameIdentity(Text.Namespace, Text.Key, Texts[Other].Namespace, Texts[Other].Key); };
			if (OutPlaces.FindOrAdd(HashPair(HashPart(Text.Namespace), Text.Key), Place, Matches) != INDEX_NONE)
			{
				return false;
			}
		}
		return true;
	}
}

bool QuorvelLocalization::ValidateCatalog(const FQuorvelTranslationCatalog& Catalog, const UQuorvelContract* Contract, FString& OutError)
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
	for (int32 Row = 0; Row < Entries.Num(); ++Row)
	{
		const FQuorvelTranslationEntry& Entry = Entries[Row];
		Namespace.Remember(Entry.Namespace);
		const uint32 Hash = HashPair(Namespace.Hash, Entry.Key);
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
		if (!bKnown || bRepeated || !Namespace.bKeepsLimits || !KeepsLimits(Entry.Key, Entry.Source) || Entry.Translation.Len() > MaxTextLength
			|| !IsWellFormedText(Entry.Translation))
		{
			return QuorvelFailure::Fail(OutError, FString(Messages::BadIdentity) + Entry.Namespace + TEXT("::") + Entry.Key);
		}
	}
	return true;
}
