#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// Platform odds and ends: environment, disk space, recorded exit requests and the Win32 error
// numbers that the platform layer reports.
//
// Windows calls reach modules through FPlatformFile / FPlatformProcess / FPlatformNamedPipe /
// FPlatformNamedEvent wrappers (never through a Windows.h look-alike). Every wrapper reports
// failures with the Win32 error numbers below, so module code compares against the same values it
// would see on Windows. ErrnoToWin32Error is the one mapping from POSIX errors.

inline constexpr uint32 ERROR_SUCCESS = 0;
inline constexpr uint32 ERROR_INVALID_FUNCTION = 1;
inline constexpr uint32 ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32 ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint32 ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr uint32 ERROR_ACCESS_DENIED = 5;
inline constexpr uint32 ERROR_INVALID_HANDLE = 6;
inline constexpr uint32 ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32 ERROR_NOT_SAME_DEVICE = 17;
inline constexpr uint32 ERROR_WRITE_PROTECT = 19;
inline constexpr uint32 ERROR_GEN_FAILURE = 31;
inline constexpr uint32 ERROR_SHARING_VIOLATION = 32;
inline constexpr uint32 ERROR_NOT_SUPPORTED = 50;
inline constexpr uint32 ERROR_FILE_EXISTS = 80;
inline constexpr uint32 ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32 ERROR_BROKEN_PIPE = 109;
inline constexpr uint32 ERROR_DISK_FULL = 112;
inline constexpr uint32 ERROR_SEM_TIMEOUT = 121;
inline constexpr uint32 ERROR_INVALID_NAME = 123;
inline constexpr uint32 ERROR_DIR_NOT_EMPTY = 145;
inline constexpr uint32 ERROR_ALREADY_EXISTS = 183;
inline constexpr uint32 ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr uint32 ERROR_PIPE_BUSY = 231;
inline constexpr uint32 ERROR_NO_DATA = 232;
inline constexpr uint32 ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr uint32 ERROR_MORE_DATA = 234;
inline constexpr uint32 WAIT_TIMEOUT = 258;
inline constexpr uint32 ERROR_DIRECTORY = 267;
inline constexpr uint32 ERROR_PIPE_CONNECTED = 535;
inline constexpr uint32 ERROR_OPERATION_ABORTED = 995;
inline constexpr uint32 ERROR_IO_DEVICE = 1117;
inline constexpr uint32 ERROR_CANT_RESOLVE_FILENAME = 1921;

// What RequestExit / RequestExitWithStatus recorded. The process never ends from these calls: the
// application layer polls the record (and tests read it).
struct FPlatformExitRequest
{
	bool bRequested = false;
	bool bForce = false;
	uint8 ReturnCode = 0;
};

// Processor features beyond the x86-64 baseline that code marked with PLATFORM_CPU_FEATURES uses.
enum class ECPUFeature : uint8
{
	SSSE3,
	SSE41,
	BMI1,
	BMI2,
	AVX2,
	SHA,
	PCLMUL,     // carry-less multiply
	AVX512F,
	AVX512BW,
	AVX512VL,
	VPCLMULQDQ, // carry-less multiply on 256- and 512-bit registers
};

struct CORE_API FPlatformMisc
{
	// True when the processor has the feature and the operating system lets programs use it: the
	// features of the wider registers (AVX2, the AVX-512 set, VPCLMULQDQ) count only while the system
	// saves those registers. Always false outside the x86-64 family. Read once per process.
	static bool HasCPUFeature(ECPUFeature Feature);

	// Total and free bytes of the volume holding InPath. An injected answer (see below) wins over the
	// file system.
	static bool GetDiskTotalAndFreeSpace(const FString& InPath, uint64& TotalNumberOfBytes, uint64& NumberOfFreeBytes);
	static void SetDiskTotalAndFreeSpaceOverride(uint64 TotalNumberOfBytes, uint64 NumberOfFreeBytes);
	static void ClearDiskTotalAndFreeSpaceOverride();

	// Empty when the variable is unset.
	static FString GetEnvironmentVariable(const TCHAR* VariableName);
	// An empty value removes the variable, as on Windows.
	static void SetEnvironmentVar(const TCHAR* VariableName, const TCHAR* Value);

	// Records an exit request; RequestExit keeps the return code of an earlier request (0 if none).
	static void RequestExit(bool bForce);
	static void RequestExitWithStatus(bool bForce, uint8 ReturnCode);
	static FPlatformExitRequest GetExitRequest();
	static void ResetExitRequest();

	// The Win32 error number for a POSIX errno value (ERROR_GEN_FAILURE when there is no closer one).
	static uint32 ErrnoToWin32Error(int ErrnoValue);
};
