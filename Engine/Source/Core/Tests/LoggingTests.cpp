/*
 * Tests the path of a log line: category filtering, formatting, delivery to output devices, and
 * the special handling of fatal lines and failed checks. Scoped captures collect lines in memory
 * so that tests can inspect their parts, while the file tests read the written bytes back. Fatal
 * errors are caught by a test hook, except in the death test, which lets the process end. Devices
 * added to the global log must be removed before they are destroyed.
 */
#include "Containers/StringConv.h"
#include "Logging/CoreLogCategories.h"
#include "Logging/LogCapture.h"
#include "Logging/LogMacros.h"
#include "Misc/OutputDeviceRedirector.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

// The second argument is the default verbosity and the third the compile-time limit. The last
// category asks for Log but is limited to Display, so its effective default is Display.
DEFINE_LOG_CATEGORY_STATIC(LogLoggingTest, Log, All);
DEFINE_LOG_CATEGORY_STATIC(LogLoggingTestQuiet, Warning, All);
DEFINE_LOG_CATEGORY_STATIC(LogLoggingTestCapped, Log, Display);

TEST(Logging, CaptureKeepsCategoryVerbosityAndBareText)
{
	FScopedLogCapture Capture;
	UE_LOG(LogLoggingTest, Warning, TEXT("Catalog %s: %.3f ms"), TEXT("Main"), 1.25);
	UE_LOG(LogLoggingTest, Display, TEXT("Startup state=%d completed=%d/%d %s"), 3, 1, 2, TEXT("ok"));

	const TArray<FCapturedLogLine> Lines = Capture.GetLines();
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_EQ(Lines[0].Category, FName(TEXT("LogLoggingTest")));
	EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Warning);
	// Category and verbosity are stored separately, so the message carries no prefix; 1.25 printed
	// with three decimals becomes 1.250.
	EXPECT_TRUE(Lines[0].Message.Equals(TEXT("Catalog Main: 1.250 ms"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Lines[1].Verbosity, ELogVerbosity::Display);
	EXPECT_TRUE(Capture.ContainsMessage(TEXT("Startup state=3 completed=1/2 ok")));
	EXPECT_EQ(Capture.CountByVerbosity(ELogVerbosity::Warning), 1);
}

TEST(Logging, SuppressionFollowsCategoryVerbosity)
{
	struct FCase
	{
		const char* Name;
		FLogCategoryBase* Category;
		ELogVerbosity::Type Verbosity;
		bool bSuppressed;
	};
	// A category admits its own level and more severe ones. Fatal gets through even the category
	// set to Warning.
	const FCase Cases[] = {
		{"Log category admits Display", &LogLoggingTest, ELogVerbosity::Display, false},
		{"Log category includes Log", &LogLoggingTest, ELogVerbosity::Log, false},
		{"Log category drops Verbose", &LogLoggingTest, ELogVerbosity::Verbose, true},
		{"Warning category drops Display", &LogLoggingTestQuiet, ELogVerbosity::Display, true},
		{"Warning category admits Error", &LogLoggingTestQuiet, ELogVerbosity::Error, false},
		{"Fatal is never suppressed", &LogLoggingTestQuiet, ELogVerbosity::Fatal, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Case.Category->IsSuppressed(Case.Verbosity), Case.bSuppressed) << Case.Name;
	}

	// Repeats the rule through the macro: the Display line must not reach the devices at all,
	// leaving one message.
	FScopedLogCapture Capture;
	UE_LOG(LogLoggingTestQuiet, Display, TEXT("dropped"));
	UE_LOG(LogLoggingTestQuiet, Error, TEXT("kept"));
	const TArray<FString> Messages = Capture.GetMessages();
	ASSERT_EQ(Messages.Num(), 1);
	EXPECT_EQ(Messages[0], FString(TEXT("kept")));
}

TEST(Logging, SetVerbosityIsClampedToCompileTimeVerbosity)
{
	// A request above the compile-time limit is lowered to it, so VeryVerbose becomes Display.
	// Lowering to Error is within the limit and takes effect, after which even Warning is
	// suppressed.
	LogLoggingTestCapped.SetVerbosity(ELogVerbosity::VeryVerbose);
	EXPECT_EQ(LogLoggingTestCapped.GetVerbosity(), ELogVerbosity::Display);
	LogLoggingTestCapped.SetVerbosity(ELogVerbosity::Error);
	EXPECT_TRUE(LogLoggingTestCapped.IsSuppressed(ELogVerbosity::Warning));
	// Restores the shared category for other tests.
	LogLoggingTestCapped.ResetToDefault();
	EXPECT_EQ(LogLoggingTestCapped.GetVerbosity(), ELogVerbosity::Display);
	// Looking up the name must give this very object, not an equal one.
	EXPECT_EQ(FLogCategoryBase::FindCategory(FName(TEXT("LogLoggingTestCapped"))), &LogLoggingTestCapped);
}

TEST(Logging, FatalIsLoggedRecordedAndReachesTheHook)
{
	FScopedLogCapture Capture;
	// The record count covers the whole process and other tests raise fatals too, so only the
	// difference is compared.
	const int32 CountBefore = FFatalError::GetRecordCount();
	FFatalErrorInfo Info;
	bool bAfterFatal = false;
	// Run returns whether a fatal was raised and fills Info. The flag staying false proves that
	// control leaves the body at the fatal line instead of returning to it.
	const bool bRaised = FScopedFatalCapture::Run([&bAfterFatal]
		{
			UE_LOG(LogLoggingTest, Fatal, TEXT("Layout invalid: %d"), 7);
			bAfterFatal = true;
		},
		Info);

	EXPECT_TRUE(bRaised);
	EXPECT_FALSE(bAfterFatal);
	EXPECT_EQ(Info.Category, FName(TEXT("LogLoggingTest")));
	EXPECT_EQ(Info.Message, FString(TEXT("Layout invalid: 7")));
	EXPECT_EQ(FFatalError::GetRecordCount(), CountBefore + 1);
	EXPECT_EQ(FFatalError::GetLastRecord().Message, FString(TEXT("Layout invalid: 7")));
	EXPECT_EQ(Capture.CountByVerbosity(ELogVerbosity::Fatal), 1);
}

TEST(Logging, FailedCheckGoesThroughTheFatalHook)
{
	FScopedLogCapture Capture;
	FFatalErrorInfo Info;
	const int32 Value = 3;
	// A failed check reports under LogCore, with the text of the expression first and the
	// formatted message at the end, so the two are compared separately.
	const bool bRaised = FScopedFatalCapture::Run([&] { checkf(Value == 4, TEXT("Internal error: value %d"), Value); }, Info);
	ASSERT_TRUE(bRaised);
	EXPECT_EQ(Info.Category, FName(TEXT("LogCore")));
	EXPECT_TRUE(Info.Message.StartsWith(TEXT("Assertion failed: Value == 4"))) << FTCHARToUTF8(*Info.Message).Get();
	EXPECT_TRUE(Info.Message.EndsWith(TEXT("Internal error: value 3")));
	// No fatal in the body: nothing raised.
	EXPECT_FALSE(FScopedFatalCapture::Run([] { check(true); }, Info));
}

TEST(LoggingDeathTest, FatalWithoutTestHookEndsTheProcessWithCodeOne)
{
	testing::GTEST_FLAG(death_test_style) = "threadsafe";
	// Without the hook the process must exit with code 1 rather than abort. The empty pattern
	// accepts any error output.
	EXPECT_EXIT(UE_LOG(LogLoggingTest, Fatal, TEXT("stop")), testing::ExitedWithCode(1), "");
}

TEST(Logging, FormatLogLineAndFileDevice)
{
	struct FCase
	{
		const char* Name;
		ELogVerbosity::Type Verbosity;
		const TCHAR* Category;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{"log lines omit the verbosity", ELogVerbosity::Log, TEXT("LogTemp"), TEXT("LogTemp: hello")},
		{"warnings name it", ELogVerbosity::Warning, TEXT("LogTemp"), TEXT("LogTemp: Warning: hello")},
		{"display lines name it", ELogVerbosity::Display, TEXT("LogTemp"), TEXT("LogTemp: Display: hello")},
		{"no category", ELogVerbosity::Error, nullptr, TEXT("Error: hello")},
	};
	for (const FCase& Case : Cases)
	{
		// A default FName stands for no category, and the line then begins with the verbosity.
		const FName Category = Case.Category ? FName(Case.Category) : FName();
		EXPECT_EQ(FOutputDeviceHelper::FormatLogLine(Case.Verbosity, Category, TEXT("hello")), FString(Case.Expected)) << Case.Name;
	}

	const std::string Path = testing::TempDir() + "LoggingFileDevice.log";
	{
		// The inner scope destroys the device, and with it closes the file, before the content is
		// read. The log is given the device's address, so it must be removed before the scope
		// ends.
		FOutputDeviceFile File(FString(Path.c_str()));
		ASSERT_TRUE(File.IsOpen());
		GLog->AddOutputDevice(&File);
		// Muting silences the console while the file device still receives the line.
		FOutputDeviceRedirector::SetConsoleMuted(true);
		UE_LOG(LogLoggingTest, Display, TEXT("Mod authoring policy active: %s"), TEXT("\u00e9"));
		FOutputDeviceRedirector::SetConsoleMuted(false);
		GLog->RemoveOutputDevice(&File);
	}
	std::ifstream Stream(Path, std::ios::binary);
	std::stringstream Text;
	Text << Stream.rdbuf();
	// The accented letter is written as the two UTF-8 bytes C3 A9, with no byte order mark before
	// the text and a bare newline after it.
	EXPECT_EQ(Text.str(), "LogLoggingTest: Display: Mod authoring policy active: \xC3\xA9\n");
	std::remove(Path.c_str());
}

TEST(Logging, AbsLogSwitchMirrorsLines)
{
	// The spaces in the name check that the quoted value is taken whole and that the switch after
	// it is left out.
	const std::string Path = testing::TempDir() + "Logging Abs Log.log";
	const FString CommandLine = FString::Printf(TEXT("Game.uproject -unattended -ABSLOG=\"%s\" -stdout"), *FString(Path.c_str()));
	// The call also attaches the device to the log, as the line below reaches it without a
	// separate add. The caller owns the device and has to detach it before deleting it.
	FOutputDeviceFile* Device = FOutputDeviceFile::OpenAbsLogFromCommandLine(*CommandLine);
	ASSERT_NE(Device, nullptr);
	FOutputDeviceRedirector::SetConsoleMuted(true);
	UE_LOG(LogLoggingTest, Display, TEXT("SDK registered %d automatic read-only policies without loading assets"), 3);
	FOutputDeviceRedirector::SetConsoleMuted(false);
	GLog->RemoveOutputDevice(Device);
	delete Device;

	std::ifstream Stream(Path, std::ios::binary);
	std::stringstream Text;
	Text << Stream.rdbuf();
	EXPECT_EQ(Text.str(), "LogLoggingTest: Display: SDK registered 3 automatic read-only policies without loading assets\n");
	std::remove(Path.c_str());

	// Without the switch there is simply no device. A path that cannot be opened also gives null,
	// but logs a message naming the file.
	EXPECT_EQ(FOutputDeviceFile::OpenAbsLogFromCommandLine(TEXT("Game.uproject -unattended")), nullptr);
	FScopedLogCapture Capture;
	EXPECT_EQ(FOutputDeviceFile::OpenAbsLogFromCommandLine(TEXT("-ABSLOG=/nonexistent-folder/x.log")), nullptr);
	EXPECT_TRUE(Capture.ContainsMessage(TEXT("Could not open the log file /nonexistent-folder/x.log")));
}
