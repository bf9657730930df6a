/*
 * Turns save data into the text of a JSON record and back into bytes, and names the files that
 * hold it. For a write, SerializePayload makes the byte stream and WriteText hashes it and encodes
 * it into the record. For a parsed record, CheckPayload decodes the payload and compares digests
 * through DecodePayload, while TakeWrittenPayload reaches the same outcome from bytes still in
 * memory; DeserializePayload reads such bytes into an object. The functions keep no state between
 * calls.
 */
#include "Saves/QuorvelSaveRecord.h"

#include "QuorvelFiles.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/Base64.h"
#include "Misc/Paths.h"
#include "Serialization/ArchiveUObject.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/Object.h"

FString QuorvelSaveRecord::GuidText(const FGuid& Guid)
{
	return Guid.ToString(EGuidFormats::Digits);
}

FString QuorvelSaveRecord::RecordPath(const FString& GameId, const FGuid& ModGuid, const FString& Slot)
{
	// The slot is hashed unchanged: no slot text reaches the file system, and slots that differ
	// only in case have files of their own.
	const FString Path = FPaths::ProjectSavedDir() / TEXT("Quorvel/Saves") / GameId / GuidText(ModGuid) / (QuorvelFiles::Sha256Text(Slot) + TEXT(".json"));
	return FPaths::ConvertRelativePathToFull(Path);
}

FString QuorvelSaveRecord::StagingPath(const FString& RecordPath, const FGuid& RequestId)
{
	// The request GUID keeps two requests for one record apart. Staging beside the record keeps
	// the final move within one folder.
	return RecordPath + TEXT(".") + GuidText(RequestId) + TEXT(".pending");
}

bool QuorvelSaveRecord::SerializePayload(UObject* Data, TArray<uint8>& OutBytes)
{
	OutBytes.Reset();
	FMemoryWriter Writer(OutBytes, true);
	// With false here, an object path that is not already in memory reads back as null instead of
	// being loaded; the writer uses the same format.
	FObjectAndNameAsStringProxyArchive Archive(Writer, false);
	Archive.SetIsSaveGame(true);
	Data->Serialize(Archive);
	// The size is tested after the whole stream is built, so OutBytes may still hold data when
	// this returns false.
	return !Archive.IsError() && !Writer.IsError() && int64(OutBytes.Num()) <= MaxPayloadBytes;
}

bool QuorvelSaveRecord::DeserializePayload(UObject* Target, const TArray<uint8>& Bytes)
{
	FMemoryReader Reader(Bytes, true);
	Reader.SetLimitSize(Bytes.Num());
	FObjectAndNameAsStringProxyArchive Archive(Reader, false);
	Archive.SetIsSaveGame(true);
	Target->Serialize(Archive);
	// Leftover bytes count as failure, as they show that the stream and the class disagree. Target
	// may already be partly filled by then, so a caller must not use it after false.
	return !Archive.IsError() && !Reader.IsError() && Reader.Tell() == int64(Bytes.Num());
}

