/*
 * Delivers each log line to a list of output devices through one process-wide redirector, which
 * starts with the console attached. The redirector calls devices while holding a recursive mutex,
 * so a device may log or change the list from inside Serialize. It stores raw pointers and does
 * not own the devices: whoever adds one must remove it before destroying it. The console and file
 * devices share one line format and write it as UTF-8.
 */
#include "Misc/OutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"

#include "Containers/StringConv.h"
#include "Logging/CoreLogCategories.h"
#include "Misc/Parse.h"

#include <atomic>
#include <cstdio>
#include <string>

FOutputDevice::~FOutputDevice() = default;

// A warning "x" in LogInit becomes "LogInit: Warning: x"; at Log level it is just "LogInit: x". A
// None category is left out, and a null message counts as empty.
FString FOutputDeviceHelper::FormatLogLine(ELogVerbosity::Type Verbosity, const FName& Category, const TCHAR* Message)
{
	FString Line;
	if (!Category.IsNone())
	{
		Line += Category.ToString();
		Line += TEXT(": ");
	}
	const ELogVerbosity::Type Level = static_cast<ELogVerbosity::Type>(Verbosity & ELogVerbosity::VerbosityMask);
	if (Level != ELogVerbosity::Log && Level != ELogVerbosity::NoLogging)
	{
		Line += ToString(Level);
		Line += TEXT(": ");
	}
	Line += Message ? Message : TEXT("");
	return Line;
}

namespace
{
	// Muting silences only the console device; other devices still receive every line.
	std::atomic<bool> GConsoleMuted{false};

	void WriteUtf8Line(std::FILE* Stream, const FString& Line)
	{
		const FTCHARToUTF8 Utf8(*Line, Line.Len());
		std::fwrite(Utf8.Get(), 1, static_cast<size_t>(Utf8.Length()), Stream);
		std::fputc('\n', Stream);
	}

	class FOutputDeviceConsole final : public FOutputDevice
	{
	public:
		void Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			if (GConsoleMuted.load(std::memory_order_relaxed))
			{
				return;
			}
			WriteUtf8Line(stdout, FOutputDeviceHelper::FormatLogLine(Verbosity, Category, Message));
		}
		void Flush() override { std::fflush(stdout); }
		bool CanBeUsedOnAnyThread() const override { return true; }
	};

	FOutputDeviceConsole& GetConsole()
	{
		static FOutputDeviceConsole* Console = new FOutputDeviceConsole();
		return *Console;
	}
}

FOutputDeviceRedirector::FOutputDeviceRedirector() = default;
FOutputDeviceRedirector::~FOutputDeviceRedirector() = default;

void FOutputDeviceRedirector::AddOutputDevice(FOutputDevice* Device)
{
	if (!Device)
	{
		return;
	}
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	// Adding a device twice keeps one entry, so it gets each line once and a single removal
	// detaches it.
	Devices.AddUnique(Device);
}

void FOutputDeviceRedirector::RemoveOutputDevice(FOutputDevice* Device)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	Devices.Remove(Device);
}

bool FOutputDeviceRedirector::IsRedirectingTo(FOutputDevice* Device) const
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	return Devices.Contains(Device);
}

void FOutputDeviceRedirector::Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category)
{
	Serialize(Message, Verbosity, Category, -1.0);
}

void FOutputDeviceRedirector::Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category, double Time)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	// A device may add or remove devices while it serializes; walk a copy.
	const TArray<FOutputDevice*> Snapshot = Devices;
	for (FOutputDevice* Device : Snapshot)
	{
		// An earlier device in this pass may have removed this one and destroyed it, so the live
		// list is checked before the pointer is used. Other threads cannot remove a device
		// mid-pass, because the lock is held throughout.
		if (Devices.Contains(Device))
		{
			Device->Serialize(Message, Verbosity, Category, Time);
		}
	}
}

