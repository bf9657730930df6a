#pragma once

#include "CoreTypes.h"
#include "Containers/StringConv.h"

#include <type_traits>

// Conversions between UTF-16 (TCHAR) and UTF-8 (UTF8CHAR) into a caller's buffer, with the rules of
// StringConv.h (a lone surrogate becomes U+FFFD; bad UTF-8 becomes U+FFFD per maximal subpart).
// Sizes are in units of each encoding and never include a terminator; nothing is terminated.
struct FPlatformString
{
	// Units of DestEncoding that converting SrcSize units of Src gives.
	template <typename DestEncoding, typename SourceEncoding>
	static int32 ConvertedLength(const SourceEncoding* Src, int32 SrcSize)
	{
		if constexpr (std::is_same_v<DestEncoding, UTF8CHAR> && std::is_same_v<SourceEncoding, TCHAR>)
		{
			return UE::Core::Private::Utf16ToUtf8Length(Src, SrcSize);
		}
		else
		{
			static_assert(std::is_same_v<DestEncoding, TCHAR> && std::is_same_v<SourceEncoding, UTF8CHAR>, "only UTF-16 and UTF-8 convert");
			return UE::Core::Private::Utf8ToUtf16Length(Src, SrcSize);
		}
	}

	// Converts into Dest and returns the position after the last unit written, or null (and writes
	// nothing) when DestSize is too small for the whole text.
	template <typename DestEncoding, typename SourceEncoding>
	static DestEncoding* Convert(DestEncoding* Dest, int32 DestSize, const SourceEncoding* Src, int32 SrcSize)
	{
		// A unit of UTF-16 never needs more than three bytes and a byte of UTF-8 never more than one
		// unit, so only a smaller buffer is measured first.
		const int64 WorstCase = std::is_same_v<DestEncoding, UTF8CHAR> ? int64(SrcSize) * 3 : int64(SrcSize);
		if (DestSize < WorstCase && ConvertedLength<DestEncoding>(Src, SrcSize) > DestSize)
		{
			return nullptr;
		}
		if constexpr (std::is_same_v<DestEncoding, UTF8CHAR>)
		{
			return Dest + UE::Core::Private::Utf16ToUtf8(Src, SrcSize, Dest);
		}
		else
		{
			return Dest + UE::Core::Private::Utf8ToUtf16(Src, SrcSize, Dest);
		}
	}
};
