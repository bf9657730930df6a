#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "QuorvelFiles.h"
#include "QuorvelManifest.h"
#include "Packages/QuorvelManifestChecks.h"

namespace
{
	// "catalog.json" is read whole by the catalog reader, so it gets a bound of its own.
	constexpr int64 MaxCatalogBytes = 8 * 1024 * 1024;
}

bool FQuorvelManifest::VerifyFiles(const FString& Dir, int64 MaxBytes, FString& OutError) const
{
	int64 Total = 0;
	for (const FQuorvelPayload& Payload : Files)
	{
		// The reader accepts no negative size; one given here could never be a file's size, and it
		// would lower the running total. Compared as a remainder, so the total cannot overflow.
		if (Payload.Size < 0)
		{
			OutError = FString(QuorvelPayloadMessages::SizeMismatch) + Payload.Path;
			return false;
		}
		if (MaxBytes < 0 || Payload.Size > MaxBytes - Total)
		{
			OutError = QuorvelPayloadMessages::ExceedsLimits;
			return false;
		}
		Total += Payload.Size;
		if (Payload.Path.Equals(TEXT("catalog.json"), ESearchCase::IgnoreCase) && Payload.Size > MaxCatalogBytes)
		{
			OutError = QuorvelPayloadMessages::ExceedsLimits;
			return false;
		}

		const FString File = FPaths::Combine(Dir, Payload.Path);
		if (IFileManager::Get().FileSize(*File) != Payload.Size)
		{
			OutError = FString(QuorvelPayloadMessages::SizeMismatch) + Payload.Path;
			return false;
		}
		FString Digest;
		if (!QuorvelFiles::Sha256File(File, Digest, OutError))
		{
			return false;
		}
		if (!Digest.Equals(Payload.Sha256, ESearchCase::IgnoreCase))
		{
			OutError = FString(QuorvelPayloadMessages::DigestMismatch) + Payload.Path;
			return false;
		}
	}
	return true;
}
