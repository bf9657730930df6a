/*
 * Checks the transport layer's framing, time-outs, cancellation, connecting, throttling and digest
 * format over real loopback sockets. Most socket tests make an FPair, put bytes in at one end with
 * the test helpers and let the transport function work on the other, all on one thread. That works
 * because the system buffers the small messages until they are read. Time is virtual:
 * FIdleWaitDriver moves the clock on idle socket waits and FScopedVirtualSleep on sleeps, so
 * limits of many seconds pass at once.
 */
#include "Sessions/QuorvelSessionTransport.h"

#include "Sessions/QuorvelSessionMessages.h"
#include "QuorvelSessionTestSockets.h"
#include "QuorvelLog.h"
#include "QuorvelTestSupport.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogCapture.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

#include <gtest/gtest.h>

namespace Messages = QuorvelSessionMessages;
namespace Transport = QuorvelSessionTransport;
using namespace QuorvelSessionTestSockets;

namespace
{
	// Drives a receiver's idle waits: each one that ends without data advances the virtual clock
	// and may let the peer send the next bytes, so time-outs run without real waiting.
	class FIdleWaitDriver
	{
	public:
		// The hook is process-wide and captures this object, so only one driver may live at a time
		// and it must not outlive the receiver.
		FIdleWaitDriver(const FSocket& InReceiver, double InStepSeconds, TFunction<void()> InOnIdle = nullptr)
			: Receiver(InReceiver), StepSeconds(InStepSeconds), OnIdle(MoveTemp(InOnIdle))
		{
			ISocketSubsystem::SetWaitHook([this](const FSocket& Socket, int64, bool bReady) {
				// Waits on other sockets are ignored, such as those SendAll makes on the peer
				// inside OnIdle, and so are waits that end with data. Without this the clock would
				// move too far.
				if (&Socket != &Receiver || bReady)
				{
					return;
				}
				++IdleWaits;
				// The clock moves before OnIdle, so bytes sent there arrive after the step has
				// passed.
				FPlatformTime::AdvanceClock(StepSeconds);
				if (OnIdle)
				{
					OnIdle();
				}
			});
		}
		~FIdleWaitDriver() { ISocketSubsystem::SetWaitHook(nullptr); }

		int32 IdleWaits = 0;

	private:
		const FSocket& Receiver;
		double StepSeconds;
		TFunction<void()> OnIdle;
	};

	TSharedRef<FJsonObject> Object(std::initializer_list<std::pair<const TCHAR*, FString>> Fields)
	{
		TSharedRef<FJsonObject> Result = MakeShared<FJsonObject>();
		for (const auto& Field : Fields)
		{
			Result->SetStringField(Field.first, Field.second);
		}
		return Result;
	}
}

TEST(QuorvelSessionTransport, FrameRoundTripUsesPrettyUtf8)
{
	FPair Pair;
	ASSERT_TRUE(Pair.IsValid());
	std::atomic<bool> Cancel{false};
	const TSharedRef<FJsonObject> Sent = Object({{TEXT("command"), TEXT("catalogue")}, {TEXT("text"), TEXT("\u00e9\u4e2d")}});
	ASSERT_TRUE(Transport::SendFrame(*Pair.Client, *Sent, Cancel));

	std::vector<uint8> Wire;
	// Closing the sending end lets ReadUntilClosed return as soon as the sent bytes are read.
	Pair.Client->Close();
	ASSERT_TRUE(ReadUntilClosed(*Pair.Server, Wire));
	const std::vector<std::string> Payloads = Frames(Wire);
	ASSERT_EQ(Payloads.size(), 1u);
	EXPECT_EQ(Payloads[0], "{\r\n\t\"command\": \"catalogue\",\r\n\t\"text\": \"\xC3\xA9\xE4\xB8\xAD\"\r\n}");
}

