#pragma once

#include "CoreMinimal.h"

// A text identity (namespace, key) as one map key that compares both parts ignoring case: the
// namespace's length, ":", the namespace and the key, so no two pairs share a key.
namespace QuorvelTextIdentity
{
	inline FString Key(const FString& Namespace, const FString& Key)
	{
		// The length's digits are written directly: this runs for every text of a catalog, and a
		// formatted number costs more than the rest of the key.
		TCHAR Digits[12];
		int32 Count = 0;
		for (int32 Length = Namespace.Len(); Count == 0 || Length > 0; Length /= 10)
		{
			Digits[Count++] = static_cast<TCHAR>(TEXT('0') + Length % 10);
		}
		FString Result;
		Result.Reserve(Count + 1 + Namespace.Len() + Key.Len());
		while (Count > 0)
		{
			Result += Digits[--Count];
		}
		Result += TEXT(':');
		Result += Namespace;
		Result += Key;
		return Result;
	}
}
