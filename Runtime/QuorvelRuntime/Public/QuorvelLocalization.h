#pragma once

#include "CoreMinimal.h"

class UObject;
class UQuorvelContract;
struct FQuorvelManifest;
struct FQuorvelLocalizationPatchReference;

// One translated text of a catalog.
struct QUORVELRUNTIME_API FQuorvelTranslationEntry
{
	FQuorvelTranslationEntry();
	FQuorvelTranslationEntry(FString InNamespace, FString InKey, FString InSource, FString InTranslation);
	FQuorvelTranslationEntry(const FQuorvelTranslationEntry& Other);
	FQuorvelTranslationEntry(FQuorvelTranslationEntry&& Other);
	~FQuorvelTranslationEntry();
	FQuorvelTranslationEntry& operator=(const FQuorvelTranslationEntry& Other);
	FQuorvelTranslationEntry& operator=(FQuorvelTranslationEntry&& Other);

	// 0 to 1024 characters.
	FString Namespace;
	// 1 to 1024 characters.
	FString Key;
	// The source text the translation replaces; 0 to 65536 characters.
	FString Source;
	// 0 to 65536 characters; may be empty.
	FString Translation;
};

// One culture's translations, rows in file order (at most 65536).
struct QUORVELRUNTIME_API FQuorvelTranslationCatalog
{
	FQuorvelTranslationCatalog();
	FQuorvelTranslationCatalog(const FQuorvelTranslationCatalog& Other);
	FQuorvelTranslationCatalog(FQuorvelTranslationCatalog&& Other);
	~FQuorvelTranslationCatalog();
	FQuorvelTranslationCatalog& operator=(const FQuorvelTranslationCatalog& Other);
	FQuorvelTranslationCatalog& operator=(FQuorvelTranslationCatalog&& Other);

	FString Culture;
	TArray<FQuorvelTranslationEntry> Entries;
};

// Translation catalogs: their file format, their validation against the Contract, and the text
// layers that show them in every FText of the game.
//
// A catalog file is one UTF-8 JSON object of at most 16 MiB: "formatVersion" 1, "culture" and
// "entries", an array of objects with "namespace", "key", "source" and "translation". The reader
// takes a byte-order mark; the writer writes none and pretty-prints with tabs and CRLF.
//
// A catalog may translate a text the Contract publishes (keeping its exact source) or a text of a
// Mod's own namespace: "QV_" + 32 hexadecimal digits + ":" + anything, owned by the Mod id
// "mod." + the same digits.
//
// Text layers: one owner object installs one layer per Mod id. All layers of the process live in
// one registry, which the engine's text localization manager asks for entries whenever it
// refreshes. The lower Order wins, then the Mod id that sorts first, then the layer installed
// first. Layer changes must be made on the game thread; a change refreshes the engine's text once,
// at the end of the outermost FScopedUpdate when one is open.
namespace QuorvelLocalization
{
	inline constexpr int64 MaxCatalogBytes = 16777216;
	inline constexpr int32 MaxEntries = 65536;
	inline constexpr int32 MaxPublishedTexts = 65536;
	inline constexpr int32 MaxNamespaceLength = 1024;
	inline constexpr int32 MaxKeyLength = 1024;
	inline constexpr int32 MaxTextLength = 65536;
	inline constexpr int32 MaxCultureLength = 64;
	inline constexpr int32 MaxOrder = 100000;
	inline constexpr int32 MaxCatalogsPerLayer = 64;
	// The layer source's priority among the engine's text sources.
	inline constexpr int32 SourcePriority = 1000;

	namespace Messages
	{
		inline constexpr const TCHAR* Permission = TEXT("QV2500: invalid or unpublished localization capability/culture");
		inline constexpr const TCHAR* MalformedPublished = TEXT("QV2501: malformed published localization catalog");
		// Followed by the entry's namespace, "::" and its key.
		inline constexpr const TCHAR* BadIdentity = TEXT("QV2502: private, duplicate or changed text identity/source: ");
		inline constexpr const TCHAR* DigestMismatch = TEXT("QV2503: translation bytes differ from the signed payload SHA");
		inline constexpr const TCHAR* BadFormat = TEXT("QV2503: invalid translation catalog format/culture/count");
		inline constexpr const TCHAR* BadRow = TEXT("QV2503: invalid translation row");
		inline constexpr const TCHAR* TooLarge = TEXT("QV2503: translation catalog exceeds 16 MiB");
		inline constexpr const TCHAR* UnsafeOutput = TEXT("QV2503: unsafe translation output path");
		inline constexpr const TCHAR* BadLayer = TEXT("QV2504: invalid translation owner, order or default culture");
		inline constexpr const TCHAR* DuplicateCulture = TEXT("QV2504: duplicate translation culture");
		inline constexpr const TCHAR* NoDefaultPayload = TEXT("QV2504: declared default culture has no translation payload");
		inline constexpr const TCHAR* NativeCultureConflict = TEXT("QV2505: conflicting active host native culture");
		inline constexpr const TCHAR* SourceConflict = TEXT("QV2505: conflicting active host text source");
		inline constexpr const TCHAR* NotSigned = TEXT("QV2507: translation is not in the signed payload list");
		inline constexpr const TCHAR* Incomplete = TEXT("QV2507: translation validation did not complete");
		inline constexpr const TCHAR* ForeignNamespace = TEXT("QV2508: translation targets another Mod's text namespace");
	}

