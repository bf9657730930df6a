#include "QuorvelBridgeClient.h"
#include "QuorvelBridgeProtocol.h"
#include "QuorvelBridgeTestClients.h"
#include "QuorvelBridgeTestHostProcess.h"
#include "QuorvelBridgeTestSupport.h"
#include "QuorvelCacheFixture.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelTestSupport.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedPipe.h"

#include <gtest/gtest.h>

#include <string>

using namespace QuorvelBridgeTest;

namespace
{
	// The host's game thread runs at a game's frame rate: pumped continuously, it would hold a
	// processor for the whole test.
	const TCHAR* const HostMode = TEXT("frame60");
	constexpr int32 SmallContractTypes = 100;
	constexpr int32 LargeContractTypes = 15000;
	// Long enough for the largest messages on a loaded machine; short enough that dropped clients do not
	// hold a test for long.
	constexpr uint32 GenerousLimitMs = 300000;
	constexpr uint32 ShortLimitMs = 2000;
	// The largest reply must be taken within this.
	constexpr uint32 LargeReplyLimitMs = 60000;
	// A client that never reads its reply is dropped after this; the next client is served within it.
	constexpr uint32 StalledReaderLimitMs = 5000;

	// The same project and Contract as the host's, so each reply can be compared byte for byte with
	// the protocol's own answer in this process.
	class QuorvelBridgeEndToEnd : public ::testing::Test
	{
	protected:
		FExchange Ask(const FString& Request, int32 TimeoutMs = 600000) const
		{
			FExchange Exchange;
			Exchange.bOk = FQuorvelBridgeClient::Request(BridgeName, Request, Exchange.Response, Exchange.Error, TimeoutMs);
			return Exchange;
		}

		void ExpectAnswer(const FString& Request) const
		{
			const FExchange Exchange = Ask(Request);
			EXPECT_TRUE(Exchange.bOk) << ToDisplay(Request) << ": " << ToDisplay(Exchange.Error);
			EXPECT_EQ(Exchange.Response, QuorvelBridgeProtocol::HandleRequest(Request, Project.Contract())) << ToDisplay(Request);
		}

		FQuorvelModFolderFixture Project;
		FScopedTempDir Temp;
		FString BridgeName = UniquePipeName(TEXT("Game"));
	};
}

TEST_F(QuorvelBridgeEndToEnd, EveryMethodFromAnotherProcess)
{
	AddTypes(*Project.Contract(), SmallContractTypes);
	FQuorvelBridgeTestHostProcess Host(QUORVEL_BRIDGE_TEST_HOST, BridgeName, SmallContractTypes, HostMode);
	ASSERT_TRUE(Host.IsReady());

	const FQuorvelFixtureMod Mod(3, "End To End Mod");
	const FString Signed = Temp / TEXT("signed");
	WriteExtractedPackage(Project.Package(Mod), Signed);
	FQuorvelCachePackage Tampered = Project.Package(Mod);
	Tampered.RuntimePayloads["content.pak"].front() ^= 0x21;
	WriteExtractedPackage(Tampered, Temp / TEXT("tampered"));

	const FString Requests[] = {
		TEXT("{\"method\":\"hello\"}"),
		TEXT("{\"method\":\"get_contract\",\"protocolVersion\":1}"),
		TEXT("{\"method\":\"get_capabilities\"}"),
		TEXT("{\"method\":\"validate_mod\",\"apiVersion\":1}"),
		TEXT("{\"method\":\"validate_mod\",\"gameId\":\"another-game\"}"),
		FString::Printf(TEXT("{\"method\":\"validate_package\",\"packagePath\":\"%s\"}"), *Signed),
		FString::Printf(TEXT("{\"method\":\"validate_package\",\"packagePath\":\"%s\"}"), *(Temp / TEXT("tampered"))),
		TEXT("{\"method\":\"validate_package\"}"),
		TEXT("{\"method\":\"drop_tables\"}"),
		TEXT("{\"method\":\"hello\",\"protocolVersion\":2}"),
		TEXT("{\"method\":"),
	};
	for (const FString& Request : Requests)
	{
		ExpectAnswer(Request);
	}
	const FExchange Hello = Ask(TEXT("{\"method\":\"hello\"}"));
	EXPECT_GT(Utf8(Hello.Response).size(), 90u * 1024u) << "a Contract reply of about 100 KiB";
	const FExchange Package = Ask(Requests[5]);
	EXPECT_TRUE(Package.Response.Contains(TEXT("\"packageVerified\": true"))) << ToDisplay(Package.Response);
	const FExchange Broken = Ask(Requests[6]);
	EXPECT_TRUE(Broken.Response.Contains(TEXT("\"error\": \"QV1104: payload SHA-256 mismatch: content.pak\""))) << ToDisplay(Broken.Response);
}

