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

	// Plain characters are copied a run at a time: saved strings can be megabytes long.
	inline void AppendQuoted(FString& Out, const FString& Value)
	{
		Out.AppendChar(TEXT('"'));
		const TCHAR* Run = *Value;
		const TCHAR* const End = Run + Value.Len();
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
	// escape are copied at once.
	inline const TCHAR* ReadQuoted(const TCHAR* Buffer, FString& Out)
	{
		Out.Reset();
		if (*Buffer != TEXT('"'))
		{
			return nullptr;
		}
		++Buffer;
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
