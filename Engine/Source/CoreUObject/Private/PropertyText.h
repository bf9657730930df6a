#pragma once

#include "CoreMinimal.h"
#include "Misc/OutputDevice.h"

// Small readers and writers shared by the export and import text of every property kind.
namespace UE::CoreUObject::PropertyText
{
	inline const TCHAR* SkipWhitespace(const TCHAR* Buffer)
	{
		while (*Buffer == TEXT(' ') || *Buffer == TEXT('\t') || *Buffer == TEXT('\r') || *Buffer == TEXT('\n'))
		{
			++Buffer;
		}
		return Buffer;
	}

	// Characters that end an unquoted value.
	inline bool IsDelimiter(TCHAR Char)
	{
		return Char == 0 || Char == TEXT(',') || Char == TEXT(')') || Char == TEXT('(') || Char == TEXT('=') || Char == TEXT('"') || Char == TEXT(' ') ||
			Char == TEXT('\t') || Char == TEXT('\r') || Char == TEXT('\n');
	}

	// An unquoted value up to the next delimiter (a quoted part of "Class'/P.O'" included).
	inline const TCHAR* ReadToken(const TCHAR* Buffer, FString& Out)
	{
		Out.Reset();
		bool bInSingleQuotes = false;
		while (*Buffer && (bInSingleQuotes || !IsDelimiter(*Buffer)))
		{
			if (*Buffer == TEXT('\''))
			{
				bInSingleQuotes = !bInSingleQuotes;
			}
			Out.AppendChar(*Buffer++);
		}
		return Buffer;
	}

	// Plain characters are copied a run at a time: saved strings can be megabytes long. Out grows
	// at most once: to exactly the quoted length (each escaped character takes one more), or by
	// half again when that is more, so that many values appended to one text still grow it
	// geometrically.
	inline void AppendQuoted(FString& Out, const FString& Value)
	{
		const TCHAR* Run = *Value;
		const TCHAR* const End = Run + Value.Len();
		int64 Escaped = 0;
		for (const TCHAR* Char = Run; Char != End; ++Char)
		{
			Escaped += *Char == TEXT('"') || *Char == TEXT('\\') || *Char == TEXT('\n') || *Char == TEXT('\r') || *Char == TEXT('\t');
		}
		const int64 Needed = static_cast<int64>(Out.Len()) + Value.Len() + Escaped + 2 + 1;
		const int64 Capacity = Out.GetCharArray().Max();
		if (Needed > Capacity)
		{
			Out.Reserve(static_cast<int32>(FMath::Min<int64>(MAX_int32 - 1, FMath::Max(Needed, Capacity + Capacity / 2) - 1)));
		}
		Out.AppendChar(TEXT('"'));
		for (const TCHAR* Char = Run; Char != End; ++Char)
		{
			const TCHAR* Escape = nullptr;
			switch (*Char)
			{
			case TEXT('"'): Escape = TEXT("\\\""); break;
			case TEXT('\\'): Escape = TEXT("\\\\"); break;
			case TEXT('\n'): Escape = TEXT("\\n"); break;
			case TEXT('\r'): Escape = TEXT("\\r"); break;
			case TEXT('\t'): Escape = TEXT("\\t"); break;
			default: continue;
			}
			Out.AppendChars(Run, static_cast<int32>(Char - Run));
			Out += Escape;
			Run = Char + 1;
		}
		Out.AppendChars(Run, static_cast<int32>(End - Run));
		Out.AppendChar(TEXT('"'));
	}

	// Reads a quoted string; null when the text is not one (or is unterminated). Runs without an
	// escape are copied at once, into storage sized once for the quoted text (what it reads as is
	// never longer), so that a long string is neither grown a run at a time nor kept with the
	// growth slack.
	inline const TCHAR* ReadQuoted(const TCHAR* Buffer, FString& Out)
	{
		Out.Reset();
		if (*Buffer != TEXT('"'))
		{
			return nullptr;
		}
		++Buffer;
		const TCHAR* End = Buffer;
		while (*End && *End != TEXT('"'))
		{
			End += End[0] == TEXT('\\') && End[1] ? 2 : 1;
		}
		Out.Reserve(static_cast<int32>(End - Buffer));
		for (;;)
		{
			const TCHAR* const Run = Buffer;
			while (*Buffer && *Buffer != TEXT('"') && *Buffer != TEXT('\\'))
			{
				++Buffer;
			}
			Out.AppendChars(Run, static_cast<int32>(Buffer - Run));
			if (*Buffer != TEXT('\\'))
			{
				break;
			}
			++Buffer;
			switch (*Buffer)
			{
			case TEXT('n'): Out.AppendChar(TEXT('\n')); break;
			case TEXT('r'): Out.AppendChar(TEXT('\r')); break;
			case TEXT('t'): Out.AppendChar(TEXT('\t')); break;
			case TEXT('"'): Out.AppendChar(TEXT('"')); break;
			case TEXT('\\'): Out.AppendChar(TEXT('\\')); break;
			default: return nullptr;
			}
			++Buffer;
		}
		return *Buffer == TEXT('"') ? Buffer + 1 : nullptr;
	}

	// Reads an exact piece of text ("INVTEXT(", "Object=").
	inline const TCHAR* Expect(const TCHAR* Buffer, const TCHAR* Text)
	{
		while (*Text)
		{
			if (*Buffer != *Text)
			{
				return nullptr;
			}
			++Buffer;
			++Text;
		}
		return Buffer;
	}

	inline const TCHAR* Fail(FOutputDevice* ErrorText, const FString& Message)
	{
		if (ErrorText)
		{
			ErrorText->Log(Message);
		}
		return nullptr;
	}
}
