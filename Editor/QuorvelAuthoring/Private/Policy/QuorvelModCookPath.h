#pragma once

#include "CoreMinimal.h"

// Where a Mod's own assets are cooked: a short namespace inside the SDK workspace's cook sandbox,
// named after the Mod workspace folder, never a path that embeds the (deep, per-user) workspace.
// The editor's cook and asset-creation checks measure this path through the engine's cook-path
// slot, so the 260-character limit applies to what the cook really writes.
//
// The rule never shortens a path: a deep asset stays as deep, and one too long stays too long.
namespace QuorvelModCookPath
{
	// The Mod cook path of an asset file: Sandbox + "/" + the Mod workspace folder's name +
	// "/Content/" + the file's path below the workspace's Content folder. False (no Mod cook path;
	// the engine's own calculation applies) without a project file, for a file outside Content
	// (compared without letter case, after "\" became "/" and "." and ".." were collapsed), for a
	// path that cannot be collapsed, and for an empty workspace folder name.
	bool Resolve(const FString& ModProjectFile, const FString& Sandbox, const FString& AssetFile, FString& OutCookPath);

	// The cook sandbox of the SDK workspace the editor has open: its saved folder, "Cooked" and the
	// target platform's name ("Windows", as the engine's own cooked file names use).
	FString Sandbox();

	// The cook-path slot's answer for a package: its asset file's Mod cook path under the active Mod
	// project; false for every package that is not the Mod's own.
	bool CookPathOfPackage(const FString& LongPackageName, FString& OutCookedFilename);
}
