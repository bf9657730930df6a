/*
 * Exercises the message-based named pipe between a server and a client, in one process and across
 * two, with Windows error codes as the expected results. A server holds the single instance of its
 * name. It listens while Connect runs, a client opens it, both exchange messages, and Disconnect
 * makes the instance ready for another Connect. Calls that can block run on a second thread, which
 * is joined before its plain result variables are read. The shared helpers wrap one read, one
 * write and the setup of a connected pair.
 */
#include "HAL/PlatformNamedPipe.h"

#include "Helpers/ProcessTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace ProcessTestUtils;

namespace
{
	const TCHAR* const PipeName = TEXT("\\\\.\\pipe\\Engine_Test");

	struct FReadResult
	{
		bool bOk;
		uint32 Error;
		std::string Bytes;
	};

	// Returns the bytes even if the read fails, because ERROR_MORE_DATA delivers a part of the
	// message together with a false result. After a successful read the error is reported as
	// ERROR_SUCCESS, so tables can compare it directly.
	FReadResult ReadOnce(FPlatformNamedPipe& Pipe, uint32 BufferSize)
	{
		// One byte more than the read may use, so the buffer has an address even for a size of
		// zero.
		std::vector<char> Buffer(BufferSize + 1);
		uint32 Count = 0;
		uint32 Error = 0;
		const bool bOk = Pipe.Read(Buffer.data(), BufferSize, Count, Error);
		return {bOk, bOk ? ERROR_SUCCESS : Error, std::string(Buffer.data(), Count)};
	}

	// True only if the whole text was taken. An empty text is a valid message of zero bytes and
	// also counts as success.
	bool WriteText(FPlatformNamedPipe& Pipe, const std::string& Text, uint32* OutError = nullptr)
	{
		uint32 Count = 0;
		uint32 Error = 0;
		const bool bOk = Pipe.Write(Text.data(), static_cast<uint32>(Text.size()), Count, Error);
		if (OutError != nullptr)
		{
			*OutError = Error;
		}
		return bOk && Count == Text.size();
	}

	struct FConnectedPair
	{
		TUniquePtr<FPlatformNamedPipe> Server;
		TUniquePtr<FPlatformNamedPipe> Client;
	};

	// Opens the client before the server calls Connect, so no second thread is needed. Failures
	// are recorded with EXPECT, since ASSERT cannot be used in a function that returns a value;
	// the tests check both pointers themselves.
	FConnectedPair Connect()
	{
		FConnectedPair Pair;
		uint32 Error = 0;
		Pair.Server = FPlatformNamedPipe::CreateServer(PipeName, Error);
		EXPECT_TRUE(Pair.Server.IsValid()) << Error;
		Pair.Client = FPlatformNamedPipe::OpenClient(PipeName, Error);
		EXPECT_TRUE(Pair.Client.IsValid()) << Error;
		// The client came first: the server counts that as connected.
		EXPECT_FALSE(Pair.Server->Connect(Error));
		// False with this error means the client is already there, and the pipe can be used as
		// after a true result.
		EXPECT_EQ(Error, ERROR_PIPE_CONNECTED);
		return Pair;
	}
}

TEST(PlatformNamedPipe, ShortReadReturnsMoreDataAndKeepsTheRest)
{
	FScratchFolder Scratch;
	FConnectedPair Pair = Connect();
	ASSERT_TRUE(Pair.Server && Pair.Client);
	ASSERT_TRUE(WriteText(*Pair.Client, "0123456789"));
	ASSERT_TRUE(WriteText(*Pair.Client, "next"));
	ASSERT_TRUE(WriteText(*Pair.Client, ""));

	struct FStep
	{
		uint32 BufferSize;
		bool bOk;
		uint32 Error;
		const char* Bytes;
	};
	// A buffer of 4 takes the ten bytes as 4, 4 and 2. Only the read that finishes the message
	// succeeds. "next" fits exactly and succeeds without an extra empty read, and the empty
	// message arrives as a read of its own.
	const FStep Steps[] = {
		{4, false, ERROR_MORE_DATA, "0123"},
		{4, false, ERROR_MORE_DATA, "4567"},
		{4, true, ERROR_SUCCESS, "89"},
		{4, true, ERROR_SUCCESS, "next"},
		{4, true, ERROR_SUCCESS, ""},
	};
	int Index = 0;
	for (const FStep& Step : Steps)
	{
		const FReadResult Result = ReadOnce(*Pair.Server, Step.BufferSize);
		EXPECT_EQ(Result.bOk, Step.bOk) << "step " << Index;
		EXPECT_EQ(Result.Error, Step.Error) << "step " << Index;
		EXPECT_EQ(Result.Bytes, Step.Bytes) << "step " << Index;
		++Index;
	}
}

