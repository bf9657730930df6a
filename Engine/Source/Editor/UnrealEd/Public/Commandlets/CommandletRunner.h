#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class UClass;

// Runs a commandlet the way the editor executable does.
//
//   1. The "-run=" value names the commandlet; the class "U<Name>Commandlet" (or "U<Name>" when the
//      value already ends in "Commandlet") is found ignoring case among the loaded classes.
//   2. The run state becomes an editor commandlet (GIsEditor, IsRunningCommandlet()), then the
//      modules start (StartModules). An exit they request skips Main and keeps its status.
//   3. An unknown name logs "Unknown commandlet: <Name>" and exits with 1.
//   4. Main runs with the command line minus the "-run=" token; its answer is the exit code.
class UNREALED_API FCommandletRunner
{
public:
	static constexpr int32 UnknownCommandletExitCode = 1;

	// The value of "-run=" (any case of "run"); false when the command line has none.
	static bool GetCommandletName(const TCHAR* CommandLine, FString& OutName);
	// Null when no commandlet class has the name.
	static UClass* FindCommandletClass(const FString& Name);
	// The command line without its "-run=" token.
	static FString GetCommandletParams(const TCHAR* CommandLine);
	static int32 Run(const FString& CommandLine, TFunctionRef<void()> StartModules);
};
