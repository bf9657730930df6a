#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

class UQuorvelContract;
struct FAssetData;

// One package of a Mod's packaging content. Flags are only ever set during one collection.
struct FQuorvelPackagingItem
{
	// The long package name as the asset registry names it.
	FString PackagePath;
	// The Mod packages whose dependencies hold this package, each once, in discovery order.
	TArray<FString> ReferencedBy;
	// A root of the collection.
	bool bDirect = false;
	// The entry class's package, an automatically published Mod class or an override package.
	bool bAutomatic = false;
	// Named by the Mod project's additionalAssets or publishedMaps.
	bool bManual = false;
	// Ships with the Mod (under the Mod root, or an override package); its dependencies are walked.
	bool bIncludedInMod = false;
};

// The packaging content of the Mod being authored: its roots (manual references, published maps,
// override packages, the entry class and the Mod Blueprints the Contract publishes automatically)
// and what they pull in through the asset registry. Packages outside the Mod end the walk at
// themselves; native script packages and editor-only dependencies that leave the Mod are not listed;
// the Mod's internal folder ("/<plugin>/__Quorvel") is walked but never listed. Game thread only.
namespace QuorvelPackaging
{
	inline constexpr int32 MaxQueuedPackages = 50000;
	inline constexpr const TCHAR* TraversalLimitError = TEXT("QV2305: dependency graph exceeds traversal limit");
	inline constexpr const TCHAR* MetadataMismatchError = TEXT("QV3626: Mod metadata does not belong to the selected workspace");
	inline constexpr const TCHAR* MissingMetadataError = TEXT("QV3660: missing source metadata field: ");

	// Empties OutItems first; true with the items sorted by IsBefore, false with the reader's text
	// (project file or "manifest.template.json") or the traversal limit's.
	bool CollectPackagingItems(const FString& ModProjectFile, const UQuorvelContract& Contract, TArray<TSharedPtr<FQuorvelPackagingItem>>& OutItems,
		FString& OutError);
	// A valid asset record under "/<plugin>/" and outside the internal folder, ignoring case.
	bool IsModContentAsset(const FAssetData& Asset, const FString& PluginName);
	// Direct items first, then case-insensitive path order.
	bool IsBefore(const TSharedPtr<FQuorvelPackagingItem>& A, const TSharedPtr<FQuorvelPackagingItem>& B);

	// The selection file's object: the Mod's name, authorName, version and supportedGameVersions
	// copied from its "project.json", then the new additionalAssets. Refuses a "project.json" of
	// another Mod (id or namespace) and a missing or null information member.
	bool ReadSourceMetadata(const FString& ModProjectFile, const TArray<FString>& AdditionalAssets, TSharedPtr<FJsonObject>& OutObject, FString& OutError);

	// The strings of a project file's array member, repeats dropped ignoring case (first kept).
	TArray<FString> ReadUniqueStrings(const FJsonObject& Project, const TCHAR* Key);
}
