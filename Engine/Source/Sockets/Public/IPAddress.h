#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/SharedPointer.h"
#include "UObject/NameTypes.h"

// An IPv4 address and port.
class SOCKETS_API FInternetAddr
{
public:
	FInternetAddr() = default;
	virtual ~FInternetAddr() = default;

	// Host byte order: 0x7F000001 is 127.0.0.1.
	void SetIp(uint32 InAddr);
	// Dotted decimal "a.b.c.d" with an optional ":port" (each part 0..255, the port 0..65535, no
	// blanks or signs). On bad text bIsValid is false and the address is unchanged.
	void SetIp(const TCHAR* InAddr, bool& bIsValid);
	void GetIp(uint32& OutAddr) const { OutAddr = Ip; }
	void SetPort(int32 InPort);
	int32 GetPort() const { return Port; }
	void SetAnyAddress();
	void SetLoopbackAddress();
	// "a.b.c.d", or "a.b.c.d:port" with bAppendPort.
	FString ToString(bool bAppendPort) const;
	// True once an address was set (any-address included).
	bool IsValid() const { return bHasAddress; }
	FName GetProtocolType() const;
	TSharedRef<FInternetAddr> Clone() const;

	bool operator==(const FInternetAddr& Other) const
	{
		return Ip == Other.Ip && Port == Other.Port && bHasAddress == Other.bHasAddress;
	}
	bool operator!=(const FInternetAddr& Other) const { return !(*this == Other); }

private:
	uint32 Ip = 0;
	int32 Port = 0;
	bool bHasAddress = false;
};
