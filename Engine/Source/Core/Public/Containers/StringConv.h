#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Misc/CString.h"

#include <type_traits>

// Conversions between UTF-16 (TCHAR) and UTF-8, always with explicit lengths; a byte or unit count
// never includes a terminator, though Get() is terminated.
//
// UTF-8 -> UTF-16 decoding is total and follows the Unicode "maximal subpart" practice:
// - a well-formed sequence (shortest form, not a surrogate, at most U+10FFFF) gives its character;
// - otherwise one U+FFFD replaces each maximal subpart: the longest prefix of a well-formed
//   sequence that the input holds (a lead byte and the continuation bytes that still fit it), or a
//   single byte when no sequence starts there (80-BF alone, C0, C1, F5-FF);
//   so an overlong "C0 AF" gives two U+FFFD, a surrogate "ED A0 80" three, "F4 90 80 80" four, and
//   a sequence cut off by the end of input ("E2 82") one;
// - a zero byte gives U+0000, which stays in the string.
// UTF-16 -> UTF-8 encoding writes each surrogate pair as four bytes and a lone surrogate as U+FFFD
// (EF BF BD). Decoding and re-encoding therefore reproduces exactly the well-formed inputs, which
// strict readers use to refuse bad bytes.

namespace UE::Core::Private
{
	// Units needed for / written from Count bytes of UTF-8.
	CORE_API int32 Utf8ToUtf16Length(const UTF8CHAR* Source, int32 Count);
	CORE_API int32 Utf8ToUtf16(const UTF8CHAR* Source, int32 Count, TCHAR* Dest);
	// Bytes needed for / written from Count units of UTF-16.
	CORE_API int32 Utf16ToUtf8Length(const TCHAR* Source, int32 Count);
	CORE_API int32 Utf16ToUtf8(const TCHAR* Source, int32 Count, UTF8CHAR* Dest);
	// True when the bytes are well-formed UTF-8 (decoding them replaces nothing).
	CORE_API bool IsValidUtf8(const UTF8CHAR* Source, int32 Count);
}

// One conversion result: the converted, terminated text and its length in target units.
template <typename ToType>
class TStringConversionResult
{
public:
	FORCEINLINE const ToType* Get() const { return Buffer.GetData(); }
	FORCEINLINE int32 Length() const { return Buffer.Num() - 1; }

protected:
	TStringConversionResult() = default;

	ToType* Allocate(int32 NumUnits)
	{
		Buffer.SetNumUninitialized(NumUnits + 1);
		Buffer[NumUnits] = 0;
		return Buffer.GetData();
	}

	TArray<ToType> Buffer;
};

// UTF-16 to UTF-8 (Get() returns ANSICHAR bytes, as the engine's FTCHARToUTF8).
class FTCHARToUTF8 : public TStringConversionResult<ANSICHAR>
{
public:
	explicit FTCHARToUTF8(const TCHAR* Source)
		: FTCHARToUTF8(Source, FCString::Strlen(Source))
	{
	}
	FTCHARToUTF8(const TCHAR* Source, int32 SourceLen)
	{
		checkf(SourceLen >= 0, TEXT("FTCHARToUTF8: negative length %d"), SourceLen);
		const int32 Bytes = UE::Core::Private::Utf16ToUtf8Length(Source, SourceLen);
		UE::Core::Private::Utf16ToUtf8(Source, SourceLen, reinterpret_cast<UTF8CHAR*>(Allocate(Bytes)));
	}
};

// UTF-8 to UTF-16.
class FUTF8ToTCHAR : public TStringConversionResult<TCHAR>
{
public:
	explicit FUTF8ToTCHAR(const ANSICHAR* Source)
		: FUTF8ToTCHAR(Source, FCStringAnsi::Strlen(Source))
	{
	}
	FUTF8ToTCHAR(const ANSICHAR* Source, int32 SourceLen)
		: FUTF8ToTCHAR(reinterpret_cast<const UTF8CHAR*>(Source), SourceLen)
	{
	}
	FUTF8ToTCHAR(const uint8* Source, int32 SourceLen)
		: FUTF8ToTCHAR(reinterpret_cast<const UTF8CHAR*>(Source), SourceLen)
	{
	}
	FUTF8ToTCHAR(const UTF8CHAR* Source, int32 SourceLen)
	{
		checkf(SourceLen >= 0, TEXT("FUTF8ToTCHAR: negative length %d"), SourceLen);
		const int32 Units = UE::Core::Private::Utf8ToUtf16Length(Source, SourceLen);
		UE::Core::Private::Utf8ToUtf16(Source, SourceLen, Allocate(Units));
	}
};