TEST(QuorvelSessionTransport, ReceiveFrameReadsAnyWhitespaceLayout)
{
	FPair Pair;
	ASSERT_TRUE(Pair.IsValid());
	std::atomic<bool> Cancel{false};
	// Whitespace stands before the root, around the values and after the closing brace, and none
	// of it may matter.
	ASSERT_TRUE(SendAll(*Pair.Client, Frame("  {\"a\":\n1 ,\"b\" : \"x\"}\t")));
	TSharedPtr<FJsonObject> Received;
	ASSERT_TRUE(Transport::ReceiveFrame(*Pair.Server, Received, Cancel));
	EXPECT_EQ(Received->GetStringField(TEXT("b")), TEXT("x"));
	EXPECT_EQ(Received->GetNumberField(TEXT("a")), 1.0);
}

TEST(QuorvelSessionTransport, ReceiveFrameRefusesBrokenFrames)
{
	struct FCase
	{
		const char* Name;
		std::vector<uint8> Bytes;
		// The length field alone refuses the frame: no wait for a payload.
		bool bRefusedBeforePayload;
		bool bLogsJsonRejection;
	};
	auto Raw = [](std::vector<uint8> Head, const std::string& Payload) {
		Head.insert(Head.end(), Payload.begin(), Payload.end());
		return Head;
	};
	// 1048577 is one byte above 1 MiB. The NUL case passes its length of 9, as the literal would
	// otherwise end at the NUL. C3 lacks its continuation byte, C0 AF is a two-byte form of "/",
	// and ED A0 80 encodes the surrogate U+D800. The last case shows that keys differing only in
	// case count as repeated. Only the last two are valid text and get as far as the JSON check,
	// which logs.
	const FCase Cases[] = {
		{"length 0", Header(0), true, false},
		{"length 1048577", Header(1048577), true, false},
		{"bad magic", Raw(Header(2, "QVS2"), "{}"), true, false},
		{"NUL byte", Frame(std::string("{\"a\":\"\0\"}", 9)), false, false},
		{"invalid UTF-8", Frame("{\"a\":\"\xC3(\"}"), false, false},
		{"overlong UTF-8", Frame("{\"a\":\"\xC0\xAF\"}"), false, false},
		{"lone surrogate", Frame("{\"a\":\"\xED\xA0\x80\"}"), false, false},
		{"array root", Frame("[1]"), false, true},
		{"repeated key", Frame("{\"a\":1,\"A\":2}"), false, true},
	};
	// Raised so that messages down to Verbose reach the capture.
	LogQuorvel.SetVerbosity(ELogVerbosity::Verbose);
	for (const FCase& Case : Cases)
	{
		FPair Pair;
		ASSERT_TRUE(Pair.IsValid());
		FScopedLogCapture Logs;
		std::atomic<bool> Cancel{false};
		ASSERT_TRUE(SendAll(*Pair.Client, Case.Bytes)) << Case.Name;
		// A receiver that waits for missing bytes sees 1 s pass per idle wait, so it times out
		// quickly and the wait shows in IdleWaits.
		FIdleWaitDriver Driver(*Pair.Server, 1.0);
		TSharedPtr<FJsonObject> Received;
		EXPECT_FALSE(Transport::ReceiveFrame(*Pair.Server, Received, Cancel)) << Case.Name;
		EXPECT_FALSE(Received.IsValid()) << Case.Name;
		if (Case.bRefusedBeforePayload)
		{
			EXPECT_EQ(Driver.IdleWaits, 0) << Case.Name;
		}
		const TArray<FString> Lines = Logs.GetMessages(TEXT("LogQuorvel"));
		const bool bLogged = Lines.ContainsByPredicate([](const FString& Line) { return Line.StartsWith(TEXT("Transfer JSON validation rejected a frame: ")); });
		EXPECT_EQ(bLogged, Case.bLogsJsonRejection) << Case.Name;
	}
	LogQuorvel.ResetToDefault();
}

