/*
 * Sends one request over a named pipe and returns the decoded reply. Request waits for the server,
 * opens the pipe, switches it to message reads, writes the encoded text and reads one whole
 * message, in that order. A step that fails puts its text in OutError and returns false.
 */
#include "QuorvelBridgeClient.h"

#include "QuorvelBridgeProtocol.h"
#include "Transport/QuorvelBridgeMessage.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedPipe.h"

FString FQuorvelBridgeClient::MakePipeName(const FString& Name)
{
	FString Short = Name.IsEmpty() ? FString(TEXT("QuorvelBridge")) : Name;
	for (TCHAR& Char : Short.GetCharArray())
	{
		// Replacing separators keeps the name a single part after the pipe prefix: "a b/c" becomes
		// "a_b_c".
		if (Char == TEXT('\\') || Char == TEXT('/') || Char == TEXT(' '))
		{
			Char = TEXT('_');
		}
	}
	return FString::Printf(TEXT("\\\\.\\pipe\\%s"), *Short);
}

bool FQuorvelBridgeClient::Request(const FString& PipeName, const FString& RequestText, FString& OutResponse, FString& OutError, int32 TimeoutMs)
{
	OutResponse.Reset();
	OutError.Reset();
	const FString Path = MakePipeName(PipeName);
	uint32 Error = ERROR_SUCCESS;
	// Zero and negative timeouts become 1; without the clamp, -1 would turn into 4294967295 in the
	// cast. TimeoutMs limits this wait only.
	if (!FPlatformNamedPipe::WaitForServer(*Path, static_cast<uint32>(FMath::Max(TimeoutMs, 1)), Error))
	{
		OutError = FString::Printf(UnavailableFormat, *Path);
		return false;
	}
	// The server can go away after the wait has succeeded, so opening has its own failure path.
	TUniquePtr<FPlatformNamedPipe> Pipe = FPlatformNamedPipe::OpenClient(*Path, FPlatformNamedPipe::EImpersonationLevel::Identification, Error);
	if (!Pipe.IsValid())
	{
		OutError = FString::Printf(OpenFailedFormat, static_cast<int32>(Error));
		return false;
	}
	// A client end starts in byte mode, where a long reply would arrive as several whole reads.
	if (!Pipe->SetReadMode(true))
	{
		OutError = FString::Printf(OpenFailedFormat, static_cast<int32>(ERROR_INVALID_FUNCTION));
		return false;
	}
	const TArray<uint8> Bytes = QuorvelBridgeProtocol::EncodeMessage(RequestText);
	uint32 Written = 0;
	if (!Pipe->Write(Bytes.GetData(), static_cast<uint32>(Bytes.Num()), Written, Error))
	{
		OutError = FString::Printf(WriteFailedFormat, static_cast<int32>(Error));
		return false;
	}
	TArray<uint8> Reply;
	// This read has no time limit, so a slow server holds the caller until it answers or the pipe
	// breaks.
	switch (QuorvelBridgeMessage::Read(*Pipe, FPlatformNamedPipe::WaitForever, Reply, Error))
	{
	case QuorvelBridgeMessage::EReadResult::TooLarge:
		OutError = TooLargeText;
		return false;
	case QuorvelBridgeMessage::EReadResult::Failed:
		// Only a read that succeeds ends a reply: a pipe broken after part of it is a failure too.
		OutError = FString::Printf(ReadFailedFormat, static_cast<int32>(Error));
		return false;
	case QuorvelBridgeMessage::EReadResult::Complete:
		break;
	}
	OutResponse = QuorvelBridgeProtocol::DecodeMessage(Reply.GetData(), Reply.Num());
	// A reply that decodes to nothing counts as a failure, with OutError left empty.
	return !OutResponse.IsEmpty();
}
