#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

class UQuorvelContract;

// A capability proof records what a shipping Game or Server executable can really run: the modules
// it knows, the plugins it has enabled with their versions and descriptor digests, which of the
// Contract's authoring capabilities it can serve, and the digests that identify the executable and
// the runtime plugin's source. The developer makes one by starting each executable with
// "QuorvelCapabilityProof=<absolute path>".
namespace QuorvelCapabilityProof
{
	// Builds the proof object for Contract. OutProof is reset first and set only on success.
	[[nodiscard]] QUORVELRUNTIME_API bool Capture(const UQuorvelContract& Contract, TSharedPtr<FJsonObject>& OutProof, FString& OutError);

	// Captures and writes the proof to Path (absolute, free of links), replacing an existing file
	// only with a complete new one.
	[[nodiscard]] QUORVELRUNTIME_API bool Write(const UQuorvelContract& Contract, const FString& Path, FString& OutError);

	// The digest of the runtime plugin's source files, fixed when the module is built.
	QUORVELRUNTIME_API FString BuildSourceDigest();
}

// Writes a capability proof for the Contract the project settings name, logging any failure; with
// "QuorvelCapabilityProbeOnly" on the command line it then asks the engine to quit with exit code 1
// after a failure and 0 otherwise.
QUORVELRUNTIME_API void RunCapabilityProbe(const FString& Path);
