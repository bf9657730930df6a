#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "HAL/PlatformMisc.h"
#include "Templates/UniquePtr.h"

// Named events as Windows keeps them in the "Local\" namespace, for marking that a process of the
// user is in a given state (for instance, that one interactive editor runs).
//
// An event exists while any process holds a handle to it; a process's death lets go of its handles.
// Only existence is modelled: events are created manual-reset and non-signalled, and nothing here
// signals or waits on them.
//
// Model: one lock file per name in the user's private folder ("$XDG_RUNTIME_DIR/engine-named-objects", or
// "/tmp/engine-named-objects-<uid>" without it); a handle is a shared flock on that file, and "exists" means
// someone holds the lock. "Local\" is per user here (Windows scopes it to the logon session).
// "Global\" names live beside "Local\" ones under their own prefix; a name without a prefix is a
// "Local\" name. Names are case-sensitive, as Windows object names are; the prefix is not.
// Failures report Win32 error numbers (HAL/PlatformMisc.h).
class CORE_API FPlatformNamedEvent
{
public:
	// OpenEvent(SYNCHRONIZE): a handle to an existing event, or null with ERROR_FILE_NOT_FOUND (2).
	static TUniquePtr<FPlatformNamedEvent> Open(const TCHAR* Name, uint32& OutError);

	// CreateEvent(manual reset, not signalled): a handle to the event, made when missing. When it
	// already existed the handle is still returned and OutError is ERROR_ALREADY_EXISTS (183);
	// otherwise OutError is ERROR_SUCCESS. Null on failure: ERROR_INVALID_NAME (123) for an empty
	// name, ERROR_PATH_NOT_FOUND (3) for a "\" after the prefix, or the folder's error.
	static TUniquePtr<FPlatformNamedEvent> Create(const TCHAR* Name, uint32& OutError);

	// Whether any process holds the event (the Open test without keeping the handle).
	static bool Exists(const TCHAR* Name);

	// Closing the handle (destroying it) lets go of the event.
	~FPlatformNamedEvent();

	FPlatformNamedEvent(const FPlatformNamedEvent&) = delete;
	FPlatformNamedEvent& operator=(const FPlatformNamedEvent&) = delete;

	const FString& GetName() const { return Name; }

private:
	FPlatformNamedEvent(FString InName, int InFd) : Name(MoveTemp(InName)), Fd(InFd) {}

	static TUniquePtr<FPlatformNamedEvent> OpenOrCreate(const TCHAR* Name, bool bCreate, uint32& OutError);

	FString Name;
	int Fd = -1;
};