TEST(PlatformNamedPipe, ClientStartsInByteModeAndCanSwitch)
{
	FScratchFolder Scratch;
	FConnectedPair Pair = Connect();
	ASSERT_TRUE(Pair.Server && Pair.Client);
	ASSERT_TRUE(WriteText(*Pair.Server, "abcdef"));
	ASSERT_TRUE(WriteText(*Pair.Server, "uvwxyz"));

	// In byte mode a short read is a success, not ERROR_MORE_DATA.
	FReadResult Result = ReadOnce(*Pair.Client, 4);
	EXPECT_TRUE(Result.bOk);
	EXPECT_EQ(Result.Bytes, "abcd");
	Result = ReadOnce(*Pair.Client, 4);
	EXPECT_TRUE(Result.bOk);
	// Two bytes although four were asked for: even in byte mode, one read does not run on into the
	// next message.
	EXPECT_EQ(Result.Bytes, "ef");

	// From here on the same kind of short read is reported as incomplete: four of the six bytes
	// arrive with a false result.
	ASSERT_TRUE(Pair.Client->SetReadMode(true));
	Result = ReadOnce(*Pair.Client, 4);
	EXPECT_FALSE(Result.bOk);
	EXPECT_EQ(Result.Error, ERROR_MORE_DATA);
	EXPECT_EQ(Result.Bytes, "uvwx");
}

TEST(PlatformNamedPipe, LargestBridgeMessageArrivesWhole)
{
	FScratchFolder Scratch;
	FConnectedPair Pair = Connect();
	ASSERT_TRUE(Pair.Server && Pair.Client);
	std::string Message(16 * 1024 * 1024, '\0');
	for (size_t Index = 0; Index < Message.size(); ++Index)
	{
		// The pattern repeats every 23 bytes, which does not divide the part size of 65,536.
		// Neighbouring parts therefore start with different letters, and a lost or swapped one
		// shows.
		Message[Index] = static_cast<char>('a' + Index % 23);
	}
	bool bWritten = false;
	// A message of 16 MiB is more than the connection buffers, so the write cannot finish until
	// the main thread reads.
	std::thread Writer([&]() { bWritten = WriteText(*Pair.Client, Message); });

	std::string Received;
	int Parts = 0;
	for (;;)
	{
		const FReadResult Part = ReadOnce(*Pair.Server, 0x10000);
		Received += Part.Bytes;
		++Parts;
		// ERROR_MORE_DATA is the only failure that means "go on". Any other one ends the loop, so
		// a broken pipe cannot make it spin.
		if (Part.bOk || Part.Error != ERROR_MORE_DATA)
		{
			EXPECT_TRUE(Part.bOk) << Part.Error;
			break;
		}
	}
	// Closing the server frees a writer still stuck on bytes nobody read, should the message stop short.
	Pair.Server.Reset();
	// bWritten is a plain bool, so it may be read only after the join.
	Writer.join();
	EXPECT_TRUE(bWritten);
	// 16 MiB in parts of 64 KiB makes 256; more would mean that some reads came back short.
	EXPECT_EQ(Parts, 256);
	// Compared as a bool, so that a mismatch does not print both texts of 16 MiB.
	EXPECT_TRUE(Received == Message);
}

