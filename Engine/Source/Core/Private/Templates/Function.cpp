/*
 * Reports a call through an unbound TFunction as a failed IsSet() assertion.
 */
#include "Templates/Function.h"

namespace UE::Core::Private::Function
{
	void OnUnboundCall()
	{
		FDebug::AssertFailed("IsSet()", __FILE__, __LINE__, TEXT("Attempting to call an unbound TFunction!"));
	}
}
