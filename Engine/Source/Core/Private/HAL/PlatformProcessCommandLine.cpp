/*
 * Walks the string once from left to right, dropping quotes and resolving backslashes as it copies
 * characters; a null, empty or blank string gives an empty array.
 */
#include "HAL/PlatformProcessCommandLine.h"

namespace UE::Core::Private
{
	TArray<FString> SplitWindowsArguments(const TCHAR* Arguments)
	{
		TArray<FString> Result;
		if (Arguments == nullptr)
		{
			return Result;
		}
		const TCHAR* Cursor = Arguments;
		for (;;)
		{
			while (*Cursor == TEXT(' ') || *Cursor == TEXT('\t'))
			{
				++Cursor;
			}
			if (*Cursor == 0)
			{
				break;
			}

			FString Argument;
			bool bInQuotes = false;
			while (*Cursor != 0 && (bInQuotes || (*Cursor != TEXT(' ') && *Cursor != TEXT('\t'))))
			{
				if (*Cursor == TEXT('\\'))
				{
					int32 Backslashes = 0;
					while (*Cursor == TEXT('\\'))
					{
						++Backslashes;
						++Cursor;
					}
					if (*Cursor == TEXT('"'))
					{
						// Three backslashes before a quote give one backslash and a literal quote;
						// two give one backslash and flip quoting.
						for (int32 Index = 0; Index < Backslashes / 2; ++Index)
						{
							Argument += TEXT('\\');
						}
						if (Backslashes % 2 == 1)
						{
							Argument += TEXT('"');
						}
						else
						{
							bInQuotes = !bInQuotes;
						}
						++Cursor;
					}
					else
					{
						for (int32 Index = 0; Index < Backslashes; ++Index)
						{
							Argument += TEXT('\\');
						}
					}
					continue;
				}
				if (*Cursor == TEXT('"'))
				{
					bInQuotes = !bInQuotes;
					++Cursor;
					continue;
				}
				Argument += *Cursor;
				++Cursor;
			}
			// Added even when empty, so that "" keeps its place; an unclosed quote runs to the end
			// of the string.
			Result.Add(MoveTemp(Argument));
		}
		return Result;
	}
}
