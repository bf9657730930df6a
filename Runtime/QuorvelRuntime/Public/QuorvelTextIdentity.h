#pragma once

#include "CoreMinimal.h"

// A text identity (namespace, key) as one map key that compares both parts ignoring case: the
// namespace's length, ":", the namespace and the key, so no two pairs share a key.
namespace QuorvelTextIdentity
{
	inline FString Key(const FString& Namespace, const FString& Key)
	{
		FString Result = FString::FromInt(Namespace.Len());
		Result.Reserve(Result.Len() + 1 + Namespace.Len() + Key.Len());
		Result += TEXT(':');
		Result += Namespace;
		Result += Key;
		return Result;
	}
}
