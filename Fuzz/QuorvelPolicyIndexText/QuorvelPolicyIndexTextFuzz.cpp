// The bytes as the SDK's policy index, read by the index's text reader: it must read them as the
// strict JSON reader reads the document (QuorvelPolicyIndexTextAgrees), whether it reads them
// record by record or as a whole.
#include "QuorvelPolicyIndexTextAgreement.h"

#include "FuzzScratch.h"

#include "Containers/StringConv.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > 1024 * 1024)
	{
		return 0;
	}
	FString Why;
	const bool bAgrees = QuorvelPolicyIndexTextAgrees(TArray<uint8>(Data, int32(Size)), Why);
	if (!bAgrees)
	{
		std::fprintf(stderr, "index text reader disagrees: %s\n", TCHAR_TO_UTF8(*Why));
	}
	FuzzRequire(bAgrees);
	return 0;
}
