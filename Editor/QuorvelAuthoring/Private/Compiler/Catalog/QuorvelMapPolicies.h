#pragma once

#include "CoreMinimal.h"

class UQuorvelContract;
struct FQuorvelAssetInfo;

// Look-ups of published editable maps by the editor-only packages below their source roots (the
// external actors and objects of a map).
namespace QuorvelAssetPolicy
{
	// The first public, editable World policy one of whose source roots R holds PackagePath below
	// R + "/"; null when none does.
	const FQuorvelAssetInfo* FindMapPolicyBySourceRoot(const TArray<FQuorvelAssetInfo>& Policies, const FString& PackagePath);
	const FQuorvelAssetInfo* FindMapPolicyForSourcePackage(const UQuorvelContract& Contract, const FString& PackagePath);
}
