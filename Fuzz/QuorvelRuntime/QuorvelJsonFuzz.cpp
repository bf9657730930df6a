// Feeds arbitrary bytes through the strict JSON reader the way QuorvelFiles::ReadJson does (mark
// skipped, exact UTF-8, then QuorvelJson::ParseObject), and the lossily decoded text straight to
// ParseObject as well. Besides memory and undefined-behaviour faults it stops on a broken contract:
// success must give an object and no error, failure a null object and one QV1003 message.
#include "QuorvelJson.h"
#include "Common/QuorvelJsonBytes.h"

#include "Dom/JsonObject.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	void CheckOutcome(bool bParsed, const TSharedPtr<FJsonObject>& Object, const FString& Error)
	{
		const bool bContractHolds = bParsed ? (Object.IsValid() && Error.IsEmpty()) : (!Object.IsValid() && Error.StartsWith(TEXT("QV1003: "), ESearchCase::CaseSensitive));
		if (!bContractHolds)
		{
			std::abort();
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	// Manifests are capped at 1 MiB; larger inputs only slow the search down.
	if (Size > 1024 * 1024)
	{
		return 0;
	}
	const int32 Count = int32(Size);
	const int32 Skip = QuorvelJson::ByteOrderMarkLength(Data, Count);

	FString Text;
	TSharedPtr<FJsonObject> Object;
	FString Error;
	if (QuorvelJson::DecodeExactUtf8(Data + Skip, Count - Skip, Text))
	{
		CheckOutcome(QuorvelJson::ParseObject(Text, Count, Object, Error), Object, Error);
	}

	// Lossy decoding reaches text the byte checks refuse: U+FFFD, zero units, lone surrogates.
	const FUTF8ToTCHAR Lossy(Data, Count);
	const FString LossyText(Lossy.Length(), Lossy.Get());
	CheckOutcome(QuorvelJson::ParseObject(LossyText, LossyText.Len(), Object, Error), Object, Error);
	return 0;
}
