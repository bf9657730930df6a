#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Logging/LogCategory.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"

// Logging.
//
// A Fatal line is written to GLog like any other line and recorded (FFatalError::GetLastRecord),
// then the fatal handler runs. The default handler flushes the log and ends the process with the
// forced exit code 1. Tests replace the handler with one that unwinds back to them
// (FScopedFatalCapture in Logging/LogCapture.h). A handler that returns aborts the process: a Fatal
// line never continues into the code after it. Failed check()/checkf() go the same way: Core
// installs a handler for the assertion macros that logs "Assertion failed: ..." as a Fatal line in
// LogCore.
//
// Core declares the categories every layer shares (Logging/CoreLogCategories.h): LogCore, LogTemp,
// LogInit, LogExit, LogConfig, LogModuleManager, LogEngine (the engine's own category) and
// LogInternationalization (culture and language lines).

struct FFatalErrorInfo
{
	FName Category;
	FString Message;
	const ANSICHAR* File = "";
	int32 Line = 0;
};

struct CORE_API FFatalError
{
	typedef void (*FHandler)(const FFatalErrorInfo& Info);

	// Replace the handler; returns the previous one. nullptr restores the default.
	static FHandler SetHandler(FHandler Handler);

	// The most recent fatal error of this process; Message is empty when none happened.
	static FFatalErrorInfo GetLastRecord();
	static int32 GetRecordCount();
	static void ResetRecords();

	// Logs, records and runs the handler; never returns.
	[[noreturn]] static void Raise(const FName& Category, const FString& Message, const ANSICHAR* File, int32 Line);
};

struct CORE_API FMsg
{
	static void LogString(const ANSICHAR* File, int32 Line, const FName& Category, ELogVerbosity::Type Verbosity, const FString& Message);

	template <typename... Types>
	static void Logf(const ANSICHAR* File, int32 Line, const FName& Category, ELogVerbosity::Type Verbosity, const TCHAR* Format, Types... Args)
	{
		LogString(File, Line, Category, Verbosity, FString::Printf(Format, Args...));
	}

	template <typename... Types>
	[[noreturn]] static FORCENOINLINE void LogfFatal(const ANSICHAR* File, int32 Line, const FName& Category, const TCHAR* Format, Types... Args)
	{
		FFatalError::Raise(Category, FString::Printf(Format, Args...), File, Line);
	}
};

#define DECLARE_LOG_CATEGORY_EXTERN(CategoryName, DefaultVerbosity, CompileTimeVerbosity) \
	extern struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{ \
		FLogCategory##CategoryName() : FLogCategory(TEXT(#CategoryName)) {} \
	} CategoryName;

#define DEFINE_LOG_CATEGORY(CategoryName) FLogCategory##CategoryName CategoryName;

#define DEFINE_LOG_CATEGORY_STATIC(CategoryName, DefaultVerbosity, CompileTimeVerbosity) \
	static struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{ \
		FLogCategory##CategoryName() : FLogCategory(TEXT(#CategoryName)) {} \
	} CategoryName;

#define DECLARE_LOG_CATEGORY_CLASS(CategoryName, DefaultVerbosity, CompileTimeVerbosity) \
	DEFINE_LOG_CATEGORY_STATIC(CategoryName, DefaultVerbosity, CompileTimeVerbosity)

// True when a line of that verbosity would be written.
#define UE_LOG_ACTIVE(CategoryName, Verbosity) (!(CategoryName).IsSuppressed(ELogVerbosity::Verbosity))

#define UE_LOG(CategoryName, Verbosity, Format, ...) \
	do \
	{ \
		if constexpr ((ELogVerbosity::Verbosity & ELogVerbosity::VerbosityMask) == ELogVerbosity::Fatal) \
		{ \
			FMsg::LogfFatal(__FILE__, __LINE__, (CategoryName).GetCategoryName(), Format, ##__VA_ARGS__); \
		} \
		else if (!(CategoryName).IsSuppressed(ELogVerbosity::Verbosity)) \
		{ \
			FMsg::Logf(__FILE__, __LINE__, (CategoryName).GetCategoryName(), ELogVerbosity::Verbosity, Format, ##__VA_ARGS__); \
		} \
	} while (false)

#define UE_CLOG(Condition, CategoryName, Verbosity, Format, ...) \
	do \
	{ \
		if (Condition) \
		{ \
			UE_LOG(CategoryName, Verbosity, Format, ##__VA_ARGS__); \
		} \
	} while (false)

// Runs Code only when lines of that verbosity pass (to skip costly formatting).
#define UE_SUPPRESS(CategoryName, Verbosity, Code) \
	do \
	{ \
		if (!(CategoryName).IsSuppressed(ELogVerbosity::Verbosity)) \
		{ \
			Code; \
		} \
	} while (false)
