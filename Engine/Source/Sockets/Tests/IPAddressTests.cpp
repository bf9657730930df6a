/*
 * Checks how FInternetAddr reads text and behaves as a value. A table of strings goes through
 * SetIp, with both the validity flag and the printed address compared. The second test builds an
 * address through the subsystem and checks the any-address, the loopback address, the port and
 * cloning.
 */
#include "IPAddress.h"

#include "SocketSubsystem.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>
#include <string>

TEST(IPAddress, ParsesDottedDecimalWithOptionalPort)
{
	struct FCase
	{
		const TCHAR* Text;
		bool bValid;
		const char* Expected; // ToString(true) after parsing over "9.9.9.9:1"
	};
	const FCase Cases[] = {
		{TEXT("127.0.0.1"), true, "127.0.0.1:1"},
		{TEXT("0.0.0.0"), true, "0.0.0.0:1"},
		{TEXT("255.255.255.255:65535"), true, "255.255.255.255:65535"},
		{TEXT("10.1.2.3:0"), true, "10.1.2.3:0"},
		{TEXT("010.001.000.009"), true, "10.1.0.9:1"},
		{TEXT("256.0.0.1"), false, "9.9.9.9:1"},
		{TEXT("1.2.3"), false, "9.9.9.9:1"},
		{TEXT("1.2.3.4.5"), false, "9.9.9.9:1"},
		{TEXT("1.2.3.4:65536"), false, "9.9.9.9:1"},
		{TEXT("1.2.3.4:"), false, "9.9.9.9:1"},
		{TEXT(" 1.2.3.4"), false, "9.9.9.9:1"},
		{TEXT("1.2.3.4 "), false, "9.9.9.9:1"},
		{TEXT("1..3.4"), false, "9.9.9.9:1"},
		{TEXT("+1.2.3.4"), false, "9.9.9.9:1"},
		{TEXT("1.2.3.0004"), false, "9.9.9.9:1"},
		{TEXT("localhost"), false, "9.9.9.9:1"},
		{TEXT(""), false, "9.9.9.9:1"},
	};
	for (const FCase& Case : Cases)
	{
		FInternetAddr Addr;
		bool bValid = false;
		// Starting from a known address shows that a refused text changes nothing, and that an
		// accepted text without a port keeps the old port 1.
		Addr.SetIp(TEXT("9.9.9.9:1"), bValid);
		ASSERT_TRUE(bValid);
		Addr.SetIp(Case.Text, bValid);
		EXPECT_EQ(bValid, Case.bValid) << Utf8(Case.Text);
		EXPECT_EQ(Utf8(Addr.ToString(true)), Case.Expected) << Utf8(Case.Text);
	}
}

TEST(IPAddress, AnyLoopbackPortAndCopies)
{
	TSharedRef<FInternetAddr> Addr = ISocketSubsystem::Get()->CreateInternetAddr();
	EXPECT_FALSE(Addr->IsValid());
	Addr->SetAnyAddress();
	Addr->SetPort(18900);
	EXPECT_TRUE(Addr->IsValid());
	EXPECT_EQ(Utf8(Addr->ToString(true)), "0.0.0.0:18900");
	EXPECT_EQ(Utf8(Addr->ToString(false)), "0.0.0.0");
	EXPECT_EQ(Addr->GetProtocolType(), FNetworkProtocolTypes::IPv4);

	TSharedRef<FInternetAddr> Copy = Addr->Clone();
	// Only the address may change here: the port 18900 set before cloning has to survive.
	Copy->SetLoopbackAddress();
	uint32 Ip = 0;
	Copy->GetIp(Ip);
	EXPECT_EQ(Ip, 0x7F000001u);
	EXPECT_EQ(Copy->GetPort(), 18900);
	EXPECT_TRUE(*Addr != *Copy) << "a clone is independent";
}
