/*
 * Expands a printf format into a string from an array of arguments tagged with their kind. The
 * formatter copies literal text, parses each conversion into a spec, and takes the next argument,
 * checking its kind before reading it. Numbers are handed to the C library through a rebuilt
 * narrow format, while strings, characters and pointers are padded here. Arguments are consumed
 * strictly left to right, with a '*' width or precision taking its own before the value.
 */
#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "Misc/CLocale.h"

#include <cstdio>

// The printf engine. Conversions follow C's printf with these choices:
// - %d %i %u %o %x %X take integers (any integral or enum argument). Without a length modifier
//   the value is taken as a 32-bit int (so %u of -1 is 4294967295); hh and h narrow to 8 and 16
//   bits; l, ll, j, z, t and I64 take all 64 bits (long is 64-bit, so "%lu" of a uint32 prints it).
// - %f %F %e %E %g %G %a %A take floating-point arguments; number text uses the "C" locale.
// - %c takes a character code (a code point above U+FFFF becomes a surrogate pair).
// - %s and %ls take const TCHAR*; %hs takes const ANSICHAR* or const UTF8CHAR* decoded as UTF-8.
//   A null string prints "(null)". Width and precision count UTF-16 units.
// - %p prints 16 upper-case hexadecimal digits, as on Windows.
// - %% prints "%". A "%" at the very end prints itself.
// A missing argument, an argument of the wrong kind, %n and unknown conversions are failed checks:
// they are bugs in the caller.

namespace
{
	using UE::Core::Private::FPrintfArg;

	// Long and LongLong are treated alike by the integer conversions: both keep 64 bits.
	// LongDouble has no effect of its own, so an integer with it is narrowed as with None.
	enum class ELength
	{
		None,
		Char,
		Short,
		Long,
		LongLong,
		LongDouble
	};

	struct FSpec
	{
		bool bLeft = false;
		bool bPlus = false;
		bool bSpace = false;
		bool bAlternate = false;
		bool bZero = false;
		// For both numbers, -1 means not given. That differs from a precision of 0, which prints
		// no decimals for %f and no text for %s.
		int32 Width = -1;
		int32 Precision = -1;
		ELength Length = ELength::None;
		TCHAR Conversion = 0;
	};

	// Serves one format call. It borrows the format and arguments, which must outlive Run, and
	// ArgIndex only moves forward.
	class FFormatter
	{
	public:
		FFormatter(FString& InOut, const TCHAR* InFormat, const FPrintfArg* InArgs, int32 InNumArgs)
			: Out(InOut), Format(InFormat), Args(InArgs), NumArgs(InNumArgs)
		{
		}

		// Alternates between a literal run and a conversion. For "a%d%%" it appends "a", formats
		// one integer, then appends "%".
		void Run()
		{
			const TCHAR* It = Format;
			while (*It)
			{
				const TCHAR* LiteralStart = It;
				while (*It && *It != TEXT('%'))
				{
					++It;
				}
				// The run is empty when a conversion comes first or directly follows another.
				Out.Append(LiteralStart, static_cast<int32>(It - LiteralStart));
				if (!*It)
				{
					break;
				}
				++It;
				if (*It == 0)
				{
					Out.AppendChar(TEXT('%'));
					break;
				}
				if (*It == TEXT('%'))
				{
					Out.AppendChar(TEXT('%'));
					++It;
					continue;
				}
				// A fresh spec for each conversion, so flags do not carry over to the next.
				FSpec Spec;
				It = ParseSpec(It, Spec);
				FormatOne(Spec);
			}
		}

	private:
		const FPrintfArg& NextArg(TCHAR Conversion)
		{
			checkf(ArgIndex < NumArgs, TEXT("Printf: the format \"%s\" needs more than the %d argument(s) given (at %%%c)"), Format, NumArgs, Conversion);
			// After this step ArgIndex is the one-based number of the argument just taken, which
			// is how later check messages use it.
			return Args[ArgIndex++];
		}

