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

	inline void AppendQuoted(FString& Out, const FString& Value)
	{
		Out.AppendChar(TEXT('"'));
		for (TCHAR Char : Value)
		{
			switch (Char)
			{
			case TEXT('"'): Out += TEXT("\\\""); break;
			case TEXT('\\'): Out += TEXT("\\\\"); break;
			case TEXT('\n'): Out += TEXT("\\n"); break;
			case TEXT('\r'): Out += TEXT("\\r"); break;
			case TEXT('\t'): Out += TEXT("\\t"); break;
			default: Out.AppendChar(Char); break;
			}
		}
		Out.AppendChar(TEXT('"'));
	}

	// Reads a quoted string; null when the text is not one (or is unterminated).
	inline const TCHAR* ReadQuoted(const TCHAR* Buffer, FString& Out)
	{
		Out.Reset();
		if (*Buffer != TEXT('"'))
		{
			return nullptr;
		}
		++Buffer;
		while (*Buffer && *Buffer != TEXT('"'))
		{
			if (*Buffer == TEXT('\\'))
			{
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
				continue;
			}
			Out.AppendChar(*Buffer++);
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
