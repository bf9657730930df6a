#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Commandlet.generated.h"

// A program run inside the editor instead of its user interface: "-run=<Name>" on the command line
// names the class "U<Name>Commandlet". Main receives the command line without the "-run=" token and
// returns the process's exit code. While it runs, IsRunningCommandlet() and GIsEditor are true.
UCLASS(Abstract, Transient)
class UNREALED_API UCommandlet : public UObject
{
	GENERATED_BODY()

public:
	virtual int32 Main(const FString& Params) { (void)Params; return 0; }

	// Splits Params into tokens (words that are not switches), switches ("-Name", without the
	// dash; "-Name=Value" gives the switch "Name=Value") and switch values ("Name" -> "Value").
	static void ParseCommandLine(const TCHAR* CmdLine, TArray<FString>& Tokens, TArray<FString>& Switches, TMap<FString, FString>& Params);
	static void ParseCommandLine(const TCHAR* CmdLine, TArray<FString>& Tokens, TArray<FString>& Switches);

	// The text shown by help: the class's "HelpDescription" metadata unless set here.
	FString HelpDescription;
	FString HelpUsage;
	bool IsServer = true;
	bool IsClient = true;
	bool IsEditor = true;
	bool LogToConsole = false;
	bool ShowErrorCount = true;
};
