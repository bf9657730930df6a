/*
 * Parses a leading number in the "C" locale, so the decimal separator is a point whatever the
 * process locale.
 */
#include "Misc/CString.h"

#include "Misc/CLocale.h"

#include <cstdlib>

namespace UE::Core::Private
{
	double ParseDouble(const ANSICHAR* Text, int32 Length, int32& OutConsumed)
	{
		checkf(Text[Length] == 0, TEXT("Internal error: ParseDouble needs a terminated text"));
		char* End = nullptr;
		const double Value = strtod_l(Text, &End, GetCLocale());
		// Zero consumed characters distinguishes "no number" from a parsed 0.
		OutConsumed = static_cast<int32>(End - Text);
		return OutConsumed > 0 ? Value : 0.0;
	}
}
