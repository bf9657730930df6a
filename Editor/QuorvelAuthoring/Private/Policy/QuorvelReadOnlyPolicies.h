#pragma once

#include "CoreMinimal.h"
#include "UObject/GarbageCollection.h"

class UObject;
class UQuorvelContract;
struct FQuorvelAssetInfo;

// The process-wide registry of the SDK's automatic read-only dependency packages. This build
// registers no dependency entries: an SDK whose plan lists automatic read-only packages is refused
// at start-up, so the registry is either empty and available, or marked unavailable while it is
// being (re)registered. Game thread only; no lock.
struct FQuorvelReadOnlyPolicyRegistry
{
	// True while the registry is unavailable or being replaced; every decision then refuses.
	bool bUnavailable = false;
	// The Contract object the registry was built for; none while it is empty.
	TStrongObjectPtr<UQuorvelContract> Contract;

	static FQuorvelReadOnlyPolicyRegistry& Get();
};

namespace QuorvelAssetPolicy
{
	inline constexpr const TCHAR* DependencyPolicyUnavailable = TEXT("QV4313: SDK dependency policy is unavailable or is being replaced");

	// False while the registry is unavailable or being replaced, with the QV4313 text when OutError
	// is given (never cleared otherwise).
	bool IsDependencyPolicyAvailable(FString* OutError = nullptr);
	// Every package counts as a read-only dependency while the registry is unavailable; a package
	// the Contract publishes never does.
	bool IsReadOnlyDependencyPackage(const UQuorvelContract& Contract, const FString& PackageName);
	bool IsAutomaticReadOnlyPackage(const UQuorvelContract& Contract, const FString& PackageName);
	bool IsAutomaticReadOnlyObject(const UQuorvelContract& Contract, const UObject* Object);
	// The verified record of the dependency entry that covers the package; null without a text when
	// none covers it, null with the QV4313 text while the registry is unavailable.
	const FQuorvelAssetInfo* LoadAutomaticReadOnlyPolicy(const UQuorvelContract& Contract, const FString& PackageName, FString* OutError = nullptr);
}
