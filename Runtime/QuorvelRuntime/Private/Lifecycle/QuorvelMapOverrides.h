#pragma once

#include "CoreMinimal.h"

struct FQuorvelModRegistry;
struct FQuorvelMountedMods;

// Mounts the map Paks of each enabled, not Failed Mod of the load order (manifest format 8 or
// later) in that order; a family of game packages that an earlier Mod owns is skipped. A Mod
// whose dependency failed, or whose map Pak is unlisted or does not mount, loses its override
// Paks and families and becomes Failed with the text (restart-required when its Paks stay).
// True when no Mod failed. Game thread only.
bool ApplyMapOverrides(FQuorvelModRegistry& Registry, FQuorvelMountedMods& Mounted, const TArray<FString>& LoadOrder);
