/*
 * Keeps an IPv4 address as one host-order integer beside its port, and converts the pair to and
 * from dotted text. The text parser fills locals first and stores nothing until the whole string
 * has been accepted, then goes through the integer SetIp, as the any-address and loopback setters
 * do.
 */
#include "IPAddress.h"

#include "SocketTypes.h"

namespace
{
	// Reads 1..MaxDigits decimal digits up to Limit; advances Text.
	bool ReadNumber(const TCHAR*& Text, int32 MaxDigits, uint32 Limit, uint32& OutValue)
	{
		uint32 Value = 0;
		int32 Digits = 0;
		while (*Text >= TEXT('0') && *Text <= TEXT('9'))
		{
			if (++Digits > MaxDigits)
			{
				return false;
			}
			// The digit cap is checked before this step, so with the largest cap used here, 5,
			// Value stays within 99999 and cannot overflow.
			Value = Value * 10 + static_cast<uint32>(*Text - TEXT('0'));
			++Text;
		}
		if (Digits == 0 || Value > Limit)
		{
			return false;
		}
		OutValue = Value;
		return true;
	}
}

void FInternetAddr::SetIp(uint32 InAddr)
{
	Ip = InAddr;
	bHasAddress = true;
}

void FInternetAddr::SetIp(const TCHAR* InAddr, bool& bIsValid)
{
	bIsValid = false;
	if (InAddr == nullptr)
	{
		return;
	}
	const TCHAR* Text = InAddr;
	uint32 Address = 0;
	for (int32 Part = 0; Part < 4; ++Part)
	{
		uint32 Octet = 0;
		if ((Part > 0 && *Text++ != TEXT('.')) || !ReadNumber(Text, 3, 255, Octet))
		{
			return;
		}
		Address = (Address << 8) | Octet;
	}
	uint32 NewPort = 0;
	const bool bHasPort = *Text == TEXT(':');
	if (bHasPort && !ReadNumber(++Text, 5, 65535, NewPort))
	{
		return;
	}
	if (*Text != 0)
	{
		return;
	}
	SetIp(Address);
	// Text without a port leaves the earlier Port in place.
	if (bHasPort)
	{
		Port = static_cast<int32>(NewPort);
	}
	bIsValid = true;
}

void FInternetAddr::SetPort(int32 InPort)
{
	Port = InPort;
}

void FInternetAddr::SetAnyAddress()
{
	SetIp(0u);
}

void FInternetAddr::SetLoopbackAddress()
{
	SetIp(0x7F000001u);
}

FString FInternetAddr::ToString(bool bAppendPort) const
{
	FString Result = FString::Printf(TEXT("%u.%u.%u.%u"), (Ip >> 24) & 0xFF, (Ip >> 16) & 0xFF, (Ip >> 8) & 0xFF, Ip & 0xFF);
	if (bAppendPort)
	{
		Result += FString::Printf(TEXT(":%d"), Port);
	}
	return Result;
}

FName FInternetAddr::GetProtocolType() const
{
	return FNetworkProtocolTypes::IPv4;
}

TSharedRef<FInternetAddr> FInternetAddr::Clone() const
{
	return MakeShared<FInternetAddr>(*this);
}
