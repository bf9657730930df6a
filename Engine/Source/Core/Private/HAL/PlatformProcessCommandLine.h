#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

namespace UE::Core::Private
{
	// Splits an argument string into arguments the way a Windows program's start-up code does, so
	// that quoting written for Windows reaches a child here unchanged:
	//   - spaces and tabs separate arguments, except inside quotes;
	//   - 2n backslashes followed by a quote give n backslashes, and the quote toggles quoting;
	//   - 2n+1 backslashes followed by a quote give n backslashes and a literal quote;
	//   - backslashes not followed by a quote stay as they are;
	//   - "" opens and closes quoting, so it yields an empty argument on its own.
	// The program name is not part of the string: callers pass the executable separately.
	CORE_API TArray<FString> SplitWindowsArguments(const TCHAR* Arguments);
}
