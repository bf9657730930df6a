#pragma once

#include "CoreMinimal.h"
#include "Commandlets/Commandlet.h"
#include "QuorvelAdapterSnapshotCommandlet.generated.h"

// A commandlet of the test build: snapshots the source domains of named packages' assets under a
// public, read-only rule and writes them as JSON, one record per line, sorted by package:
//
//   -run=QuorvelAdapterSnapshot -Packages=<package>,<package>... -Out=<file>
//
// {"package", "path", "signature", "value", "public", "editable"} for each record, or
// {"package", "error"} when the package cannot be loaded or its snapshot fails. Exit 0 when the
// file was written (failed snapshots included), 1 when it cannot be, 2 on a wrong command line.
UCLASS()
class UQuorvelAdapterSnapshotCommandlet : public UCommandlet
{
	GENERATED_BODY()

public:
	int32 Main(const FString& Params) override;
};
