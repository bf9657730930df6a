#pragma once

#include "CoreMinimal.h"

class UQuorvelSubsystem;

// The process-wide registry of claimed Mod profiles: every live Mod subsystem of the process must
// run the same Mods with the same content. Game thread only.
namespace QuorvelProcessProfiles
{
	// Removes the entries of subsystems that no longer exist.
	void PruneProcessProfiles();
	// Removes the entry of one subsystem (its teardown).
	void Remove(const UQuorvelSubsystem* Subsystem);
}
