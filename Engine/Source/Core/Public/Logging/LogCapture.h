#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Logging/LogMacros.h"
#include "Misc/OutputDevice.h"
#include "Templates/Function.h"

#include <exception>
#include <mutex>

// Test facilities: a device that keeps every line with its category and verbosity, and a scope
// that turns Fatal lines into an exception the test catches.

struct FCapturedLogLine
{
	FName Category;
	ELogVerbosity::Type Verbosity = ELogVerbosity::Log;
	FString Message;
};

class CORE_API FLogCaptureDevice : public FOutputDevice
{
public:
	void Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category) override;
	bool CanBeUsedOnAnyThread() const override { return true; }

	TArray<FCapturedLogLine> GetLines() const;
	// Bare messages, optionally only those of one category.
	TArray<FString> GetMessages(const FName& Category = NAME_None) const;
	bool ContainsMessage(const FString& Message) const;
	int32 CountByVerbosity(ELogVerbosity::Type Verbosity) const;
	void Clear();

private:
	mutable std::mutex Mutex;
	TArray<FCapturedLogLine> Lines;
};

// Registers a capture device with GLog for its lifetime; by default the console stays quiet
// meanwhile, so expected errors are captured rather than printed.
class CORE_API FScopedLogCapture : public FLogCaptureDevice
{
public:
	explicit FScopedLogCapture(bool bMuteConsole = true);
	~FScopedLogCapture() override;

	FScopedLogCapture(const FScopedLogCapture&) = delete;
	FScopedLogCapture& operator=(const FScopedLogCapture&) = delete;

private:
	bool bPreviousMuted;
};

// Thrown by the handler FScopedFatalCapture installs.
class CORE_API FFatalErrorException : public std::exception
{
public:
	explicit FFatalErrorException(const FFatalErrorInfo& InInfo) : Info(InInfo) {}
	const char* what() const noexcept override { return "Fatal error"; }
	FFatalErrorInfo Info;
};

// While alive, a Fatal line (or a failed check) throws FFatalErrorException instead of ending the
// process.
class CORE_API FScopedFatalCapture
{
public:
	FScopedFatalCapture();
	~FScopedFatalCapture();

	FScopedFatalCapture(const FScopedFatalCapture&) = delete;
	FScopedFatalCapture& operator=(const FScopedFatalCapture&) = delete;

	// Runs Body; returns true and fills OutInfo when it raised a fatal error.
	static bool Run(const TFunction<void()>& Body, FFatalErrorInfo& OutInfo);

private:
	FFatalError::FHandler Previous;
};