		// Reads the value of a '*'. For "%*.*f" with 8, 2 and 3.14159, the first two become width
		// and precision, and the result is "3.14" after four spaces.
		int32 NextIntArg(TCHAR Conversion)
		{
			const FPrintfArg& Arg = NextArg(Conversion);
			checkf(Arg.Kind == FPrintfArg::EKind::Signed || Arg.Kind == FPrintfArg::EKind::Unsigned,
				TEXT("Printf: '*' in \"%s\" takes an integer argument (argument %d)"), Format, ArgIndex);
			return static_cast<int32>(Arg.Signed);
		}

		// Starts just after the '%' and returns the position after the conversion letter. The
		// order is fixed: flags, width, precision, length, conversion.
		const TCHAR* ParseSpec(const TCHAR* It, FSpec& Spec)
		{
			for (;; ++It)
			{
				if (*It == TEXT('-'))
				{
					Spec.bLeft = true;
				}
				else if (*It == TEXT('+'))
				{
					Spec.bPlus = true;
				}
				else if (*It == TEXT(' '))
				{
					Spec.bSpace = true;
				}
				else if (*It == TEXT('#'))
				{
					Spec.bAlternate = true;
				}
				else if (*It == TEXT('0'))
				{
					// Leading zeros are consumed as a flag before the width is read, so "%08d"
					// sets bZero and a width of 8.
					Spec.bZero = true;
				}
				else
				{
					break;
				}
			}
			if (*It == TEXT('*'))
			{
				Spec.Width = NextIntArg(TEXT('*'));
				if (Spec.Width < 0)
				{
					Spec.bLeft = true;
					Spec.Width = -Spec.Width;
				}
				++It;
			}
			else
			{
				It = ParseNumber(It, Spec.Width);
			}
			if (*It == TEXT('.'))
			{
				++It;
				if (*It == TEXT('*'))
				{
					Spec.Precision = NextIntArg(TEXT('*'));
					if (Spec.Precision < 0)
					{
						// A negative '*' precision counts as not given, as in C.
						Spec.Precision = -1;
					}
					++It;
				}
				else
				{
					// A point without digits means precision 0: ParseNumber leaves the value alone
					// when it finds none, so "%.f" prints no decimals.
					Spec.Precision = 0;
					It = ParseNumber(It, Spec.Precision);
				}
			}
			// The two-letter forms are tested before the one-letter ones, or "hh" would be read as
			// "h" followed by an unknown conversion. An 'h' before 's' is left for the %hs test
			// further down.
			if (It[0] == TEXT('h') && It[1] == TEXT('h'))
			{
				Spec.Length = ELength::Char;
				It += 2;
			}
			else if (It[0] == TEXT('h') && It[1] != TEXT('s'))
			{
				Spec.Length = ELength::Short;
				++It;
			}
			else if (It[0] == TEXT('l') && It[1] == TEXT('l'))
			{
				Spec.Length = ELength::LongLong;
				It += 2;
			}
			else if (It[0] == TEXT('l') || It[0] == TEXT('j') || It[0] == TEXT('z') || It[0] == TEXT('t') || It[0] == TEXT('q'))
			{
				Spec.Length = ELength::Long;
				++It;
			}
			else if (It[0] == TEXT('I') && It[1] == TEXT('6') && It[2] == TEXT('4'))
			{
				Spec.Length = ELength::LongLong;
				It += 3;
			}
			else if (It[0] == TEXT('L'))
			{
				Spec.Length = ELength::LongDouble;
				++It;
			}
			if (It[0] == TEXT('h') && It[1] == TEXT('s'))
			{
				// 'S' is the internal code for narrow strings. A format that itself contains %S
				// takes the same path.
				Spec.Conversion = TEXT('S');
				return It + 2;
			}
			Spec.Conversion = *It;
			checkf(Spec.Conversion != 0, TEXT("Printf: the format \"%s\" ends inside a conversion"), Format);
			return It + 1;
		}

		// Leaves OutValue unchanged when there is no digit, so an absent width stays -1.
		static const TCHAR* ParseNumber(const TCHAR* It, int32& OutValue)
		{
			if (!FChar::IsDigit(*It))
			{
				return It;
			}
			int64 Value = 0;
			while (FChar::IsDigit(*It))
			{
				Value = Value * 10 + (*It - TEXT('0'));
				// Checked after every digit, so Value cannot overflow however long the digit run
				// is. The largest number accepted is 999999.
				checkf(Value < 1000000, TEXT("Printf: width or precision too large"));
				++It;
			}
			OutValue = static_cast<int32>(Value);
			return It;
		}

