/*
 * Routes log messages to the output redirector and turns fatal messages and failed checks into one
 * path, FFatalError::Raise. Raise records the error, logs it, flushes, and calls a replaceable
 * handler that must not return. By default that handler ends the process; within
 * FScopedFatalCapture it throws instead, so that Run can report the error to its caller. Capture
 * devices store lines in memory under their own mutex while they are attached to the redirector.
 */
#include "Logging/CoreLogCategories.h"
#include "Logging/LogCapture.h"
#include "Logging/LogMacros.h"
#include "Misc/AssertionMacros.h"
#include "Misc/OutputDeviceRedirector.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

DEFINE_LOG_CATEGORY(LogCore);
DEFINE_LOG_CATEGORY(LogTemp);
DEFINE_LOG_CATEGORY(LogInit);
DEFINE_LOG_CATEGORY(LogExit);
DEFINE_LOG_CATEGORY(LogConfig);
DEFINE_LOG_CATEGORY(LogModuleManager);
DEFINE_LOG_CATEGORY(LogPluginManager);
DEFINE_LOG_CATEGORY(LogEngine);
DEFINE_LOG_CATEGORY(LogInternationalization);

namespace
{
	// The position of a name is its verbosity level: ToString indexes by level and the parser
	// casts the index back, so the order must match ELogVerbosity.
	const TCHAR* const GVerbosityNames[] = {
		TEXT("NoLogging"), TEXT("Fatal"), TEXT("Error"), TEXT("Warning"), TEXT("Display"), TEXT("Log"), TEXT("Verbose"), TEXT("VeryVerbose")};
}

const TCHAR* ToString(ELogVerbosity::Type Verbosity)
{
	const uint8 Level = static_cast<uint8>(Verbosity & ELogVerbosity::VerbosityMask);
	return Level < UE_ARRAY_COUNT(GVerbosityNames) ? GVerbosityNames[Level] : TEXT("Unknown");
}

ELogVerbosity::Type ParseLogVerbosityFromString(const FString& Text)
{
	const FString Trimmed = Text.TrimStartAndEnd();
	for (uint8 Level = 0; Level < UE_ARRAY_COUNT(GVerbosityNames); ++Level)
	{
		if (Trimmed.Equals(GVerbosityNames[Level], ESearchCase::IgnoreCase))
		{
			return static_cast<ELogVerbosity::Type>(Level);
		}
	}
	if (Trimmed.Equals(TEXT("All"), ESearchCase::IgnoreCase))
	{
		return ELogVerbosity::All;
	}
	// Unknown text gives the same result as "NoLogging", so callers cannot tell the two apart.
	return ELogVerbosity::NoLogging;
}

void FMsg::LogString(const ANSICHAR* File, int32 Line, const FName& Category, ELogVerbosity::Type Verbosity, const FString& Message)
{
	(void)File;
	(void)Line;
	// Raise writes the line itself and does not return, so a fatal message never reaches the
	// Serialize call below.
	if ((Verbosity & ELogVerbosity::VerbosityMask) == ELogVerbosity::Fatal)
	{
		FFatalError::Raise(Category, Message, File, Line);
	}
	FOutputDeviceRedirector::Get()->Serialize(*Message, Verbosity, Category);
}

namespace
{
	[[noreturn]] void DefaultFatalHandler(const FFatalErrorInfo& Info)
	{
		(void)Info;
		// The line is already in the log; a fatal error outside tests ends the process with the
		// forced exit code 1.
		FOutputDeviceRedirector::Get()->Flush();
		// _Exit runs no static destructors or atexit handlers and need not flush C streams, so
		// buffered output has to be written first.
		std::fflush(stdout);
		std::fflush(stderr);
		std::_Exit(1);
	}

	void CallDefaultFatalHandler(const FFatalErrorInfo& Info)
	{
		DefaultFatalHandler(Info);
	}

	std::atomic<FFatalError::FHandler> GFatalHandler{&CallDefaultFatalHandler};

	struct FFatalRecords
	{
		std::mutex Mutex;
		FFatalErrorInfo Last;
		int32 Count = 0;
	};

	// The records are never destroyed, so a fatal error during static destruction can still be
	// stored.
	FFatalRecords& GetFatalRecords()
	{
		static FFatalRecords* Records = new FFatalRecords();
		return *Records;
	}

	// Failed checks become fatal log lines, so they are recorded and handled the same way.
	void LogAssertHandler(const FAssertInfo& Info)
	{
		FString Text;
		FDebug::FormatFailure(Info, Text);
		FFatalError::Raise(LogCore.GetCategoryName(), Text, Info.File, Info.Line);
	}

	// The global's constructor installs the handler during static initialization. LogCore is
	// defined higher up in this file and so is constructed before the handler can use it from
	// here.
	struct FInstallAssertHandler
	{
		FInstallAssertHandler() { FDebug::SetAssertHandler(&LogAssertHandler); }
	} GInstallAssertHandler;
}

FFatalError::FHandler FFatalError::SetHandler(FHandler Handler)
{
	// Null restores the default handler. The previous one is returned so that a scope can put it
	// back.
	return GFatalHandler.exchange(Handler ? Handler : &CallDefaultFatalHandler);
}

