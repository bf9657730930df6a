#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/StringView.h"
#include "Misc/AssertionMacros.h"
#include "Misc/CString.h"
#include "Misc/Char.h"
#include "Misc/PrintfArgs.h"
#include "Templates/TypeHash.h"
#include "Templates/UnrealTemplate.h"

#include <initializer_list>
#include <type_traits>

class FString;

namespace UE::Core::Private
{
	// The printf engine behind FString::Printf, Appendf and checkf messages.
	CORE_API void AppendPrintf(FString& Out, const TCHAR* Format, const FPrintfArg* Args, int32 NumArgs);

	// Case-insensitive (engine order) and code-unit comparisons of counted strings.
	CORE_API int32 CompareIgnoreCase(const TCHAR* A, int32 LenA, const TCHAR* B, int32 LenB);
	CORE_API int32 CompareCaseSensitive(const TCHAR* A, int32 LenA, const TCHAR* B, int32 LenB);
	CORE_API uint32 HashIgnoreCase(const TCHAR* Data, int32 Len);
}

// A string of UTF-16 code units (TCHAR). Len() counts code units, so a character outside the
// Basic Multilingual Plane counts 2. The units are stored with a terminating zero; an empty string
// allocates nothing. Units of value zero inside the string are kept and counted.
//
// Case: ==, != and GetTypeHash ignore ASCII case (as in the engine); < is the engine's
// case-insensitive order. Equals and Compare are case-sensitive unless asked otherwise; Find,
// Contains, StartsWith, EndsWith, Replace and Split ignore case unless asked otherwise. Ignoring
// case folds ASCII letters only: "A" == "a" but "Ä" != "ä".
//
// Positions and counts out of range are clamped (Left, Mid, Right, ...), never a crash.
class CORE_API FString
{
public:
	typedef TArray<TCHAR> DataType;
	typedef TCHAR ElementType;

	FString() = default;
	FString(const FString&) = default;
	FString(FString&&) = default;
	FString& operator=(const FString&) = default;
	FString& operator=(FString&& Other) noexcept
	{
		Data = MoveTemp(Other.Data);
		return *this;
	}

	FString(const TCHAR* Str);
	// Bytes as Latin-1 (each byte is one unit); use UTF8_TO_TCHAR or FUTF8ToTCHAR for UTF-8.
	FString(const ANSICHAR* Str);
	// UTF-8, decoded as StringConv.h describes.
	FString(const UTF8CHAR* Str);
	// The first Count units of Str (zeros included).
	FString(int32 Count, const TCHAR* Str);
	FString(int32 Count, const ANSICHAR* Str);
	explicit FString(const TArray<TCHAR>& Units);
	explicit FString(FStringView View)
		: FString(View.Len(), View.GetData())
	{
	}

	FString& operator=(const TCHAR* Str);

	// Size

