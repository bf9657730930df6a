#pragma once

#include "CoreMinimal.h"

// What one run of a content patch pass does: check every Mod's patches without changing anything,
// or change the game's content. The start-up validates every pass first, then applies them.
enum class EQuorvelPatchMode : uint8
{
	Validate,
	Apply,
};
