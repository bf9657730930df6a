#include "Engine/EngineBaseTypes.h"
#include "Misc/CString.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"

namespace
{
	bool ParsePort(const FString& Text, int32& OutPort);

	// The port of a URL that names none: "-port=" of the command line, as a server is told where to
	// listen, else the default.
	int32 CommandLinePort()
	{
		FString Text;
		int32 Port = FURL::DefaultPort;
		if (FParse::Value(FCommandLine::Get(), TEXT("-port="), Text) && !ParsePort(Text, Port))
		{
			Port = FURL::DefaultPort;
		}
		return Port;
	}

	bool IsAsciiLetter(TCHAR C)
	{
		return (C >= TEXT('a') && C <= TEXT('z')) || (C >= TEXT('A') && C <= TEXT('Z'));
	}

	bool IsAsciiDigit(TCHAR C)
	{
		return C >= TEXT('0') && C <= TEXT('9');
	}

	// The key of an option: the text before '=', or the whole option.
	FString OptionKey(const FString& Option)
	{
		int32 Equals = INDEX_NONE;
		return Option.FindChar(TEXT('='), Equals) ? Option.Left(Equals) : Option;
	}

	// "1".."65535" from at most ten digits; false for anything else.
	bool ParsePort(const FString& Text, int32& OutPort)
	{
		if (Text.IsEmpty() || Text.Len() > 10)
		{
			return false;
		}
		int64 Value = 0;
		for (TCHAR C : Text)
		{
			if (!IsAsciiDigit(C))
			{
				return false;
			}
			Value = Value * 10 + (C - TEXT('0'));
		}
		if (Value > 65535)
		{
			return false;
		}
		OutPort = static_cast<int32>(Value);
		return true;
	}

	// Splits "host[:port]" or "[v6]:port"; false when the form is broken.
	bool ParseHostPort(const FString& Text, FString& OutHost, int32& OutPort)
	{
		FString PortText;
		bool bHasPort = false;
		if (Text.StartsWith(TEXT("["), ESearchCase::CaseSensitive))
		{
			int32 Close = INDEX_NONE;
			if (!Text.FindChar(TEXT(']'), Close) || Close < 2)
			{
				return false;
			}
			OutHost = Text.Mid(1, Close - 1);
			const FString Rest = Text.Mid(Close + 1);
			if (!Rest.IsEmpty())
			{
				if (Rest[0] != TEXT(':'))
				{
					return false;
				}
				PortText = Rest.Mid(1);
				bHasPort = true;
			}
		}
		else
		{
			int32 First = INDEX_NONE;
			int32 Last = INDEX_NONE;
			Text.FindChar(TEXT(':'), First);
			Text.FindLastChar(TEXT(':'), Last);
			if (First != Last)
			{
				// An IPv6 literal must be bracketed.
				return false;
			}
			if (First != INDEX_NONE)
			{
				OutHost = Text.Left(First);
				PortText = Text.Mid(First + 1);
				bHasPort = true;
			}
			else
			{
				OutHost = Text;
			}
		}
		// Brackets only enclose a whole IPv6 literal; a host holding one would print as text that
		// reads back differently.
		if (OutHost.IsEmpty() || OutHost.Contains(TEXT("[")) || OutHost.Contains(TEXT("]")))
		{
			return false;
		}
		return !bHasPort || ParsePort(PortText, OutPort);
	}

	// Every trailing ".umap" of a long map name goes, so that the map of a printed URL reads back
	// the same. A short name keeps its text: without it, "a[b.umap" would print as "a[b", which
	// reads back as a host.
	void StripMapExtension(FString& Map)
	{
		const FString& Extension = FPackageName::GetMapPackageExtension();
		while (Map.StartsWith(TEXT("/"), ESearchCase::CaseSensitive) && Map.EndsWith(Extension))
		{
			Map.LeftChopInline(Extension.Len());
		}
	}
}

FString FURL::DefaultMap()
{
	FString Map;
	if (GConfig && GConfig->GetString(TEXT("/Script/EngineSettings.GameMapsSettings"), TEXT("GameDefaultMap"), Map, GEngineIni) && !Map.IsEmpty())
	{
		// The setting is an object path ("/Game/Maps/Entry.Entry"); the map is its package.
		return FPackageName::ObjectPathToPackageName(Map);
	}
	return TEXT("/Game/Maps/Entry");
}

FURL::FURL(const TCHAR* LocalFilename)
	: Protocol(DefaultProtocol())
	, Port(CommandLinePort())
	, Valid(1)
	, Map(LocalFilename ? FString(LocalFilename) : DefaultMap())
{
	StripMapExtension(Map);
}

