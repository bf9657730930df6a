/*
 * Checks the process and machine queries of the platform layer: disk space, environment variables,
 * exit requests, errno mapping, process identity, sleep and processor features. Most tests set a
 * value or hook through a static function, read it back through the normal query, and then clear
 * it. That state is shared by the whole process, so a test that left its override behind would
 * change what later tests see. Where a real value is available, it is compared with the system's
 * or the compiler's answer.
 */
#include "HAL/PlatformMisc.h"

#include "HAL/PlatformProcess.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(PlatformMisc, DiskSpaceOverrideWinsUntilCleared)
{
	uint64 Total = 0;
	uint64 Free = 0;
	FPlatformMisc::SetDiskTotalAndFreeSpaceOverride(1000, 7);
	ASSERT_TRUE(FPlatformMisc::GetDiskTotalAndFreeSpace(TEXT("/"), Total, Free));
	EXPECT_EQ(Total, 1000u);
	EXPECT_EQ(Free, 7u);

	FPlatformMisc::ClearDiskTotalAndFreeSpaceOverride();
	ASSERT_TRUE(FPlatformMisc::GetDiskTotalAndFreeSpace(TEXT("/"), Total, Free));
	// A total above 1000 shows that the real volume answers again and not the override.
	EXPECT_GT(Total, 1000u);
	EXPECT_LE(Free, Total);
	// With the override cleared, a path that does not exist makes the query fail. While it was
	// set, the numbers came from the override.
	EXPECT_FALSE(FPlatformMisc::GetDiskTotalAndFreeSpace(TEXT("/no/such/volume/path"), Total, Free));
}

TEST(PlatformMisc, EnvironmentSetReadAndRemove)
{
	// The accented letter takes two bytes in the system's UTF-8 environment, so reading it back
	// equal checks the conversion in both directions.
	FPlatformMisc::SetEnvironmentVar(TEXT("CORE_PLATFORM_MISC_TEST"), TEXT("caf\u00e9 1"));
	EXPECT_EQ(std::u16string(*FPlatformMisc::GetEnvironmentVariable(TEXT("CORE_PLATFORM_MISC_TEST"))), u"caf\u00e9 1");
	// Setting an empty value stands for removal, and a variable that is not set reads as an empty
	// string.
	FPlatformMisc::SetEnvironmentVar(TEXT("CORE_PLATFORM_MISC_TEST"), TEXT(""));
	EXPECT_TRUE(FPlatformMisc::GetEnvironmentVariable(TEXT("CORE_PLATFORM_MISC_TEST")).IsEmpty());
}

TEST(PlatformMisc, ExitRequestsAreRecordedNotPerformed)
{
	// The request is shared by the whole process, so the test starts from a cleared one and clears
	// it again at the end.
	FPlatformMisc::ResetExitRequest();
	EXPECT_FALSE(FPlatformMisc::GetExitRequest().bRequested);

	FPlatformMisc::RequestExitWithStatus(false, 3);
	FPlatformExitRequest Request = FPlatformMisc::GetExitRequest();
	EXPECT_TRUE(Request.bRequested);
	EXPECT_FALSE(Request.bForce);
	EXPECT_EQ(Request.ReturnCode, 3);

	// A later plain request keeps the code and a forced one stays forced.
	FPlatformMisc::RequestExit(true);
	// True and then false: the flag stays true, and the code 3 from the earlier call is still
	// there.
	FPlatformMisc::RequestExit(false);
	Request = FPlatformMisc::GetExitRequest();
	EXPECT_TRUE(Request.bForce);
	EXPECT_EQ(Request.ReturnCode, 3);

	FPlatformMisc::ResetExitRequest();
	Request = FPlatformMisc::GetExitRequest();
	EXPECT_FALSE(Request.bRequested);
	EXPECT_EQ(Request.ReturnCode, 0);
}

TEST(PlatformMisc, ErrnoMapsToWin32Errors)
{
	struct FCase
	{
		int Errno;
		uint32 Win32;
	};
	// ENOENT gives "file not found" even if a parent folder is what is missing; only ENOTDIR gives
	// "path not found". EHOSTDOWN is expected as the general failure code.
	const FCase Cases[] = {
		{0, ERROR_SUCCESS},           {ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_PATH_NOT_FOUND},
		{EACCES, ERROR_ACCESS_DENIED}, {EEXIST, ERROR_FILE_EXISTS},   {ENOSPC, ERROR_DISK_FULL},
		{EXDEV, ERROR_NOT_SAME_DEVICE}, {ELOOP, ERROR_CANT_RESOLVE_FILENAME}, {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
		{EPIPE, ERROR_BROKEN_PIPE},   {EHOSTDOWN, ERROR_GEN_FAILURE},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FPlatformMisc::ErrnoToWin32Error(Case.Errno), Case.Win32) << "errno " << Case.Errno;
	}
}

