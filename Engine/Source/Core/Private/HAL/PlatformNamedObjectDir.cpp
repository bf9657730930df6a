/*
 * Finds or makes the folder that holds a user's named objects and turns object names into file
 * names within it. GetNamedObjectDir picks the path and EnsurePrivateDir vets it on each call, so
 * a folder whose owner or mode has changed since is refused.
 */
#include "HAL/PlatformNamedObjectDir.h"

#include "Containers/StringConv.h"
#include "HAL/PlatformMisc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace UE::Core::Private
{
	namespace
	{
		bool EnsurePrivateDir(const std::string& Dir, uint32& OutError)
		{
			if (mkdir(Dir.c_str(), 0700) != 0 && errno != EEXIST)
			{
				OutError = ERROR_PATH_NOT_FOUND;
				return false;
			}
			struct stat Info;
			// lstat does not follow a link, so a link fails the folder test below even when it
			// points to a proper folder.
			if (lstat(Dir.c_str(), &Info) != 0)
			{
				OutError = ERROR_PATH_NOT_FOUND;
				return false;
			}
			// A folder someone else made (or a link planted in /tmp) must not hold our objects.
			if (!S_ISDIR(Info.st_mode) || Info.st_uid != geteuid() || (Info.st_mode & 077) != 0)
			{
				OutError = ERROR_ACCESS_DENIED;
				return false;
			}
			return true;
		}
	}

	bool GetNamedObjectDir(std::string& OutDir, uint32& OutError)
	{
		const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
		std::string Dir;
		// An unset, empty or relative value falls back to /tmp.
		if (Runtime != nullptr && Runtime[0] == '/')
		{
			Dir = std::string(Runtime) + "/engine-named-objects";
		}
		else
		{
			Dir = "/tmp/engine-named-objects-" + std::to_string(static_cast<unsigned long>(geteuid()));
		}
		if (!EnsurePrivateDir(Dir, OutError))
		{
			return false;
		}
		OutDir = Dir;
		OutError = 0;
		return true;
	}

	std::string NamedObjectFileName(const char* Kind, const FString& Name)
	{
		const FTCHARToUTF8 Utf8(*Name, Name.Len());
		uint64 Hash = 14695981039346656037ull;
		for (int32 Index = 0; Index < Utf8.Length(); ++Index)
		{
			// The cast stops a signed char from spreading its sign bit over the upper hash bits.
			Hash ^= static_cast<uint8>(Utf8.Get()[Index]);
			Hash *= 1099511628211ull;
		}
		// Sixteen zero-padded hex digits and the terminator.
		char Text[17];
		std::snprintf(Text, sizeof(Text), "%016llx", static_cast<unsigned long long>(Hash));
		return std::string(Kind) + "-" + Text;
	}
}
