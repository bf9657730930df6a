#pragma once

#include "CoreMinimal.h"

namespace QuorvelLocalization
{
	// Whether OwnerOfNamespace gives an owner for Namespace, without making the owner's text: the
	// catalog checks and every refresh ask this of each row.
	bool HasNamespaceOwner(const FString& Namespace);
	// Whether OwnerOfNamespace(Namespace) is not empty and equals ModId ignoring case.
	bool IsNamespaceOwner(const FString& Namespace, const FString& ModId);
}
