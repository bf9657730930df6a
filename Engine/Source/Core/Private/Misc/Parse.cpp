/*
 * Reads "Key=value" settings, "-Switch" flags and blank-separated tokens out of a command-line
 * string. The Value overloads all end up in FindText, which locates the key through FindValueStart
 * and cuts out the text behind it; the numeric ones then convert that text. When the key is
 * missing they return false and leave the caller's variable untouched, so a default set beforehand
 * survives. Keys and switches ignore ASCII case.
 */
#include "Misc/Parse.h"

#include "Misc/CString.h"

namespace
{
	bool IsBlank(TCHAR C)
	{
		return C == ' ' || C == '\t' || C == '\r' || C == '\n';
	}

	bool IsKeyChar(TCHAR C)
	{
		return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_';
	}

	TCHAR FoldAscii(TCHAR C)
	{
		return C >= 'A' && C <= 'Z' ? static_cast<TCHAR>(C - 'A' + 'a') : C;
	}

	// Cannot run past the end of Text: its closing zero differs from the non-zero Prefix character
	// and ends the loop.
	bool StartsWithIgnoreCase(const TCHAR* Text, const TCHAR* Prefix)
	{
		for (; *Prefix; ++Text, ++Prefix)
		{
			if (FoldAscii(*Text) != FoldAscii(*Prefix))
			{
				return false;
			}
		}
		return true;
	}

	// The text just after the first qualifying Match, or null. bOutWholeArgumentQuoted tells whether
	// the key opens an argument that is quoted as a whole ("-Key=a b").
	const TCHAR* FindValueStart(const TCHAR* Stream, const TCHAR* Match, bool& bOutWholeArgumentQuoted)
	{
		bOutWholeArgumentQuoted = false;
		if (!Stream || !Match || !*Match)
		{
			return nullptr;
		}
		const int32 MatchLen = FCString::Strlen(Match);
		for (const TCHAR* It = Stream; *It; ++It)
		{
			// The key must not be the tail of a longer word: "Map=" is found in "-Map=A" but not
			// in "BigMap=A".
			const bool bKeyStart = It == Stream || !IsKeyChar(It[-1]);
			if (bKeyStart && StartsWithIgnoreCase(It, Match))
			{
				const TCHAR* Opening = (It != Stream && It[-1] == '-') ? It - 1 : It;
				bOutWholeArgumentQuoted = Opening != Stream && Opening[-1] == '"';
				return It + MatchLen;
			}
		}
		return nullptr;
	}

	bool FindText(const TCHAR* Stream, const TCHAR* Match, FString& Out, bool bStopOnSeparator)
	{
		bool bWholeArgumentQuoted = false;
		const TCHAR* Start = FindValueStart(Stream, Match, bWholeArgumentQuoted);
		if (!Start)
		{
			return false;
		}
		const TCHAR* End = Start;
		// Key="a b" and "-Key=a b" in quotes both give a b. Without a closing quote the value runs
		// to the end of the string.
		if (*Start == '"' || bWholeArgumentQuoted)
		{
			// A quoted argument ("-Key=a b") ends at its closing quote, as Windows splits it.
			Start += *Start == '"' ? 1 : 0;
			End = Start;
			while (*End && *End != '"')
			{
				++End;
			}
		}
		else
		{
			// For "X=10,Y=20" the key "X=" gives "10" with bStopOnSeparator and "10,Y=20" without
			// it.
			while (*End && !IsBlank(*End) && !(bStopOnSeparator && (*End == ',' || *End == ')')))
			{
				++End;
			}
		}
		Out = FString(static_cast<int32>(End - Start), Start);
		return true;
	}
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, FString& Value, bool bShouldStopOnSeparator)
{
	return FindText(Stream, Match, Value, bShouldStopOnSeparator);
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, int32& Value)
{
	FString Text;
	if (!FindText(Stream, Match, Text, true))
	{
		return false;
	}
	// Finding the key is enough for true; whether the text is a number is not checked.
	Value = FCString::Atoi(*Text);
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, uint32& Value)
{
	FString Text;
	if (!FindText(Stream, Match, Text, true))
	{
		return false;
	}
	// Parsed as 64 bits so that values above the int32 range, up to 4294967295, survive the cast.
	Value = static_cast<uint32>(FCString::Strtoui64(*Text, nullptr, 10));
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, int64& Value)
{
	FString Text;
	if (!FindText(Stream, Match, Text, true))
	{
		return false;
	}
	Value = FCString::Atoi64(*Text);
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, double& Value)
{
	FString Text;
	if (!FindText(Stream, Match, Text, true))
	{
		return false;
	}
	Value = FCString::Atod(*Text);
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, float& Value)
{
	double Wide = 0.0;
	if (!FParse::Value(Stream, Match, Wide))
	{
		return false;
	}
	Value = static_cast<float>(Wide);
	return true;
}

bool FParse::Param(const TCHAR* Stream, const TCHAR* Param)
{
	if (!Stream || !Param || !*Param)
	{
		return false;
	}
	const int32 ParamLen = FCString::Strlen(Param);
	for (const TCHAR* It = Stream; *It; ++It)
	{
		if (*It != '-' || (It != Stream && !IsBlank(It[-1])))
		{
			continue;
		}
		// A match means the ParamLen units after "-" are all non-zero, so the next unit exists.
		if (StartsWithIgnoreCase(It + 1, Param) && (It[1 + ParamLen] == 0 || IsBlank(It[1 + ParamLen])))
		{
			return true;
		}
	}
	return false;
}

// Moves Str past the token, so repeated calls walk the whole string. Quotes are dropped and may
// open in mid-token: -Name="a b" c gives -Name=a b, then c.
bool FParse::Token(const TCHAR*& Str, FString& Arg)
{
	Arg.Reset();
	while (*Str && IsBlank(*Str))
	{
		++Str;
	}
	if (!*Str)
	{
		return false;
	}
	bool bQuoted = false;
	while (*Str && (bQuoted || !IsBlank(*Str)))
	{
		if (*Str == '"')
		{
			bQuoted = !bQuoted;
		}
		else
		{
			Arg.AppendChar(*Str);
		}
		++Str;
	}
	return true;
}
