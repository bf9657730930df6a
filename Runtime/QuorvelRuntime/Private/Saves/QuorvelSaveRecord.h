#pragma once

#include "CoreMinimal.h"
#include "QuorvelSaveSubsystem.h"

class FJsonObject;
class UObject;

// The texts of the save subsystem, used exactly as written here by the code and its tests.
namespace QuorvelSaveTexts
{
	inline constexpr const TCHAR* NotReady = TEXT("QV1800: saving needs a ready game, a Mod identity and a bounded slot name");
	inline constexpr const TCHAR* LinkedPath = TEXT("QV1800: save path crosses a filesystem link");
	inline constexpr const TCHAR* NetworkClient = TEXT("QV1801: authoritative Mod saves belong to the server");
	inline constexpr const TCHAR* OwnerNotActive = TEXT("QV1802: save owner Mod is not active");
	inline constexpr const TCHAR* InvalidMetadata = TEXT("QV1803: invalid data version, save class or metadata limits");
	inline constexpr const TCHAR* InvalidDataVersion = TEXT("QV1803: invalid data version");
	inline constexpr const TCHAR* ClassNotPermitted = TEXT("QV1803: save class is unavailable or not permitted");
	inline constexpr const TCHAR* InvalidRequirement = TEXT("QV1804: missing/incompatible required Mod or unauthorized optional dependency");
	inline constexpr const TCHAR* MissingModPrefix = TEXT("QV1804: save requires missing/incompatible Mod: ");
	inline constexpr const TCHAR* UnresolvedContentPrefix = TEXT("QV1805: unresolved stable content ID: ");
	inline constexpr const TCHAR* MissingContentPrefix = TEXT("QV1805: save content is missing or has an incompatible data version: ");
	inline constexpr const TCHAR* SerializationFailed = TEXT("QV1806: save serialization failed or exceeds 64 MiB");
	inline constexpr const TCHAR* PayloadDamaged = TEXT("QV1806: save payload is damaged");
	inline constexpr const TCHAR* LayoutChanged = TEXT("QV1806: save payload layout changed");
	inline constexpr const TCHAR* InvalidEnvelope = TEXT("QV1807: invalid save envelope");
	inline constexpr const TCHAR* InvalidDependency = TEXT("QV1807: invalid or unauthorized optional save dependency");
	inline constexpr const TCHAR* OwnerDependencyMissing = TEXT("QV1807: save owner dependency is missing");
	inline constexpr const TCHAR* InvalidContent = TEXT("QV1807: invalid stable content ownership/version");
	inline constexpr const TCHAR* InvalidLegacyContent = TEXT("QV1807: invalid legacy content ID");
	inline constexpr const TCHAR* DuplicateContent = TEXT("QV1807: duplicate or oversized stable content ID");
	inline constexpr const TCHAR* InvalidHostEnvelope = TEXT("QV1807: invalid host storage envelope");
	inline constexpr const TCHAR* MigrationFailed = TEXT("QV1808: migration is unavailable or failed; original save preserved");
	inline constexpr const TCHAR* HostWriterMissing = TEXT("QV1810: host storage writer is not implemented");
	inline constexpr const TCHAR* HostReaderMissing = TEXT("QV1810: host storage reader is not implemented");
	inline constexpr const TCHAR* HostAsyncWriterMissing = TEXT("QV1810: host storage has no asynchronous write adapter");
	inline constexpr const TCHAR* HostAsyncReaderMissing = TEXT("QV1810: host storage has no asynchronous read adapter");
	inline constexpr const TCHAR* ProviderNotHostOwned = TEXT("QV1810: storage provider must be an authoritative host-owned GameInstance object");
	inline constexpr const TCHAR* HostRejected = TEXT("QV1810: host save adapter rejected request");
	inline constexpr const TCHAR* WriteInProgress = TEXT("QV1812: this save slot has an asynchronous write in progress");
	inline constexpr const TCHAR* RequestsPending = TEXT("QV1812: finish or cancel pending save requests before changing storage provider");
	inline constexpr const TCHAR* ScopeRequired = TEXT("QV1813: active execution scope required for asynchronous save");
	inline constexpr const TCHAR* CannotStage = TEXT("QV1814: cannot stage save record");
	inline constexpr const TCHAR* StagedVerificationFailed = TEXT("QV1814: staged save verification failed");
	// Takes the Windows error number.
	inline constexpr const TCHAR* MoveFailedFormat = TEXT("QV1814: atomic save replacement failed (Win32 %u); original save preserved");
	inline constexpr const TCHAR* HostFailed = TEXT("QV1814: host storage operation failed");
}

