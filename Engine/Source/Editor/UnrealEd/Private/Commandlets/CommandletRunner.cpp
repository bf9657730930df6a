/*
 * Runs one commandlet from a command line. The name is taken from the "-run=" word, the modules
 * are started, and only then is the class looked up, created and given the remaining words. The
 * exit code comes from the commandlet, from an exit requested during start-up, or from the
 * constant for an unknown commandlet.
 */
#include "Commandlets/CommandletRunner.h"

#include "Commandlets/Commandlet.h"
#include "HAL/PlatformMisc.h"
#include "Logging/LogMacros.h"
#include "Misc/CoreMisc.h"
#include "Misc/Parse.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogCommandlet, Log, All);

namespace
{
	bool IsRunToken(const FString& Word)
	{
		return Word.StartsWith(TEXT("-run="), ESearchCase::IgnoreCase);
	}
}

bool FCommandletRunner::GetCommandletName(const TCHAR* CommandLine, FString& OutName)
{
	FString Word;
	const TCHAR* Cursor = CommandLine ? CommandLine : TEXT("");
	while (FParse::Token(Cursor, Word))
	{
		if (IsRunToken(Word))
		{
			// Skips the five characters of "-run=", so "-run=Cook" gives "Cook". The first such
			// word decides: if nothing follows the equals sign, the result is false and later
			// words are not tried.
			OutName = Word.Mid(5);
			return !OutName.IsEmpty();
		}
	}
	return false;
}

// Rebuilds the command line word by word, without any "-run=" word and with single blanks between
// the rest.
FString FCommandletRunner::GetCommandletParams(const TCHAR* CommandLine)
{
	FString Params;
	FString Word;
	const TCHAR* Cursor = CommandLine ? CommandLine : TEXT("");
	while (FParse::Token(Cursor, Word))
	{
		if (IsRunToken(Word))
		{
			continue;
		}
		if (!Params.IsEmpty())
		{
			Params += TEXT(" ");
		}
		// Words with blanks were quoted; they stay one word.
		const int32 Equals = Word.Find(TEXT("="));
		if (Word.Contains(TEXT(" ")))
		{
			// Quotes go round the value only when there is an equals sign: the word -map=A B
			// becomes -map="A B", while A B becomes "A B".
			Params += Equals != INDEX_NONE ? Word.Left(Equals + 1) + TEXT("\"") + Word.Mid(Equals + 1) + TEXT("\"") : TEXT("\"") + Word + TEXT("\"");
		}
		else
		{
			Params += Word;
		}
	}
	return Params;
}

UClass* FCommandletRunner::FindCommandletClass(const FString& Name)
{
	// The suffix is optional in any case: "Cook" and "CookCommandlet" both look for
	// "CookCommandlet".
	const FString ClassName = Name.EndsWith(TEXT("Commandlet"), ESearchCase::IgnoreCase) ? Name : Name + TEXT("Commandlet");
	TArray<UClass*> Classes;
	GetDerivedClasses(UCommandlet::StaticClass(), Classes, true);
	for (UClass* Class : Classes)
	{
		if (!Class->HasAnyClassFlags(CLASS_Abstract) && Class->GetName().Equals(ClassName, ESearchCase::IgnoreCase))
		{
			return Class;
		}
	}
	return nullptr;
}

int32 FCommandletRunner::Run(const FString& CommandLine, TFunctionRef<void()> StartModules)
{
	FString Name;
	const bool bHasName = GetCommandletName(*CommandLine, Name);
	GIsEditor = true;
	SetIsRunningCommandlet(true);
	// The editor and commandlet flags are set before this, so modules can read them as they start.
	// The class lookup waits until after it, since modules can bring commandlet classes with them.
	StartModules();
	const FPlatformExitRequest Exit = FPlatformMisc::GetExitRequest();
	if (Exit.bRequested || IsEngineExitRequested())
	{
		UE_LOG(LogCommandlet, Display, TEXT("Start-up requested an exit with %d; the commandlet does not run"), int32(Exit.ReturnCode));
		return Exit.ReturnCode;
	}
	UClass* Class = bHasName ? FindCommandletClass(Name) : nullptr;
	if (!Class)
	{
		UE_LOG(LogCommandlet, Error, TEXT("Unknown commandlet: %s"), *Name);
		return UnknownCommandletExitCode;
	}
	UCommandlet* Commandlet = NewObject<UCommandlet>(GetTransientPackage(), Class);
	// Rooted so that a garbage collection during Main cannot destroy the running commandlet.
	Commandlet->AddToRoot();
	const int32 ExitCode = Commandlet->Main(GetCommandletParams(*CommandLine));
	Commandlet->RemoveFromRoot();
	UE_LOG(LogCommandlet, Display, TEXT("Commandlet %s finished with %d"), *Class->GetName(), ExitCode);
	return ExitCode;
}
