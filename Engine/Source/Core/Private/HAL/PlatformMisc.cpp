/*
 * Answers platform queries on top of POSIX calls and CPUID. One mutex guards the disk space
 * override, the exit request and the environment calls made through this class. Exit requests are
 * only recorded here, for other code to poll through GetExitRequest. Error translation and CPU
 * feature lookup use no shared mutable state and skip that mutex.
 */
#include "HAL/PlatformMisc.h"

#include "Containers/StringConv.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/statvfs.h>

#if PLATFORM_CPU_X86_FAMILY
#include <cpuid.h>
#endif

namespace
{
	struct FDiskSpaceOverride
	{
		// Separate from the sizes so that an override of zero bytes still counts as active.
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
		// The inner scope releases the mutex before statvfs, which can block on a slow mount. An
		// active override answers for every path, even one that does not exist.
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
		// Both output arguments are left untouched on failure.
		return false;
	}
	// Widening before the multiplication avoids overflow where the block count is a 32-bit type.
	// With 1000 blocks of 4096 bytes the total is 4096000.
	TotalNumberOfBytes = static_cast<uint64>(Info.f_blocks) * Info.f_frsize;
	// f_bavail counts blocks open to unprivileged users, so the result can be lower than the file
	// system's raw free space.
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
	// The string is built under the lock because a later setenv or unsetenv may invalidate the
	// pointer from getenv. Unset and empty variables both come back as an empty string.
	std::lock_guard<std::mutex> Lock(MiscMutex());
	const char* Value = std::getenv(FTCHARToUTF8(VariableName).Get());
	return Value ? FString(reinterpret_cast<const UTF8CHAR*>(Value)) : FString();
}

void FPlatformMisc::SetEnvironmentVar(const TCHAR* VariableName, const TCHAR* Value)
{
	std::lock_guard<std::mutex> Lock(MiscMutex());
	const FTCHARToUTF8 Name(VariableName);
	// Null and empty values both remove the variable, so an empty one is never stored.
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
	// Force is sticky: RequestExitWithStatus(true, 3) followed by RequestExit(false) stays forced
	// and keeps code 3.
	GExitRequest.bForce = GExitRequest.bForce || bForce;
}

void FPlatformMisc::RequestExitWithStatus(bool bForce, uint8 ReturnCode)
{
	std::lock_guard<std::mutex> Lock(MiscMutex());
	GExitRequest.bRequested = true;
	GExitRequest.bForce = GExitRequest.bForce || bForce;
	// Unlike the force flag, the last code given wins.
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
	// Several errno values share one result, so the mapping cannot be reversed: ENOSPC, EDQUOT and
	// EFBIG all give ERROR_DISK_FULL. Unlisted values become ERROR_GEN_FAILURE.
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

namespace
{
	uint32 DetectCPUFeatures()
	{
		uint32 Features = 0;
#if PLATFORM_CPU_X86_FAMILY
		auto Set = [&Features](ECPUFeature Feature, bool bPresent) {
			if (bPresent)
			{
				// The enumerator's value is its bit position, so it must stay below 32; a value of
				// 3 sets mask 8. HasCPUFeature tests the same bit.
				Features |= 1u << static_cast<uint32>(Feature);
			}
		};
		unsigned Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
		if (!__get_cpuid(1, &Eax, &Ebx, &Ecx, &Edx))
		{
			return 0;
		}
		const unsigned Leaf1Ecx = Ecx;
		Set(ECPUFeature::SSSE3, (Leaf1Ecx & (1u << 9)) != 0);
		Set(ECPUFeature::SSE41, (Leaf1Ecx & (1u << 19)) != 0);
		Set(ECPUFeature::PCLMUL, (Leaf1Ecx & (1u << 1)) != 0);

		// Registers the operating system saves on a switch (XCR0): bits 1-2 for 256-bit, 5-7 for 512-bit.
		uint64 SavedState = 0;
		// This bit reports that the system has enabled xgetbv, which would otherwise raise an
		// invalid opcode fault. SavedState stays 0 without it, turning off the wide vector
		// features below.
		if ((Leaf1Ecx & (1u << 27)) != 0)
		{
			unsigned Low = 0, High = 0;
			__asm__ volatile("xgetbv" : "=a"(Low), "=d"(High) : "c"(0));
			SavedState = (uint64(High) << 32) | Low;
		}
		const bool bWide = (Leaf1Ecx & (1u << 28)) != 0 && (SavedState & 0x6) == 0x6;
		// A SavedState of 0x7 allows 256-bit features only, while 0xE7 allows 512-bit ones too.
		const bool bWidest = bWide && (SavedState & 0xE0) == 0xE0;

		if (__get_cpuid_count(7, 0, &Eax, &Ebx, &Ecx, &Edx))
		{
			Set(ECPUFeature::BMI1, (Ebx & (1u << 3)) != 0);
			Set(ECPUFeature::BMI2, (Ebx & (1u << 8)) != 0);
			Set(ECPUFeature::SHA, (Ebx & (1u << 29)) != 0);
			// A CPUID bit shows only what the processor supports, so vector features also need
			// their register state saved by the system.
			Set(ECPUFeature::AVX2, bWide && (Ebx & (1u << 5)) != 0);
			Set(ECPUFeature::AVX512F, bWidest && (Ebx & (1u << 16)) != 0);
			Set(ECPUFeature::AVX512BW, bWidest && (Ebx & (1u << 30)) != 0);
			Set(ECPUFeature::AVX512VL, bWidest && (Ebx & (1u << 31)) != 0);
			Set(ECPUFeature::VPCLMULQDQ, bWide && (Ecx & (1u << 10)) != 0);
		}
#endif
		return Features;
	}
}

bool FPlatformMisc::HasCPUFeature(ECPUFeature Feature)
{
	// Detection runs once, on the first call, and the static's initialization is thread-safe. Off
	// x86 the mask is 0 and every query returns false.
	static const uint32 Features = DetectCPUFeatures();
	return (Features & (1u << static_cast<uint32>(Feature))) != 0;
}