FString QuorvelSaveRecord::WriteText(FFields&& Fields, FWrittenPayload* OutWritten)
{
	const TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	Root->SetNumberField(TEXT("formatVersion"), FormatVersion);
	Root->SetStringField(TEXT("gameId"), Fields.GameId);
	Root->SetStringField(TEXT("modGuid"), GuidText(Fields.ModGuid));
	Root->SetStringField(TEXT("slot"), Fields.Slot);
	Root->SetNumberField(TEXT("dataVersion"), Fields.DataVersion);
	Root->SetStringField(TEXT("classPath"), Fields.ClassPath);

	TArray<TSharedPtr<FJsonValue>> Required;
	for (const FQuorvelSaveRequirement& Requirement : Fields.RequiredMods)
	{
		const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("guid"), GuidText(Requirement.ModGuid));
		Entry->SetStringField(TEXT("version"), Requirement.VersionRange);
		Entry->SetBoolField(TEXT("optional"), Requirement.bOptional);
		Required.Add(MakeShared<FJsonValueObject>(Entry));
	}
	Root->SetArrayField(TEXT("requiredMods"), Required);

	TArray<TSharedPtr<FJsonValue>> Content;
	for (const FContentEntry& Item : Fields.ContentIds)
	{
		const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("id"), Item.Id);
		Entry->SetStringField(TEXT("guid"), GuidText(Item.ModGuid));
		Entry->SetNumberField(TEXT("dataVersion"), Item.DataVersion);
		Entry->SetBoolField(TEXT("optional"), Item.bOptional);
		Content.Add(MakeShared<FJsonValueObject>(Entry));
	}
	Root->SetArrayField(TEXT("contentIds"), Content);

	// The digest covers the raw bytes, not their Base64 text, and has to be taken before the
	// payload is moved or emptied below.
	FString Sha256 = QuorvelFiles::Sha256Bytes(Fields.Payload.GetData(), Fields.Payload.Num());
	Root->SetStringField(TEXT("payloadSha256"), Sha256);
	// The payload is the last key. The document is written with it empty and the Base64 text is
	// then encoded straight into the record, a block at a time: the record is the only text copy of
	// the payload (Base64 needs no JSON escapes). Each block is a whole number of three-byte groups,
	// so the blocks' texts join into the text of the whole.
	Root->SetStringField(TEXT("payload"), FString());
	FString Document;
	const bool bWritten = FJsonSerializer::Serialize(Root, TJsonWriterFactory<>::Create(&Document));
	checkf(bWritten, TEXT("Internal error: a save record could not be written as JSON"));
	// Searched from the end because an earlier empty string value would also appear as two quotes.
	// Close is the opening quote of the payload value.
	const int32 Close = Document.Find(TEXT("\"\""), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	checkf(Close != INDEX_NONE, TEXT("Internal error: a save record has no payload value"));

	const int64 PayloadChars = (int64(Fields.Payload.Num()) + 2) / 3 * 4;
	FString Text;
	// Reserves the exact final length, so appending the blocks does not reallocate a large text. A
	// payload of 4 bytes counts as (4 + 2) / 3 * 4 = 8 characters.
	Text.Reserve(int32(Document.Len() + PayloadChars));
	Text.AppendChars(*Document, Close + 1);
	// 49152 bytes encode to 65536 characters. A payload of 100000 bytes goes in blocks of 49152,
	// 49152 and 1696, and only the last can end in padding.
	constexpr int32 BlockBytes = 3 * 16384;
	for (int32 Offset = 0; Offset < Fields.Payload.Num(); Offset += BlockBytes)
	{
		const int32 Count = FMath::Min(BlockBytes, Fields.Payload.Num() - Offset);
		Text += FBase64::Encode(Fields.Payload.GetData() + Offset, uint32(Count));
	}
	if (OutWritten)
	{
		OutWritten->Bytes = MoveTemp(Fields.Payload);
		OutWritten->Sha256 = MoveTemp(Sha256);
	}
	Fields.Payload.Empty();
	// Resumes at the closing quote, which the first append left out.
	Text.AppendChars(*Document + Close + 1, Document.Len() - Close - 1);
	return Text;
}

bool QuorvelSaveRecord::DecodePayload(const FString& Text, const FString& Sha256, TArray<uint8>& OutBytes)
{
	// The size test comes before the hash, so an oversized result is not hashed.
	return FBase64::Decode(Text, OutBytes) && int64(OutBytes.Num()) <= MaxPayloadBytes
		&& QuorvelFiles::Sha256Bytes(OutBytes.GetData(), OutBytes.Num()).Equals(Sha256, ESearchCase::IgnoreCase);
}

void QuorvelSaveRecord::CheckPayload(const FJsonObject& Record, FCheckedPayload& Out)
{
	Out = FCheckedPayload();
	const TSharedPtr<FJsonValue>* Value = Record.Values.Find(TEXT("payload"));
	FString Sha256;
	if (Value == nullptr || !Value->IsValid() || (*Value)->Type != EJson::String || !Record.TryGetStringField(TEXT("payloadSha256"), Sha256))
	{
		return;
	}
	// Held by reference to avoid copying a text that may be very long; the cast relies on the type
	// test above.
	const FString& Text = static_cast<const FJsonValueString&>(**Value).Value;
	if (Text.Len() > MaxPayloadChars)
	{
		return;
	}
	Out.Outcome = DecodePayload(Text, Sha256, Out.Bytes) ? FCheckedPayload::EOutcome::Intact : FCheckedPayload::EOutcome::Damaged;
	if (Out.Outcome == FCheckedPayload::EOutcome::Damaged)
	{
		// A failed decode or digest comparison can leave bytes behind, so they are released.
		Out.Bytes.Empty();
	}
}

bool QuorvelSaveRecord::TakeWrittenPayload(const FJsonObject& Record, FWrittenPayload&& Written, FCheckedPayload& Out)
{
	const TSharedPtr<FJsonValue>* Value = Record.Values.Find(TEXT("payload"));
	FString Sha256;
	if (Value == nullptr || !Value->IsValid() || (*Value)->Type != EJson::String || !Record.TryGetStringField(TEXT("payloadSha256"), Sha256)
		|| !Sha256.Equals(Written.Sha256, ESearchCase::CaseSensitive))
	{
		return false;
	}
	const int64 Base64Chars = (int64(Written.Bytes.Num()) + 2) / 3 * 4;
	const int64 TextChars = static_cast<const FJsonValueString&>(**Value).Value.Len();
	// An empty payload passes with 0 characters. Nothing is moved before this last test, so
	// Written is still whole when false is returned.
	if (TextChars != Base64Chars || TextChars > MaxPayloadChars || int64(Written.Bytes.Num()) > MaxPayloadBytes)
	{
		return false;
	}
	Out.Outcome = FCheckedPayload::EOutcome::Intact;
	Out.Bytes = MoveTemp(Written.Bytes);
	return true;
}
