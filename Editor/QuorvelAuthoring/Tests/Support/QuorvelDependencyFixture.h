#pragma once

#include "CoreMinimal.h"
#include "Policy/QuorvelReadOnlyPolicies.h"

class UQuorvelContract;

// SDK dependency packages as a published SDK carries them, in the current project directory: one
// recorded source file per package under "Content/Dependencies/", and the package's sidecar
// written as the baselines export writes it (the record through the engine's JSON object
// converter, in "Resources/Quorvel/SDKPolicyBaselines/" under the SHA-256 text of the package
// name). Register moves the records into the registry the way a verified index does.
class FQuorvelDependencyFixture
{
public:
	// A record that grants nothing: public, not editable, no socket additions.
	static FQuorvelAssetInfo ReadOnlyPolicy(const FString& PackagePath, const FString& ClassPath);

	// Writes the package's source and sidecar and keeps its registration record; a World policy's
	// map lists become its map family and source roots.
	FQuorvelDependencyPolicyRecord& Add(const FQuorvelAssetInfo& Policy);
	// Resets the registry as being replaced, commits the records kept so far and makes it
	// available; the records stay here for the next registration.
	[[nodiscard]] bool Register(UQuorvelContract& Contract, FString& OutError);

	// The files of a record, as the registry resolves them.
	static FString SourceFile(const FQuorvelDependencyPolicyRecord& Record);
	static FString SidecarFile(const FQuorvelDependencyPolicyRecord& Record);
	// Writes a sidecar's text and records its new size and digest, as a re-exported SDK would.
	void RewriteSidecar(const FString& PackagePath, const FString& Text);
	// The JSON text the export writes for a record.
	static FString SidecarText(const FQuorvelAssetInfo& Policy);

	FQuorvelDependencyPolicyRecord* Find(const FString& PackagePath);
	// Every record kept so far, in the order added.
	TArray<const FQuorvelDependencyPolicyRecord*> All() const;

private:
	TArray<FQuorvelDependencyPolicyRecord> Records;
};
