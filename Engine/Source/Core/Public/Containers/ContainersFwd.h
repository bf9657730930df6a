/*
 * Declares the container templates without defining them, so headers can name them cheaply, and
 * holds their default template arguments.
 */
#pragma once

#include "HAL/Platform.h"

class FDefaultAllocator;
class FDefaultSetAllocator;
class FString;
class FName;

template <typename T, typename Allocator = FDefaultAllocator>
class TArray;
template <typename T>
class TArrayView;
template <typename T>
using TConstArrayView = TArrayView<const T>;
template <typename ElementType, bool bInAllowDuplicateKeys = false>
struct DefaultKeyFuncs;
template <typename ElementType, typename KeyFuncs = DefaultKeyFuncs<ElementType>, typename Allocator = FDefaultSetAllocator>
class TSet;
template <typename KeyType, typename ValueType, bool bInAllowDuplicateKeys>
struct TDefaultMapHashableKeyFuncs;
/* C++ allows a default template argument to be given only once, so the definition of TMap in Map.h
   leaves these out. */
template <typename KeyType, typename ValueType, typename SetAllocator = FDefaultSetAllocator,
	typename KeyFuncs = TDefaultMapHashableKeyFuncs<KeyType, ValueType, false>>
class TMap;