// The save record file: where it lies, its payload stream and its JSON text. One JSON file per
// game, Mod and slot:
//
//   <saved>/Quorvel/Saves/<game id>/<Mod GUID, 32 upper-case hex>/<sha256(slot UTF-8)>.json
//
// { "formatVersion": 2, "gameId", "modGuid", "slot", "dataVersion", "classPath",
//   "requiredMods": [{"guid", "version", "optional"}],
//   "contentIds": [{"id", "guid", "dataVersion", "optional"}]   (plain strings in format 1),
//   "payloadSha256", "payload" (standard Base64) }
//
// written as the engine's pretty JSON (tabs, CRLF), UTF-8 without byte-order mark.
namespace QuorvelSaveRecord
{
	inline constexpr int32 FormatVersion = 2;
	inline constexpr int32 MaxSlotChars = 128;
	inline constexpr int32 MaxRequirements = 128;
	inline constexpr int32 MaxContentIds = 4096;
	inline constexpr int32 MaxContentIdChars = 256;
	inline constexpr int32 MaxClassPathChars = 1024;
	inline constexpr int64 MaxPayloadBytes = 67108864;
	// The Base64 length of MaxPayloadBytes.
	inline constexpr int32 MaxPayloadChars = 89478489;
	// Records are read as at most this many bytes (files) or characters (host text).
	inline constexpr int64 MaxRecordSize = 134217728;
	inline constexpr int32 MaxDataVersion = 2147483647;

	// One content item a record refers to, as written in format 2.
	struct FContentEntry
	{
		FString Id;
		FGuid ModGuid;
		int32 DataVersion = 0;
		bool bOptional = false;
	};

	// What a record says, in the order of its keys.
	struct FFields
	{
		FString GameId;
		FGuid ModGuid;
		FString Slot;
		int32 DataVersion = 0;
		FString ClassPath;
		TArray<FQuorvelSaveRequirement> RequiredMods;
		TArray<FContentEntry> ContentIds;
		TArray<uint8> Payload;
	};

	// The payload of a parsed record, decoded and compared with the record's digest by the pool
	// thread that staged or read the record, so that the game thread's validation takes the outcome
	// at its payload step instead of decoding there.
	struct FCheckedPayload
	{
		enum class EOutcome : uint8
		{
			NotChecked,
			Intact,
			Damaged
		};
		EOutcome Outcome = EOutcome::NotChecked;
		// The decoded payload of an intact one.
		TArray<uint8> Bytes;
	};

	// The full path of the record of Slot, from the project's saved folder.
	FString RecordPath(const FString& GameId, const FGuid& ModGuid, const FString& Slot);
	// The staging file of an asynchronous write: "<record>.<request GUID>.pending".
	FString StagingPath(const FString& RecordPath, const FGuid& RequestId);

	// The save-game stream of Data: its SaveGame properties, names and objects as text. False on
	// an archive error or a stream above MaxPayloadBytes.
	[[nodiscard]] bool SerializePayload(UObject* Data, TArray<uint8>& OutBytes);
	// Reads Bytes into Target; false on an archive error or a stream that does not end exactly at
	// the last byte.
	[[nodiscard]] bool DeserializePayload(UObject* Target, const TArray<uint8>& Bytes);

	// The payload a record text was written from, with the digest the text carries for it.
	struct FWrittenPayload
	{
		TArray<uint8> Bytes;
		FString Sha256;
	};

	// The record text. Its payload is encoded straight into the text, which is the only text copy
	// of it; the payload's bytes are released once encoded, or moved to OutWritten when given.
	// Touches no engine object, so it runs on any thread.
	FString WriteText(FFields&& Fields, FWrittenPayload* OutWritten = nullptr);

	// The validation's payload step: Text decodes as Base64 to at most MaxPayloadBytes whose SHA-256
	// equals Sha256 (ignoring case).
	[[nodiscard]] bool DecodePayload(const FString& Text, const FString& Sha256, TArray<uint8>& OutBytes);
	// Takes the payload step for a parsed record ahead of its validation, on any thread: a "payload"
	// string within MaxPayloadChars and a "payloadSha256" text (the validation's accessors) are
	// decoded and compared. Any other record stays NotChecked; its validation refuses it earlier or
	// decodes it itself.
	void CheckPayload(const FJsonObject& Record, FCheckedPayload& Out);
	// The payload step for the parse of a text that WriteText made from Written and that was staged
	// and read back byte for byte: decoding its payload gives Written's bytes and their digest is
	// the one the text carries, so the outcome is Intact with those bytes, once the parsed record
	// holds a "payload" string of their Base64 length within MaxPayloadChars and Written's digest as
	// "payloadSha256". False (Out untouched) otherwise; CheckPayload then decodes it.
	[[nodiscard]] bool TakeWrittenPayload(const FJsonObject& Record, FWrittenPayload&& Written, FCheckedPayload& Out);
	// The GUID text of records and folders: 32 upper-case hexadecimal digits.
	FString GuidText(const FGuid& Guid);
}
