/*
 * Answers questions about the running process and its folders, and sleeps or opens addresses and
 * folders for it. Overrides, cached paths and hooks share one FIdentity guarded by one mutex. The
 * path getters fill an empty entry on first use and keep it, so a setter given null or an empty
 * string brings the default back. Sleep, LaunchURL and ExploreFolder copy their hook under the
 * lock and call it after release, falling back to the real action when none is set.
 */
#include "HAL/PlatformProcess.h"

#include "Containers/StringConv.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
	std::mutex& IdentityMutex()
	{
		// Built on first use, so code running during static initialisation can call these
		// functions too.
		static std::mutex Mutex;
		return Mutex;
	}

	struct FIdentity
	{
		uint32 ProcessIdOverride = 0;
		FString ExecutablePath;
		FString BaseDir;
		FString UserDir;
		FString UserSettingsDir;
		TFunction<void(float)> SleepHook;
		TFunction<void(const FString&)> LaunchURLHook;
		TFunction<void(const FString&)> ExploreFolderHook;
	};

	// The reference leads to shared state, so callers must hold IdentityMutex for as long as they
	// use it.
	FIdentity& Identity()
	{
		static FIdentity Value;
		return Value;
	}

	FString WithTrailingSlash(const TCHAR* Directory)
	{
		FString Result(Directory ? Directory : TEXT(""));
		Result.ReplaceCharInline(TEXT('\\'), TEXT('/'));
		// "Data\Logs" becomes "Data/Logs/", but an empty path stays empty, since a lone slash
		// would mean the root and hide the "not set" state.
		if (!Result.IsEmpty() && !Result.EndsWith(TEXT("/")))
		{
			Result += TEXT('/');
		}
		return Result;
	}

	FString RealExecutablePath()
	{
		char Buffer[PATH_MAX + 1];
		const ssize_t Length = readlink("/proc/self/exe", Buffer, PATH_MAX);
		if (Length <= 0)
		{
			return FString();
		}
		// readlink writes no terminator; the buffer has one byte more than the limit passed to it,
		// so this index is always inside.
		Buffer[Length] = 0;
		return FString(reinterpret_cast<const UTF8CHAR*>(Buffer));
	}

	FString HomeDir()
	{
		const char* Home = std::getenv("HOME");
		// The temporary FString lives until the whole expression ends, long enough for
		// WithTrailingSlash to copy its text.
		return WithTrailingSlash(Home ? *FString(reinterpret_cast<const UTF8CHAR*>(Home)) : TEXT("/tmp"));
	}

	FString DirectoryOf(const FString& FilePath)
	{
		int32 Slash = INDEX_NONE;
		if (!FilePath.FindLastChar(TEXT('/'), Slash))
		{
			return FString(TEXT("./"));
		}
		// Keeps the slash: "/opt/app/Game" gives "/opt/app/".
		return FilePath.Left(Slash + 1);
	}
}

uint32 FPlatformProcess::GetCurrentProcessId()
{
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	// An override of 0 stands for none.
	return Identity().ProcessIdOverride != 0 ? Identity().ProcessIdOverride : static_cast<uint32>(getpid());
}

void FPlatformProcess::SetCurrentProcessIdOverride(uint32 ProcessId)
{
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	Identity().ProcessIdOverride = ProcessId;
}

const TCHAR* FPlatformProcess::ExecutablePath()
{
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	if (Identity().ExecutablePath.IsEmpty())
	{
		Identity().ExecutablePath = RealExecutablePath();
	}
	// Points into the stored string, so it is good only until SetExecutablePathOverride replaces
	// that string; the folder getters below follow the same rule.
	return *Identity().ExecutablePath;
}

void FPlatformProcess::SetExecutablePathOverride(const TCHAR* Path)
{
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	Identity().ExecutablePath = Path ? FString(Path) : FString();
	Identity().ExecutablePath.ReplaceCharInline(TEXT('\\'), TEXT('/'));
}

const TCHAR* FPlatformProcess::BaseDir()
{
	// Called before the lock is taken: ExecutablePath locks the same mutex, which is not
	// recursive, so calling it from inside would deadlock.
	FString Executable = ExecutablePath();
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	// Derived once and then kept, so an executable path override has to come before the first call
	// to have an effect here.
	if (Identity().BaseDir.IsEmpty())
	{
		Identity().BaseDir = DirectoryOf(Executable);
	}
	return *Identity().BaseDir;
}

void FPlatformProcess::SetBaseDir(const TCHAR* Directory)
{
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	Identity().BaseDir = WithTrailingSlash(Directory);
}

const TCHAR* FPlatformProcess::UserDir()
{
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	if (Identity().UserDir.IsEmpty())
	{
		Identity().UserDir = HomeDir() + TEXT("Documents/");
	}
	return *Identity().UserDir;
}

void FPlatformProcess::SetUserDir(const TCHAR* Directory)
{
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	Identity().UserDir = WithTrailingSlash(Directory);
}

