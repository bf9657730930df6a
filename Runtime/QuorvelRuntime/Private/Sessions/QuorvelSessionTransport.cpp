/*
 * Moves length-prefixed JSON frames over non-blocking stream sockets, and opens, drains and closes
 * the connections that carry them. A request goes through SendRequest and SendFrame to
 * TransferExact, and its reply comes back through ReceiveFrame and ReceiveReply, so both
 * directions share one loop for cancellation, time-outs and partial transfers. The client calls
 * share the job: they read its cancel flag, and a failed exchange leaves its reason in Job.Error.
 * A transfer that fails may have moved part of a frame, so the stream is then out of step and
 * cannot carry another one.
 */
#include "Sessions/QuorvelSessionTransport.h"

#include "QuorvelFiles.h"
#include "QuorvelJson.h"
#include "QuorvelLog.h"
#include "Sessions/QuorvelSessionMessages.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

namespace QuorvelSessionTransport
{
	namespace
	{
		constexpr uint8 Magic[4] = {'Q', 'V', 'S', '1'};
		constexpr int32 MaxPeerErrorChars = 1024;
		constexpr double ConnectPollSleepSeconds = 0.01;
		constexpr double ThrottleStepSeconds = 0.05;

		FTimespan ReadinessWait()
		{
			return FTimespan::FromSeconds(ReadinessWaitSeconds);
		}

		// Either limit ends a transfer. With a progress deadline of 115 and a hard one of 110, a
		// time of 111 is too late however many bytes have just arrived; a hard deadline of 0 is
		// skipped.
		bool IsPastDeadline(double Now, double NoProgressDeadline, FQuorvelTransferDeadline HardDeadline)
		{
			return Now > NoProgressDeadline || (HardDeadline.Seconds > 0.0 && Now > HardDeadline.Seconds);
		}

		// Decoding to UTF-16 and encoding back must give the same bytes: anything else was not
		// exact UTF-8.
		bool IsExactUtf8(const TArray<uint8>& Bytes, FString& OutText)
		{
			const FUTF8ToTCHAR Decoded(Bytes.GetData(), Bytes.Num());
			OutText = FString(Decoded.Length(), Decoded.Get());
			const FTCHARToUTF8 Encoded(*OutText, OutText.Len());
			return Encoded.Length() == Bytes.Num() && FMemory::Memcmp(Encoded.Get(), Bytes.GetData(), Bytes.Num()) == 0;
		}
	}

	bool TransferExact(FSocket& Socket, uint8* Buffer, int32 Length, bool bSend, const std::atomic<bool>& CancelFlag, FQuorvelTransferDeadline HardDeadline)
	{
		ISocketSubsystem* Sockets = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		double Deadline = FPlatformTime::Seconds() + NoProgressSeconds;
		int32 Done = 0;
		while (Done < Length)
		{
			if (CancelFlag.load() || IsPastDeadline(FPlatformTime::Seconds(), Deadline, HardDeadline))
			{
				return false;
			}
			// A wait that runs out is not a failure. It is kept short so that the loop comes back
			// to test the flag and both deadlines.
			if (!Socket.Wait(bSend ? ESocketWaitConditions::WaitForWrite : ESocketWaitConditions::WaitForRead, ReadinessWait()))
			{
				continue;
			}
			int32 Moved = 0;
			const bool bOk = bSend ? Socket.Send(Buffer + Done, Length - Done, Moved) : Socket.Recv(Buffer + Done, Length - Done, Moved, ESocketReceiveFlags::None);
			if (!bOk)
			{
				// A non-blocking socket can still refuse after it was reported ready. That is
				// retried without moving the deadline; another error ends the transfer.
				if (Sockets->GetLastErrorCode() == SE_EWOULDBLOCK)
				{
					continue;
				}
				return false;
			}
			// A call that succeeds without moving a byte is treated as the end, because repeating
			// it would make no progress.
			if (Moved <= 0)
			{
				return false;
			}
			Done += Moved;
			Deadline = FPlatformTime::Seconds() + NoProgressSeconds;
		}
		// A flag set during the last piece still fails the transfer, so callers do not go on with
		// complete but cancelled data.
		return !CancelFlag.load();
	}

	bool SendFrame(FSocket& Socket, const FJsonObject& Object, const std::atomic<bool>& CancelFlag, FQuorvelTransferDeadline HardDeadline)
	{
		FString Text;
		if (!FJsonSerializer::Serialize(MakeShared<FJsonObject>(Object), TJsonWriterFactory<>::Create(&Text)))
		{
			return false;
		}
		const FTCHARToUTF8 Utf8(*Text, Text.Len());
		const int32 Length = Utf8.Length();
		// The limit counts UTF-8 bytes, not characters, and is tested before the header goes out,
		// so a refused frame leaves the stream untouched.
		if (Length < 1 || Length > MaxFrameBytes)
		{
			return false;
		}
		// The length goes out highest byte first: 300 becomes 0, 0, 1, 44.
		uint8 Header[8] = {Magic[0], Magic[1], Magic[2], Magic[3], uint8(Length >> 24), uint8(Length >> 16), uint8(Length >> 8), uint8(Length)};
		// The cast is needed because TransferExact takes one writable buffer type for both
		// directions; when sending it only reads from it. The hard deadline is absolute, so header
		// and payload share it.
		return TransferExact(Socket, Header, 8, true, CancelFlag, HardDeadline)
			&& TransferExact(Socket, reinterpret_cast<uint8*>(const_cast<ANSICHAR*>(Utf8.Get())), Length, true, CancelFlag, HardDeadline);
	}

