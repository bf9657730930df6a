#pragma once

#include "CoreMinimal.h"

class UWorld;

// What the game's host content does now, Mods included: a host actor's greeting and its cheer
// event, the host pawn's MoveForward, the published component and widget types, and the rows of
// the item table.
namespace SampleHostReport
{
	// Spawns a host actor in World, logs its greeting, fires its cheer event, moves a host pawn
	// forward, logs the items, and logs what the cheer event counted once its delay has passed.
	void Report(UWorld& World);
}
