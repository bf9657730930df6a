/*
 * Splits a command line into plain words, switches without their leading dash, and name/value
 * pairs; a null line yields nothing.
 */
#include "Commandlets/Commandlet.h"

#include "Misc/Parse.h"

void UCommandlet::ParseCommandLine(const TCHAR* CmdLine, TArray<FString>& Tokens, TArray<FString>& Switches, TMap<FString, FString>& Params)
{
	FString Word;
	const TCHAR* Cursor = CmdLine ? CmdLine : TEXT("");
	while (FParse::Token(Cursor, Word))
	{
		if (!Word.StartsWith(TEXT("-")))
		{
			Tokens.Add(Word);
			continue;
		}
		const FString Switch = Word.Mid(1);
		Switches.Add(Switch);
		int32 Equals = INDEX_NONE;
		if (Switch.FindChar(TEXT('='), Equals))
		{
			// The pair is cut at the first equals sign: "-map=A=B" gives "map" with "A=B", and
			// Switches still holds "map=A=B".
			Params.Add(Switch.Left(Equals), Switch.Mid(Equals + 1));
		}
	}
}

void UCommandlet::ParseCommandLine(const TCHAR* CmdLine, TArray<FString>& Tokens, TArray<FString>& Switches)
{
	TMap<FString, FString> Ignored;
	ParseCommandLine(CmdLine, Tokens, Switches, Ignored);
}