	bool ReceiveFrame(FSocket& Socket, TSharedPtr<FJsonObject>& OutObject, const std::atomic<bool>& CancelFlag, FQuorvelTransferDeadline HardDeadline)
	{
		OutObject.Reset();
		uint8 Header[8];
		if (!TransferExact(Socket, Header, 8, false, CancelFlag, HardDeadline) || FMemory::Memcmp(Header, Magic, 4) != 0)
		{
			return false;
		}
		// Each byte is widened to unsigned before its shift, so a set top bit gives a huge length
		// that the range test refuses, not a negative one.
		const uint32 Length = (uint32(Header[4]) << 24) | (uint32(Header[5]) << 16) | (uint32(Header[6]) << 8) | uint32(Header[7]);
		if (Length < 1 || Length > uint32(MaxFrameBytes))
		{
			return false;
		}
		TArray<uint8> Payload;
		// The length has been bounded by now, so the peer cannot ask for a larger allocation. The
		// bytes need no clearing, since TransferExact either fills them all or the frame is
		// dropped.
		Payload.SetNumUninitialized(int32(Length));
		// A zero byte is valid UTF-8 but not allowed raw in JSON text, so it is refused before a
		// string conversion could take it for the end.
		if (!TransferExact(Socket, Payload.GetData(), int32(Length), false, CancelFlag, HardDeadline) || Payload.Contains(0))
		{
			return false;
		}
		FString Text;
		if (!IsExactUtf8(Payload, Text))
		{
			return false;
		}
		FString ParseError;
		if (!QuorvelJson::ParseObject(MoveTemp(Text), MaxFrameBytes, OutObject, ParseError))
		{
			UE_LOG(LogQuorvel, Verbose, QuorvelSessionMessages::FrameRejectedLog, *ParseError);
			OutObject.Reset();
			return false;
		}
		return true;
	}

	bool Exchange(FSocket& Socket, const FJsonObject& Request, TSharedPtr<FJsonObject>& OutReply, FQuorvelSessionJob& Job)
	{
		// Cleared first, so a failed send does not leave an earlier reply in OutReply.
		OutReply.Reset();
		return SendRequest(Socket, Request, Job) && ReceiveReply(Socket, OutReply, Job);
	}

	bool SendRequest(FSocket& Socket, const FJsonObject& Request, FQuorvelSessionJob& Job)
	{
		if (!SendFrame(Socket, Request, Job.bCancelled))
		{
			// SendFrame only returns false, so the flag is read again to tell a cancellation from
			// a lost connection.
			Job.Error = Job.bCancelled ? QuorvelSessionMessages::Cancelled : QuorvelSessionMessages::ConnectionFailed;
			return false;
		}
		return true;
	}

	bool ReceiveReply(FSocket& Socket, TSharedPtr<FJsonObject>& OutReply, FQuorvelSessionJob& Job)
	{
		if (!ReceiveFrame(Socket, OutReply, Job.bCancelled))
		{
			Job.Error = Job.bCancelled ? QuorvelSessionMessages::Cancelled : QuorvelSessionMessages::ConnectionFailed;
			OutReply.Reset();
			return false;
		}
		FString PeerError;
		// An intact frame with a string "error" still counts as a failure. The peer chooses that
		// text, so its length is cut before it is kept.
		if (ReadString(*OutReply, TEXT("error"), PeerError))
		{
			Job.Error = PeerError.Left(MaxPeerErrorChars);
			OutReply.Reset();
			return false;
		}
		return true;
	}

