#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"

// The runtime name rule: a Mod's name runs as the name + "_" + the Mod's GUID in 32 lower-case
// digits, unless it ends with that suffix already (ignoring case). Passes that check many names of
// one Mod make the suffix once and reuse one text buffer.
namespace QuorvelRuntimeNameRule
{
	FString Suffix(const FGuid& ModGuid);

	// The runtime name of Name under Suffix; None for None, and None when the runtime text would
	// be longer than any name (1023 units), so no text a Mod brings ends the process. Scratch is
	// working text.
	FName Apply(FName Name, const FString& Suffix, FString& Scratch);

	// Whether Runtime is Apply(Original, Suffix), without adding a name to the name table; false
	// when Original's runtime text is too long for a name.
	bool Matches(FName Original, FName Runtime, const FString& Suffix, FString& Scratch);

	// The length of Name's text, None included.
	int32 Length(FName Name, FString& Scratch);
}

// A pair of names (an original name and its runtime name) as a set key: names compare as names
// do, ignoring case.
struct FQuorvelNamePair
{
	FName Original;
	FName Runtime;

	friend bool operator==(const FQuorvelNamePair& A, const FQuorvelNamePair& B) { return A.Original == B.Original && A.Runtime == B.Runtime; }
	friend uint32 GetTypeHash(const FQuorvelNamePair& Pair) { return HashCombineFast(GetTypeHash(Pair.Original), GetTypeHash(Pair.Runtime)); }
};