TEST_F(QuorvelBridgeEndToEnd, HostileClientsLeaveTheGameServing)
{
	FQuorvelBridgeTestHostProcess Host(QUORVEL_BRIDGE_TEST_HOST, BridgeName, 0, HostMode, GenerousLimitMs);
	ASSERT_TRUE(Host.IsReady());
	const FString Hello = TEXT("{\"method\":\"hello\"}");

	FExchange Large = Ask(FString::ChrN(16 * 1024 * 1024 + 1, TEXT('x')));
	EXPECT_FALSE(Large.bOk);
	EXPECT_EQ(Large.Error, TEXT("QV3105: failed to read bridge response (109)"));
	ExpectAnswer(Hello);

	struct FCase
	{
		const char* Name;
		std::string Bytes;
		FString Expected;
	};
	const FCase Cases[] = {
		{"invalid UTF-8 in the method", "{\"method\":\"\xE2\x82\"}",
			QuorvelBridgeProtocol::MakeError(FString(TEXT("QV3205: unsupported bridge method '")) + TCHAR(0xFFFD) + TEXT("'"), 3000)},
		{"invalid UTF-8 outside a string", "\xEF\xBB{\"method\":\"hello\"}", QuorvelBridgeProtocol::MakeError(QuorvelBridgeProtocol::InvalidRequestText, 3000)},
		{"malformed JSON", "{\"method\" \"hello\"}", QuorvelBridgeProtocol::MakeError(QuorvelBridgeProtocol::InvalidRequestText, 3000)},
		{"unknown method", "{\"method\":\"shutdown\"}", QuorvelBridgeProtocol::MakeError(TEXT("QV3205: unsupported bridge method 'shutdown'"), 3000)},
	};
	for (const FCase& Case : Cases)
	{
		const FRawReply Reply = RawRequest(BridgeName, Case.Bytes);
		EXPECT_TRUE(Reply.bReplied) << Case.Name << " " << Reply.Error;
		EXPECT_EQ(Reply.Bytes, Utf8(Case.Expected)) << Case.Name;
		ExpectAnswer(Hello);
	}
}

TEST_F(QuorvelBridgeEndToEnd, ClientsThatLeaveOrStallLoseTheirTurn)
{
	FQuorvelBridgeTestHostProcess Host(QUORVEL_BRIDGE_TEST_HOST, BridgeName, 0, HostMode, ShortLimitMs);
	ASSERT_TRUE(Host.IsReady());
	const FString Hello = TEXT("{\"method\":\"hello\"}");
	// A client that leaves without a word, then one that sends nothing until the game drops it.
	uint32 Error = 0;
	const FString Path = FQuorvelBridgeClient::MakePipeName(BridgeName);
	ASSERT_TRUE(FPlatformNamedPipe::WaitForServer(*Path, 600000, Error));
	FPlatformNamedPipe::OpenClient(*Path, Error).Reset();
	ExpectAnswer(Hello);
	ASSERT_TRUE(FPlatformNamedPipe::WaitForServer(*Path, 600000, Error));
	TUniquePtr<FPlatformNamedPipe> Silent = FPlatformNamedPipe::OpenClient(*Path, Error);
	ASSERT_TRUE(Silent.IsValid());
	ExpectAnswer(Hello);
	uint32 Count = 0;
	char Byte = 0;
	EXPECT_FALSE(Silent->Read(&Byte, 1, Count, Error, 600000));
	EXPECT_EQ(Error, ERROR_BROKEN_PIPE);
}

TEST_F(QuorvelBridgeEndToEnd, LargestContractArrivesWholeAndAnUnreadReplyIsDropped)
{
	AddTypes(*Project.Contract(), LargeContractTypes);
	FQuorvelBridgeTestHostProcess Host(QUORVEL_BRIDGE_TEST_HOST, BridgeName, LargeContractTypes, HostMode, LargeReplyLimitMs);
	ASSERT_TRUE(Host.IsReady());
	const FString Request = TEXT("{\"method\":\"get_contract\"}");
	const FExchange Contract = Ask(Request);
	ASSERT_TRUE(Contract.bOk) << ToDisplay(Contract.Error);
	const size_t Size = Utf8(Contract.Response).size();
	EXPECT_GT(Size, 14u * 1024u * 1024u);
	EXPECT_LT(Size, 16u * 1024u * 1024u);
	EXPECT_TRUE(Contract.Response == QuorvelBridgeProtocol::HandleRequest(Request, Project.Contract())) << "the reply differs";

	// A client that asks for the whole Contract and never reads it: dropped, the next is served. The
	// drop takes the whole limit, so the host gets a shorter one for these clients.
	ASSERT_TRUE(Host.SetClientLimit(StalledReaderLimitMs));
	uint32 Error = 0;
	const FString Path = FQuorvelBridgeClient::MakePipeName(BridgeName);
	ASSERT_TRUE(FPlatformNamedPipe::WaitForServer(*Path, 600000, Error));
	TUniquePtr<FPlatformNamedPipe> Reader = FPlatformNamedPipe::OpenClient(*Path, Error);
	ASSERT_TRUE(Reader.IsValid());
	const std::string Bytes = Utf8(Request);
	uint32 Written = 0;
	ASSERT_TRUE(Reader->Write(Bytes.data(), static_cast<uint32>(Bytes.size()), Written, Error));
	ExpectAnswer(TEXT("{\"method\":\"get_capabilities\"}"));
}