// TCHAR to ANSI: ASCII passes, every other unit becomes '?'.
class FTCHARToANSI : public TStringConversionResult<ANSICHAR>
{
public:
	explicit FTCHARToANSI(const TCHAR* Source)
		: FTCHARToANSI(Source, FCString::Strlen(Source))
	{
	}
	FTCHARToANSI(const TCHAR* Source, int32 SourceLen)
	{
		ANSICHAR* Dest = Allocate(SourceLen);
		for (int32 Index = 0; Index < SourceLen; ++Index)
		{
			Dest[Index] = Source[Index] < 0x80 ? static_cast<ANSICHAR>(Source[Index]) : '?';
		}
	}
};

// ANSI to TCHAR: each byte is one unit (Latin-1).
class FANSIToTCHAR : public TStringConversionResult<TCHAR>
{
public:
	explicit FANSIToTCHAR(const ANSICHAR* Source)
		: FANSIToTCHAR(Source, FCStringAnsi::Strlen(Source))
	{
	}
	FANSIToTCHAR(const ANSICHAR* Source, int32 SourceLen)
	{
		TCHAR* Dest = Allocate(SourceLen);
		for (int32 Index = 0; Index < SourceLen; ++Index)
		{
			Dest[Index] = static_cast<TCHAR>(static_cast<uint8>(Source[Index]));
		}
	}
};

// TCHAR to TCHAR: a copy, so that generic code can ask for any pair.
class FTCHARToTCHAR : public TStringConversionResult<TCHAR>
{
public:
	explicit FTCHARToTCHAR(const TCHAR* Source)
		: FTCHARToTCHAR(Source, FCString::Strlen(Source))
	{
	}
	FTCHARToTCHAR(const TCHAR* Source, int32 SourceLen)
	{
		TCHAR* Dest = Allocate(SourceLen);
		for (int32 Index = 0; Index < SourceLen; ++Index)
		{
			Dest[Index] = Source[Index];
		}
	}
};

// UTF-16 to UTF-8 with UTF8CHAR units.
class FTCHARToUTF8Char : public TStringConversionResult<UTF8CHAR>
{
public:
	explicit FTCHARToUTF8Char(const TCHAR* Source)
		: FTCHARToUTF8Char(Source, FCString::Strlen(Source))
	{
	}
	FTCHARToUTF8Char(const TCHAR* Source, int32 SourceLen)
	{
		const int32 Bytes = UE::Core::Private::Utf16ToUtf8Length(Source, SourceLen);
		UE::Core::Private::Utf16ToUtf8(Source, SourceLen, Allocate(Bytes));
	}
};

namespace UE::Core::Private
{
	template <typename ToType, typename FromType>
	struct TStringCastType;
	template <>
	struct TStringCastType<ANSICHAR, TCHAR>
	{
		typedef FTCHARToANSI Type;
	};
	template <>
	struct TStringCastType<UTF8CHAR, TCHAR>
	{
		typedef FTCHARToUTF8Char Type;
	};
	template <>
	struct TStringCastType<TCHAR, ANSICHAR>
	{
		typedef FANSIToTCHAR Type;
	};
	template <>
	struct TStringCastType<TCHAR, UTF8CHAR>
	{
		typedef FUTF8ToTCHAR Type;
	};
	template <>
	struct TStringCastType<TCHAR, TCHAR>
	{
		typedef FTCHARToTCHAR Type;
	};
}

// StringCast<To>(From, Len): ANSICHAR means ASCII/Latin-1, UTF8CHAR means UTF-8.
template <typename ToType, typename FromType>
FORCEINLINE typename UE::Core::Private::TStringCastType<ToType, std::remove_cv_t<FromType>>::Type StringCast(const FromType* Str)
{
	return typename UE::Core::Private::TStringCastType<ToType, std::remove_cv_t<FromType>>::Type(Str);
}

template <typename ToType, typename FromType>
FORCEINLINE typename UE::Core::Private::TStringCastType<ToType, std::remove_cv_t<FromType>>::Type StringCast(const FromType* Str, int32 Len)
{
	return typename UE::Core::Private::TStringCastType<ToType, std::remove_cv_t<FromType>>::Type(Str, Len);
}

// The pointers live until the end of the full expression.
#define TCHAR_TO_UTF8(Str) (ANSICHAR*)FTCHARToUTF8((const TCHAR*)(Str)).Get()
#define UTF8_TO_TCHAR(Str) (TCHAR*)FUTF8ToTCHAR((const ANSICHAR*)(Str)).Get()
#define TCHAR_TO_ANSI(Str) (ANSICHAR*)FTCHARToANSI((const TCHAR*)(Str)).Get()
#define ANSI_TO_TCHAR(Str) (TCHAR*)FANSIToTCHAR((const ANSICHAR*)(Str)).Get()
