#include "QuorvelLocalization.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "Common/QuorvelFailure.h"
#include "Localization/QuorvelNamespaceOwners.h"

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

	// A text identity as views of its two parts; both compare ignoring case, so that checking a row
	// makes no identity text. The hash is taken once, when the pair is made, for both look-ups of
	// a row.
	struct FTextPair
	{
		const FString* Namespace = nullptr;
		const FString* Key = nullptr;
		uint32 PairHash = 0;

		bool Matches(const FTextPair& Other) const
		{
			return Namespace->Equals(*Other.Namespace, ESearchCase::IgnoreCase) && Key->Equals(*Other.Key, ESearchCase::IgnoreCase);
		}
		uint32 Hash() const { return PairHash; }
	};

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

	// A published text: its identity and its source.
	struct FPublishedText : FTextPair
	{
		const FString* Source = nullptr;
	};

	template <typename ElementType>
	struct FTextPairKeyFuncs : BaseKeyFuncs<ElementType, FTextPair>
	{
		typedef const FTextPair& KeyInitType;
		typedef const ElementType& ElementInitType;
		static const FTextPair& GetSetKey(const ElementType& Element) { return Element; }
		static bool Matches(const FTextPair& A, const FTextPair& B) { return A.Matches(B); }
		static uint32 GetKeyHash(const FTextPair& Pair) { return Pair.Hash(); }
	};

	using FPublishedIndex = TSet<FPublishedText, FTextPairKeyFuncs<FPublishedText>>;

	// The published texts by identity: their sources. False when one breaks a rule.
	bool IndexPublished(const UQuorvelContract* Contract, FPublishedIndex& OutSources)
	{
		if (Contract == nullptr)
		{
			return true;
		}
		OutSources.Reserve(Contract->PublicLocalizedTexts.Num());
		for (const FQuorvelLocalizedTextInfo& Text : Contract->PublicLocalizedTexts)
		{
			if (!KeepsLimits(Text.Namespace, Text.Key, Text.Source)
				|| !Text.SourceHash.Equals(QuorvelFiles::Sha256Text(Text.Source), ESearchCase::IgnoreCase))
			{
				return false;
			}
			FPublishedText Published;
			Published.Namespace = &Text.Namespace;
			Published.Key = &Text.Key;
			Published.Source = &Text.Source;
			Published.PairHash = HashPair(HashPart(Text.Namespace), Text.Key);
			bool bRepeated = false;
			OutSources.Add(Published, &bRepeated);
			if (bRepeated)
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

	FPublishedIndex Published;
	if (!IndexPublished(Contract, Published))
	{
		return QuorvelFailure::Fail(OutError, Messages::MalformedPublished);
	}

	TSet<FTextPair, FTextPairKeyFuncs<FTextPair>> Seen;
	Seen.Reserve(Catalog.Entries.Num());
	FNamespaceFacts Namespace;
	for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
	{
		Namespace.Remember(Entry.Namespace);
		const FTextPair Identity{&Entry.Namespace, &Entry.Key, HashPair(Namespace.Hash, Entry.Key)};
		bool bKnown = true;
		if (const FPublishedText* Text = Published.Find(Identity))
		{
			bKnown = Entry.Source.Equals(*Text->Source, ESearchCase::IgnoreCase);
		}
		else
		{
			bKnown = Namespace.bHasOwner;
		}
		bool bRepeated = false;
		Seen.Add(Identity, &bRepeated);
		if (!bKnown || bRepeated || !Namespace.bKeepsLimits || !KeepsLimits(Entry.Key, Entry.Source) || Entry.Translation.Len() > MaxTextLength
			|| !IsWellFormedText(Entry.Translation))
		{
			return QuorvelFailure::Fail(OutError, FString(Messages::BadIdentity) + Entry.Namespace + TEXT("::") + Entry.Key);
		}
	}
	return true;
}