FURL::FURL(const FURL* Base, const TCHAR* TextURL, ETravelType Type)
	: Protocol(DefaultProtocol())
	, Port(CommandLinePort())
	, Valid(1)
	, Map(DefaultMap())
{
	if (Base && Type == TRAVEL_Relative)
	{
		Protocol = Base->Protocol;
		Host = Base->Host;
		Port = Base->Port;
		Map = Base->Map;
		Op = Base->Op;
		Portal = Base->Portal;
	}
	FString Text = TextURL ? FString(TextURL) : FString();
	for (TCHAR C : Text)
	{
		if (C <= TEXT(' ') || C == TEXT('"') || C == 127)
		{
			Valid = 0;
			return;
		}
	}

	int32 Hash = INDEX_NONE;
	if (Text.FindChar(TEXT('#'), Hash))
	{
		Portal = Text.Mid(Hash + 1);
		Text.LeftInline(Hash);
	}
	int32 Question = INDEX_NONE;
	if (Text.FindChar(TEXT('?'), Question))
	{
		TArray<FString> Options;
		Text.Mid(Question + 1).ParseIntoArray(Options, TEXT("?"), true);
		for (const FString& Option : Options)
		{
			AddOption(*Option);
		}
		Text.LeftInline(Question);
	}

	// A protocol is two or more letters before ':' that is not followed by a port number.
	int32 Colon = INDEX_NONE;
	if (Text.FindChar(TEXT(':'), Colon) && Colon >= 2 && (Colon + 1 >= Text.Len() || !IsAsciiDigit(Text[Colon + 1])))
	{
		bool bLetters = true;
		for (int32 Index = 0; Index < Colon; ++Index)
		{
			bLetters &= IsAsciiLetter(Text[Index]);
		}
		if (bLetters)
		{
			Protocol = Text.Left(Colon);
			Text.RightChopInline(Colon + 1);
		}
	}

	bool bHostForm = false;
	if (Text.StartsWith(TEXT("//"), ESearchCase::CaseSensitive))
	{
		bHostForm = true;
		Text.RightChopInline(2);
	}
	int32 Slash = INDEX_NONE;
	const bool bHasSlash = Text.FindChar(TEXT('/'), Slash);
	const FString First = bHasSlash ? Text.Left(Slash) : Text;
	if (!bHostForm)
	{
		bHostForm = !First.IsEmpty() && (First.Contains(TEXT(".")) || First.Contains(TEXT(":")) || First.Contains(TEXT("["))) &&
					!First.EndsWith(FPackageName::GetMapPackageExtension());
	}

	if (bHostForm)
	{
		FString NewHost;
		int32 NewPort = DefaultPort;
		if (!ParseHostPort(First, NewHost, NewPort))
		{
			Valid = 0;
			return;
		}
		Host = NewHost;
		Port = NewPort;
		const FString Rest = bHasSlash ? Text.Mid(Slash) : FString();
		if (Rest.Len() > 1)
		{
			Map = Rest;
		}
	}
	else if (!Text.IsEmpty())
	{
		Map = Text;
	}
	StripMapExtension(Map);
}

FString FURL::GetHostPortString() const
{
	return FString::Printf(Host.Contains(TEXT(":")) ? TEXT("[%s]:%d") : TEXT("%s:%d"), *Host, Port);
}

FString FURL::ToString(bool FullyQualified) const
{
	FString Result;
	if (!Protocol.Equals(DefaultProtocol(), ESearchCase::IgnoreCase) || FullyQualified)
	{
		Result += Protocol;
		Result += TEXT(":");
		if (!Host.IsEmpty())
		{
			Result += TEXT("//");
		}
	}
	if (!Host.IsEmpty())
	{
		Result += GetHostPortString();
		if (!Map.IsEmpty() && !Map.StartsWith(TEXT("/"), ESearchCase::CaseSensitive))
		{
			Result += TEXT("/");
		}
	}
	Result += Map;
	for (const FString& Option : Op)
	{
		Result += TEXT("?");
		Result += Option;
	}
	if (!Portal.IsEmpty())
	{
		Result += TEXT("#");
		Result += Portal;
	}
	return Result;
}

bool FURL::IsInternal() const
{
	return Protocol.Equals(DefaultProtocol(), ESearchCase::IgnoreCase);
}

bool FURL::IsLocalInternal() const
{
	return IsInternal() && Host.IsEmpty();
}

void FURL::AddOption(const TCHAR* Str)
{
	const FString Option(Str);
	if (Option.IsEmpty())
	{
		return;
	}
	const FString Key = OptionKey(Option);
	for (FString& Existing : Op)
	{
		if (OptionKey(Existing).Equals(Key, ESearchCase::IgnoreCase))
		{
			Existing = Option;
			return;
		}
	}
	Op.Add(Option);
}

void FURL::RemoveOption(const TCHAR* Key)
{
	const FString Wanted = OptionKey(FString(Key));
	Op.RemoveAll([&Wanted](const FString& Option) { return OptionKey(Option).Equals(Wanted, ESearchCase::IgnoreCase); });
}

bool FURL::HasOption(const TCHAR* Test) const
{
	const FString Wanted = OptionKey(FString(Test));
	for (const FString& Option : Op)
	{
		if (OptionKey(Option).Equals(Wanted, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

const TCHAR* FURL::GetOption(const TCHAR* Match, const TCHAR* Default) const
{
	const int32 Len = Match ? FCString::Strlen(Match) : 0;
	if (Len == 0)
	{
		return Default;
	}
	const bool bMatchHasEquals = Match[Len - 1] == TEXT('=');
	for (const FString& Option : Op)
	{
		if (Option.Len() < Len || FCString::Strnicmp(*Option, Match, Len) != 0)
		{
			continue;
		}
		// The match must end on a key boundary: "Name=" matches "Name=Bob", "listen" matches
		// "listen" and "listen=1" (giving "=1"), but "Name" does not match "Names=...".
		if (bMatchHasEquals || Option.Len() == Len || Option[Len] == TEXT('='))
		{
			return *Option + Len;
		}
	}
	return Default;
}

bool FURL::operator==(const FURL& Other) const
{
	return Protocol == Other.Protocol && Host == Other.Host && Port == Other.Port && Map == Other.Map && Op == Other.Op && Portal == Other.Portal;
}
