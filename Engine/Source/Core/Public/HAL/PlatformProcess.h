#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/Function.h"

// The running process and the operating system's process services.
//
// Identity: the process id, the executable and the folders derived from it. Tests (and launch code)
// may replace each answer; an empty override falls back to the real value again.
struct CORE_API FPlatformProcess
{
	// ---- Identity ----

	static uint32 GetCurrentProcessId();
	static void SetCurrentProcessIdOverride(uint32 ProcessId); // 0 restores the real id

	// Full path of the running executable, with "/" separators.
	static const TCHAR* ExecutablePath();
	static void SetExecutablePathOverride(const TCHAR* Path);

	// Folder of the executable, ending in "/". Relative paths are made full against it.
	static const TCHAR* BaseDir();
	static void SetBaseDir(const TCHAR* Directory);

	// The user's documents folder and the per-user settings folder, each ending in "/".
	static const TCHAR* UserDir();
	static void SetUserDir(const TCHAR* Directory);
	static const TCHAR* UserSettingsDir();
	static void SetUserSettingsDir(const TCHAR* Directory);

	// Waits for the given time. The clock owner may route waits through a hook (a virtual clock
	// advances instead of blocking); without a hook the thread really sleeps.
	static void Sleep(float Seconds);
	static void SetSleepHook(TFunction<void(float)> Hook);
};
