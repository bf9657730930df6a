/*
 * Command-line entry to the catalog writer: Main reads the plugin name and the output folder,
 * hands them to QuorvelCompiler::WriteModCatalog and turns the answer into a log line and an exit
 * code.
 */
#include "QuorvelCommandlets.h"

#include "Compiler/Catalog/QuorvelCatalogWriter.h"
#include "QuorvelLog.h"

#include "Misc/CommandLine.h"
#include "Misc/Parse.h"

namespace
{
	constexpr int32 ExitSuccess = 0;
	constexpr int32 ExitFailure = 1;
	constexpr int32 ExitMissingSwitch = 2;

	void SetEditorOnlyFlags(UCommandlet& Commandlet)
	{
		Commandlet.IsServer = false;
		Commandlet.IsClient = false;
		Commandlet.IsEditor = true;
		Commandlet.LogToConsole = true;
	}
}

UQuorvelCatalogCommandlet::UQuorvelCatalogCommandlet()
{
	SetEditorOnlyFlags(*this);
}

int32 UQuorvelCatalogCommandlet::Main(const FString& Params)
{
	// This switch is tested first, so such a run needs neither Mod= nor Out= and never reaches the
	// catalog writer.
	if (FParse::Param(*Params, TEXT("SDKCompatibility")))
	{
		FString ProjectFile;
		// Read from the command line of the whole process, not from Params.
		if (!FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ProjectFile))
		{
			return ExitMissingSwitch;
		}
		UE_LOG(LogQuorvel, Display, TEXT("SDK compatibility: %s"), QuorvelCommandletTexts::SdkCompatibilityUnavailable);
		return ExitFailure;
	}

	FString Mod;
	FString Out;
	if (!FParse::Value(*Params, TEXT("Mod="), Mod) || !FParse::Value(*Params, TEXT("Out="), Out))
	{
		UE_LOG(LogQuorvel, Error, TEXT("%s"), QuorvelCommandletTexts::CatalogUsage);
		return ExitMissingSwitch;
	}
	FString Message;
	if (!QuorvelCompiler::WriteModCatalog(Mod, Out, Message))
	{
		UE_LOG(LogQuorvel, Error, TEXT("%s"), *Message);
		return ExitFailure;
	}
	UE_LOG(LogQuorvel, Display, TEXT("%s"), *Message);
	return ExitSuccess;
}
