#pragma once

#include "CoreMinimal.h"

class UQuorvelContract;
struct FQuorvelAssetInfo;

// A map keeps packages beside its own: streaming sub-levels, its built data, external actor and
// object packages and whatever lies under its source roots. Such a package holds no asset that
// the map's record could be compared with, so it is judged by validating its map.
namespace QuorvelAssetPolicy
{
	// The record of the map whose family holds the package, for a package that has no Contract
	// record of its own and is not the map's own package: the first Contract map record that lists
	// it in its MapPackages or MapSourcePackages or holds it under one of its MapSourceRoots (root
	// + "/", ignoring case), else the record of the read-only dependency map whose family covers it.
	// OutMap is null when no map's family holds the package. False, with the loader's text, when
	// the covering dependency map's record cannot be produced.
	bool FindFamilyMap(const UQuorvelContract& Contract, const FString& PackageName, const FQuorvelAssetInfo*& OutMap, FString& OutError);
}
