#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

class UQuorvelContract;
class UQuorvelSettings;
struct FQuorvelTypeInfo;

// One bridge exchange, protocol version 1: a client sends one JSON object naming a method, the game
// answers with one JSON object in the engine's pretty layout (CRLF, tabs, keys in a fixed order).
// Every failure is an error reply; nothing is logged and the game's state never changes.
namespace QuorvelBridgeProtocol
{
	inline constexpr int32 Version = 1;
	// The largest request or reply, in UTF-8 bytes, both ways.
	inline constexpr int64 MaxMessageBytes = 0x1000000;
	// The shape of a request that is read at all: containers nested at most this deep (the root
	// object is level 1), and at most this many values in all (containers, members and elements,
	// the root included). The largest request a client needs is the root and its ten named keys;
	// the rest leaves room for keys that a newer client adds and this version ignores. A request
	// past either limit is refused with the QV3200 text at its first value past it: the document is
	// built in the same pass that counts, and never beyond the limits.
	inline constexpr int32 MaxRequestDepth = 64;
	inline constexpr int32 MaxRequestValues = 256;

	// Error codes of the replies.
	inline constexpr int32 GeneralErrorCode = 3000;
	inline constexpr int32 UnsupportedVersionCode = 3201;
	inline constexpr int32 IdentityMismatchCode = 3204;
	inline constexpr int32 MissingPackagePathCode = 3206;
	inline constexpr int32 PackageCheckCode = 3207;

	// The texts of the replies.
	inline constexpr const TCHAR* InvalidRequestText = TEXT("QV3200: invalid bridge JSON request");
	inline constexpr const TCHAR* UnsupportedVersionText = TEXT("QV3201: unsupported bridge protocol version");
	inline constexpr const TCHAR* MissingMethodText = TEXT("QV3202: missing bridge method");
	inline constexpr const TCHAR* NoContractText = TEXT("QV3203: game authority has no loaded Quorvel Contract");
	inline constexpr const TCHAR* IdentityMismatchText = TEXT("QV3204: SDK or Mod metadata does not match the packaged game's Contract");
	// Printf format; the method as sent.
	inline constexpr const TCHAR* UnsupportedMethodFormat = TEXT("QV3205: unsupported bridge method '%s'");
	inline constexpr const TCHAR* MissingPackagePathText = TEXT("QV3206: validate_package requires packagePath");
	inline constexpr const TCHAR* NotPackageDirectoryText = TEXT("QV3210: validate_package requires an extracted package directory");
	// The transport's own replies.
	inline constexpr const TCHAR* HandlerUnavailableText = TEXT("QV3001: bridge handler unavailable");
	inline constexpr const TCHAR* OwnerGoneText = TEXT("QV3002: bridge owner is no longer valid");
	inline constexpr const TCHAR* ServiceStoppedText = TEXT("QV3002: developer bridge stopped");

	// The methods, in the order get_capabilities lists them.
	QUORVELBRIDGE_API const TArray<FString>& Methods();

	// The whole exchange: always a reply text. Game thread (it reads engine objects).
	QUORVELBRIDGE_API FString HandleRequest(const FString& Request, const UQuorvelContract* Contract);
	// The exchange in its two halves, so that a server reads the request on its own thread and
	// the game thread only answers it. ParseRequest runs on any thread: false when the text is not
	// a JSON object or passes the request limits (the reply is then the QV3200 error).
	// AnswerRequest is every later step, on the game thread.
	[[nodiscard]] QUORVELBRIDGE_API bool ParseRequest(const FString& Request, TSharedPtr<FJsonObject>& OutRoot);
	QUORVELBRIDGE_API FString AnswerRequest(const FJsonObject& Root, const UQuorvelContract* Contract);
	// The same answer as message bytes, EncodeMessage(AnswerRequest(Root, Contract)): what a server
	// sends. The Contract's types are written and encoded once and reused while they stay the same.
	QUORVELBRIDGE_API TArray<uint8> AnswerRequestMessage(const FJsonObject& Root, const UQuorvelContract* Contract);

	// The serialised error reply: ok false, protocolVersion, errorCode, error.
	QUORVELBRIDGE_API FString MakeError(const FString& Message, int32 ErrorCode);
	// A new reply object holding ok true and protocolVersion 1.
	QUORVELBRIDGE_API TSharedPtr<FJsonObject> MakeSuccess();
	QUORVELBRIDGE_API TSharedPtr<FJsonObject> TypeToJson(const FQuorvelTypeInfo& Type);
	QUORVELBRIDGE_API TArray<TSharedPtr<FJsonValue>> StringsToJson(const TArray<FString>& Values);
	// The runtime's checks of an extracted package; on success the package keys are added to Reply.
	[[nodiscard]] QUORVELBRIDGE_API bool ValidatePackage(const FString& PackagePath, const UQuorvelContract* Contract,
		const UQuorvelSettings& Settings, const TSharedPtr<FJsonObject>& Reply, FString& OutError);

	// Message bytes to text: the text ends at the first zero byte; invalid UTF-8 becomes U+FFFD.
	QUORVELBRIDGE_API FString DecodeMessage(const uint8* Bytes, int64 Count);
	// Text to message bytes: UTF-8 without byte-order mark or terminating zero.
	QUORVELBRIDGE_API TArray<uint8> EncodeMessage(const FString& Text);
}
