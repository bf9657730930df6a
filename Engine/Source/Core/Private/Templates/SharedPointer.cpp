/*
 * Reports a null object given to a TSharedRef as a failed assertion.
 */
#include "Templates/SharedPointer.h"

namespace UE::Core::Private
{
	void OnNullSharedRef()
	{
		FDebug::AssertFailed("InObject != nullptr", __FILE__, __LINE__, TEXT("A TSharedRef cannot be null"));
	}
}