TEST(PlatformNamedPipe, OneServerPerName)
{
	FScratchFolder Scratch;
	uint32 Error = 0;
	TUniquePtr<FPlatformNamedPipe> First = FPlatformNamedPipe::CreateServer(PipeName, Error);
	ASSERT_TRUE(First.IsValid());
	EXPECT_FALSE(FPlatformNamedPipe::CreateServer(PipeName, Error).IsValid());
	EXPECT_EQ(Error, ERROR_PIPE_BUSY);
	EXPECT_FALSE(FPlatformNamedPipe::CreateServer(TEXT("\\\\.\\PIPE\\engine_test"), Error).IsValid())
		<< "pipe names ignore case";
	EXPECT_EQ(Error, ERROR_PIPE_BUSY);
	// Destroying the server gives the name back at once, so the same name can be created again.
	First.Reset();
	EXPECT_TRUE(FPlatformNamedPipe::CreateServer(PipeName, Error).IsValid());
	EXPECT_EQ(Error, ERROR_SUCCESS);
}

TEST(PlatformNamedPipe, RefusesNamesOutsideThePipeNamespace)
{
	FScratchFolder Scratch;
	// In turn: no prefix, a prefix with no name after it, a prefix that only looks similar, and
	// nothing at all. Each has to be refused as a bad name, not reported as a pipe that was not
	// found.
	for (const TCHAR* Name : {TEXT("Engine_Test"), TEXT("\\\\.\\pipe\\"), TEXT("\\\\.\\pipes\\x"), TEXT("")})
	{
		uint32 Error = 0;
		EXPECT_FALSE(FPlatformNamedPipe::CreateServer(Name, Error).IsValid()) << Utf8(Name);
		EXPECT_EQ(Error, ERROR_INVALID_NAME) << Utf8(Name);
		EXPECT_FALSE(FPlatformNamedPipe::WaitForServer(Name, 1, Error)) << Utf8(Name);
		EXPECT_EQ(Error, ERROR_INVALID_NAME) << Utf8(Name);
	}
}

TEST(PlatformNamedPipe, WaitAndOpenFollowTheInstance)
{
	FScratchFolder Scratch;
	uint32 Error = 0;

	// No pipe of the name: at once, whatever the time-out.
	const auto Start = std::chrono::steady_clock::now();
	EXPECT_FALSE(FPlatformNamedPipe::WaitForServer(PipeName, 60000, Error));
	EXPECT_EQ(Error, ERROR_FILE_NOT_FOUND);
	// Half of the time-out passed in leaves room for a slow machine and still shows that the call
	// did not wait it out.
	EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(30));
	EXPECT_FALSE(FPlatformNamedPipe::OpenClient(PipeName, Error).IsValid());
	EXPECT_EQ(Error, ERROR_FILE_NOT_FOUND);

	FConnectedPair Pair = Connect();
	ASSERT_TRUE(Pair.Server && Pair.Client);
	// The single instance is taken by Pair.Client, so a second client finds the pipe busy and not
	// missing.
	EXPECT_FALSE(FPlatformNamedPipe::OpenClient(PipeName, Error).IsValid());
	EXPECT_EQ(Error, ERROR_PIPE_BUSY);
	EXPECT_FALSE(FPlatformNamedPipe::WaitForServer(PipeName, 20, Error));
	EXPECT_EQ(Error, ERROR_SEM_TIMEOUT);

	// Disconnected but not listening again: still busy.
	EXPECT_TRUE(Pair.Server->Disconnect());
	EXPECT_FALSE(FPlatformNamedPipe::WaitForServer(PipeName, 20, Error));
	// Compare the first wait above: a name without a pipe fails at once, while an existing but
	// busy one uses up its time-out.
	EXPECT_EQ(Error, ERROR_SEM_TIMEOUT);

	// A waiting client gets the instance as soon as the server listens again.
	bool bConnected = false;
	// Connect blocks until a client opens the pipe, so it needs its own thread while this one
	// waits and opens.
	std::thread Listener([&]() { uint32 ConnectError = 0; bConnected = Pair.Server->Connect(ConnectError); });
	EXPECT_TRUE(FPlatformNamedPipe::WaitForServer(PipeName, 10000, Error)) << Error;
	TUniquePtr<FPlatformNamedPipe> Second = FPlatformNamedPipe::OpenClient(PipeName, Error);
	EXPECT_TRUE(Second.IsValid()) << Error;
	Listener.join();
	EXPECT_TRUE(bConnected);
}

