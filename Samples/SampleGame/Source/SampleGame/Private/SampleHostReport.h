#pragma once

#include "CoreMinimal.h"

class UWorld;

// What the game's host content does now, Mods included: a host actor's greeting and its cheer
// event, and the rows of the item table.
namespace SampleHostReport
{
	// Spawns a host actor in World, logs its greeting, fires its cheer event and logs the items.
	void Report(UWorld& World);
}
