#pragma once

#include "CoreMinimal.h"
#include "QuorvelSubsystem.h"

namespace QuorvelDependencies
{
	// The one rule for a Mod's dependencies: every required dependency must be registered and pass
	// Accepts; an optional one counts only when it is registered and enabled, and then must pass too.
	template <typename AcceptsFunction>
	bool AreSatisfied(const FQuorvelManifest& Manifest, const TMap<FString, FQuorvelModRecord>& Records, AcceptsFunction Accepts)
	{
		for (const TPair<FString, FString>& Dependency : Manifest.Dependencies)
		{
			const FQuorvelModRecord* Record = Records.Find(Dependency.Key);
			if (Manifest.OptionalDependencies.Contains(Dependency.Key) && (Record == nullptr || !Record->Info.bEnabled))
			{
				continue;
			}
			if (Record == nullptr || !Accepts(Dependency.Key, *Record))
			{
				return false;
			}
		}
		return true;
	}
}
