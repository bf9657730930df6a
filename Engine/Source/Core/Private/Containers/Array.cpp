/*
 * Reports failed array checks through FDebug::AssertFailed, passing a fixed expression text and
 * the offending numbers; the location reported is the one here, not the caller's.
 */
#include "Containers/Array.h"


namespace UE::Core::Private
{
	void OnArrayIndexOutOfBounds(int64 Index, int64 Num)
	{
		FDebug::AssertFailed("IsValidIndex(Index)", __FILE__, __LINE__, TEXT("Array index out of bounds: %lld from an array of size %lld"), Index, Num);
	}

	void OnInvalidArrayNum(int64 Num)
	{
		FDebug::AssertFailed("Num >= 0 && Num <= MAX_int32", __FILE__, __LINE__, TEXT("Invalid array size %lld"), Num);
	}

	void OnArrayChangedDuringIteration()
	{
		FDebug::AssertFailed("CurrentNum == InitialNum", __FILE__, __LINE__, TEXT("Array has changed during ranged-for iteration!"));
	}
}
