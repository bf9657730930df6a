#pragma once

#include "HAL/Platform.h"

// Allocator tags. Every container allocates from FMemory; the inline and set allocators exist so
// that engine-style declarations such as TArray<int32, TInlineAllocator<4>> compile.
class FDefaultAllocator
{
};

template <uint32 NumInlineElements>
class TInlineAllocator
{
};

template <uint32 NumInlineElements>
class TFixedAllocator
{
};

class FDefaultSetAllocator
{
};

template <uint32 NumInlineElements>
class TInlineSetAllocator
{
};

typedef FDefaultAllocator FDefaultBitArrayAllocator;
