#pragma once

#include "CoreMinimal.h"

class UQuorvelContract;

// What a Mod may reference: its own content, engine content that exists, or content the Contract
// publishes. Paths compare without regard to case.
namespace QuorvelCompiler
{
	bool IsPublicAssetPath(const UQuorvelContract& Contract, const FString& PackagePath);
	// ModPrefix is "/" + plugin name + "/", or empty.
	bool CanReferenceAsset(const UQuorvelContract& Contract, const FString& PackagePath, const FString& ModPrefix);
	// A dependency counts as Mod content: under the Mod prefix, or used by the game (registry
	// dependency property bit 2); never a "/Script/" package.
	bool IsModPackagePath(const FString& PackagePath, const FString& ModPrefix, uint8 DependencyProperties);
}
