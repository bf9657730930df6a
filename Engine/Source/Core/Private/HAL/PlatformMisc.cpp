#include "HAL/PlatformMisc.h"

#include "Containers/StringConv.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/statvfs.h>

namespace
{
	struct FDiskSpaceOverride
	{
		bool bActive = false;
		uint64 Total = 0;
		uint64 Free = 0;
	};

	std::mutex& MiscMutex()
	{
		static std::mutex Mutex;
		return Mutex;
	}

	FDiskSpaceOverride GDiskSpaceOverride;
	FPlatformExitRequest GExitRequest;
}

bool FPlatformMisc::GetDiskTotalAndFreeSpace(const FString& InPath, uint64& TotalNumberOfBytes, uint64& NumberOfFreeBytes)
{
	{
		std::lock_guard<std::mutex> Lock(MiscMutex());
		if (GDiskSpaceOverride.bActive)
		{
			TotalNumberOfBytes = GDiskSpaceOverride.Total;
			NumberOfFreeBytes = GDiskSpaceOverride.Free;
			return true;
		}
	}

	FString SystemPath = InPath;
	SystemPath.ReplaceCharInline(TEXT('\\'), TEXT('/'));
	struct statvfs Info;
	if (statvfs(FTCHARToUTF8(*SystemPath).Get(), &Info) != 0)
	{
		return false;
	}
	TotalNumberOfBytes = static_cast<uint64>(Info.f_blocks) * Info.f_frsize;
	NumberOfFreeBytes = static_cast<uint64>(Info.f_bavail) * Info.f_frsize;
	return true;
}

void FPlatformMisc::SetDiskTotalAndFreeSpaceOverride(uint64 TotalNumberOfBytes, uint64 NumberOfFreeBytes)
{
	std::lock_guard<std::mutex> Lock(MiscMutex());
	GDiskSpaceOverride = {true, TotalNumberOfBytes, NumberOfFreeBytes};
}

void FPlatformMisc::ClearDiskTotalAndFreeSpaceOverride()
{
	std::lock_guard<std::mutex> Lock(MiscMutex());
	GDiskSpaceOverride = {};
}

FString FPlatformMisc::GetEnvironmentVariable(const TCHAR* VariableName)
{
	std::lock_guard<std::mutex> Lock(MiscMutex());
	const char* Value = std::getenv(FTCHARToUTF8(VariableName).Get());
	return Value ? FString(reinterpret_cast<const UTF8CHAR*>(Value)) : FString();
}

void FPlatformMisc::SetEnvironmentVar(const TCHAR* VariableName, const TCHAR* Value)
{
	std::lock_guard<std::mutex> Lock(MiscMutex());
	const FTCHARToUTF8 Name(VariableName);
	if (Value == nullptr || *Value == 0)
	{
		unsetenv(Name.Get());
		return;
	}
	setenv(Name.Get(), FTCHARToUTF8(Value).Get(), 1);
}

void FPlatformMisc::RequestExit(bool bForce)
{
	std::lock_guard<std::mutex> Lock(MiscMutex());
	GExitRequest.bRequested = true;
	GExitRequest.bForce = GExitRequest.bForce || bForce;
}

void FPlatformMisc::RequestExitWithStatus(bool bForce, uint8 ReturnCode)
{
	std::lock_guard<std::mutex> Lock(MiscMutex());
	GExitRequest.bRequested = true;
	GExitRequest.bForce = GExitRequest.bForce || bForce;
	GExitRequest.ReturnCode = ReturnCode;
}

FPlatformExitRequest FPlatformMisc::GetExitRequest()
{
	std::lock_guard<std::mutex> Lock(MiscMutex());
	return GExitRequest;
}

void FPlatformMisc::ResetExitRequest()
{
	std::lock_guard<std::mutex> Lock(MiscMutex());
	GExitRequest = {};
}

uint32 FPlatformMisc::ErrnoToWin32Error(int ErrnoValue)
{
	switch (ErrnoValue)
	{
	case 0: return ERROR_SUCCESS;
	case ENOENT: return ERROR_FILE_NOT_FOUND;
	case ENOTDIR: return ERROR_PATH_NOT_FOUND;
	case EMFILE:
	case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
	case EACCES:
	case EPERM:
	case EISDIR: return ERROR_ACCESS_DENIED;
	case EBADF: return ERROR_INVALID_HANDLE;
	case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
	case EXDEV: return ERROR_NOT_SAME_DEVICE;
	case EROFS: return ERROR_WRITE_PROTECT;
	case EBUSY:
	case ETXTBSY: return ERROR_SHARING_VIOLATION;
	case ENOTSUP: return ERROR_NOT_SUPPORTED;
	case EEXIST: return ERROR_FILE_EXISTS;
	case EINVAL: return ERROR_INVALID_PARAMETER;
	case EPIPE: return ERROR_BROKEN_PIPE;
	case ENOSPC:
	case EDQUOT:
	case EFBIG: return ERROR_DISK_FULL;
	case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
	case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
	case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
	case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
	case EIO: return ERROR_IO_DEVICE;
	case EINTR:
	case ECANCELED: return ERROR_OPERATION_ABORTED;
	default: return ERROR_GEN_FAILURE;
	}
}