	FORCEINLINE int32 Len() const { return Data.Num() ? Data.Num() - 1 : 0; }
	FORCEINLINE bool IsEmpty() const { return Data.Num() <= 1; }
	FORCEINLINE bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Len(); }
	void Empty(int32 Slack = 0);
	void Reset(int32 NewReservedSize = 0);
	void Reserve(int32 CharacterCount);
	void Shrink();
	SIZE_T GetAllocatedSize() const { return Data.GetAllocatedSize(); }

	// Access

	// The units with their terminator; never null.
	FORCEINLINE const TCHAR* operator*() const { return Data.Num() ? Data.GetData() : TEXT(""); }
	FORCEINLINE DataType& GetCharArray() { return Data; }
	FORCEINLINE const DataType& GetCharArray() const { return Data; }

	FORCEINLINE TCHAR& operator[](int32 Index)
	{
		checkf(IsValidIndex(Index), TEXT("String index out of bounds: Index %d from a string with a length of %d"), Index, Len());
		return Data.GetData()[Index];
	}
	FORCEINLINE const TCHAR& operator[](int32 Index) const
	{
		checkf(IsValidIndex(Index), TEXT("String index out of bounds: Index %d from a string with a length of %d"), Index, Len());
		return Data.GetData()[Index];
	}

	// Appending

	FString& Append(const TCHAR* Str, int32 Count);
	FString& Append(const TCHAR* Str) { return Append(Str, FCString::Strlen(Str)); }
	FString& Append(const FString& Str) { return Append(Str.Data.GetData(), Str.Len()); }
	FString& Append(FStringView View) { return Append(View.GetData(), View.Len()); }
	FString& AppendChar(TCHAR Char);
	FString& AppendChars(const TCHAR* Str, int32 Count) { return Append(Str, Count); }

	FString& operator+=(const TCHAR* Str) { return Append(Str); }
	FString& operator+=(const FString& Str) { return Append(Str); }
	FString& operator+=(FStringView View) { return Append(View); }
	FString& operator+=(TCHAR Char) { return AppendChar(Char); }

	// Path join: adds a "/" unless this ends with "/" or "\" or Str starts with "/"; an empty
	// Str adds a trailing "/" to a non-empty path.
	FString& PathAppend(const TCHAR* Str, int32 StrLength);
	FString& operator/=(const TCHAR* Str) { return PathAppend(Str, FCString::Strlen(Str)); }
	FString& operator/=(const FString& Str) { return PathAppend(Str.Data.GetData(), Str.Len()); }

	void InsertAt(int32 Index, TCHAR Character);
	void InsertAt(int32 Index, const FString& Characters);
	void RemoveAt(int32 Index, int32 Count = 1, bool bAllowShrinking = true);

	// Formatting

	// printf with TCHAR text; see StringPrintf in the sources for the conversions. %s takes
	// const TCHAR*, %hs const ANSICHAR* (or UTF-8), %c a character code.
	template <typename... Types>
	[[nodiscard]] static FString Printf(const TCHAR* Format, Types... Args)
	{
		const UE::Core::Private::FPrintfArg ArgArray[] = {UE::Core::Private::MakePrintfArg(Args)..., {}};
		FString Result;
		UE::Core::Private::AppendPrintf(Result, Format, ArgArray, sizeof...(Args));
		return Result;
	}

	template <typename... Types>
	FString& Appendf(const TCHAR* Format, Types... Args)
	{
		const UE::Core::Private::FPrintfArg ArgArray[] = {UE::Core::Private::MakePrintfArg(Args)..., {}};
		UE::Core::Private::AppendPrintf(*this, Format, ArgArray, sizeof...(Args));
		return *this;
	}

	[[nodiscard]] static FString Chr(TCHAR Char);
	[[nodiscard]] static FString ChrN(int32 NumCharacters, TCHAR Char);
	[[nodiscard]] static FString FromInt(int32 Num);
	// %f, then trailing zeros removed down to InMinFractionalDigits; -0 prints as 0.
	[[nodiscard]] static FString SanitizeFloat(double InFloat, int32 InMinFractionalDigits = 1);

	template <typename RangeType>
	[[nodiscard]] static FString Join(const RangeType& Range, const TCHAR* Separator)
	{
		FString Result;
		bool bFirst = true;
		for (const auto& Element : Range)
		{
			if (!bFirst)
			{
				Result += Separator;
			}
			Result += Element;
			bFirst = false;
		}
		return Result;
	}

	template <typename RangeType, typename ProjectionType>
	[[nodiscard]] static FString JoinBy(const RangeType& Range, const TCHAR* Separator, ProjectionType Projection)
	{
		FString Result;
		bool bFirst = true;
		for (const auto& Element : Range)
		{
			if (!bFirst)
			{
				Result += Separator;
			}
			Result += Projection(Element);
			bFirst = false;
		}
		return Result;
	}

	// Sub-strings (clamped)

	[[nodiscard]] FString Left(int32 Count) const;
	[[nodiscard]] FString LeftChop(int32 Count) const;
	[[nodiscard]] FString Right(int32 Count) const;
	[[nodiscard]] FString RightChop(int32 Count) const;
	// Units [Start, Start + Count) clamped to the string; a negative Count gives "".
	[[nodiscard]] FString Mid(int32 Start, int32 Count = MAX_int32) const;

	void LeftInline(int32 Count, bool bAllowShrinking = true);
	void LeftChopInline(int32 Count, bool bAllowShrinking = true);
	void RightInline(int32 Count, bool bAllowShrinking = true);
	void RightChopInline(int32 Count, bool bAllowShrinking = true);
	void MidInline(int32 Start, int32 Count = MAX_int32, bool bAllowShrinking = true);

	// Searching

	// Position of SubStr, or INDEX_NONE. From the start, the search begins at StartPosition (clamped
	// into the string); from the end, the match must end at or before StartPosition.
	int32 Find(const TCHAR* SubStr, int32 SubStrLen, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const;
	int32 Find(const TCHAR* SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const
	{
		return Find(SubStr, FCString::Strlen(SubStr), SearchCase, SearchDir, StartPosition);
	}
	int32 Find(const FString& SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const
	{
		return Find(*SubStr, SubStr.Len(), SearchCase, SearchDir, StartPosition);
	}

	bool Contains(const TCHAR* SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(SubStr, SearchCase, SearchDir) != INDEX_NONE;
	}
	bool Contains(const FString& SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(SubStr, SearchCase, SearchDir) != INDEX_NONE;
	}

	bool FindChar(TCHAR Char, int32& OutIndex) const;
	bool FindLastChar(TCHAR Char, int32& OutIndex) const;
	template <typename PredicateType>
	int32 FindLastCharByPredicate(PredicateType Predicate, int32 Count) const
	{
		for (int32 Index = (Count < Len() ? Count : Len()) - 1; Index >= 0; --Index)
		{
			if (Predicate((*this)[Index]))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
	template <typename PredicateType>
	int32 FindLastCharByPredicate(PredicateType Predicate) const
	{
		return FindLastCharByPredicate(MoveTemp(Predicate), Len());
	}

	bool StartsWith(const TCHAR* Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool StartsWith(const FString& Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool EndsWith(const TCHAR* Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool EndsWith(const FString& Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;

	// Comparing

	bool Equals(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const;
	// Negative, zero or positive: code-unit order, or the engine's case-insensitive order.
	int32 Compare(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const;

	// Case

	[[nodiscard]] FString ToUpper() const&;
	[[nodiscard]] FString ToUpper() &&;
	[[nodiscard]] FString ToLower() const&;
	[[nodiscard]] FString ToLower() &&;
	void ToUpperInline();
	void ToLowerInline();

	// White space (ASCII; see FChar::IsWhitespace)

	[[nodiscard]] FString TrimStartAndEnd() const&;
	[[nodiscard]] FString TrimStartAndEnd() &&;
	[[nodiscard]] FString TrimStart() const&;
	[[nodiscard]] FString TrimStart() &&;
	[[nodiscard]] FString TrimEnd() const&;
	[[nodiscard]] FString TrimEnd() &&;
	void TrimStartAndEndInline();
	void TrimStartInline();
	void TrimEndInline();
	// Removes one pair of surrounding double quotes; bQuotesRemoved tells whether it did.
	[[nodiscard]] FString TrimQuotes(bool* bQuotesRemoved = nullptr) const;
	[[nodiscard]] FString TrimChar(TCHAR CharacterToTrim, bool* bCharRemoved = nullptr) const;

	// Splitting and replacing

	// Splits at the first (or last) occurrence of InS; false when it does not occur.
	bool Split(const FString& InS, FString* LeftS, FString* RightS, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart) const;

	// Splits at every occurrence of the delimiter (case-sensitive). With InCullEmpty, empty pieces
	// are dropped. An empty string gives no pieces. Returns the count.
	int32 ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delimiter, bool InCullEmpty = true) const;
	// Several delimiters; at each position the first listed delimiter that matches is used.
	int32 ParseIntoArray(TArray<FString>& OutArray, const TCHAR* const* DelimArray, int32 NumDelims, bool InCullEmpty = true) const;
	// Splits at ASCII white space (and at the extra delimiter when given); empty pieces dropped.
	int32 ParseIntoArrayWS(TArray<FString>& OutArray, const TCHAR* ExtraDelimiter = nullptr, bool InCullEmpty = true) const;
	// Splits at "\r\n", "\r" and "\n".
	int32 ParseIntoArrayLines(TArray<FString>& OutArray, bool InCullEmpty = true) const;

	// Every occurrence of From replaced by To; an empty From changes nothing.
	[[nodiscard]] FString Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const&;
	[[nodiscard]] FString Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) &&;
	// Returns the number of replacements.
	int32 ReplaceInline(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	void ReplaceCharInline(TCHAR From, TCHAR To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);

	// Code units in reverse order (a surrogate pair ends up reversed too).
	[[nodiscard]] FString Reverse() const;
	void ReverseString();

	// Numbers

	// An optional sign, digits and at most one "." (empty is false; "-" and "." alone are true).
	bool IsNumeric() const;
	bool ToBool() const { return FCString::ToBool(**this); }

	// Comparison operators (ignoring ASCII case)

	friend bool operator==(const FString& A, const FString& B) { return UE::Core::Private::CompareIgnoreCase(A.Data.GetData(), A.Len(), B.Data.GetData(), B.Len()) == 0; }
	friend bool operator==(const FString& A, const TCHAR* B) { return UE::Core::Private::CompareIgnoreCase(A.Data.GetData(), A.Len(), B, FCString::Strlen(B)) == 0; }
	friend bool operator==(const TCHAR* A, const FString& B) { return B == A; }
	friend bool operator!=(const FString& A, const FString& B) { return !(A == B); }
	friend bool operator!=(const FString& A, const TCHAR* B) { return !(A == B); }
	friend bool operator!=(const TCHAR* A, const FString& B) { return !(B == A); }
	friend bool operator<(const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; }
	friend bool operator<=(const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) <= 0; }
	friend bool operator>(const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) > 0; }
	friend bool operator>=(const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) >= 0; }

	friend uint32 GetTypeHash(const FString& S) { return UE::Core::Private::HashIgnoreCase(S.Data.GetData(), S.Len()); }

	// Range-for over the units (without the terminator).
	FORCEINLINE TCHAR* begin() { return Data.GetData(); }
	FORCEINLINE const TCHAR* begin() const { return Data.GetData(); }
	FORCEINLINE TCHAR* end() { return Data.GetData() + Len(); }
	FORCEINLINE const TCHAR* end() const { return Data.GetData() + Len(); }

private:
	void AssignUnits(const TCHAR* Str, int32 Count);

	DataType Data;
};

CORE_API FString operator+(const FString& Lhs, const FString& Rhs);
CORE_API FString operator+(FString&& Lhs, const FString& Rhs);
CORE_API FString operator+(const FString& Lhs, const TCHAR* Rhs);
CORE_API FString operator+(FString&& Lhs, const TCHAR* Rhs);
CORE_API FString operator+(const TCHAR* Lhs, const FString& Rhs);
CORE_API FString operator+(const TCHAR* Lhs, FString&& Rhs);
CORE_API FString operator+(const FString& Lhs, TCHAR Rhs);
CORE_API FString operator+(FString&& Lhs, TCHAR Rhs);

CORE_API FString operator/(const FString& Lhs, const FString& Rhs);
CORE_API FString operator/(FString&& Lhs, const FString& Rhs);
CORE_API FString operator/(const FString& Lhs, const TCHAR* Rhs);
CORE_API FString operator/(FString&& Lhs, const TCHAR* Rhs);
CORE_API FString operator/(const TCHAR* Lhs, const FString& Rhs);

// Hexadecimal text of bytes: two upper-case digits per byte.
CORE_API FString BytesToHex(const uint8* Bytes, int32 Count);
// Lower-case variant.
CORE_API FString BytesToHexLower(const uint8* Bytes, int32 Count);
// Converts hex digit pairs (either case) to bytes; returns the number of bytes written. An odd
// leading digit counts as a byte of its own, as in the engine.
CORE_API int32 HexToBytes(const FString& HexString, uint8* OutBytes);
FORCEINLINE bool CheckTCharIsHex(TCHAR Char) { return FChar::IsHexDigit(Char); }
CORE_API uint8 TCharToNibble(TCHAR Hex);
FORCEINLINE TCHAR NibbleToTChar(uint8 Num) { return Num > 9 ? static_cast<TCHAR>(TEXT('A') + (Num - 10)) : static_cast<TCHAR>(TEXT('0') + Num); }

inline const TCHAR* ToCStr(const TCHAR* Ptr) { return Ptr; }
inline const TCHAR* ToCStr(const FString& Str) { return *Str; }

// LexToString / LexFromString / LexTryParseString

CORE_API FString LexToString(int8 Value);
CORE_API FString LexToString(uint8 Value);
CORE_API FString LexToString(int16 Value);
CORE_API FString LexToString(uint16 Value);
CORE_API FString LexToString(int32 Value);
CORE_API FString LexToString(uint32 Value);
CORE_API FString LexToString(int64 Value);
CORE_API FString LexToString(uint64 Value);
CORE_API FString LexToString(long long Value);
CORE_API FString LexToString(unsigned long long Value);
// SanitizeFloat form ("1.0", "0.5").
CORE_API FString LexToString(float Value);
CORE_API FString LexToString(double Value);
// "true" or "false".
CORE_API FString LexToString(bool Value);
CORE_API FString LexToString(const TCHAR* Value);
inline FString LexToString(const FString& Value) { return Value; }
inline FString LexToString(FString&& Value) { return MoveTemp(Value); }

// As FCString::Atoi/Atoi64/Strtoui64/Atod and ToBool: a malformed text gives 0 or false.
CORE_API void LexFromString(int8& OutValue, const TCHAR* Buffer);
CORE_API void LexFromString(uint8& OutValue, const TCHAR* Buffer);
CORE_API void LexFromString(int16& OutValue, const TCHAR* Buffer);
CORE_API void LexFromString(uint16& OutValue, const TCHAR* Buffer);
CORE_API void LexFromString(int32& OutValue, const TCHAR* Buffer);
CORE_API void LexFromString(uint32& OutValue, const TCHAR* Buffer);
CORE_API void LexFromString(int64& OutValue, const TCHAR* Buffer);
CORE_API void LexFromString(uint64& OutValue, const TCHAR* Buffer);
CORE_API void LexFromString(float& OutValue, const TCHAR* Buffer);
CORE_API void LexFromString(double& OutValue, const TCHAR* Buffer);
CORE_API void LexFromString(bool& OutValue, const TCHAR* Buffer);
CORE_API void LexFromString(FString& OutValue, const TCHAR* Buffer);

// True (and the value set) only when the whole text is a number of the type: integers take an
// optional sign and digits within range; floats take the IsNumeric form or an exponent form;
// bools take what FCString::ToBool names or a number.
CORE_API bool LexTryParseString(int8& OutValue, const TCHAR* Buffer);
CORE_API bool LexTryParseString(uint8& OutValue, const TCHAR* Buffer);
CORE_API bool LexTryParseString(int16& OutValue, const TCHAR* Buffer);
CORE_API bool LexTryParseString(uint16& OutValue, const TCHAR* Buffer);
CORE_API bool LexTryParseString(int32& OutValue, const TCHAR* Buffer);
CORE_API bool LexTryParseString(uint32& OutValue, const TCHAR* Buffer);
CORE_API bool LexTryParseString(int64& OutValue, const TCHAR* Buffer);
CORE_API bool LexTryParseString(uint64& OutValue, const TCHAR* Buffer);
CORE_API bool LexTryParseString(float& OutValue, const TCHAR* Buffer);
CORE_API bool LexTryParseString(double& OutValue, const TCHAR* Buffer);
CORE_API bool LexTryParseString(bool& OutValue, const TCHAR* Buffer);
