#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"

// A sink for log lines. Serialize receives the bare message; devices that print decorate it.
class CORE_API FOutputDevice
{
public:
	FOutputDevice() = default;
	FOutputDevice(const FOutputDevice&) = default;
	FOutputDevice& operator=(const FOutputDevice&) = default;
	virtual ~FOutputDevice();

	virtual void Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category) = 0;
	virtual void Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category, double Time)
	{
		(void)Time;
		Serialize(Message, Verbosity, Category);
	}
	virtual void Flush() {}
	virtual void TearDown() {}
	// Devices that lock for themselves may be fed from any thread.
	virtual bool CanBeUsedOnAnyThread() const { return false; }

	void Log(const TCHAR* Message) { Serialize(Message, ELogVerbosity::Log, NAME_None); }
	void Log(const FString& Message) { Log(*Message); }
	void Log(ELogVerbosity::Type Verbosity, const TCHAR* Message) { Serialize(Message, Verbosity, NAME_None); }
	void Log(ELogVerbosity::Type Verbosity, const FString& Message) { Serialize(*Message, Verbosity, NAME_None); }
	void Log(const FName& Category, ELogVerbosity::Type Verbosity, const FString& Message) { Serialize(*Message, Verbosity, Category); }

	template <typename... Types>
	void Logf(const TCHAR* Format, Types... Args)
	{
		Log(FString::Printf(Format, Args...));
	}
	template <typename... Types>
	void Logf(ELogVerbosity::Type Verbosity, const TCHAR* Format, Types... Args)
	{
		Log(Verbosity, FString::Printf(Format, Args...));
	}
};

struct CORE_API FOutputDeviceHelper
{
	// "Category: Verbosity: Message"; the verbosity is left out for Log lines and the category for
	// NAME_None, as console and log-file lines read.
	static FString FormatLogLine(ELogVerbosity::Type Verbosity, const FName& Category, const TCHAR* Message);
};
