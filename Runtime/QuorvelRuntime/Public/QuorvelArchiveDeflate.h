#pragma once

#include "CoreMinimal.h"

#include <vector>

// Raw deflate (no zlib or gzip header) of Data at the default level, as Mod archives store a
// deflated entry; the writers of Mod archives (the packaging tool, test fixtures) share it. False,
// with zlib's reason in OutError, when zlib fails; OutCompressed is then empty.
[[nodiscard]] QUORVELRUNTIME_API bool DeflateModArchiveBytes(const std::vector<uint8>& Data, std::vector<uint8>& OutCompressed, FString& OutError);