TEST(PlatformNamedPipe, ServerGoneIsBrokenPipe)
{
	FScratchFolder Scratch;
	struct FCase
	{
		const char* Name;
		bool bDisconnectOnly;
	};
	// Closing the server and only disconnecting it have to look the same to the client.
	for (const FCase& Case : {FCase{"closed", false}, FCase{"disconnected", true}})
	{
		FConnectedPair Pair = Connect();
		ASSERT_TRUE(Pair.Server && Pair.Client) << Case.Name;
		// Left unread on purpose, so that the bytes are still under way when the server goes.
		ASSERT_TRUE(WriteText(*Pair.Server, "reply")) << Case.Name;
		uint32 Error = 0;
		if (Case.bDisconnectOnly)
		{
			Pair.Server->Disconnect();
		}
		else
		{
			Pair.Server.Reset();
		}
		// What was written before the end still arrives; then the pipe is broken.
		FReadResult Result = ReadOnce(*Pair.Client, 64);
		EXPECT_TRUE(Result.bOk) << Case.Name;
		EXPECT_EQ(Result.Bytes, "reply") << Case.Name;
		Result = ReadOnce(*Pair.Client, 64);
		EXPECT_FALSE(Result.bOk) << Case.Name;
		EXPECT_EQ(Result.Error, ERROR_BROKEN_PIPE) << Case.Name;
		EXPECT_FALSE(WriteText(*Pair.Client, "late", &Error)) << Case.Name;
		// Writing to a pipe whose other end is gone gives ERROR_NO_DATA, while reading from it
		// gives ERROR_BROKEN_PIPE.
		EXPECT_EQ(Error, ERROR_NO_DATA) << Case.Name;
	}
}

TEST(PlatformNamedPipe, FlushWaitsUntilTheClientHasRead)
{
	FScratchFolder Scratch;
	FConnectedPair Pair = Connect();
	ASSERT_TRUE(Pair.Server && Pair.Client);
	ASSERT_TRUE(WriteText(*Pair.Server, "reply"));
	// The flush reports each look at the unread bytes; the first look comes before the client reads.
	std::mutex Mutex;
	std::vector<int32> Checks;
	std::promise<void> FirstCheck;
	// Runs on the Flusher thread while this thread looks at Checks, hence the lock. The promise is
	// fulfilled on the first call only, since a second set_value would throw.
	FPlatformNamedPipe::SetFlushHook([&](int32 UnreadBytes) {
		std::lock_guard<std::mutex> Lock(Mutex);
		Checks.push_back(UnreadBytes);
		if (Checks.size() == 1)
		{
			FirstCheck.set_value();
		}
	});
	std::atomic<bool> bFlushed{false};
	bool bFlushOk = false;
	std::thread Flusher([&]() { uint32 Error = 0; bFlushOk = Pair.Server->Flush(Error); bFlushed = true; });
	// Makes sure the flush has started and seen unread bytes. Without this wait, the client could
	// read first and the test would show nothing.
	FirstCheck.get_future().wait();
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		EXPECT_GT(Checks.front(), 0) << "the message waits for the client";
	}
	EXPECT_FALSE(bFlushed.load()) << "flush returned before the client read";
	EXPECT_EQ(ReadOnce(*Pair.Client, 64).Bytes, "reply");
	Flusher.join();
	// Cleared after the join, when no flush can call it any more, and before the locals it refers
	// to go out of scope.
	FPlatformNamedPipe::SetFlushHook(nullptr);
	EXPECT_TRUE(bFlushOk);
	// The last look has to find nothing unread, which is the condition that lets the flush return.
	EXPECT_EQ(Checks.back(), 0);
}

