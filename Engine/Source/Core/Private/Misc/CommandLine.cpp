/*
 * Stores the process command line under a mutex and splits command-line text into plain tokens and
 * switches. Parse does not read the stored line: it works on the text passed in and appends to the
 * caller's arrays.
 */
#include "Misc/CommandLine.h"

#include "Misc/Parse.h"

#include <mutex>

namespace
{
	std::mutex GCommandLineMutex;
	FString GCommandLine;
	bool bGCommandLineSet = false;
}

const TCHAR* FCommandLine::Get()
{
	std::lock_guard<std::mutex> Lock(GCommandLineMutex);
	return *GCommandLine;
}

bool FCommandLine::IsInitialized()
{
	std::lock_guard<std::mutex> Lock(GCommandLineMutex);
	return bGCommandLineSet;
}

bool FCommandLine::Set(const TCHAR* NewCommandLine)
{
	std::lock_guard<std::mutex> Lock(GCommandLineMutex);
	GCommandLine = NewCommandLine ? NewCommandLine : TEXT("");
	bGCommandLineSet = true;
	return true;
}

void FCommandLine::Parse(const TCHAR* CmdLine, TArray<FString>& Tokens, TArray<FString>& Switches, TMap<FString, FString>* OutParams)
{
	if (!CmdLine)
	{
		return;
	}
	// Whether each word began with "-" must be seen before quotes are removed, so look at the raw
	// text where the word starts.
	const TCHAR* Cursor = CmdLine;
	for (;;)
	{
		while (*Cursor == ' ' || *Cursor == '\t' || *Cursor == '\r' || *Cursor == '\n')
		{
			++Cursor;
		}
		const bool bSwitch = *Cursor == '-';
		FString Word;
		// Token moves Cursor past the word; its false result is what ends the loop.
		if (!FParse::Token(Cursor, Word))
		{
			return;
		}
		if (!bSwitch)
		{
			Tokens.Add(MoveTemp(Word));
			continue;
		}
		// "-Map=Arena" gives key "map" and value "Arena"; "-log" gives "log" with an empty value.
		// Only the key is lowered.
		FString Body = Word.RightChop(1);
		FString Key = Body;
		FString Value;
		int32 Equals = INDEX_NONE;
		if (Body.FindChar(TEXT('='), Equals))
		{
			Key = Body.Left(Equals);
			Value = Body.RightChop(Equals + 1);
		}
		Key.ToLowerInline();
		if (OutParams)
		{
			// Must come before Key is moved into Switches below.
			OutParams->Add(Key, Value);
		}
		Switches.Add(MoveTemp(Key));
	}
}
