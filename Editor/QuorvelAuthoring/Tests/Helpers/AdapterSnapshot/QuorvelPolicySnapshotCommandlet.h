#pragma once

#include "CoreMinimal.h"
#include "Commandlets/Commandlet.h"
#include "QuorvelPolicySnapshotCommandlet.generated.h"

// A commandlet of the test build: takes the policy snapshot of named packages' assets under a
// public, read-only rule, as the SDK's maker publishes them, and writes it as JSON, one record per
// line, sorted by package:
//
//   -run=QuorvelPolicySnapshot -Packages=<package>,<package>... -Out=<file>
//
// {"package", "path", "signature", "ownerClass", "memberName", "value", "public", "editable"} for
// each field record; {"package", "eventId", "graph", "displayName", "function", "execPin",
// "signature", "entrySignature", "baseline", "shared": [{"node", "baseline"}], "public",
// "overridable"} for each host event; for a map {"package", "mapPackages", "mapSourcePackages",
// "mapSourceRoots", "legacyScene"} (the scene text of the older signature); {"package", "error"}
// when the package's asset cannot be loaded. The packages are loaded in the order given. Exit 0
// when the file was written, 1 when it cannot be, 2 on a wrong command line.
UCLASS()
class UQuorvelPolicySnapshotCommandlet : public UCommandlet
{
	GENERATED_BODY()

public:
	int32 Main(const FString& Params) override;
};