TEST(PlatformNamedPipe, ClientThatOpensAndClosesWakesAWaitingServer)
{
	FScratchFolder Scratch;
	uint32 Error = 0;
	TUniquePtr<FPlatformNamedPipe> Server = FPlatformNamedPipe::CreateServer(PipeName, Error);
	ASSERT_TRUE(Server.IsValid());
	// Not listening until Connect is called, so the client below can only get in through Connect.
	EXPECT_FALSE(Server->Disconnect()) << "there was no client to drop";
	bool bConnected = false;
	std::thread Waiter([&]() { uint32 ConnectError = 0; bConnected = Server->Connect(ConnectError); });
	EXPECT_TRUE(FPlatformNamedPipe::WaitForServer(PipeName, 10000, Error)) << Error;
	// The client is a temporary, so it is closed again at the end of this statement, perhaps
	// before Connect has returned.
	EXPECT_TRUE(FPlatformNamedPipe::OpenClient(PipeName, Error).IsValid()) << Error;
	Waiter.join();
	// The short visit counts as a connection. That the client has left shows up only in the read
	// that follows.
	EXPECT_TRUE(bConnected);
	const FReadResult Result = ReadOnce(*Server, 64);
	EXPECT_FALSE(Result.bOk);
	EXPECT_EQ(Result.Error, ERROR_BROKEN_PIPE);
}

TEST(PlatformNamedPipe, MessagesCrossProcesses)
{
	FScratchFolder Scratch;
	uint32 Error = 0;
	TUniquePtr<FPlatformNamedPipe> Server = FPlatformNamedPipe::CreateServer(PipeName, Error);
	ASSERT_TRUE(Server.IsValid());
	std::string Request;
	bool bServed = false;
	std::thread Serve([&]()
	{
		uint32 ServeError = 0;
		// The helper may open the pipe before this thread gets to Connect, which then returns
		// false with ERROR_PIPE_CONNECTED and still leaves a usable connection.
		if (!Server->Connect(ServeError) && ServeError != ERROR_PIPE_CONNECTED)
		{
			return;
		}
		for (;;)
		{
			// With three bytes at a time, "hello-there" arrives as hel, lo-, the and re, and only
			// the last part is a success.
			const FReadResult Part = ReadOnce(*Server, 3);
			Request += Part.Bytes;
			if (Part.bOk || Part.Error != ERROR_MORE_DATA)
			{
				break;
			}
		}
		// Longer than the client's read buffer, so the client has to put it together too.
		bServed = WriteText(*Server, "reply to " + Request) && Server->Flush(ServeError);
		// Comes after the flush, which has waited until the client read the reply.
		Server->Disconnect();
	});
	int32 Code = -1;
	const std::string Output = RunHelper(TEXT("pipe-client \\\\.\\pipe\\Engine_Test hello-there"), &Code);
	// Should the helper never have connected, wake the server as a client that leaves at once.
	FPlatformNamedPipe::OpenClient(PipeName, Error).Reset();
	// Request and bServed are written by the other thread, so they are checked only after it has
	// ended.
	Serve.join();
	EXPECT_EQ(Request, "hello-there");
	EXPECT_TRUE(bServed);
	EXPECT_EQ(Code, 0);
	EXPECT_EQ(Output, "reply to hello-there\n");
}

TEST(PlatformNamedPipe, FirstInstanceFlagRefusesAnExistingName)
{
	FScratchFolder Scratch;
	const uint32 Flags = FPlatformNamedPipe::FlagFirstInstance | FPlatformNamedPipe::FlagRejectRemoteClients;
	uint32 Error = 0;
	TUniquePtr<FPlatformNamedPipe> First = FPlatformNamedPipe::CreateServer(PipeName, Flags, Error);
	ASSERT_TRUE(First.IsValid()) << Error;
	// The flags given at creation can be read back from the server unchanged.
	EXPECT_EQ(First->GetServerFlags(), Flags);

	struct FCase
	{
		const char* Name;
		uint32 Flags;
		uint32 Error;
	};
	// Whoever made the name, a first instance is refused with access denied; a plain one finds no room.
	const FCase Cases[] = {
		{"first instance", FPlatformNamedPipe::FlagFirstInstance, ERROR_ACCESS_DENIED},
		{"both flags", Flags, ERROR_ACCESS_DENIED},
		{"no flags", 0, ERROR_PIPE_BUSY},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_FALSE(FPlatformNamedPipe::CreateServer(PipeName, Case.Flags, Error).IsValid()) << Case.Name;
		EXPECT_EQ(Error, Case.Error) << Case.Name;
	}
	TUniquePtr<FPlatformNamedPipe> Plain = FPlatformNamedPipe::CreateServer(TEXT("\\\\.\\pipe\\Engine_Test2"), Error);
	ASSERT_TRUE(Plain.IsValid());
	// The existing pipe was made without flags and is named here in lower case. The refusal
	// depends on the name being in use, not on how its owner created it.
	EXPECT_FALSE(FPlatformNamedPipe::CreateServer(TEXT("\\\\.\\pipe\\engine_test2"), FPlatformNamedPipe::FlagFirstInstance, Error).IsValid());
	EXPECT_EQ(Error, ERROR_ACCESS_DENIED);
}

