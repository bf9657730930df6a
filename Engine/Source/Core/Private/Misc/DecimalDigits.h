#pragma once

#include "CoreTypes.h"

// Writes Value in decimal ("-" first when negative), as "%d" would, ending just before End, and
// returns where the text starts. End must have at least 11 units before it. Hand-written rather
// than formatted: numbers and names are printed in loops.
inline TCHAR* WriteDecimalDigitsBefore(TCHAR* End, int32 Value)
{
	TCHAR* Start = End;
	uint32 Magnitude = Value < 0 ? 0u - static_cast<uint32>(Value) : static_cast<uint32>(Value);
	do
	{
		*--Start = static_cast<TCHAR>(TEXT('0') + Magnitude % 10);
		Magnitude /= 10;
	} while (Magnitude != 0);
	if (Value < 0)
	{
		*--Start = TEXT('-');
	}
	return Start;
}
