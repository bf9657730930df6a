#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Misc/Guid.h"
#include "QuorvelTypes.h"

class UQuorvelContract;
class UQuorvelFunctionPatch;

// Records of "manifest.json". Each is filled from the JSON object whose keys are named beside
// its fields.

// One payload file of a package: "path", "sha256" (lower-case hex), "size".
struct QUORVELRUNTIME_API FQuorvelPayload
{
	FString Path;
	FString Sha256;
	int64 Size = 0;
};

// A host member in use: "classPath", "name", "kind" ("function" or "property"), "signature".
struct QUORVELRUNTIME_API FQuorvelUsedMember
{
	FString ClassPath;
	FString Name;
	FString Kind;
	FString Signature;
};

// A host event in use: "eventId" (a path under "/Game/"), "signature".
struct QUORVELRUNTIME_API FQuorvelUsedEvent
{
	FString EventId;
	FString Signature;
};

// A Mod-owned skeleton slot patch asset and the host skeleton it extends.
struct QUORVELRUNTIME_API FQuorvelSlotPatchReference
{
	FString AssetPath;
	FString SkeletonPath;
};

// A Mod-owned socket patch asset and the host mesh or skeleton it extends.
struct QUORVELRUNTIME_API FQuorvelSocketPatchReference
{
	FString AssetPath;
	FString TargetPath;
};

// A Mod-owned Blueprint function patch asset and the host generated class it patches.
struct QUORVELRUNTIME_API FQuorvelFunctionPatchReference
{
	FString AssetPath;
	FString TargetClassPath;
};

// A Mod-owned data-table patch asset and the host data table it patches.
struct QUORVELRUNTIME_API FQuorvelDataPatchReference
{
	FString AssetPath;
	FString TargetTablePath;
};

// One translation catalog of a package: its culture and its entry under "Translations/".
struct QUORVELRUNTIME_API FQuorvelLocalizationPatchReference
{
	FString Culture;
	FString PayloadPath;
};

// One replaced host map: its long package name, its map Pak entry ("maps/" + SHA-256 of MapPath +
// ".pak") and every package that Pak replaces.
struct QUORVELRUNTIME_API FQuorvelMapOverrideGroup
{
	FString MapPath;
	FString PayloadPath;
	TArray<FString> Packages;
};

// A replaced event graph that runs on an isolated stateful executor.
struct QUORVELRUNTIME_API FQuorvelAsyncExecutionReference
{
	FString PatchAsset;
	FString FunctionName;
	FString EventId;
	FString ExecutorClass;
};

// The parsed "manifest.json" of one Mod package: identity, the build it was made for, its payload
// files with sizes and digests, what it uses of the game, what it patches or overrides, what it
// needs, and the build proofs of the game executables it was made against. A plain value: every
// field is owned by the manifest. It is complete only after a reader returned true.
struct QUORVELRUNTIME_API FQuorvelManifest
{
	FString Id;
	FString Name;
	FString Version;
	FString PluginName;
	FString EntryClass;
	FString GameId;
	FString HostContract;
	FString EngineVersion;
	FString CookProfile;
	FString AuthorName;
	FGuid Guid;
	FString FileStem;
	FString SourceRevision;
	// SHA-256 of the manifest text as read; computed, not a key.
	FString ManifestSha256;
	// Base64 of the publisher's raw 32-byte Ed25519 key; empty for an unsigned package.
	FString PublisherPublicKey;
	TArray<FString> SupportedGameVersions;
	int32 ApiVersion = 0;
	int32 FormatVersion = 5;
	FString NameMapAsset;
	bool bEditableSource = false;
	bool bTranslationOnly = false;
	FString LocalizationDefaultCulture;
	TArray<FQuorvelLocalizationPatchReference> LocalizationPatches;
	// Payload entries in manifest order; never "manifest.json" or "signature.ed25519".
	TArray<FQuorvelPayload> Files;
	TArray<FString> UsedTypes;
	TArray<FQuorvelUsedMember> UsedMembers;
	TArray<FString> UsedAssets;
	TArray<FString> UsedMaps;
	TArray<FString> RequiredCapabilities;
	TArray<FString> RequiredRuntimeModules;
	TArray<FQuorvelCapabilityProofInfo> RuntimeCapabilityProofs;
	TArray<FQuorvelAsyncExecutionReference> AsyncExecutionPatches;
	FString ReplicationDigest;
	// One text per replicated item, in ascending code-unit order after reading.
	TArray<FString> ReplicationSchema;
	TArray<FString> OverridePackages;
	TArray<FQuorvelSlotPatchReference> SlotPatches;
	TArray<FQuorvelSocketPatchReference> SocketPatches;
	TArray<FQuorvelFunctionPatchReference> FunctionPatches;
	TArray<FQuorvelDataPatchReference> DataPatches;
	TArray<FQuorvelMapOverrideGroup> MapOverrideGroups;
	TArray<FQuorvelUsedEvent> UsedEvents;
	// Mod id to version or version range of each required Mod.
	TMap<FString, FString> Dependencies;
	TSet<FString> OptionalDependencies;
	// Mod id to version or version range of each conflicting Mod.
	TMap<FString, FString> Conflicts;

	// Reads a package's "manifest.json" and checks it key by key against its format version (5 to
	// 11). OverridePolicy lists the host packages Mods may touch; null takes the project settings'
	// list, which only the game thread may do. Out is reset first.
	static bool Read(const FString& ManifestPath, FQuorvelManifest& Out, FString& OutError, const TArray<FString>* OverridePolicy = nullptr);

	// True for the format versions that carry network compatibility metadata (9, 10 and 11).
	static bool IsSessionFormat(int32 FormatVersion);

	// Reads the "project.json" of a single-file source package. Out is reset first.
	static bool ReadSource(const FString& Path, FQuorvelManifest& Out, FString& OutError);
	// The versions an author sets in a source's "project.json", checked as ReadSource checks them:
	// the Mod version exact (MAJOR.MINOR.PATCH), 1 to 64 game version texts, none repeated (ignoring
	// case). False with ReadSource's text, so an editor can refuse at save what an export would.
	static bool CheckSourceVersions(const FString& Version, const TArray<FString>& GameVersions, FString& OutError);

	// Reads the Mod type, translation catalogs and default culture from a manifest's root object.
	static bool ReadLocalizationMetadata(TSharedPtr<FJsonObject> Root, FQuorvelManifest& Out, FString& OutError);

	// Reads Dir/"catalog.json" into one type record per class the Mod declares.
	bool ReadCatalog(const FString& Dir, const UQuorvelContract* Contract, int32 MaxTypes, TArray<FQuorvelTypeInfo>& OutTypes, FString& OutError) const;

	// Checks every payload in Dir against its listed size and digest, within MaxBytes in total.
	bool VerifyFiles(const FString& Dir, int64 MaxBytes, FString& OutError) const;

	// Checks that everything the Mod uses, patches or needs is still published by the Contract and
	// present in the running build. OutError is left as it was on success.
	bool CheckCompatibility(const UQuorvelContract* Contract, FString& OutError) const;

	// Holds a Blueprint function patch asset against the function patches this manifest declares.
	bool ValidateFunctionPatchMetadata(const UQuorvelFunctionPatch* Patch, FString& OutError) const;
};
