/*
 * Checks the client's name mapping and its request exchange against a scripted pipe server in the
 * same process. Each exchange case starts a server with its own answer, runs one request, then
 * joins the server thread before looking at what it recorded. A fresh pipe name per server keeps
 * the cases apart.
 */
#include "QuorvelBridgeClient.h"

#include "QuorvelBridgeTestSupport.h"
#include "Transport/QuorvelBridgeMessage.h"
#include "QuorvelTestSupport.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedPipe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using namespace QuorvelBridgeTest;

TEST(QuorvelBridgeClient, MakePipeNameReplacesSeparatorsAndBlanksOnly)
{
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Path;
	};
	const FCase Cases[] = {
		{TEXT(""), TEXT("\\\\.\\pipe\\QuorvelBridge")},
		{TEXT("QuorvelBridge"), TEXT("\\\\.\\pipe\\QuorvelBridge")},
		{TEXT("My Game/Dev\\1"), TEXT("\\\\.\\pipe\\My_Game_Dev_1")},
		{TEXT("a.b-c:d"), TEXT("\\\\.\\pipe\\a.b-c:d")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FQuorvelBridgeClient::MakePipeName(Case.Name), Case.Path) << ToDisplay(Case.Name);
	}
}

TEST(QuorvelBridgeClient, NoServerIsUnavailableAtOnce)
{
	// The stale text shows that a failed request clears the response instead of leaving the
	// caller's old value.
	FString Response = TEXT("stale");
	FString Error;
	const FString Name = UniquePipeName(TEXT("Absent"));
	EXPECT_FALSE(FQuorvelBridgeClient::Request(Name, TEXT("{}"), Response, Error, 0));
	EXPECT_EQ(Error, TEXT("QV3101: bridge pipe is unavailable: ") + FQuorvelBridgeClient::MakePipeName(Name));
	EXPECT_TRUE(Response.IsEmpty());
}

namespace
{
	// A raw server that takes one request and answers with Reply (or closes without one), and records
	// what it saw.
	struct FScriptedServer
	{
		explicit FScriptedServer(std::function<void(FPlatformNamedPipe&)> InAnswer)
			: Name(UniquePipeName(TEXT("Scripted")))
			, Answer(MoveTemp(InAnswer))
		{
			uint32 Error = 0;
			Pipe = FPlatformNamedPipe::CreateServer(*FQuorvelBridgeClient::MakePipeName(Name), Error);
			EXPECT_TRUE(Pipe.IsValid()) << Error;
			// The thread starts in the constructor's body because Request and Level are declared
			// after Thread and must exist before it writes them. The pipe already exists too, so a
			// client can open it at once.
			Thread = std::thread([this]()
			{
				uint32 Error = 0;
				if (!Pipe->Connect(Error) && Error != ERROR_PIPE_CONNECTED)
				{
					return;
				}
				Level = Pipe->GetClientImpersonationLevel();
				TArray<uint8> Bytes;
				QuorvelBridgeMessage::Read(*Pipe, FPlatformNamedPipe::WaitForever, Bytes, Error);
				Request.assign(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
				Answer(*Pipe);
				// Disconnecting discards bytes the client has not read yet, so the flush first
				// waits for it to take the reply.
				Pipe->Flush(Error, 60000);
				Pipe->Disconnect();
			});
		}
		~FScriptedServer() { Thread.join(); }

		FString Name;
		std::function<void(FPlatformNamedPipe&)> Answer;
		TUniquePtr<FPlatformNamedPipe> Pipe;
		std::thread Thread;
		std::string Request;
		FPlatformNamedPipe::EImpersonationLevel Level = FPlatformNamedPipe::EImpersonationLevel::Anonymous;
	};

	std::function<void(FPlatformNamedPipe&)> Reply(const std::string& Bytes)
	{
		// The bytes are captured by copy because the answer runs later on the server's thread,
		// after the argument is gone.
		return [Bytes](FPlatformNamedPipe& Pipe)
		{
			uint32 Written = 0;
			uint32 Error = 0;
			Pipe.Write(Bytes.data(), static_cast<uint32>(Bytes.size()), Written, Error);
		};
	}
}

TEST(QuorvelBridgeClient, TakesWholeRepliesUpToTheLimitWithIdentificationLevel)
{
	struct FCase
	{
		const char* Name;
		std::function<void(FPlatformNamedPipe&)> Answer;
		bool bOk;
		std::string Response;
		const TCHAR* Error;
	};
	std::string Limit(16 * 1024 * 1024, 'r');
	Limit.front() = '{';
	// The limit is inclusive: 16777216 bytes pass and 16777217 fail. The last row gives its
	// length, 7 (two braces, the zero and "rest"), because a plain literal would end at the zero.
	const FCase Cases[] = {
		{"small", Reply("{\"ok\":true}"), true, "{\"ok\":true}", TEXT("")},
		{"exactly 16 MiB", Reply(Limit), true, Limit, TEXT("")},
		{"one byte more", Reply(Limit + "x"), false, "", TEXT("QV3104: bridge response exceeds the message limit")},
		{"closed without a reply", [](FPlatformNamedPipe&) {}, false, "", TEXT("QV3105: failed to read bridge response (109)")},
		{"empty reply", Reply(""), false, "", TEXT("")},
		{"cut at a zero byte", Reply(std::string("{}\0rest", 7)), true, "{}", TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		FScriptedServer Server(Case.Answer);
		FString Response;
		FString Error;
		EXPECT_EQ(FQuorvelBridgeClient::Request(Server.Name, TEXT("{\"method\":\"hello\"}"), Response, Error, 60000), Case.bOk) << Case.Name;
		EXPECT_TRUE(Utf8(Response) == Case.Response) << Case.Name << ": " << Utf8(Response).size() << " bytes";
		EXPECT_EQ(Error, Case.Error) << Case.Name;
		// Joining makes Request and Level safe to read here. The empty thread that follows leaves
		// the destructor something joinable, as joining twice would throw.
		Server.Thread.join();
		Server.Thread = std::thread([] {});
		EXPECT_EQ(Server.Request, "{\"method\":\"hello\"}") << Case.Name;
		EXPECT_EQ(Server.Level, FPlatformNamedPipe::EImpersonationLevel::Identification) << Case.Name;
	}
}
