#pragma once

#include "CoreMinimal.h"

class UQuorvelContract;
class UQuorvelSubsystem;
struct FQuorvelModRecord;

// The process-wide registry of claimed Mod profiles: every live Mod subsystem of the process must
// run the same Mods with the same content. Game thread only.
namespace QuorvelProcessProfiles
{
	// Removes the entries of subsystems that no longer exist.
	void PruneProcessProfiles();
	// Removes the entry of one subsystem (its teardown).
	void Remove(const UQuorvelSubsystem* Subsystem);

	// The text whose SHA-256 is the profile key: the Contract's identity, then for each Mod of the
	// load order that has a record its id, package digest and source revision, followed by its
	// payload lines sorted without regard to case (ASCII letters folded to lower case; lines equal
	// but for case in code-unit order). A missing Contract gives three empty lines.
	FString BuildProfileText(const UQuorvelContract* Contract, const TMap<FString, FQuorvelModRecord>& Records, const TArray<FString>& LoadOrder);

	// The key claimed by a subsystem, empty when it has none; and the number of entries.
	FString FindClaimedKey(const UQuorvelSubsystem* Subsystem);
	int32 Num();
	// Tests start from an empty registry.
	void ResetForTesting();
}