		void FormatOne(const FSpec& Spec)
		{
			switch (Spec.Conversion)
			{
			case TEXT('d'):
			case TEXT('i'):
				FormatSigned(Spec);
				break;
			case TEXT('u'):
			case TEXT('o'):
			case TEXT('x'):
			case TEXT('X'):
				FormatUnsigned(Spec);
				break;
			case TEXT('f'):
			case TEXT('F'):
			case TEXT('e'):
			case TEXT('E'):
			case TEXT('g'):
			case TEXT('G'):
			case TEXT('a'):
			case TEXT('A'):
				FormatDouble(Spec);
				break;
			case TEXT('c'):
				FormatChar(Spec);
				break;
			case TEXT('s'):
				FormatTCharString(Spec);
				break;
			case TEXT('S'):
				FormatNarrowString(Spec);
				break;
			case TEXT('p'):
				FormatPointer(Spec);
				break;
			default:
				checkf(false, TEXT("Printf: unsupported conversion '%%%c' in \"%s\""), Spec.Conversion, Format);
			}
		}

		// Accepts signed and unsigned arguments alike: the conversion letter, not the argument's
		// type, decides how the value is printed.
		const FPrintfArg& NextInteger(const FSpec& Spec)
		{
			const FPrintfArg& Arg = NextArg(Spec.Conversion);
			checkf(Arg.Kind == FPrintfArg::EKind::Signed || Arg.Kind == FPrintfArg::EKind::Unsigned,
				TEXT("Printf: %%%c in \"%s\" takes an integer, argument %d is not one"), Spec.Conversion, Format, ArgIndex);
			return Arg;
		}

		void FormatSigned(const FSpec& Spec)
		{
			const FPrintfArg& Arg = NextInteger(Spec);
			int64 Value = Arg.Signed;
			// Narrows before printing: "%hhd" of 300 keeps the low 8 bits and prints 44. Long and
			// LongLong fall to the default and keep the full value.
			switch (Spec.Length)
			{
			case ELength::Char:
				Value = static_cast<int8>(Value);
				break;
			case ELength::Short:
				Value = static_cast<int16>(Value);
				break;
			case ELength::None:
			case ELength::LongDouble:
				Value = static_cast<int32>(Value);
				break;
			default:
				break;
			}
			// %i is passed on as 'd', which prints the same.
			AppendNarrow(Spec, TEXT('d'), true, static_cast<long long>(Value));
		}

		void FormatUnsigned(const FSpec& Spec)
		{
			const FPrintfArg& Arg = NextInteger(Spec);
			uint64 Value = Arg.Unsigned;
			// As for signed values, but zero-extending: "%hx" of 0x12345 prints 2345.
			switch (Spec.Length)
			{
			case ELength::Char:
				Value = static_cast<uint8>(Value);
				break;
			case ELength::Short:
				Value = static_cast<uint16>(Value);
				break;
			case ELength::None:
			case ELength::LongDouble:
				Value = static_cast<uint32>(Value);
				break;
			default:
				break;
			}
			AppendNarrow(Spec, Spec.Conversion, true, static_cast<unsigned long long>(Value));
		}

		void FormatDouble(const FSpec& Spec)
		{
			const FPrintfArg& Arg = NextArg(Spec.Conversion);
			// Integers are not converted: an integer passed to %f fails here, because the C
			// library would otherwise read it as a double.
			checkf(Arg.Kind == FPrintfArg::EKind::Double, TEXT("Printf: %%%c in \"%s\" takes a floating-point number, argument %d is not one"), Spec.Conversion, Format, ArgIndex);
			AppendNarrow(Spec, Spec.Conversion, false, Arg.Double);
		}