void FOutputDeviceRedirector::Flush()
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	// This walks the live list, not a copy, so a device must not add or remove devices from its
	// Flush.
	for (FOutputDevice* Device : Devices)
	{
		Device->Flush();
	}
}

void FOutputDeviceRedirector::TearDown()
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	const TArray<FOutputDevice*> Snapshot = Devices;
	// Emptied before the devices close, so a line logged from their TearDown goes nowhere instead
	// of to a half-closed device. The console is detached as well and is not added back by Get.
	Devices.Reset();
	for (FOutputDevice* Device : Snapshot)
	{
		Device->Flush();
		Device->TearDown();
	}
}

FOutputDevice* FOutputDeviceRedirector::GetConsoleDevice()
{
	return &GetConsole();
}

void FOutputDeviceRedirector::SetConsoleMuted(bool bMuted)
{
	GConsoleMuted.store(bMuted, std::memory_order_relaxed);
}

bool FOutputDeviceRedirector::IsConsoleMuted()
{
	return GConsoleMuted.load(std::memory_order_relaxed);
}

FOutputDeviceRedirector* FOutputDeviceRedirector::Get()
{
	// Never destroyed: other libraries may log during static destruction.
	static FOutputDeviceRedirector* Redirector = []
	{
		FOutputDeviceRedirector* Result = new FOutputDeviceRedirector();
		Result->AddOutputDevice(&GetConsole());
		return Result;
	}();
	return Redirector;
}

// This initializer makes sure the redirector exists once this file's statics are set up; code that
// runs earlier can call Get, which creates it on first use.
FOutputDeviceRedirector* GLog = FOutputDeviceRedirector::Get();

FOutputDeviceFile::FOutputDeviceFile(const FString& InFilename, bool bAppend)
	: Filename(InFilename)
{
	const FTCHARToUTF8 Path(*Filename, Filename.Len());
	const std::string PathText(Path.Get(), static_cast<size_t>(Path.Length()));
	// Without bAppend an existing file is emptied. A failed open leaves File null, and Serialize
	// then drops its lines.
	File = std::fopen(PathText.c_str(), bAppend ? "ab" : "wb");
}

FOutputDeviceFile::~FOutputDeviceFile()
{
	TearDown();
}

void FOutputDeviceFile::Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category)
{
	std::lock_guard<std::mutex> Lock(Mutex);
	if (!File)
	{
		return;
	}
	WriteUtf8Line(File, FOutputDeviceHelper::FormatLogLine(Verbosity, Category, Message));
	// Each line is handed to the system at once, so a crash right after it does not lose it in the
	// stream's buffer.
	std::fflush(File);
}

void FOutputDeviceFile::Flush()
{
	std::lock_guard<std::mutex> Lock(Mutex);
	if (File)
	{
		std::fflush(File);
	}
}

void FOutputDeviceFile::TearDown()
{
	std::lock_guard<std::mutex> Lock(Mutex);
	if (File)
	{
		std::fclose(File);
		// Lets TearDown run twice, as it does when the redirector closes the device and the
		// destructor follows.
		File = nullptr;
	}
}

// Null means either that no path was given or that the file could not be opened; only the second
// logs a warning. On success the device is already attached, and since its destructor does not
// detach it, the caller must remove it before deleting it.
FOutputDeviceFile* FOutputDeviceFile::OpenAbsLogFromCommandLine(const TCHAR* CommandLine)
{
	FString Path;
	if (!CommandLine || !FParse::Value(CommandLine, TEXT("ABSLOG="), Path) || Path.IsEmpty())
	{
		return nullptr;
	}
	FOutputDeviceFile* Device = new FOutputDeviceFile(Path);
	if (!Device->IsOpen())
	{
		delete Device;
		UE_LOG(LogInit, Warning, TEXT("Could not open the log file %s"), *Path);
		return nullptr;
	}
	FOutputDeviceRedirector::Get()->AddOutputDevice(Device);
	return Device;
}