	void CloseSocket(FSocket* Socket)
	{
		if (Socket != nullptr)
		{
			Socket->Close();
			ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM)->DestroySocket(Socket);
		}
	}

	bool HasPeerEnded(FSocket& Socket)
	{
		ISocketSubsystem* Sockets = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		uint8 Discard[16384];
		// The bound is one full payload plus its 8 header bytes. A peer that keeps sending beyond
		// it gets false, so this call cannot run on without end.
		for (int64 Dropped = 0; Dropped <= int64(MaxFrameBytes) + 8;)
		{
			int32 Read = 0;
			if (!Socket.Recv(Discard, sizeof(Discard), Read, ESocketReceiveFlags::None))
			{
				// Would-block means that nothing more has arrived and the peer is still open.
				// Another error counts as the end, as nothing further can be read.
				return Sockets->GetLastErrorCode() != SE_EWOULDBLOCK;
			}
			if (Read <= 0)
			{
				return true;
			}
			Dropped += Read;
		}
		return false;
	}

	void CloseGracefully(FSocket* Socket, const std::atomic<bool>& CancelFlag)
	{
		// With a silent peer, 20 waits of 0.1 s come to about 2 s. A wait that returns early
		// because data arrived uses up one of the 20 as well.
		constexpr int32 DrainWaits = 20;
		if (Socket->Shutdown(ESocketShutdownMode::Write))
		{
			for (int32 Wait = 0; Wait < DrainWaits && !CancelFlag.load(); ++Wait)
			{
				if (Socket->Wait(ESocketWaitConditions::WaitForRead, ReadinessWait()) && HasPeerEnded(*Socket))
				{
					break;
				}
			}
		}
		// Reached after a failed shutdown and after a cancellation too, so the caller must not use
		// Socket again on any path.
		CloseSocket(Socket);
	}

	// Failures return null without touching Job.Error, so the caller has to supply the message.
	FSocket* Connect(const FString& Host, int32 Port, FQuorvelSessionJob& Job)
	{
		if (Host.Len() < 1 || Host.Len() > 253 || Port < 1 || Port > 65535 || Job.bCancelled)
		{
			return nullptr;
		}
		ISocketSubsystem* Sockets = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		const FString Service = FString::FromInt(Port);
		FAddressInfoResult Lookup = Sockets->GetAddressInfo(*Host, *Service, EAddressInfoFlags::Default, FNetworkProtocolTypes::IPv4, SOCKTYPE_Streaming);
		// The flag is read again because it may have been set during the look-up.
		if (Lookup.ReturnCode != SE_NO_ERROR || Lookup.Results.Num() == 0 || Job.bCancelled)
		{
			return nullptr;
		}
		FSocket* Socket = Sockets->CreateSocket(NAME_Stream, TEXT("Quorvel session download"), FNetworkProtocolTypes::IPv4);
		if (Socket == nullptr)
		{
			return nullptr;
		}
		// Non-blocking mode must come before Connect, which then only starts the attempt; the loop
		// below finds out how it ended.
		if (!Socket->SetNonBlocking(true) || !Socket->SetNoDelay(true) || !Socket->Connect(*Lookup.Results[0].Address))
		{
			CloseSocket(Socket);
			return nullptr;
		}
		const double Start = FPlatformTime::Seconds();
		for (;;)
		{
			if (Job.bCancelled || FPlatformTime::Seconds() - Start > ConnectSeconds)
			{
				CloseSocket(Socket);
				return nullptr;
			}
			const ESocketConnectionState State = Socket->GetConnectionState();
			if (State == ESocketConnectionState::SCS_Connected)
			{
				return Socket;
			}
			if (State == ESocketConnectionState::SCS_ConnectionError)
			{
				CloseSocket(Socket);
				return nullptr;
			}
			Socket->Wait(ESocketWaitConditions::WaitForWrite, ReadinessWait());
			// The wait can return at once while the state is still undecided, and this pause keeps
			// the loop from spinning.
			FPlatformProcess::Sleep(float(ConnectPollSleepSeconds));
		}
	}

	void Throttle(double StartSeconds, int64 Bytes, int32 RateKiB, const std::atomic<bool>& CancelFlag)
	{
		if (RateKiB < 1)
		{
			return;
		}
		// Bytes is the total since StartSeconds, not the last chunk. At 512 KiB/s, 1048576 bytes
		// may take 2 s; if they took 0.5 s, the loop sleeps the other 1.5 s in steps of at most
		// 0.05 s, reading the flag between them.
		const double Target = StartSeconds + double(Bytes) / (double(RateKiB) * 1024.0);
		for (double Now = FPlatformTime::Seconds(); !CancelFlag.load() && Now < Target; Now = FPlatformTime::Seconds())
		{
			FPlatformProcess::Sleep(float(FMath::Min(Target - Now, ThrottleStepSeconds)));
		}
	}

	bool IsDigest(const FString& Text)
	{
		return IsSha256Hex(Text);
	}

	IPlatformFile& PhysicalFile()
	{
		IPlatformFile* File = &FPlatformFileManager::Get().GetPlatformFile();
		while (File->GetLowerLevel() != nullptr)
		{
			File = File->GetLowerLevel();
		}
		return *File;
	}

	bool ReadString(const FJsonObject& Object, const FString& Field, FString& OutValue)
	{
		const TSharedPtr<FJsonValue> Value = Object.TryGetField(Field);
		// The type is tested because TryGetString on its own also turns numbers into text.
		return Value.IsValid() && Value->Type == EJson::String && Value->TryGetString(OutValue);
	}

	bool ReadWhole(const FJsonObject& Object, const FString& Field, int64 Min, int64 Max, int64& OutValue)
	{
		const TSharedPtr<FJsonValue> Value = Object.TryGetField(Field);
		double Number = 0.0;
		if (!Value.IsValid() || Value->Type != EJson::Number || !Value->TryGetNumber(Number))
		{
			return false;
		}
		// Written as a negated range test so that NaN fails it as well. 3.0 is accepted as 3,
		// while 3.5 differs from its floor and is refused; OutValue is left alone on failure.
		if (!(Number >= double(Min) && Number <= double(Max)) || Number != FMath::FloorToDouble(Number))
		{
			return false;
		}
		OutValue = int64(Number);
		return true;
	}
}
