#pragma once

#include "CoreMinimal.h"

// Mounts of Mod content and of game-content overrides. The mounts are process-wide: every game
// instance of the process shares them, so each is remembered by namespace (or override key) and a
// second mount of the same content is accepted silently. Game thread only.

// Mounts a Mod's "content.pak" under its own folder in the saved folder as "/<PluginName>/".
bool MountModContentPak(const FString& PakPath, const FString& PluginName, const FString& ExpectedDigest, FString& OutError);
// Registers a verified source "Content" folder as "/<PluginName>/".
bool MountModSourceContent(const FString& ContentDir, const FString& PluginName, const FString& SourceRevision, FString& OutError);
// Mounts an override or map Pak over the game's Content folder; GroupKey is empty for "override.pak".
// Every file must belong to a declared package, and every declared package needs its .uasset or
// .umap: the first declared package without one is named in the QV1316 text (a declared list that
// repeats a package is not mistaken for a missing one).
bool MountOverridePak(const FString& PakPath, const FString& PluginName, const FString& ExpectedDigest, const TArray<FString>& DeclaredPackages,
	int32 PakOrder, FString& OutError, const FString& GroupKey = FString());
bool UnmountModContent(const FString& PluginName, FString& OutError);
// The packages examined are the ones recorded at mount time; DeclaredPackages is not consulted.
bool UnmountOverridePaks(const FString& PluginName, const TArray<FString>& DeclaredPackages, FString& OutError);

// One mount remembered by the process.
struct FQuorvelMountRecord
{
	// Full path of the mounted Pak; empty for a source folder mount.
	FString PakPath;
	// The Pak's SHA-256 from the manifest, or the source revision of a source folder mount.
	FString Digest;
	// Full, normalised folder ending in "/" under which the content is visible.
	FString MountDir;
	// Override mounts only: the game packages ("/Game/...") the Pak replaces.
	TArray<FString> Packages;
};

namespace QuorvelPakMounts
{
	// Folder of a Mod's content Pak: <saved>/Quorvel/Mounts/<PluginName>/Content/.
	FString ContentPakFolder(const FString& PluginName);
	// The project's Content folder, full and ending in "/", where override and map Paks mount.
	FString OverrideFolder();

	// The record of "/<PluginName>/", or null.
	const FQuorvelMountRecord* FindModMount(const FString& PluginName);
	// The record of an override key (plugin name, or plugin name + "|" + map path), or null.
	const FQuorvelMountRecord* FindOverrideMount(const FString& Key);

	// Tests start from an empty process: unmounts every remembered Pak that the current "PakFile"
	// layer still holds, unregisters every remembered namespace and forgets all records.
	void ResetForTests();
}
