/*
 * Checks how the socket subsystem is found by name, how it refuses unsupported socket requests,
 * and how host and service text resolve to IPv4 addresses. The last error belongs to the latest
 * call, so each check of it directly follows the creation it judges.
 */
#include "SocketSubsystem.h"

#include "Logging/LogCapture.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>
#include <string>

TEST(SocketSubsystem, IsFoundUnderTheWindowsNameOnly)
{
	ISocketSubsystem* Default = ISocketSubsystem::Get();
	ASSERT_NE(Default, nullptr);
	EXPECT_EQ(ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM), Default);
	// FName comparison ignores case, so the lower-case spelling has to find the same instance.
	EXPECT_EQ(ISocketSubsystem::Get(FName(TEXT("windows"))), Default);
	EXPECT_EQ(ISocketSubsystem::Get(FName(TEXT("Steam"))), nullptr);

	FScopedLogCapture Logs;
	EXPECT_EQ(Default->CreateSocket(NAME_DGram, TEXT("udp"), FNetworkProtocolTypes::IPv4), nullptr);
	EXPECT_EQ(Default->GetLastErrorCode(), SE_ESOCKTNOSUPPORT);
	EXPECT_EQ(Default->CreateSocket(NAME_Stream, TEXT("v6"), FNetworkProtocolTypes::IPv6), nullptr);
	EXPECT_EQ(Utf8(Default->GetSocketError()), "SE_EAFNOSUPPORT");

	FSocket* Socket = Default->CreateSocket(NAME_Stream, TEXT("Test stream"), FNetworkProtocolTypes::IPv4);
	ASSERT_NE(Socket, nullptr);
	EXPECT_EQ(Default->GetLastErrorCode(), SE_NO_ERROR);
	EXPECT_EQ(Utf8(Socket->GetDescription()), "Test stream");
	EXPECT_EQ(Socket->GetSocketType(), SOCKTYPE_Streaming);
	EXPECT_EQ(Socket->GetPortNo(), 0) << "not bound yet";
	EXPECT_TRUE(Socket->Close());
	// Close leaves the object itself alive: a second call can still be made and has to fail, and
	// DestroySocket is needed afterwards.
	EXPECT_FALSE(Socket->Close()) << "closed once";
	Default->DestroySocket(Socket);
}

TEST(SocketSubsystem, ResolvesIPv4Addresses)
{
	ISocketSubsystem& Sockets = *ISocketSubsystem::Get();
	struct FCase
	{
		const TCHAR* Host;
		const TCHAR* Service;
		EAddressInfoFlags Flags;
		FName Protocol;
		ESocketErrors Code;
		const char* First; // first result, when the look-up succeeds
	};
	// An empty host with BindableAddress gives the any-address, while NoResolveHost refuses names,
	// even localhost. Asking for IPv6 fails although the host text is a valid IPv4 address.
	const FCase Cases[] = {
		{TEXT("127.0.0.1"), TEXT("7777"), EAddressInfoFlags::Default, FNetworkProtocolTypes::IPv4, SE_NO_ERROR, "127.0.0.1:7777"},
		{TEXT("localhost"), TEXT("18900"), EAddressInfoFlags::Default, NAME_None, SE_NO_ERROR, "127.0.0.1:18900"},
		{TEXT(""), TEXT("18901"), EAddressInfoFlags::BindableAddress, NAME_None, SE_NO_ERROR, "0.0.0.0:18901"},
		{TEXT("localhost"), TEXT("1"), EAddressInfoFlags::NoResolveHost, NAME_None, SE_HOST_NOT_FOUND, nullptr},
		{TEXT("127.0.0.1"), TEXT("1"), EAddressInfoFlags::Default, FNetworkProtocolTypes::IPv6, SE_EAFNOSUPPORT, nullptr},
		{TEXT("not an address"), TEXT("1"), EAddressInfoFlags::NoResolveHost, NAME_None, SE_HOST_NOT_FOUND, nullptr},
	};
	for (const FCase& Case : Cases)
	{
		const FAddressInfoResult Result = Sockets.GetAddressInfo(Case.Host, Case.Service, Case.Flags, Case.Protocol, SOCKTYPE_Streaming);
		EXPECT_EQ(Result.ReturnCode, Case.Code) << Utf8(Case.Host) << " " << Utf8(Sockets.GetSocketError(Result.ReturnCode));
		if (Case.First == nullptr)
		{
			// A failed look-up has to leave the list empty, and the continue keeps the checks
			// below from indexing it.
			EXPECT_EQ(Result.Results.Num(), 0) << Utf8(Case.Host);
			continue;
		}
		// This has to be an ASSERT, because the next lines read Results[0].
		ASSERT_EQ(Result.Results.Num(), 1) << Utf8(Case.Host) << ": one stream address, listed once";
		EXPECT_EQ(Utf8(Result.Results[0].Address->ToString(true)), Case.First) << Utf8(Case.Host);
		EXPECT_EQ(Result.Results[0].AddressProtocolName, FNetworkProtocolTypes::IPv4);
	}
}