		// Formats one number with the C library in the "C" locale and appends it.
		template <typename ValueType>
		void AppendNarrow(const FSpec& Spec, TCHAR Conversion, bool bInteger, ValueType Value)
		{
			// Large enough for any spec: '%', five flags, ten width digits, a point with ten
			// precision digits, "ll", the conversion and the terminator make 31 characters.
			char SpecText[48];
			int32 Pos = 0;
			SpecText[Pos++] = '%';
			if (Spec.bLeft)
			{
				SpecText[Pos++] = '-';
			}
			if (Spec.bPlus)
			{
				SpecText[Pos++] = '+';
			}
			if (Spec.bSpace)
			{
				SpecText[Pos++] = ' ';
			}
			if (Spec.bAlternate)
			{
				SpecText[Pos++] = '#';
			}
			if (Spec.bZero)
			{
				SpecText[Pos++] = '0';
			}
			if (Spec.Width >= 0)
			{
				Pos += std::snprintf(SpecText + Pos, sizeof(SpecText) - Pos, "%d", Spec.Width);
			}
			if (Spec.Precision >= 0)
			{
				Pos += std::snprintf(SpecText + Pos, sizeof(SpecText) - Pos, ".%d", Spec.Precision);
			}
			// Both integer callers pass a 64-bit long long, so "ll" is added whatever length the
			// format named; the narrowing has already been done.
			if (bInteger)
			{
				SpecText[Pos++] = 'l';
				SpecText[Pos++] = 'l';
			}
			SpecText[Pos++] = static_cast<char>(Conversion);
			SpecText[Pos] = 0;

			// uselocale affects the calling thread only. It must stay in force for both snprintf
			// calls and be restored afterwards, or the caller's own formatting would change.
			const locale_t OldLocale = uselocale(UE::Core::Private::GetCLocale());
			char Small[128];
			int32 Length = std::snprintf(Small, sizeof(Small), SpecText, Value);
			const char* Text = Small;
			TArray<char> Large;
			// snprintf returns the full length without the terminator, so 127 characters fit in
			// Small and 128 do not. "%.200f" of 1.0 needs 202, so Large gets 203 and the number is
			// formatted again.
			if (Length >= static_cast<int32>(sizeof(Small)))
			{
				Large.SetNumUninitialized(Length + 1);
				Length = std::snprintf(Large.GetData(), Large.Num(), SpecText, Value);
				Text = Large.GetData();
			}
			uselocale(OldLocale);

			checkf(Length >= 0, TEXT("Internal error: printf could not format a number"));
			const int32 Start = Out.Len();
			Out.Reserve(Start + Length);
			for (int32 Index = 0; Index < Length; ++Index)
			{
				Out.AppendChar(static_cast<TCHAR>(static_cast<uint8>(Text[Index])));
			}
		}

		// Pads with spaces only, so the '0' flag has no effect on strings, characters and
		// pointers. Text longer than the width is kept whole, and a width of -1 adds nothing.
		void AppendPadded(const FSpec& Spec, const TCHAR* Text, int32 Length)
		{
			const int32 Padding = Spec.Width > Length ? Spec.Width - Length : 0;
			if (!Spec.bLeft)
			{
				AppendSpaces(Padding);
			}
			Out.Append(Text, Length);
			if (Spec.bLeft)
			{
				AppendSpaces(Padding);
			}
		}

		void AppendSpaces(int32 Count)
		{
			for (int32 Index = 0; Index < Count; ++Index)
			{
				Out.AppendChar(TEXT(' '));
			}
		}

		void FormatChar(const FSpec& Spec)
		{
			const FPrintfArg& Arg = NextInteger(Spec);
			const uint32 CodePoint = static_cast<uint32>(Arg.Unsigned);
			TCHAR Units[2];
			int32 NumUnits = 1;
			// Splits a code point above U+FFFF into two surrogates: 0x1F600 less 0x10000 is
			// 0xF600, whose upper bits give D83D and lower ten bits DE00. The pair counts as two
			// units of the width.
			if (CodePoint >= 0x10000 && CodePoint <= 0x10FFFF)
			{
				Units[0] = static_cast<TCHAR>(0xD800 + ((CodePoint - 0x10000) >> 10));
				Units[1] = static_cast<TCHAR>(0xDC00 + ((CodePoint - 0x10000) & 0x3FF));
				NumUnits = 2;
			}
			else
			{
				Units[0] = static_cast<TCHAR>(CodePoint);
			}
			AppendPadded(Spec, Units, NumUnits);
		}

