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
	EXPECT_GT(Total, 1000u);
	EXPECT_LE(Free, Total);
	EXPECT_FALSE(FPlatformMisc::GetDiskTotalAndFreeSpace(TEXT("/no/such/volume/path"), Total, Free));
}

TEST(PlatformMisc, EnvironmentSetReadAndRemove)
{
	FPlatformMisc::SetEnvironmentVar(TEXT("CORE_PLATFORM_MISC_TEST"), TEXT("caf\u00e9 1"));
	EXPECT_EQ(std::u16string(*FPlatformMisc::GetEnvironmentVariable(TEXT("CORE_PLATFORM_MISC_TEST"))), u"caf\u00e9 1");
	FPlatformMisc::SetEnvironmentVar(TEXT("CORE_PLATFORM_MISC_TEST"), TEXT(""));
	EXPECT_TRUE(FPlatformMisc::GetEnvironmentVariable(TEXT("CORE_PLATFORM_MISC_TEST")).IsEmpty());
}

TEST(PlatformMisc, ExitRequestsAreRecordedNotPerformed)
{
	FPlatformMisc::ResetExitRequest();
	EXPECT_FALSE(FPlatformMisc::GetExitRequest().bRequested);

	FPlatformMisc::RequestExitWithStatus(false, 3);
	FPlatformExitRequest Request = FPlatformMisc::GetExitRequest();
	EXPECT_TRUE(Request.bRequested);
	EXPECT_FALSE(Request.bForce);
	EXPECT_EQ(Request.ReturnCode, 3);

	// A later plain request keeps the code and a forced one stays forced.
	FPlatformMisc::RequestExit(true);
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
	FPlatformProcess::SetCurrentProcessIdOverride(0);
	EXPECT_EQ(FPlatformProcess::GetCurrentProcessId(), static_cast<uint32>(getpid()));

	const FString Executable = FPlatformProcess::ExecutablePath();
	EXPECT_TRUE(Executable.EndsWith(TEXT("/CoreTests"), ESearchCase::CaseSensitive)) << testing::PrintToString(std::u16string(*Executable));
	const FString Base = FPlatformProcess::BaseDir();
	EXPECT_TRUE(Executable.StartsWith(Base, ESearchCase::CaseSensitive));
	EXPECT_TRUE(Base.EndsWith(TEXT("/")));

	const FString SavedUserDir = FPlatformProcess::UserDir();
	FPlatformProcess::SetUserDir(TEXT("C:\\Users\\a\\Documents"));
	EXPECT_EQ(std::u16string(FPlatformProcess::UserDir()), u"C:/Users/a/Documents/");
	FPlatformProcess::SetUserDir(*SavedUserDir);
}

TEST(PlatformProcess, SleepGoesThroughTheHook)
{
	float Slept = -1.0f;
	FPlatformProcess::SetSleepHook([&Slept](float Seconds) { Slept = Seconds; });
	FPlatformProcess::Sleep(30.0f);
	FPlatformProcess::SetSleepHook(nullptr);
	EXPECT_EQ(Slept, 30.0f);
}