FFatalErrorInfo FFatalError::GetLastRecord()
{
	FFatalRecords& Records = GetFatalRecords();
	std::lock_guard<std::mutex> Lock(Records.Mutex);
	return Records.Last;
}

int32 FFatalError::GetRecordCount()
{
	FFatalRecords& Records = GetFatalRecords();
	std::lock_guard<std::mutex> Lock(Records.Mutex);
	return Records.Count;
}

void FFatalError::ResetRecords()
{
	FFatalRecords& Records = GetFatalRecords();
	std::lock_guard<std::mutex> Lock(Records.Mutex);
	Records.Last = FFatalErrorInfo();
	Records.Count = 0;
}

void FFatalError::Raise(const FName& Category, const FString& Message, const ANSICHAR* File, int32 Line)
{
	FFatalErrorInfo Info;
	Info.Category = Category;
	Info.Message = Message;
	Info.File = File ? File : "";
	Info.Line = Line;
	{
		// The lock covers only the update. Held any longer, it would deadlock a handler that calls
		// GetLastRecord, since the mutex is not recursive.
		FFatalRecords& Records = GetFatalRecords();
		std::lock_guard<std::mutex> Lock(Records.Mutex);
		Records.Last = Info;
		++Records.Count;
	}
	FOutputDeviceRedirector::Get()->Serialize(*Message, ELogVerbosity::Fatal, Category);
	FOutputDeviceRedirector::Get()->Flush();
	// A handler may leave by throwing or by ending the process; if it returns, the process aborts
	// below, so callers can rely on Raise not returning.
	GFatalHandler.load()(Info);
	std::fputs("The fatal error handler returned; aborting\n", stderr);
	std::abort();
}

void FLogCaptureDevice::Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category)
{
	std::lock_guard<std::mutex> Lock(Mutex);
	FCapturedLogLine Line;
	Line.Category = Category;
	// Flag bits are removed here so that CountByVerbosity can compare plain levels.
	Line.Verbosity = static_cast<ELogVerbosity::Type>(Verbosity & ELogVerbosity::VerbosityMask);
	Line.Message = Message ? Message : TEXT("");
	Lines.Add(MoveTemp(Line));
}

TArray<FCapturedLogLine> FLogCaptureDevice::GetLines() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return Lines;
}

TArray<FString> FLogCaptureDevice::GetMessages(const FName& Category) const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	TArray<FString> Result;
	for (const FCapturedLogLine& Line : Lines)
	{
		// A None category selects the lines of all categories.
		if (Category.IsNone() || Line.Category == Category)
		{
			Result.Add(Line.Message);
		}
	}
	return Result;
}

bool FLogCaptureDevice::ContainsMessage(const FString& Message) const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	for (const FCapturedLogLine& Line : Lines)
	{
		if (Line.Message.Equals(Message, ESearchCase::CaseSensitive))
		{
			return true;
		}
	}
	return false;
}

int32 FLogCaptureDevice::CountByVerbosity(ELogVerbosity::Type Verbosity) const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	int32 Count = 0;
	for (const FCapturedLogLine& Line : Lines)
	{
		Count += Line.Verbosity == (Verbosity & ELogVerbosity::VerbosityMask) ? 1 : 0;
	}
	return Count;
}

void FLogCaptureDevice::Clear()
{
	std::lock_guard<std::mutex> Lock(Mutex);
	Lines.Reset();
}

// The old mute state is read before it is changed. Nested captures must end in reverse order for
// the right state to come back.
FScopedLogCapture::FScopedLogCapture(bool bMuteConsole)
	: bPreviousMuted(FOutputDeviceRedirector::IsConsoleMuted())
{
	if (bMuteConsole)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
	}
	FOutputDeviceRedirector::Get()->AddOutputDevice(this);
}

FScopedLogCapture::~FScopedLogCapture()
{
	// The redirector holds a raw pointer, so the device is detached before its members are
	// destroyed.
	FOutputDeviceRedirector::Get()->RemoveOutputDevice(this);
	FOutputDeviceRedirector::SetConsoleMuted(bPreviousMuted);
}

namespace
{
	void ThrowingFatalHandler(const FFatalErrorInfo& Info)
	{
		// The exception unwinds through Raise, after the error has been recorded and logged. The
		// handler is process-wide, so while it is installed a fatal error on another thread throws
		// there too.
		throw FFatalErrorException(Info);
	}
}

FScopedFatalCapture::FScopedFatalCapture()
	: Previous(FFatalError::SetHandler(&ThrowingFatalHandler))
{
}

FScopedFatalCapture::~FScopedFatalCapture()
{
	FFatalError::SetHandler(Previous);
}

// Returns true if Body raised a fatal error. Otherwise OutInfo is left untouched, and exceptions
// of other types pass through to the caller; in each case Capture's destructor restores the
// previous handler.
bool FScopedFatalCapture::Run(const TFunction<void()>& Body, FFatalErrorInfo& OutInfo)
{
	FScopedFatalCapture Capture;
	try
	{
		Body();
	}
	catch (const FFatalErrorException& Error)
	{
		OutInfo = Error.Info;
		return true;
	}
	return false;
}