TEST(PlatformProcess, IdentityOverridesAndRealValues)
{
	EXPECT_EQ(FPlatformProcess::GetCurrentProcessId(), static_cast<uint32>(getpid()));
	FPlatformProcess::SetCurrentProcessIdOverride(4242);
	EXPECT_EQ(FPlatformProcess::GetCurrentProcessId(), 4242u);
	// Zero is not taken as an id: it removes the override, and the real process id is returned
	// again.
	FPlatformProcess::SetCurrentProcessIdOverride(0);
	EXPECT_EQ(FPlatformProcess::GetCurrentProcessId(), static_cast<uint32>(getpid()));

	const FString Executable = FPlatformProcess::ExecutablePath();
	// Ties the test to a binary named CoreTests; renaming the test program means changing this
	// text.
	EXPECT_TRUE(Executable.EndsWith(TEXT("/CoreTests"), ESearchCase::CaseSensitive)) << testing::PrintToString(std::u16string(*Executable));
	const FString Base = FPlatformProcess::BaseDir();
	EXPECT_TRUE(Executable.StartsWith(Base, ESearchCase::CaseSensitive));
	EXPECT_TRUE(Base.EndsWith(TEXT("/")));

	// Copied into a string of its own, so the old folder can be put back after SetUserDir has
	// changed the setting.
	const FString SavedUserDir = FPlatformProcess::UserDir();
	FPlatformProcess::SetUserDir(TEXT("C:\\Users\\a\\Documents"));
	// Backslashes are turned and a closing slash is added, so callers can append a name directly.
	EXPECT_EQ(std::u16string(FPlatformProcess::UserDir()), u"C:/Users/a/Documents/");
	FPlatformProcess::SetUserDir(*SavedUserDir);
}

TEST(PlatformProcess, SleepGoesThroughTheHook)
{
	// Negative, so a hook that never ran cannot be mistaken for one that did.
	float Slept = -1.0f;
	FPlatformProcess::SetSleepHook([&Slept](float Seconds) { Slept = Seconds; });
	FPlatformProcess::Sleep(30.0f);
	// The hook refers to the local Slept and has to be gone before the test returns.
	FPlatformProcess::SetSleepHook(nullptr);
	EXPECT_EQ(Slept, 30.0f);
}

TEST(PlatformMisc, CPUFeaturesMatchTheCompilersOwnDetection)
{
#if PLATFORM_CPU_X86_FAMILY && defined(__GNUC__) && !defined(__clang__)
	struct FCase
	{
		ECPUFeature Feature;
		bool bExpected;
		const char* Name;
	};
	// Fills in the processor data that __builtin_cpu_supports reads. That function promises a
	// nonzero value and not exactly 1, hence the comparisons with zero below.
	__builtin_cpu_init();
	const FCase Cases[] = {
		{ECPUFeature::SSSE3, __builtin_cpu_supports("ssse3") != 0, "ssse3"},
		{ECPUFeature::SSE41, __builtin_cpu_supports("sse4.1") != 0, "sse4.1"},
		{ECPUFeature::BMI1, __builtin_cpu_supports("bmi") != 0, "bmi"},
		{ECPUFeature::BMI2, __builtin_cpu_supports("bmi2") != 0, "bmi2"},
		{ECPUFeature::AVX2, __builtin_cpu_supports("avx2") != 0, "avx2"},
		{ECPUFeature::SHA, __builtin_cpu_supports("sha") != 0, "sha"},
		{ECPUFeature::PCLMUL, __builtin_cpu_supports("pclmul") != 0, "pclmul"},
		{ECPUFeature::AVX512F, __builtin_cpu_supports("avx512f") != 0, "avx512f"},
		{ECPUFeature::AVX512BW, __builtin_cpu_supports("avx512bw") != 0, "avx512bw"},
		{ECPUFeature::AVX512VL, __builtin_cpu_supports("avx512vl") != 0, "avx512vl"},
		{ECPUFeature::VPCLMULQDQ, __builtin_cpu_supports("vpclmulqdq") != 0, "vpclmulqdq"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FPlatformMisc::HasCPUFeature(Case.Feature), Case.bExpected) << Case.Name;
	}
#else
	GTEST_SKIP() << "the comparison needs GCC's processor detection on x86-64";
#endif
}
