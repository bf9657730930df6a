// Travel and connection addresses, as players type them and as joining clients send them. The
// input is UTF-8 text. A URL the parser accepts must print to a text that parses to the same
// URL; option look-ups on the URL and on its option text must not fail.
#include "Containers/StringConv.h"
#include "Engine/EngineBaseTypes.h"
#include "Kismet/GameplayStatics.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > 4096)
	{
		return 0;
	}
	const FString Text = UTF8_TO_TCHAR(std::string(reinterpret_cast<const char*>(Data), Size).c_str());
	FURL URL(nullptr, *Text, TRAVEL_Absolute);
	if (URL.Valid)
	{
		const FURL Again(nullptr, *URL.ToString(), TRAVEL_Absolute);
		Require(Again.Valid && Again == URL);
		// A host-less map starting with a digit is the one form whose qualified text is ambiguous.
		const bool bAmbiguous = URL.Host.IsEmpty() && !URL.Map.IsEmpty() && URL.Map[0] >= TEXT('0') && URL.Map[0] <= TEXT('9');
		if (!bAmbiguous)
		{
			const FURL Qualified(nullptr, *URL.ToString(true), TRAVEL_Absolute);
			Require(Qualified.Valid && Qualified == URL);
		}
		for (const FString& Option : URL.Op)
		{
			Require(!Option.IsEmpty());
			Require(URL.HasOption(*Option));
		}
		URL.AddOption(TEXT("QuorvelSet=0"));
		Require(FString(URL.GetOption(TEXT("QuorvelSet="), TEXT("missing"))) == TEXT("0"));
	}
	FString Options;
	for (const FString& Option : URL.Op)
	{
		Options += TEXT("?") + Option;
	}
	(void)UGameplayStatics::ParseOption(Text, TEXT("QuorvelSet"));
	(void)UGameplayStatics::GetIntOption(Options, TEXT("Port"), 0);
	return 0;
}