TEST(PlatformNamedPipe, ServerSeesTheClientImpersonationLevel)
{
	FScratchFolder Scratch;
	using ELevel = FPlatformNamedPipe::EImpersonationLevel;
	uint32 Error = 0;
	TUniquePtr<FPlatformNamedPipe> Server = FPlatformNamedPipe::CreateServer(PipeName, Error);
	ASSERT_TRUE(Server.IsValid());
	struct FCase
	{
		bool bWithQos;
		ELevel Level;
	};
	// Without SQOS flags the level is Impersonation.
	for (const FCase& Case : {FCase{true, ELevel::Identification}, FCase{true, ELevel::Anonymous}, FCase{true, ELevel::Delegation},
			 FCase{false, ELevel::Impersonation}})
	{
		// One server serves all four clients in turn, so each pass needs a new Connect, and the
		// Disconnect at its end makes room for the next.
		std::thread Listener([&]() { uint32 ConnectError = 0; Server->Connect(ConnectError); });
		EXPECT_TRUE(FPlatformNamedPipe::WaitForServer(PipeName, 10000, Error)) << Error;
		TUniquePtr<FPlatformNamedPipe> Client = Case.bWithQos ? FPlatformNamedPipe::OpenClient(PipeName, Case.Level, Error)
															  : FPlatformNamedPipe::OpenClient(PipeName, Error);
		EXPECT_TRUE(Client.IsValid()) << Error;
		// The level belongs to the connected client, so it is read only after Connect has
		// returned.
		Listener.join();
		EXPECT_EQ(Server->GetClientImpersonationLevel(), Case.Level) << static_cast<int>(Case.Level);
		Server->Disconnect();
	}
}

namespace
{
	// Runs Call on another thread, cancels it once it is blocked, and returns its error.
	uint32 CancelBlockedCall(FPlatformNamedPipe& Pipe, const std::function<bool(uint32&)>& Call)
	{
		uint32 Error = 0;
		bool bOk = true;
		std::thread Caller([&]() { bOk = Call(Error); });
		// CancelIo returns false while nothing is blocked, so repeating it until it succeeds
		// replaces a guess at how long the thread needs. Call has to be one that really blocks: if
		// it returned by itself, this loop would not end.
		while (!Pipe.CancelIo())
		{
			std::this_thread::yield();
		}
		Caller.join();
		EXPECT_FALSE(bOk);
		return Error;
	}
}