const TCHAR* FPlatformProcess::UserSettingsDir()
{
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	if (Identity().UserSettingsDir.IsEmpty())
	{
		const char* ConfigHome = std::getenv("XDG_CONFIG_HOME");
		// A variable that is set but empty counts as unset.
		Identity().UserSettingsDir = ConfigHome && *ConfigHome
			? WithTrailingSlash(*FString(reinterpret_cast<const UTF8CHAR*>(ConfigHome)))
			: HomeDir() + TEXT(".config/");
	}
	return *Identity().UserSettingsDir;
}

void FPlatformProcess::SetUserSettingsDir(const TCHAR* Directory)
{
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	Identity().UserSettingsDir = WithTrailingSlash(Directory);
}

void FPlatformProcess::Sleep(float Seconds)
{
	TFunction<void(float)> Hook;
	{
		std::lock_guard<std::mutex> Lock(IdentityMutex());
		// Copied out so that the hook runs unlocked: it may take long or call back into this class
		// without blocking other threads.
		Hook = Identity().SleepHook;
	}
	if (Hook)
	{
		Hook(Seconds);
		return;
	}
	// Zero and negative times return at once; a hook, in contrast, is given them unchanged.
	if (Seconds > 0.0f)
	{
		std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
	}
}

void FPlatformProcess::SetSleepHook(TFunction<void(float)> Hook)
{
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	Identity().SleepHook = MoveTemp(Hook);
}

void FPlatformProcess::LaunchURL(const TCHAR* URL, const TCHAR* Parms, FString* Error)
{
	FString Address = URL != nullptr ? FString(URL) : FString();
	if (Parms != nullptr && *Parms != 0)
	{
		Address += TEXT(" ") + FString(Parms);
	}
	const bool bWeb = Address.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase) || Address.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase);
	// A quote inside the address would end the quoted argument built below and let the rest pass
	// as further arguments. The check comes before the hook, so a hook also sees only accepted
	// addresses.
	if (!bWeb || Address.Contains(TEXT("\"")))
	{
		if (Error != nullptr)
		{
			*Error = TEXT("Only http and https addresses can be opened: ") + Address;
		}
		return;
	}
	TFunction<void(const FString&)> Hook;
	{
		std::lock_guard<std::mutex> Lock(IdentityMutex());
		Hook = Identity().LaunchURLHook;
	}
	if (Hook)
	{
		Hook(Address);
		return;
	}
	// The desktop's opener, detached; quoted so that the address stays one argument.
	const FString Quoted = TEXT("\"") + Address + TEXT("\"");
	FProcHandle Opener = CreateProc(TEXT("xdg-open"), *Quoted, true, false, false, nullptr, 0, nullptr, nullptr);
	// Reports only that the opener could not be started; what it does with the address afterwards
	// is not waited for.
	if (!Opener.IsValid() && Error != nullptr)
	{
		*Error = TEXT("No program could open ") + Address;
	}
}

void FPlatformProcess::SetLaunchURLHook(TFunction<void(const FString&)> Hook)
{
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	Identity().LaunchURLHook = MoveTemp(Hook);
}

void FPlatformProcess::ExploreFolder(const TCHAR* FilePath)
{
	FString Folder = FilePath != nullptr ? FString(FilePath) : FString();
	Folder.ReplaceCharInline(TEXT('\\'), TEXT('/'));
	struct stat Status;
	// A path that does not exist is ignored without any report.
	if (Folder.IsEmpty() || stat(TCHAR_TO_UTF8(*Folder), &Status) != 0)
	{
		return;
	}
	if (!S_ISDIR(Status.st_mode))
	{
		int32 Slash = INDEX_NONE;
		// For a file the folder holding it is shown: "/data/logs/run.txt" gives "/data/logs". A
		// bare file name, or a file directly under the root, leaves an empty string and nothing is
		// opened.
		Folder = Folder.FindLastChar(TEXT('/'), Slash) ? Folder.Left(Slash) : FString();
		if (Folder.IsEmpty() || stat(TCHAR_TO_UTF8(*Folder), &Status) != 0 || !S_ISDIR(Status.st_mode))
		{
			return;
		}
	}
	TFunction<void(const FString&)> Hook;
	{
		std::lock_guard<std::mutex> Lock(IdentityMutex());
		Hook = Identity().ExploreFolderHook;
	}
	if (Hook)
	{
		Hook(Folder);
		return;
	}
	// Same quoting rule as in LaunchURL, but tested after the hook, which may therefore receive
	// such a folder.
	if (Folder.Contains(TEXT("\"")))
	{
		return;
	}
	// A folder given to the desktop's opener shows in the file browser.
	CreateProc(TEXT("xdg-open"), *(TEXT("\"") + Folder + TEXT("\"")), true, false, false, nullptr, 0, nullptr, nullptr);
}

void FPlatformProcess::SetExploreFolderHook(TFunction<void(const FString&)> Hook)
{
	std::lock_guard<std::mutex> Lock(IdentityMutex());
	// An empty Hook brings the desktop's opener back.
	Identity().ExploreFolderHook = MoveTemp(Hook);
}
