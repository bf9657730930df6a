#pragma once

#include "CoreMinimal.h"
#include "CoreTestStrings.h"

#include <string>

class FQuorvelCachePackage;
class UQuorvelContract;

namespace QuorvelBridgeTest
{
	// Writes the runtime side of a package as an extracted folder: "manifest.json" exactly as the
	// package stores it, "signature.ed25519" when it is signed, and every listed payload.
	void WriteExtractedPackage(const FQuorvelCachePackage& Package, const FString& Folder);

	// Appends Count published types, each with two members, to the Contract; every type object of a
	// reply is then about 900 bytes.
	void AddTypes(UQuorvelContract& Contract, int32 Count);

	// A pipe name of this process alone, so tests and runs never meet another's server.
	FString UniquePipeName(const TCHAR* Purpose);
}
