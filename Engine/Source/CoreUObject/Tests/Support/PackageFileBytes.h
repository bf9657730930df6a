#pragma once

#include "CoreMinimal.h"

#include <string>

// The bytes of a package file of the current version: its summary, whose body size field holds
// BodySize, followed by Body (the text lines).
inline TArray<uint8> PackageFileBytes(uint32 BodySize, const std::string& Body)
{
	const uint8 Header[] = {0xC1, 0x83, 0x2A, 0x9E, 0xF8, 0xFF, 0xFF, 0xFF, 0x60, 0x03, 0x00, 0x00, 0x0A, 0x02, 0x00, 0x00, 0xEC, 0x03, 0x00, 0x00, 0x00,
		0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
	TArray<uint8> Bytes(Header, UE_ARRAY_COUNT(Header));
	for (int32 Shift = 0; Shift < 32; Shift += 8)
	{
		Bytes.Add(static_cast<uint8>(BodySize >> Shift));
	}
	Bytes.Append(reinterpret_cast<const uint8*>(Body.data()), static_cast<int32>(Body.size()));
	return Bytes;
}

// A whole package file holding Body.
inline TArray<uint8> PackageFileBytes(const std::string& Body)
{
	return PackageFileBytes(static_cast<uint32>(Body.size()), Body);
}