TEST(PlatformNamedPipe, CancelIoEndsEveryBlockedCallAndKeepsTheHandle)
{
	FScratchFolder Scratch;
	uint32 Error = 0;
	TUniquePtr<FPlatformNamedPipe> Server = FPlatformNamedPipe::CreateServer(PipeName, Error);
	ASSERT_TRUE(Server.IsValid());
	EXPECT_FALSE(Server->CancelIo()) << "nothing was blocked";
	// No client has opened the pipe yet, so Connect has nothing to return for and stays blocked.
	EXPECT_EQ(CancelBlockedCall(*Server, [&](uint32& Out) { return Server->Connect(Out); }), ERROR_OPERATION_ABORTED);

	TUniquePtr<FPlatformNamedPipe> Client = FPlatformNamedPipe::OpenClient(PipeName, Error);
	ASSERT_TRUE(Client.IsValid()) << Error;
	// The result is not needed: the client is already connected, as in the Connect helper, where
	// the same call returns false with ERROR_PIPE_CONNECTED.
	Server->Connect(Error);
	char Buffer[16];
	// Nothing has been written yet, so the read blocks until it is cancelled, and no bytes are
	// lost with it.
	EXPECT_EQ(CancelBlockedCall(*Server, [&](uint32& Out) { uint32 Count = 0; return Server->Read(Buffer, sizeof(Buffer), Count, Out); }),
		ERROR_OPERATION_ABORTED);
	// The handle still works: the next message arrives whole.
	ASSERT_TRUE(WriteText(*Client, "after"));
	EXPECT_EQ(ReadOnce(*Server, 16).Bytes, "after");

	ASSERT_TRUE(WriteText(*Server, "unread"));
	// The flush waits for the client to read "unread". Cancelling it ends only the wait; the
	// message itself still arrives below.
	EXPECT_EQ(CancelBlockedCall(*Server, [&](uint32& Out) { return Server->Flush(Out); }), ERROR_OPERATION_ABORTED);
	EXPECT_EQ(ReadOnce(*Client, 16).Bytes, "unread");

	// A message larger than the socket can hold blocks its writer until the reader takes it.
	const std::string Large(8 * 1024 * 1024, 'x');
	EXPECT_EQ(CancelBlockedCall(*Server, [&](uint32& Out)
	{
		uint32 Count = 0;
		return Server->Write(Large.data(), static_cast<uint32>(Large.size()), Count, Out);
	}), ERROR_OPERATION_ABORTED);
	// Part of it left, so the connection is over for the reader.
	std::string Received;
	for (;;)
	{
		// Byte read mode: parts of a message arrive as successful reads.
		const FReadResult Part = ReadOnce(*Client, 0x10000);
		Received += Part.Bytes;
		if (!Part.bOk)
		{
			// The client does not get the cut-off message as if it were complete: after the bytes
			// that were sent, the pipe ends as broken.
			EXPECT_EQ(Part.Error, ERROR_BROKEN_PIPE);
			break;
		}
	}
	EXPECT_LT(Received.size(), Large.size());
}

TEST(PlatformNamedPipe, TimeLimitedCallsEndWithSemTimeout)
{
	FScratchFolder Scratch;
	FConnectedPair Pair = Connect();
	ASSERT_TRUE(Pair.Server && Pair.Client);
	char Buffer[16];
	// Preset to a nonzero value, so the later check shows that a timed-out read sets it to zero.
	uint32 Count = 7;
	uint32 Error = 0;
	EXPECT_FALSE(Pair.Server->Read(Buffer, sizeof(Buffer), Count, Error, 20));
	EXPECT_EQ(Error, ERROR_SEM_TIMEOUT);
	EXPECT_EQ(Count, 0u);
	// Nothing was lost: a message written afterwards reads whole, in parts that keep their place.
	ASSERT_TRUE(WriteText(*Pair.Client, "0123456789"));
	// The first 4 of 10 bytes come with ERROR_MORE_DATA, and the next read goes on at the fifth,
	// which gives the six bytes 456789.
	EXPECT_FALSE(Pair.Server->Read(Buffer, 4, Count, Error, 1000));
	EXPECT_EQ(Error, ERROR_MORE_DATA);
	EXPECT_TRUE(Pair.Server->Read(Buffer, sizeof(Buffer), Count, Error, 1000));
	EXPECT_EQ(std::string(Buffer, Count), "456789");

	ASSERT_TRUE(WriteText(*Pair.Server, "reply"));
	// Nobody has read the reply yet, so the flush runs out of time. The message is not withdrawn,
	// and the same flush succeeds once the client has read it.
	EXPECT_FALSE(Pair.Server->Flush(Error, 20));
	EXPECT_EQ(Error, ERROR_SEM_TIMEOUT);
	EXPECT_EQ(ReadOnce(*Pair.Client, 16).Bytes, "reply");
	EXPECT_TRUE(Pair.Server->Flush(Error, 10000)) << Error;

	const std::string Large(8 * 1024 * 1024, 'y');
	// No one reads on the other side, so 8 MiB cannot be taken within 20 ms. Count is zero after
	// the time-out, so it does not tell how much had already left.
	EXPECT_FALSE(Pair.Server->Write(Large.data(), static_cast<uint32>(Large.size()), Count, Error, 20));
	EXPECT_EQ(Error, ERROR_SEM_TIMEOUT);
	EXPECT_EQ(Count, 0u);
}
