/*
 * Checks named events that are shared between processes and follow Windows naming and error codes.
 * A helper program creates or holds events in a second process and prints the error code it got,
 * which the tests compare with what they see through their own handles. An event exists as long as
 * some process holds a handle to it, so the order in which handles are reset decides each expected
 * result. A scratch folder is set up before any event is touched.
 */
#include "HAL/PlatformNamedEvent.h"

#include "Helpers/ProcessTestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using namespace ProcessTestUtils;

TEST(PlatformNamedEvent, SecondCreatorInAnotherProcessSeesAlreadyExists)
{
	FScratchFolder Scratch;
	const TCHAR* Name = TEXT("Local\\Test.Interactive");

	// The helper prints 0 for a newly created event and then exits, which closes its handle.
	EXPECT_EQ(RunHelper(TEXT("event-create Local\\Test.Interactive")), "0\n");
	EXPECT_FALSE(FPlatformNamedEvent::Exists(Name)) << "the helper's handle went with it";

	// Starts as a nonzero value, so the check for ERROR_SUCCESS proves that Create wrote it.
	uint32 Error = 1;
	TUniquePtr<FPlatformNamedEvent> Event = FPlatformNamedEvent::Create(Name, Error);
	ASSERT_TRUE(Event.IsValid());
	EXPECT_EQ(Error, ERROR_SUCCESS);
	// 183 is ERROR_ALREADY_EXISTS: the helper finds the event that this process still holds.
	EXPECT_EQ(RunHelper(TEXT("event-create Local\\Test.Interactive")), "183\n");
	EXPECT_EQ(RunHelper(TEXT("event-create Local\\Test.Other")), "0\n");

	Event.Reset();
	EXPECT_EQ(RunHelper(TEXT("event-create Local\\Test.Interactive")), "0\n");
}

TEST(PlatformNamedEvent, LivesWhileAnyProcessHoldsIt)
{
	FScratchFolder Scratch;
	const TCHAR* Name = TEXT("Local\\Test.Held");
	void* ReadPipe = nullptr;
	void* WritePipe = nullptr;
	ASSERT_TRUE(FPlatformProcess::CreatePipe(ReadPipe, WritePipe));
	FProcHandle Holder = FPlatformProcess::CreateProc(HelperPath(), TEXT("event-hold Local\\Test.Held"), false, true,
		true, nullptr, 0, nullptr, WritePipe);
	ASSERT_TRUE(Holder.IsValid());
	std::string Output;
	// The helper prints only after its create call, so waiting for output makes sure the event
	// exists before it is looked up. Output is collected over several reads, since a read may
	// return nothing yet.
	EXPECT_TRUE(WaitUntil([&]() { Output += Utf8(FPlatformProcess::ReadPipe(ReadPipe)); return !Output.empty(); }));
	EXPECT_EQ(Output, "0\n");

	EXPECT_TRUE(FPlatformNamedEvent::Exists(Name));
	uint32 Error = 1;
	TUniquePtr<FPlatformNamedEvent> Opened = FPlatformNamedEvent::Open(Name, Error);
	ASSERT_TRUE(Opened.IsValid());
	EXPECT_EQ(Error, ERROR_SUCCESS);
	// An existing event is not a failure: Create returns a usable handle and tells the two cases
	// apart through Error alone.
	TUniquePtr<FPlatformNamedEvent> Created = FPlatformNamedEvent::Create(Name, Error);
	ASSERT_TRUE(Created.IsValid());
	EXPECT_EQ(Error, ERROR_ALREADY_EXISTS);

	// The holder dies without closing anything: our handles keep the event.
	FPlatformProcess::TerminateProc(Holder);
	ASSERT_TRUE(FPlatformProcess::WaitForProcWithTimeout(Holder, 10.0));
	EXPECT_TRUE(FPlatformNamedEvent::Exists(Name));
	Opened.Reset();
	EXPECT_TRUE(FPlatformNamedEvent::Exists(Name));
	// With Opened already gone and the helper dead, this is the last handle, so the name
	// disappears with it.
	Created.Reset();
	EXPECT_FALSE(FPlatformNamedEvent::Exists(Name));
	EXPECT_FALSE(FPlatformNamedEvent::Open(Name, Error).IsValid());
	EXPECT_EQ(Error, ERROR_FILE_NOT_FOUND);
	FPlatformProcess::ClosePipe(ReadPipe, WritePipe);
}

TEST(PlatformNamedEvent, NameRules)
{
	FScratchFolder Scratch;
	uint32 Error = 1;
	// Held stays open through the whole table. Every ERROR_ALREADY_EXISTS row depends on it.
	TUniquePtr<FPlatformNamedEvent> Held = FPlatformNamedEvent::Create(TEXT("Local\\Name.A"), Error);
	ASSERT_TRUE(Held.IsValid());

	struct FCase
	{
		const char* Name;
		const TCHAR* EventName;
		uint32 ExpectedError;
	};
	// Only the prefix ignores case; the rest of the name is compared exactly, so name.a is a new
	// event. A further backslash after the prefix is read as a path and refused with its own code.
	const FCase Cases[] = {
		{"same name", TEXT("Local\\Name.A"), ERROR_ALREADY_EXISTS},
		{"no prefix is Local", TEXT("Name.A"), ERROR_ALREADY_EXISTS},
		{"prefix ignores case", TEXT("LOCAL\\Name.A"), ERROR_ALREADY_EXISTS},
		{"name keeps case", TEXT("Local\\name.a"), ERROR_SUCCESS},
		{"Global is another namespace", TEXT("Global\\Name.A"), ERROR_SUCCESS},
		{"empty", TEXT(""), ERROR_INVALID_NAME},
		{"prefix only", TEXT("Local\\"), ERROR_INVALID_NAME},
		{"sub-path", TEXT("Local\\Name\\A"), ERROR_PATH_NOT_FOUND},
	};
	for (const FCase& Case : Cases)
	{
		Error = 12345;
		// Released at the end of each pass, so an event that one row creates does not affect the
		// next.
		TUniquePtr<FPlatformNamedEvent> Event = FPlatformNamedEvent::Create(Case.EventName, Error);
		EXPECT_EQ(Error, Case.ExpectedError) << Case.Name;
		EXPECT_EQ(Event.IsValid(), Case.ExpectedError == ERROR_SUCCESS || Case.ExpectedError == ERROR_ALREADY_EXISTS)
			<< Case.Name;
	}
}

TEST(PlatformNamedEvent, RefusesARuntimeFolderOpenToOthers)
{
	FScratchFolder Scratch;
	const std::string Folder = Scratch.Path + "/engine-named-objects";
	ASSERT_EQ(mkdir(Folder.c_str(), 0777), 0);
	// mkdir masks its mode with the umask, so 0777 may become 0755. chmod is not masked and makes
	// the folder writable for everyone.
	ASSERT_EQ(chmod(Folder.c_str(), 0777), 0);
	uint32 Error = 0;
	EXPECT_FALSE(FPlatformNamedEvent::Create(TEXT("Local\\Shared"), Error).IsValid());
	EXPECT_EQ(Error, ERROR_ACCESS_DENIED);
}
