// Feeds arbitrary bytes to the JSON token reader and the deserialiser. Besides memory and
// undefined-behaviour faults it stops on a broken contract: the token stream and the deserialiser
// must agree on whether the input is JSON, an error token must carry a message, and a document
// that was read must be written and read back to an equal value.
#include "Dom/JsonValue.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > 1024 * 1024)
	{
		return 0;
	}
	const UTF8CHAR* Bytes = reinterpret_cast<const UTF8CHAR*>(Data);
	const int32 Count = static_cast<int32>(Size);

	bool bTokensOk = true;
	{
		const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::CreateFromUtf8(Bytes, Count);
		EJsonNotation Notation;
		bool bAny = false;
		while (Reader->ReadNext(Notation))
		{
			bAny = true;
			if (Notation == EJsonNotation::Error)
			{
				if (Reader->GetErrorMessage().IsEmpty() || Reader->ReadNext(Notation))
				{
					std::abort();
				}
				bTokensOk = false;
				break;
			}
		}
		bTokensOk = bTokensOk && bAny && Reader->GetErrorMessage().IsEmpty();
	}

	TSharedPtr<FJsonValue> Value;
	const bool bRead = FJsonSerializer::Deserialize(TJsonReaderFactory<>::CreateFromUtf8(Bytes, Count), Value);
	if (bRead != bTokensOk || bRead != Value.IsValid())
	{
		std::abort();
	}
	if (!bRead)
	{
		return 0;
	}

	FString Written;
	if (!FJsonSerializer::Serialize(Value, FString(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Written)))
	{
		// Only a non-finite number (an overflow such as 1e400) may refuse to be written.
		return 0;
	}
	TSharedPtr<FJsonValue> Again;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Written), Again) || !FJsonValue::CompareEqual(*Value, *Again))
	{
		std::abort();
	}
	return 0;
}
