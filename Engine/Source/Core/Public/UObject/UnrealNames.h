#pragma once

#include "HAL/Platform.h"

// Hard-coded names. Each value is the name's index in the name table, which registers these
// first, in this order.
enum EName : uint32
{
	NAME_None = 0,
};

// Longest plain name in code units, plus one (names are at most NAME_SIZE - 1 units long).
#define NAME_SIZE 1024

// The internal number of an FName is the "_N" suffix plus one; 0 means no suffix.
#define NAME_NO_NUMBER_INTERNAL 0
#define NAME_EXTERNAL_TO_INTERNAL(x) ((x) + 1)
#define NAME_INTERNAL_TO_EXTERNAL(x) ((x) - 1)
#define NAME_NO_NUMBER NAME_INTERNAL_TO_EXTERNAL(NAME_NO_NUMBER_INTERNAL)
