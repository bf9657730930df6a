#include "Transport/QuorvelBridgeMessage.h"

#include "QuorvelBridgeProtocol.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedPipe.h"
#include "HAL/UnrealMemory.h"

#include <chrono>

namespace QuorvelBridgeMessage
{
	EReadResult Read(FPlatformNamedPipe& Pipe, uint32 TimeoutMs, TArray<uint8>& OutBytes, uint32& OutError)
	{
		// Real time, not the engine clock: the limit guards against a peer that stalls.
		using FClock = std::chrono::steady_clock;
		const bool bForever = TimeoutMs == FPlatformNamedPipe::WaitForever;
		const FClock::time_point Deadline = FClock::now() + std::chrono::milliseconds(bForever ? 0 : TimeoutMs);
		OutBytes.Reset(4096);
		TArray<uint8> Chunk;
		Chunk.SetNumUninitialized(ReadChunkBytes);
		for (;;)
		{
			uint32 Limit = FPlatformNamedPipe::WaitForever;
			if (!bForever)
			{
				const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - FClock::now()).count();
				Limit = static_cast<uint32>(Left > 0 ? Left : 0);
			}
			uint32 Count = 0;
			uint32 Error = ERROR_SUCCESS;
			const bool bOk = Pipe.Read(Chunk.GetData(), ReadChunkBytes, Count, Error, Limit);
			if (Count > 0)
			{
				if (static_cast<int64>(OutBytes.Num()) + Count > QuorvelBridgeProtocol::MaxMessageBytes)
				{
					OutError = ERROR_MORE_DATA;
					return EReadResult::TooLarge;
				}
				// Added with the array's growth policy, so a long message is copied a few times, not once per read.
				const int32 At = OutBytes.AddUninitialized(static_cast<int32>(Count));
				FMemory::Memcpy(OutBytes.GetData() + At, Chunk.GetData(), Count);
			}
			if (bOk)
			{
				OutError = ERROR_SUCCESS;
				return EReadResult::Complete;
			}
			if (Error != ERROR_MORE_DATA)
			{
				OutError = Error;
				return EReadResult::Failed;
			}
		}
	}
}
