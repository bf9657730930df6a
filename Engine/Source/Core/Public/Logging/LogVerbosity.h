#pragma once

#include "CoreTypes.h"

// How loud a log line is. Lower values are more severe; a category admits every line whose
// verbosity is at most its own.
namespace ELogVerbosity
{
	enum Type : uint8
	{
		NoLogging = 0,
		Fatal,
		Error,
		Warning,
		Display,
		Log,
		Verbose,
		VeryVerbose,
		All = VeryVerbose,
		NumVerbosity,
		VerbosityMask = 0xf,
		SetColor = 0x40,
		BreakOnLog = 0x80
	};
}

// "Fatal", "Error", ..., "VeryVerbose"; "NoLogging" for 0 and "Unknown" outside the range.
CORE_API const TCHAR* ToString(ELogVerbosity::Type Verbosity);

// Parses the names above ignoring case; returns NoLogging for an unknown name.
CORE_API ELogVerbosity::Type ParseLogVerbosityFromString(const class FString& Text);