	// A culture name: 1 to 64 characters; split at "-", every part non-empty, the first 2 to 8
	// ASCII letters and each later one 1 to 8 ASCII letters or digits ("en", "zh-Hans", "es-419").
	QUORVELRUNTIME_API bool IsCulture(const FString& Text);

	// No U+0000 and every surrogate in a pair. An empty text is well-formed.
	QUORVELRUNTIME_API bool IsWellFormedText(const FString& Text);

	// "mod." + the 32 digits of an owned namespace as written; empty for a namespace nobody owns.
	QUORVELRUNTIME_API FString OwnerOfNamespace(const FString& Namespace);

	// Whether an owned namespace is isolated to the Mod of this plugin name: the name has 35
	// characters, the namespace begins with it and ":" (exact case), and its owner is the Mod.
	QUORVELRUNTIME_API bool IsOwnedBy(const FString& Namespace, const FString& PluginName);

	// Whether the catalog may be used with the Contract. OutError is emptied, then holds one
	// QV2500 to QV2502 text on failure.
	[[nodiscard]] QUORVELRUNTIME_API bool ValidateCatalog(const FQuorvelTranslationCatalog& Catalog, const UQuorvelContract* Contract, FString& OutError);

	// Reads, checks and validates one catalog file of the expected culture. A non-empty
	// ExpectedSha256 must equal the digest of the file's bytes. OutCatalog is empty after a failure;
	// a path that is not link-free fails without a message.
	[[nodiscard]] QUORVELRUNTIME_API bool ReadCatalog(const FString& Path, const FString& ExpectedCulture, const UQuorvelContract* Contract,
		FQuorvelTranslationCatalog& OutCatalog, FString& OutError, const FString& ExpectedSha256 = FString());

	// Reads one catalog a Mod declares, from the folder that holds its payloads, against the digest
	// its manifest lists. An unlisted payload fails with the QV2507 signed-list text unless
	// bAllowUnlisted (a Mod running from its source workspace), which reads it without a digest; a
	// reader failure without a text becomes the QV2507 incomplete text.
	[[nodiscard]] QUORVELRUNTIME_API bool ReadPayloadCatalog(const FQuorvelManifest& Manifest, const FQuorvelLocalizationPatchReference& Patch,
		const FString& PayloadDir, bool bAllowUnlisted, const UQuorvelContract* Contract, FQuorvelTranslationCatalog& OutCatalog, FString& OutError);

	// Validates the catalog and writes it atomically; an existing file is replaced whole or kept.
	[[nodiscard]] QUORVELRUNTIME_API bool WriteCatalog(const FString& Path, const FQuorvelTranslationCatalog& Catalog, const UQuorvelContract* Contract,
		FString& OutError);

	// Installs or replaces the layer of Owner and ModId. Every check runs before anything changes,
	// so a refused call leaves the layers and the engine's text as they were.
	[[nodiscard]] QUORVELRUNTIME_API bool Apply(UObject* Owner, const FString& ModId, int32 Order, const FString& DefaultCulture,
		const TArray<FQuorvelTranslationCatalog>& Catalogs, const UQuorvelContract* Contract, FString& OutError, bool bPreview);

	// Removes the layers of Owner and ModId (ignoring case), and every layer whose owner is gone.
	QUORVELRUNTIME_API void RemoveMod(UObject* Owner, const FString& ModId);

	// Removes every layer of Owner, and every layer whose owner is gone.
	QUORVELRUNTIME_API void RemoveOwner(UObject* Owner);

	// Rebuilds the engine's text from every source. In the editor it also keeps the engine's
	// game-localization preview in step with the preview layers; the editor's own language never
	// changes.
	QUORVELRUNTIME_API void RefreshText();

	// Batches layer changes: the engine's text refreshes once, when the outermost guard ends, and
	// only if a layer changed. Game thread only.
	class QUORVELRUNTIME_API FScopedUpdate
	{
	public:
		FScopedUpdate();
		~FScopedUpdate();
		FScopedUpdate(const FScopedUpdate&) = delete;
		FScopedUpdate& operator=(const FScopedUpdate&) = delete;
	};
}