		// Precision cuts before width pads: "%5.3s" of "hello" gives two spaces and "hel".
		void AppendString(const FSpec& Spec, const TCHAR* Text, int32 Length)
		{
			if (Spec.Precision >= 0 && Spec.Precision < Length)
			{
				Length = Spec.Precision;
			}
			AppendPadded(Spec, Text, Length);
		}

		void FormatTCharString(const FSpec& Spec)
		{
			const FPrintfArg& Arg = NextArg(Spec.Conversion);
			// A null that arrives as a plain pointer rather than a string is accepted as a null
			// string; any other plain pointer fails the kind check.
			if (Arg.Kind == FPrintfArg::EKind::Pointer && Arg.Pointer == nullptr)
			{
				AppendString(Spec, TEXT("(null)"), 6);
				return;
			}
			checkf(Arg.Kind == FPrintfArg::EKind::TCharString,
				TEXT("Printf: %%s in \"%s\" takes a const TCHAR* (use %%hs for ANSI or UTF-8 text), argument %d is not one"), Format, ArgIndex);
			const TCHAR* Text = Arg.TCharString ? Arg.TCharString : TEXT("(null)");
			int32 Length = 0;
			// With a precision, read no further than needed.
			while (Text[Length] && (Spec.Precision < 0 || Length < Spec.Precision))
			{
				++Length;
			}
			AppendString(Spec, Text, Length);
		}

		void FormatNarrowString(const FSpec& Spec)
		{
			const FPrintfArg& Arg = NextArg(TEXT('s'));
			if (Arg.Kind == FPrintfArg::EKind::Pointer && Arg.Pointer == nullptr)
			{
				AppendString(Spec, TEXT("(null)"), 6);
				return;
			}
			checkf(Arg.Kind == FPrintfArg::EKind::AnsiString || Arg.Kind == FPrintfArg::EKind::Utf8String,
				TEXT("Printf: %%hs in \"%s\" takes a const ANSICHAR* or UTF8CHAR*, argument %d is not one"), Format, ArgIndex);
			if (!Arg.AnsiString)
			{
				AppendString(Spec, TEXT("(null)"), 6);
				return;
			}
			const FUTF8ToTCHAR Converted(Arg.AnsiString);
			// Precision is applied after decoding, so it counts UTF-16 units and not source bytes.
			// Converted must stay in scope until the text is appended.
			AppendString(Spec, Converted.Get(), Converted.Length());
		}

		void FormatPointer(const FSpec& Spec)
		{
			const FPrintfArg& Arg = NextArg(Spec.Conversion);
			checkf(Arg.Kind == FPrintfArg::EKind::Pointer || Arg.Kind == FPrintfArg::EKind::TCharString ||
					Arg.Kind == FPrintfArg::EKind::AnsiString || Arg.Kind == FPrintfArg::EKind::Utf8String,
				TEXT("Printf: %%p in \"%s\" takes a pointer, argument %d is not one"), Format, ArgIndex);
			TCHAR Digits[16];
			uint64 Value = static_cast<uint64>(reinterpret_cast<UPTRINT>(Arg.Pointer));
			// Fills from the last digit backwards, lowest four bits first, so short values get
			// leading zeros: 0x1A2B becomes twelve zeros and 1A2B.
			for (int32 Index = 15; Index >= 0; --Index)
			{
				Digits[Index] = NibbleToTChar(static_cast<uint8>(Value & 15));
				Value >>= 4;
			}
			AppendPadded(Spec, Digits, 16);
		}

		// The caller's string, which is appended to and never cleared.
		FString& Out;
		const TCHAR* Format;
		const FPrintfArg* Args;
		int32 NumArgs;
		int32 ArgIndex = 0;
	};
}

namespace UE::Core::Private
{
	// Keeps what Out already holds and adds to it. Arguments beyond those the format uses are
	// ignored. Neither the format nor a string argument may point into Out, whose buffer can move
	// as it grows.
	void AppendPrintf(FString& Out, const TCHAR* Format, const FPrintfArg* Args, int32 NumArgs)
	{
		checkf(Format != nullptr, TEXT("Printf: null format"));
		FFormatter(Out, Format, Args, NumArgs).Run();
	}
}
