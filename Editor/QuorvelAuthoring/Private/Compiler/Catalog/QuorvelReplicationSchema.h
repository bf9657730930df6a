#pragma once

#include "CoreMinimal.h"

class UClass;

// The replication schema of a class: one line per replicated property and per remote procedure,
// inherited ones included, and the digest of a schema. Two builds whose Mods and game agree on
// these lines agree on what travels over the network.
namespace QuorvelReplicationSchema
{
	// "<class>|property|<name>|<type>|<flags>|<notify or None>" and
	// "<class>|rpc|<name>|<flags>|<name>:<type>:<flags>;..." lines, added to OutLines.
	void AppendLines(const UClass& Class, TSet<FString>& OutLines);
	// The lines sorted by code units.
	TArray<FString> Sorted(const TSet<FString>& Lines);
	// SHA-256 of the sorted lines, each followed by a line feed.
	FString Digest(const TArray<FString>& SortedLines);
}
