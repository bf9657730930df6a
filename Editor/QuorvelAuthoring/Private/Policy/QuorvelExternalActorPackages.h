#pragma once

#include "CoreMinimal.h"

// The packages a World Partition map keeps outside its own package: its external actor and
// external object folders on disk.
namespace QuorvelAssetPolicy
{
	// Adds the packages below the map's external folders and the folders themselves, each once
	// (ignoring case), for maps below "/Game/" or a Mod's "/QV_<32 hex digits>/" root; folders
	// under another mount root are passed over. Neither array is cleared.
	void CollectExternalActorPackages(const FString& MapPackageName, TArray<FString>& OutPackages, TArray<FString>& OutRoots);
}
