/*
 * Holds the rules that accept or refuse culture names, texts and namespaces, along with the
 * special members of the catalog types. A namespace names its owner in its first 36 units: "QV_",
 * 32 hex digits and a colon. HasNamespaceOwner checks that layout, and the other ownership
 * functions go through it before they compare or cut out the digits. None of these functions keeps
 * state between calls.
 */
#include "QuorvelLocalization.h"

#include "Common/QuorvelAscii.h"
#include "Common/QuorvelUtf8.h"
#include "Localization/QuorvelNamespaceOwners.h"

FQuorvelTranslationEntry::FQuorvelTranslationEntry() = default;
FQuorvelTranslationEntry::FQuorvelTranslationEntry(FString InNamespace, FString InKey, FString InSource, FString InTranslation)
	: Namespace(MoveTemp(InNamespace))
	, Key(MoveTemp(InKey))
	, Source(MoveTemp(InSource))
	, Translation(MoveTemp(InTranslation))
{
}
FQuorvelTranslationEntry::FQuorvelTranslationEntry(const FQuorvelTranslationEntry& Other) = default;
FQuorvelTranslationEntry::FQuorvelTranslationEntry(FQuorvelTranslationEntry&& Other) = default;
FQuorvelTranslationEntry::~FQuorvelTranslationEntry() = default;
FQuorvelTranslationEntry& FQuorvelTranslationEntry::operator=(const FQuorvelTranslationEntry& Other) = default;
FQuorvelTranslationEntry& FQuorvelTranslationEntry::operator=(FQuorvelTranslationEntry&& Other) = default;

FQuorvelTranslationCatalog::FQuorvelTranslationCatalog() = default;
FQuorvelTranslationCatalog::FQuorvelTranslationCatalog(const FQuorvelTranslationCatalog& Other) = default;
FQuorvelTranslationCatalog::FQuorvelTranslationCatalog(FQuorvelTranslationCatalog&& Other) = default;
FQuorvelTranslationCatalog::~FQuorvelTranslationCatalog() = default;
FQuorvelTranslationCatalog& FQuorvelTranslationCatalog::operator=(const FQuorvelTranslationCatalog& Other) = default;
FQuorvelTranslationCatalog& FQuorvelTranslationCatalog::operator=(FQuorvelTranslationCatalog&& Other) = default;

// Splits the text at hyphens and checks each part where it ends: the first needs 2 to 8 letters,
// later ones 1 to 8 letters or digits. So "es-419" passes, while "e-US" fails on its one-letter
// first part.
bool QuorvelLocalization::IsCulture(const FString& Text)
{
	const int32 Length = Text.Len();
	if (Length < 1 || Length > MaxCultureLength)
	{
		return false;
	}
	int32 PartIndex = 0;
	int32 PartLength = 0;
	// Runs one step past the last unit so that the final part meets the same length check; "en-"
	// ends in an empty part and is refused.
	for (int32 Index = 0; Index <= Length; ++Index)
	{
		if (Index == Length || Text[Index] == TEXT('-'))
		{
			const int32 MinLength = PartIndex == 0 ? 2 : 1;
			if (PartLength < MinLength || PartLength > 8)
			{
				return false;
			}
			++PartIndex;
			PartLength = 0;
			continue;
		}
		const TCHAR C = Text[Index];
		if (!QuorvelAscii::IsLetter(C) && !(PartIndex > 0 && QuorvelAscii::IsDigit(C)))
		{
			return false;
		}
		++PartLength;
	}
	return true;
}

bool QuorvelLocalization::IsWellFormedText(const FString& Text)
{
	return QuorvelUtf8::EncodesExactly(Text);
}

namespace
{
	constexpr int32 OwnerDigitsStart = 3;
	constexpr int32 OwnerDigitCount = 32;
}

bool QuorvelLocalization::HasNamespaceOwner(const FString& Namespace)
{
	// The length test must come first: it keeps the read of the colon at index 35 in range.
	// Whatever follows the colon is not checked and may be empty.
	if (Namespace.Len() < OwnerDigitsStart + OwnerDigitCount + 1 || !Namespace.StartsWith(TEXT("QV_"), ESearchCase::CaseSensitive)
		|| Namespace[OwnerDigitsStart + OwnerDigitCount] != TEXT(':'))
	{
		return false;
	}
	for (int32 Index = OwnerDigitsStart; Index < OwnerDigitsStart + OwnerDigitCount; ++Index)
	{
		if (!QuorvelAscii::IsLowerHexDigit(QuorvelAscii::Fold(Namespace[Index])))
		{
			return false;
		}
	}
	return true;
}

bool QuorvelLocalization::IsNamespaceOwner(const FString& Namespace, const FString& ModId)
{
	// ModId is "mod." and the namespace's 32 digits, ignoring case.
	constexpr int32 PrefixLength = 4;
	if (ModId.Len() != PrefixLength + OwnerDigitCount || !HasNamespaceOwner(Namespace)
		|| !FStringView(ModId).Left(PrefixLength).Equals(TEXT("mod."), ESearchCase::IgnoreCase))
	{
		return false;
	}
	return FStringView(ModId).Mid(PrefixLength).Equals(FStringView(Namespace).Mid(OwnerDigitsStart, OwnerDigitCount), ESearchCase::IgnoreCase);
}

// The digits keep the case they have in the namespace, so compare the result with a Mod id
// ignoring case, as IsNamespaceOwner does.
FString QuorvelLocalization::OwnerOfNamespace(const FString& Namespace)
{
	if (!HasNamespaceOwner(Namespace))
	{
		return FString();
	}
	return TEXT("mod.") + Namespace.Mid(OwnerDigitsStart, OwnerDigitCount);
}

bool QuorvelLocalization::IsOwnedBy(const FString& Namespace, const FString& PluginName)
{
	// "QV_" and 32 digits make 35 units. The namespace must repeat the plugin name in the same
	// case right up to its colon, which is stricter than IsNamespaceOwner.
	constexpr int32 PluginNameLength = 35;
	if (PluginName.Len() != PluginNameLength || Namespace.Len() <= PluginNameLength || Namespace[PluginNameLength] != TEXT(':')
		|| !Namespace.StartsWith(PluginName, ESearchCase::CaseSensitive))
	{
		return false;
	}
	return HasNamespaceOwner(Namespace)
		&& FStringView(Namespace).Mid(OwnerDigitsStart, OwnerDigitCount).Equals(FStringView(PluginName).Mid(3), ESearchCase::IgnoreCase);
}
