#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Misc/OutputDevice.h"

#include <cstdio>
#include <mutex>

// Fans every line out to the registered devices, in registration order. Lines are delivered at
// once on the calling thread, under one lock, so devices see a single ordered stream.
class CORE_API FOutputDeviceRedirector : public FOutputDevice
{
public:
	FOutputDeviceRedirector();
	~FOutputDeviceRedirector() override;

	void AddOutputDevice(FOutputDevice* Device);
	void RemoveOutputDevice(FOutputDevice* Device);
	bool IsRedirectingTo(FOutputDevice* Device) const;

	void Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category) override;
	void Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category, double Time) override;
	void Flush() override;
	void TearDown() override;
	bool CanBeUsedOnAnyThread() const override { return true; }

	// The console device that GLog starts with (standard output). Tests mute it while they
	// capture expected errors.
	static FOutputDevice* GetConsoleDevice();
	static void SetConsoleMuted(bool bMuted);
	static bool IsConsoleMuted();

	static FOutputDeviceRedirector* Get();

private:
	mutable std::recursive_mutex Mutex;
	TArray<FOutputDevice*> Devices;
};

// Writes every line to a file (UTF-8, one line each, flushed as it is logged). The launch code opens
// it for -ABSLOG=<file>.
class CORE_API FOutputDeviceFile : public FOutputDevice
{
public:
	explicit FOutputDeviceFile(const FString& InFilename, bool bAppend = false);
	~FOutputDeviceFile() override;

	// Opens the file named by -ABSLOG=<file> on the command line and adds it to GLog, so that every
	// line from then on is mirrored there. nullptr when the switch is absent or the file cannot be
	// opened (a warning says which). The caller owns the device.
	static FOutputDeviceFile* OpenAbsLogFromCommandLine(const TCHAR* CommandLine);

	bool IsOpen() const { return File != nullptr; }
	const FString& GetFilename() const { return Filename; }

	void Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category) override;
	void Flush() override;
	void TearDown() override;
	bool CanBeUsedOnAnyThread() const override { return true; }

private:
	FString Filename;
	std::FILE* File = nullptr;
	std::mutex Mutex;
};

// The engine's log: every UE_LOG line goes here.
extern CORE_API FOutputDeviceRedirector* GLog;
