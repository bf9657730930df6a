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

	// Claims for Owner the profile of LoadOrder over Records and Contract. Refused, with its text in
	// OutError, while another live subsystem holds a different profile.
	bool Claim(UQuorvelSubsystem* Owner, const UQuorvelContract* Contract, const TMap<FString, FQuorvelModRecord>& Records, const TArray<FString>& LoadOrder,
		FString& OutError);
	// Whether Owner may change the Mods it runs: no other live subsystem holds a profile, and its
	// world serves no connected client. The refusal's text goes to OutError.
	bool CanChange(const UQuorvelSubsystem* Owner, FString& OutError);

	// The key claimed by a subsystem, empty when it has none; and the number of entries.
	FString FindClaimedKey(const UQuorvelSubsystem* Subsystem);
	int32 Num();
	// Tests start from an empty registry.
	void ResetForTests();
}
