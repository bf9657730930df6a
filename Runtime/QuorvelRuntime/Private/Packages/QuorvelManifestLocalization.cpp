/*
 * Reads the translation part of a manifest: the kind of Mod, the translation files by culture, and
 * the default culture. FQuorvelManifest::Read runs it before the other readers, because
 * bTranslationOnly decides which keys they require and LocalizationPatches decides which payload
 * paths they accept.
 */
#include "QuorvelManifest.h"

#include "Common/QuorvelFailure.h"
#include "Packages/QuorvelManifestMessages.h"
#include "Packages/QuorvelManifestInternal.h"
#include "QuorvelLocalization.h"

using QuorvelFailure::Fail;
using namespace QuorvelManifest;

namespace
{
	// Also bounds the duplicate search below, which compares each patch with all earlier ones.
	constexpr int32 MaxLocalizationPatches = 64;
}

bool FQuorvelManifest::ReadLocalizationMetadata(TSharedPtr<FJsonObject> Root, FQuorvelManifest& Out, FString& OutError)
{
	if (!Root.IsValid())
	{
		return Fail(OutError, QuorvelManifestMessages::MissingLocalization);
	}
	// A manifest without "modType" stays a content Mod.
	Out.bTranslationOnly = false;
	Out.LocalizationPatches.Empty();
	Out.LocalizationDefaultCulture.Empty();

	if (Root->HasField(TEXT("modType")))
	{
		FString Type;
		if (!Root->TryGetStringField(TEXT("modType"), Type) || (Type != TEXT("content") && Type != TEXT("translation")))
		{
			return Fail(OutError, QuorvelManifestMessages::UnknownModType);
		}
		Out.bTranslationOnly = Type == TEXT("translation");
	}

	if (Root->HasField(TEXT("localizationPatches")))
	{
		const FJsonArray* Patches = nullptr;
		if (!Root->TryGetArrayField(TEXT("localizationPatches"), Patches) || Patches->Num() > MaxLocalizationPatches)
		{
			return Fail(OutError, QuorvelManifestMessages::InvalidLocalizationCount);
		}
		for (const TSharedPtr<FJsonValue>& Value : *Patches)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelLocalizationPatchReference Patch;
			// The path is fully determined by the culture: "fr" allows only
			// "Translations/fr.json", compared ignoring case.
			bool bOk = ReadRequired(*Entry, TEXT("culture"), Patch.Culture) && ReadRequired(*Entry, TEXT("payloadPath"), Patch.PayloadPath)
				&& QuorvelLocalization::IsCulture(Patch.Culture)
				&& Patch.PayloadPath == TEXT("Translations/") + Patch.Culture + TEXT(".json");
			for (const FQuorvelLocalizationPatchReference& Earlier : Out.LocalizationPatches)
			{
				bOk = bOk && Earlier.Culture != Patch.Culture;
			}
			if (!bOk)
			{
				return Fail(OutError, QuorvelManifestMessages::InvalidLocalizationPath);
			}
			Out.LocalizationPatches.Add(MoveTemp(Patch));
		}
	}

	if (Root->HasField(TEXT("localizationDefaultCulture")))
	{
		// Stays false for a value that is no string, no culture or not among the patches, so this
		// block must follow the patch loop. Without patches, naming a default culture is refused.
		bool bDeclared = false;
		if (Root->TryGetStringField(TEXT("localizationDefaultCulture"), Out.LocalizationDefaultCulture)
			&& QuorvelLocalization::IsCulture(Out.LocalizationDefaultCulture))
		{
			for (const FQuorvelLocalizationPatchReference& Patch : Out.LocalizationPatches)
			{
				bDeclared = bDeclared || Patch.Culture == Out.LocalizationDefaultCulture;
			}
		}
		if (!bDeclared)
		{
			return Fail(OutError, QuorvelManifestMessages::DefaultCultureWithoutPayload);
		}
	}
	return true;
}
