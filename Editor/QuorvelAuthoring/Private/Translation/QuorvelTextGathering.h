#pragma once

#include "CoreMinimal.h"
#include "PropertyLocalizationDataGatherer.h"

class FProperty;
class UPackage;
class UQuorvelContract;
struct FQuorvelLocalizedTextInfo;

// Gathering a content Mod's own texts from its assets. Before an asset's texts are read, every text
// of the asset is moved into the Mod's own text namespace ("QV_<32 digits>:" in front of the old
// namespace) and each asset that this changes is saved, so that at run time the Mod's texts are
// isolated from the game's and from other Mods'.
namespace QuorvelTranslations
{
	inline constexpr int32 MaxGatheredAssets = 65536;
	inline constexpr int32 MaxGatheredTexts = 65536;
	// Containers and structs nested deeper than this are not looked into for texts.
	inline constexpr int32 MaxTextPropertyDepth = 32;

	namespace Messages
	{
		inline constexpr const TCHAR* GatherTranslationOnly = TEXT("QV2514: translation-only Mods contain game translations, not Mod asset texts");
		inline constexpr const TCHAR* UnsafeContentPath = TEXT("QV2510: unsafe Mod content path");
		inline constexpr const TCHAR* TooManyAssets = TEXT("QV2514: Mod localization asset count exceeds the limit");
		inline constexpr const TCHAR* UnsafeAssetPath = TEXT("QV2510: unsafe Mod asset path");
		inline constexpr const TCHAR* AssetPathEscapes = TEXT("QV2510: Mod localization path escapes its Content directory");
		// Each of the next four is followed by the package name.
		inline constexpr const TCHAR* CannotLoadAsset = TEXT("QV2514: cannot load Mod localization asset: ");
		inline constexpr const TCHAR* SaveBeforeGathering = TEXT("QV2514: save the Mod asset before gathering translations: ");
		inline constexpr const TCHAR* UnstableKeys = TEXT("QV2514: save the Mod asset to establish stable localization keys: ");
		inline constexpr const TCHAR* NotIsolated = TEXT("QV2514: Mod text was not isolated to its owner: ");
		inline constexpr const TCHAR* TooManyTexts = TEXT("QV2514: Mod localization text count exceeds the limit");
		// Followed by the identity key.
		inline constexpr const TCHAR* ConflictingSource = TEXT("QV2514: conflicting Mod localization source: ");
	}

	// A text's identity: the namespace's length in decimal, ":", the namespace, then the key
	// ("ab" and "c" give "2:abc"). Identities compare ignoring case.
	FString TextIdentityKey(const FString& Namespace, const FString& Key);

	// Whether the property is a text or holds one in its elements, keys, values or fields.
	bool PropertyHoldsText(const FProperty* Property, int32 Depth);

	// The Mod's own texts, sorted by namespace then key (ignoring case). Re-keys and saves the Mod
	// assets whose texts were not yet in the Mod's namespace; packages saved before a failure stay
	// saved. OutTexts is emptied first and filled only on success.
	[[nodiscard]] bool GatherModTexts(const FString& ProjectPath, const UQuorvelContract* Contract, TArray<FQuorvelLocalizedTextInfo>& OutTexts,
		FString& OutError);
}

// Moves every text and string table of one package into a namespace prefix. It visits the objects
// of the package it is handed and the objects of that package that they refer to, each once; an
// object whose class gathers its own texts is handed to that class's callback.
class FQuorvelTextOwnershipArchive final : public FTextGatheringArchive
{
public:
	FQuorvelTextOwnershipArchive(UPackage* InPackage, const FString& InPrefix);

	void ProcessObject(UObject* Object);
	// Texts and string tables re-keyed so far.
	int32 GetChangeCount() const { return Changes; }

	void HandleText(FText& Text) override;
	void HandleObjectReference(UObject*& Object) override;

private:
	UPackage* Package;
	FString Prefix;
	TSet<const UObject*> Visited;
	UObject* Current = nullptr;
	int32 Changes = 0;
};