TEST(QuorvelSessionTransport, TimeOutRestartsOnProgressUnlessAHardDeadlineIsSet)
{
	struct FCase
	{
		const char* Name;
		double IdleStepSeconds;
		bool bPeerSendsOnIdle;
		bool bHardDeadline;
		bool bExpected;
	};
	// The first case takes 30 s for three bytes yet passes, as no gap exceeds 15 s. The silent
	// case reads 5, 10, 15 and 20 s after its idle waits; 15 is not yet over the limit, so it
	// fails on the fourth. In the last case the second byte comes at 20 s, past the deadline at 15
	// s.
	const FCase Cases[] = {
		{"one byte every 10 s", 10.0, true, false, true},
		{"silent for more than 15 s", 5.0, false, false, false},
		{"one byte every 10 s against a 15 s hard deadline", 10.0, true, true, false},
	};
	for (const FCase& Case : Cases)
	{
		FPair Pair;
		ASSERT_TRUE(Pair.IsValid());
		std::atomic<bool> Cancel{false};
		FSocket* Peer = Pair.Client;
		FIdleWaitDriver Driver(*Pair.Server, Case.IdleStepSeconds, [&Case, Peer]() {
			if (Case.bPeerSendsOnIdle)
			{
				SendAll(*Peer, std::vector<uint8>{'x'});
			}
		});
		// A deadline of 0 means that there is none.
		const Transport::FQuorvelTransferDeadline Hard{Case.bHardDeadline ? FPlatformTime::Seconds() + 15.0 : 0.0};
		uint8 Buffer[3] = {};
		EXPECT_EQ(Transport::TransferExact(*Pair.Server, Buffer, 3, false, Cancel, Hard), Case.bExpected) << Case.Name;
		if (!Case.bPeerSendsOnIdle)
		{
			EXPECT_EQ(Driver.IdleWaits, 4) << Case.Name;
		}
	}
}

TEST(QuorvelSessionTransport, CancellationEndsATransfer)
{
	FPair Pair;
	ASSERT_TRUE(Pair.IsValid());
	std::atomic<bool> Cancel{false};
	// The flag is set during the first idle wait, so a count of 1 shows that the transfer stops
	// without waiting again.
	FIdleWaitDriver Driver(*Pair.Server, 0.1, [&Cancel]() { Cancel = true; });
	uint8 Buffer[1];
	EXPECT_FALSE(Transport::TransferExact(*Pair.Server, Buffer, 1, false, Cancel));
	EXPECT_EQ(Driver.IdleWaits, 1);
	// Bytes that all arrived still fail once the flag is set.
	ASSERT_TRUE(SendAll(*Pair.Client, std::vector<uint8>{'y'}));
	EXPECT_FALSE(Transport::TransferExact(*Pair.Server, Buffer, 1, false, Cancel));
}

TEST(QuorvelSessionTransport, ExchangeReportsPeerErrorsAndFailures)
{
	{
		FPair Pair;
		ASSERT_TRUE(Pair.IsValid());
		FQuorvelSessionJob Job;
		const std::string Long(2000, 'e');
		// The reply is queued before the request goes out, so Exchange finds it without a second
		// thread. Its 2000 characters must be cut to 1024 in Job.Error.
		ASSERT_TRUE(SendAll(*Pair.Server, Frame("{\"error\":\"" + Long + "\"}")));
		TSharedPtr<FJsonObject> Reply;
		EXPECT_FALSE(Transport::Exchange(*Pair.Client, *Object({{TEXT("command"), TEXT("catalogue")}}), Reply, Job));
		EXPECT_EQ(Job.Error, FString::ChrN(1024, TEXT('e')));
	}
	// The same broken connection is reported as a cancellation when the job was cancelled, and as
	// a failed connection otherwise.
	for (const bool bCancelled : {false, true})
	{
		FPair Pair;
		ASSERT_TRUE(Pair.IsValid());
		FQuorvelSessionJob Job;
		Job.bCancelled = bCancelled;
		QuorvelSessionTestSockets::Destroy(Pair.Server);
		// Keeps the destructor of FPair from destroying the socket a second time.
		Pair.Server = nullptr;
		TSharedPtr<FJsonObject> Reply;
		EXPECT_FALSE(Transport::Exchange(*Pair.Client, *Object({{TEXT("command"), TEXT("catalogue")}}), Reply, Job));
		EXPECT_EQ(Job.Error, bCancelled ? Messages::Cancelled : Messages::ConnectionFailed);
	}
}

