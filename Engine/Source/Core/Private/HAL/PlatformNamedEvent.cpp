/*
 * Represents a named event by locks on files: a name exists as long as some handle keeps a shared
 * flock on its lock file. OpenOrCreate splits the name, finds the user's object folder, takes an
 * exclusive lock on a guard file, and under that guard tests for other handles before taking its
 * own shared lock. Open and Create differ only in whether a new name may come into being and in
 * the code reported for one that exists. The kernel drops the lock once the descriptor is closed,
 * so an event also ends with its last process.
 */
#include "HAL/PlatformNamedEvent.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedObjectDir.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
	bool StartsWithIgnoringCase(const FString& Text, const TCHAR* Prefix)
	{
		return Text.StartsWith(Prefix, ESearchCase::IgnoreCase);
	}

	// The namespace and the name within it ("Local", "X" for "Local\X" and "X").
	bool SplitEventName(const TCHAR* RawName, FString& OutQualified, uint32& OutError)
	{
		const FString Name(RawName != nullptr ? RawName : TEXT(""));
		FString Space = TEXT("Local");
		FString Rest = Name;
		if (StartsWithIgnoringCase(Name, TEXT("Local\\")))
		{
			Rest = Name.Mid(6);
		}
		else if (StartsWithIgnoringCase(Name, TEXT("Global\\")))
		{
			Space = TEXT("Global");
			Rest = Name.Mid(7);
		}
		// Catches a null or empty name and also a bare prefix such as "Global\".
		if (Rest.IsEmpty())
		{
			OutError = ERROR_INVALID_NAME;
			return false;
		}
		int32 Backslash = INDEX_NONE;
		// No deeper path is accepted: "Local\A\B" leaves "A\B" here and is refused.
		if (Rest.FindChar(TEXT('\\'), Backslash))
		{
			OutError = ERROR_PATH_NOT_FOUND;
			return false;
		}
		// The prefix is matched in any case and written back in one spelling, but the rest keeps
		// its case: "local\Job" and "Job" meet as "Local\Job", while "job" is another event.
		OutQualified = Space + TEXT("\\") + Rest;
		return true;
	}

	int FlockRetrying(int Fd, int Operation)
	{
		int Result;
		do
		{
			Result = flock(Fd, Operation);
		} while (Result != 0 && errno == EINTR);
		return Result;
	}

	// Serialises the look-and-take steps of every process on one name, so that two creators
	// cannot both see the event as new.
	class FNameGuard
	{
	public:
		explicit FNameGuard(const std::string& Path)
		{
			Fd = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
			if (Fd >= 0 && FlockRetrying(Fd, LOCK_EX) != 0)
			{
				close(Fd);
				Fd = -1;
			}
		}
		~FNameGuard()
		{
			if (Fd >= 0)
			{
				close(Fd);
			}
		}
		bool IsHeld() const { return Fd >= 0; }

	private:
		int Fd = -1;
	};
}

TUniquePtr<FPlatformNamedEvent> FPlatformNamedEvent::OpenOrCreate(const TCHAR* RawName, bool bCreate, uint32& OutError)
{
	FString Qualified;
	if (!SplitEventName(RawName, Qualified, OutError))
	{
		return nullptr;
	}
	std::string Dir;
	if (!UE::Core::Private::GetNamedObjectDir(Dir, OutError))
	{
		return nullptr;
	}
	const std::string Base = Dir + "/" + UE::Core::Private::NamedObjectFileName("event", Qualified);
	FNameGuard Guard(Base + ".guard");
	if (!Guard.IsHeld())
	{
		OutError = FPlatformMisc::ErrnoToWin32Error(errno);
		return nullptr;
	}
	const int Fd = open((Base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (Fd < 0)
	{
		OutError = FPlatformMisc::ErrnoToWin32Error(errno);
		return nullptr;
	}
	// Under the guard nobody holds the lock exclusively, so an exclusive try succeeds exactly when
	// no handle to the event is open anywhere.
	const bool bExisted = FlockRetrying(Fd, LOCK_EX | LOCK_NB) != 0;
	// Closing Fd gives up the exclusive lock just won, so a failed Open does not leave the name
	// looking taken.
	if (!bExisted && !bCreate)
	{
		close(Fd);
		OutError = ERROR_FILE_NOT_FOUND;
		return nullptr;
	}
	// flock does not convert a lock atomically; the guard, still held here, keeps another creator
	// out of the gap.
	if (FlockRetrying(Fd, LOCK_SH) != 0)
	{
		OutError = FPlatformMisc::ErrnoToWin32Error(errno);
		close(Fd);
		return nullptr;
	}
	// ERROR_ALREADY_EXISTS comes with a valid handle, so callers of Create must judge failure by
	// the pointer.
	OutError = bExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
	return TUniquePtr<FPlatformNamedEvent>(new FPlatformNamedEvent(Qualified, Fd));
}

TUniquePtr<FPlatformNamedEvent> FPlatformNamedEvent::Open(const TCHAR* Name, uint32& OutError)
{
	TUniquePtr<FPlatformNamedEvent> Event = OpenOrCreate(Name, false, OutError);
	if (Event)
	{
		OutError = ERROR_SUCCESS;
	}
	return Event;
}

TUniquePtr<FPlatformNamedEvent> FPlatformNamedEvent::Create(const TCHAR* Name, uint32& OutError)
{
	return OpenOrCreate(Name, true, OutError);
}

bool FPlatformNamedEvent::Exists(const TCHAR* Name)
{
	uint32 Error = 0;
	return Open(Name, Error).IsValid();
}

FPlatformNamedEvent::~FPlatformNamedEvent()
{
	if (Fd >= 0)
	{
		close(Fd);
	}
}
