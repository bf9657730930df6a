// Feeds arbitrary text as a save record to the validation every load runs (DecodeRecord) for the
// slot "fuzz" of an Active owner Mod, in a Ready game with registered content of three Mods and the
// owner's Blueprint save class with a SaveGame variable of every kind. Besides memory and
// undefined-behaviour faults it stops on a broken contract: a refusal carries exactly one
// QV-coded text and no object; an accepted record yields an object of the owner's save class, and
// the only content it may report as unavailable is the optional Mod's.
//
// A mutated payload no longer matches the digest its record carries, so the validation would stop
// at the digest and never read the payload's stream. The digest is therefore recomputed after
// the mutation whenever the record carries one of a digest's length (64 characters) and its
// payload decodes as Base64; a digest of any other length keeps the mismatch reachable.
#include "Common/QuorvelJsonBytes.h"
#include "QuorvelFiles.h"
#include "QuorvelJson.h"
#include "QuorvelSaveFixture.h"
#include "QuorvelSaveTestAccess.h"
#include "Saves/QuorvelSaveRecord.h"

#include "Dom/JsonObject.h"
#include "Misc/Base64.h"

#include "FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FQuorvelSaveFixture* Fixture = new FQuorvelSaveFixture();
	// The bytes as a record file's reader takes them: exact UTF-8, then the strict JSON parser.
	FString Text;
	if (Size > size_t(QuorvelSaveRecord::MaxRecordSize) || !QuorvelJson::DecodeExactUtf8(Data, int32(Size), Text))
	{
		return 0;
	}
	TSharedPtr<FJsonObject> Record;
	FString Error;
	if (!QuorvelJson::ParseObject(MoveTemp(Text), QuorvelSaveRecord::MaxRecordSize, Record, Error))
	{
		FuzzRequire(Error.StartsWith(TEXT("QV1003"), ESearchCase::CaseSensitive));
		return 0;
	}
	FString Payload;
	FString Digest;
	TArray<uint8> Bytes;
	if (Record->TryGetStringField(TEXT("payload"), Payload) && Record->TryGetStringField(TEXT("payloadSha256"), Digest) && Digest.Len() == 64
		&& Payload.Len() <= QuorvelSaveRecord::MaxPayloadChars && FBase64::Decode(Payload, Bytes))
	{
		Record->SetStringField(TEXT("payloadSha256"), QuorvelFiles::Sha256Bytes(Bytes.GetData(), Bytes.Num()));
	}
	TArray<FString> Unavailable;
	USaveGame* Loaded = FQuorvelSaveTestAccess::DecodeRecord(*Fixture->Saves, FQuorvelSaveFixture::OwnerGuid, TEXT("fuzz"), 1, Record, Error, &Unavailable);
	if (Loaded == nullptr)
	{
		FuzzRequire(Error.StartsWith(TEXT("QV18"), ESearchCase::CaseSensitive) && Unavailable.IsEmpty());
		return 0;
	}
	FuzzRequire(Error.IsEmpty() && Loaded->GetClass() == Fixture->ModSaveClass());
	// Only a Mod listed in OptionalSaveModGuids may be missing, and only content of the Mod's own
	// namespace is the Mod's.
	const FString OptionalPrefix = FQuorvelSaveFixture::OptionalGuid.ToString().ToLower() + TEXT("::");
	for (const FString& Id : Unavailable)
	{
		FuzzRequire(Id.StartsWith(OptionalPrefix, ESearchCase::IgnoreCase));
	}
	return 0;
}
