#pragma once

#include "CoreTypes.h"

// Process-wide run state. Launch code sets these once; tests set them per test (and restore them).

// True in the editor (also while playing in the editor).
extern CORE_API bool GIsEditor;
// True while a play-in-editor world runs.
extern CORE_API bool GIsPlayInEditorWorld;
extern CORE_API bool PRIVATE_GIsRunningCommandlet;
extern CORE_API bool PRIVATE_GIsRunningDedicatedServer;

FORCEINLINE bool IsRunningCommandlet() { return PRIVATE_GIsRunningCommandlet; }
FORCEINLINE bool IsRunningDedicatedServer() { return PRIVATE_GIsRunningDedicatedServer; }
CORE_API void SetIsRunningCommandlet(bool bValue);
CORE_API void SetIsRunningDedicatedServer(bool bValue);

// The game thread is the thread that loaded Core, unless launch code or a test names another.
extern CORE_API uint32 GGameThreadId;
CORE_API bool IsInGameThread();

// An orderly engine exit: recorded, never carried out here. The engine loop (and tests) poll
// IsEngineExitRequested. It also reports exits recorded through FPlatformMisc::RequestExit and
// RequestExitWithStatus.
CORE_API void RequestEngineExit(const TCHAR* ReasonString);
CORE_API bool IsEngineExitRequested();
// Clears both records (tests).
CORE_API void ResetEngineExitRequest();
