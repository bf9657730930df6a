#pragma once

#include "CoreMinimal.h"

class FPlatformNamedPipe;

// Reading one whole message from a bridge pipe, the same way at both ends: 64 KiB reads into one
// growing buffer, refused before the buffer would pass the message limit, and ended only by a read
// that succeeds.
namespace QuorvelBridgeMessage
{
	enum class EReadResult : uint8
	{
		Complete,
		// The message would pass QuorvelBridgeProtocol::MaxMessageBytes.
		TooLarge,
		// A read failed (OutError holds its error): broken pipe, time-out or cancel.
		Failed,
	};

	inline constexpr uint32 ReadChunkBytes = 0x10000;

	// TimeoutMs bounds the whole message (FPlatformNamedPipe::WaitForever for none).
	EReadResult Read(FPlatformNamedPipe& Pipe, uint32 TimeoutMs, TArray<uint8>& OutBytes, uint32& OutError);
}
