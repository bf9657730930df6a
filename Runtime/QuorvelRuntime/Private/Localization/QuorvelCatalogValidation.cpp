#include "QuorvelLocalization.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "Common/QuorvelFailure.h"
#include "QuorvelTextIdentity.h"

namespace
{
	using namespace QuorvelLocalization;

	bool HasLocalizationPermission(const UQuorvelContract* Contract)
	{
		return Contract != nullptr && Contract->LocalizationFormatVersion == 1 && IsCulture(Contract->LocalizationNativeCulture);
	}

	bool KeepsLimits(const FString& Namespace, const FString& Key, const FString& Source)
	{
		return Namespace.Len() <= MaxNamespaceLength && Key.Len() >= 1 && Key.Len() <= MaxKeyLength && Source.Len() <= MaxTextLength
			&& IsWellFormedText(Namespace) && IsWellFormedText(Key) && IsWellFormedText(Source);
	}

	// The published texts by identity: their sources. False when one breaks a rule.
	bool IndexPublished(const UQuorvelContract* Contract, TMap<FString, const FString*>& OutSources)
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
			FString Identity = QuorvelTextIdentity::Key(Text.Namespace, Text.Key);
			if (OutSources.Contains(Identity))
			{
				return false;
			}
			OutSources.Add(MoveTemp(Identity), &Text.Source);
		}
		return true;
	}
}

bool QuorvelLocalization::ValidateCatalog(const FQuorvelTranslationCatalog& Catalog, const UQuorvelContract* Contract, FString& OutError)
{
	OutError.Empty();
	const bool bHasGameTexts = Catalog.Entries.ContainsByPredicate(
		[](const FQuorvelTranslationEntry& Entry) { return OwnerOfNamespace(Entry.Namespace).IsEmpty(); });
	if (bHasGameTexts && !HasLocalizationPermission(Contract))
	{
		return QuorvelFailure::Fail(OutError, Messages::Permission);
	}
	const int32 PublishedCount = Contract != nullptr ? Contract->PublicLocalizedTexts.Num() : 0;
	if (!IsCulture(Catalog.Culture) || Catalog.Entries.Num() > MaxEntries || PublishedCount > MaxPublishedTexts)
	{
		return QuorvelFailure::Fail(OutError, Messages::Permission);
	}

	TMap<FString, const FString*> Published;
	if (!IndexPublished(Contract, Published))
	{
		return QuorvelFailure::Fail(OutError, Messages::MalformedPublished);
	}

	TSet<FString> Seen;
	Seen.Reserve(Catalog.Entries.Num());
	for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
	{
		const FString Identity = QuorvelTextIdentity::Key(Entry.Namespace, Entry.Key);
		bool bKnown = true;
		if (const FString* const* Source = Published.Find(Identity))
		{
			bKnown = Entry.Source.Equals(**Source, ESearchCase::IgnoreCase);
		}
		else
		{
			bKnown = !OwnerOfNamespace(Entry.Namespace).IsEmpty();
		}
		bool bRepeated = false;
		Seen.Add(Identity, &bRepeated);
		if (!bKnown || bRepeated || !KeepsLimits(Entry.Namespace, Entry.Key, Entry.Source) || Entry.Translation.Len() > MaxTextLength
			|| !IsWellFormedText(Entry.Translation))
		{
			return QuorvelFailure::Fail(OutError, FString(Messages::BadIdentity) + Entry.Namespace + TEXT("::") + Entry.Key);
		}
	}
	return true;
}
