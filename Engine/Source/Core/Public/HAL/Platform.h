#pragma once

// Platform types and compiler macros. The stand-in runs on 64-bit Linux but keeps the engine's
// Windows character model: TCHAR is a UTF-16 code unit.

#include <cstddef>
#include <cstdint>

#define PLATFORM_WINDOWS 0
#define PLATFORM_LINUX 1
#define PLATFORM_UNIX 1
#define PLATFORM_64BITS 1
#define PLATFORM_LITTLE_ENDIAN 1
#define PLATFORM_TCHAR_IS_CHAR16 1
#define PLATFORM_CACHE_LINE_SIZE 64
#if defined(__x86_64__) || defined(_M_X64)
#define PLATFORM_CPU_X86_FAMILY 1
#else
#define PLATFORM_CPU_X86_FAMILY 0
#endif

typedef std::uint8_t uint8;
typedef std::uint16_t uint16;
typedef std::uint32_t uint32;
typedef std::uint64_t uint64;
typedef std::int8_t int8;
typedef std::int16_t int16;
typedef std::int32_t int32;
typedef std::int64_t int64;

typedef char ANSICHAR;
typedef char16_t WIDECHAR;
typedef char16_t UTF16CHAR;
typedef char8_t UTF8CHAR;
typedef char32_t UTF32CHAR;
typedef WIDECHAR TCHAR;

typedef std::size_t SIZE_T;
typedef std::ptrdiff_t SSIZE_T;
typedef std::intptr_t PTRINT;
typedef std::uintptr_t UPTRINT;

static_assert(sizeof(TCHAR) == 2, "TCHAR is a UTF-16 code unit");

// TEXT("x") is u"x" and TEXT('x') is u'x'; the extra level expands macro arguments first.
#define UE_TEXT_PASTE(x) u ## x
#define TEXT(x) UE_TEXT_PASTE(x)

// A function compiled for processor features beyond the x86-64 baseline, named as a comma-separated
// list ("sse4.1,sha"); callers pick it at run time after FPlatformMisc::HasCPUFeature. GCC and Clang
// need the list before they accept the features' intrinsics; the engine's Windows compiler accepts
// them in any function, so there it marks nothing.
#if defined(__GNUC__) || defined(__clang__)
#define PLATFORM_CPU_FEATURES(Features) __attribute__((target(Features)))
#else
#define PLATFORM_CPU_FEATURES(Features)
#endif

#define FORCEINLINE inline __attribute__((always_inline))
#define FORCENOINLINE __attribute__((noinline))
#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
#define UE_NODISCARD [[nodiscard]]
#define UE_NORETURN [[noreturn]]
#define DLLEXPORT __attribute__((visibility("default")))
#define DLLIMPORT __attribute__((visibility("default")))

#ifndef CORE_API
#define CORE_API
#endif

#define UE_ARRAY_COUNT(Array) (sizeof(Array) / sizeof((Array)[0]))
#define ARRAY_COUNT(Array) UE_ARRAY_COUNT(Array)

// Checks stay on in every configuration (as in the engine's development builds); the slow ones
// only where NDEBUG is not set.
#ifndef DO_CHECK
#define DO_CHECK 1
#endif
#ifndef DO_GUARD_SLOW
#ifdef NDEBUG
#define DO_GUARD_SLOW 0
#else
#define DO_GUARD_SLOW 1
#endif
#endif