TEST(QuorvelSessionTransport, ConnectChecksItsArgumentsAndReachesAListener)
{
	FScopedVirtualSleep Sleep;
	FQuorvelSessionJob Job;
	FSocket* Listener = Listen();
	ASSERT_NE(Listener, nullptr);
	const int32 Port = Listener->GetPortNo();
	// The listener is reachable, so each null comes from the bad argument: a host name of 254
	// characters, or a port just outside 1 to 65535.
	EXPECT_EQ(Transport::Connect(FString::ChrN(254, TEXT('a')), Port, Job), nullptr);
	EXPECT_EQ(Transport::Connect(TEXT("127.0.0.1"), 0, Job), nullptr);
	EXPECT_EQ(Transport::Connect(TEXT("127.0.0.1"), 65536, Job), nullptr);

	// Nobody accepts this connection; the listener's backlog is enough for the connect to succeed.
	FSocket* Socket = Transport::Connect(TEXT("127.0.0.1"), Port, Job);
	ASSERT_NE(Socket, nullptr);
	EXPECT_EQ(Socket->GetDescription(), TEXT("Quorvel session download"));
	Transport::CloseSocket(Socket);

	Job.bCancelled = true;
	EXPECT_EQ(Transport::Connect(TEXT("127.0.0.1"), Port, Job), nullptr);
	QuorvelSessionTestSockets::Destroy(Listener);
}

TEST(QuorvelSessionTransport, ThrottleSleepsInShortStepsUntilTheAverageRateFits)
{
	std::atomic<bool> Cancel{false};
	{
		FScopedVirtualSleep Sleep;
		// A rate of 0 means no limit, so even 3 MiB in 1 s causes no sleep.
		Transport::Throttle(FPlatformTime::Seconds() - 1.0, 3 * 1048576, 0, Cancel);
		EXPECT_TRUE(Sleep.Sleeps().empty());
	}
	{
		FScopedVirtualSleep Sleep;
		const double Start = FPlatformTime::Seconds() - 1.0;
		// 3 MiB at 1024 KiB/s may take no less than 3 s. One second has already passed, so 2 s
		// remain, slept in steps of at most 0.05 s so that a cancellation is noticed soon.
		Transport::Throttle(Start, 3 * 1048576, 1024, Cancel);
		EXPECT_NEAR(FPlatformTime::Seconds() - Start, 3.0, 1e-3);
		float Total = 0.0f;
		for (const float Step : Sleep.Sleeps())
		{
			EXPECT_LE(Step, 0.05f + 1e-6f);
			Total += Step;
		}
		EXPECT_NEAR(Total, 2.0f, 1e-3f);
	}
	{
		FScopedVirtualSleep Sleep;
		Cancel = true;
		// This transfer would owe the full 3 s, but the flag is already set, so it must return
		// without a single sleep.
		Transport::Throttle(FPlatformTime::Seconds(), 3 * 1048576, 1024, Cancel);
		EXPECT_TRUE(Sleep.Sleeps().empty());
	}
}

// A digest has exactly 64 characters from 0-9 and a-f. Upper case is refused, and so is text with
// path characters.
TEST(QuorvelSessionTransport, DigestsAreLowerCaseHex)
{
	const FString Good = FString::ChrN(64, TEXT('a'));
	EXPECT_TRUE(Transport::IsDigest(Good));
	EXPECT_TRUE(Transport::IsDigest(FString::ChrN(64, TEXT('7'))));
	EXPECT_FALSE(Transport::IsDigest(FString::ChrN(64, TEXT('A'))));
	EXPECT_FALSE(Transport::IsDigest(FString::ChrN(63, TEXT('a'))));
	EXPECT_FALSE(Transport::IsDigest(FString::ChrN(65, TEXT('a'))));
	EXPECT_FALSE(Transport::IsDigest(TEXT("../escape")));
}
