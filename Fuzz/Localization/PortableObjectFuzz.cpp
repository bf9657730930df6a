// PO files come from translators. The input is the file's bytes as UTF-8. An accepted document
// writes text that reads back to the same document, and every entry's engine identity parses.

#include "Containers/StringConv.h"
#include "PortableObjectFormatDOM.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > 256 * 1024)
	{
		return 0;
	}
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size));
	const FString Text(Converted.Length(), Converted.Get());
	FPortableObjectFormatDOM Document;
	FText Error;
	if (!Document.FromString(Text, &Error))
	{
		Require(!Error.IsEmpty());
		return 0;
	}
	const FString Written = Document.ToString();
	FPortableObjectFormatDOM Again;
	Require(Again.FromString(Written, &Error));
	Require(Again.GetNumEntries() == Document.GetNumEntries());
	Require(Again.ToString().Equals(Written, ESearchCase::CaseSensitive));
	for (const TSharedPtr<FPortableObjectEntry>& Entry : Document.GetEntries())
	{
		FString Namespace, Key, Source, Translation;
		if (PortableObjectPipeline::ParseBasicPOFileEntry(*Entry, Namespace, Key, Source, Translation))
		{
			Require(PortableObjectPipeline::ConditionIdentityForPOMsgCtxt(Namespace, Key).Len() >= Namespace.Len() + Key.Len());
		}
	}
	return 0;
}
