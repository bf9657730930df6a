#pragma once

#include "CoreMinimal.h"

struct FQuorvelManifest;

namespace QuorvelPackageSource
{
	// Reads a package's "project.json" as discovery does: the package's directory is checked with
	// the payload limit, the file is extracted into ScratchDir (made here) and read as a source
	// manifest. ScratchDir is removed again either way. Any thread.
	[[nodiscard]] bool ReadSourceManifest(const FString& ArchivePath, int64 PayloadLimit, const FString& ScratchDir, FQuorvelManifest& OutManifest, FString& OutError);
}
