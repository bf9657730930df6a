#pragma once

#include "CoreMinimal.h"
#include "Commandlets/Commandlet.h"
#include "QuorvelCommandlets.generated.h"

// The editor runs without its user interface for the outside tool through these commandlets; each
// parses its switches, runs one operation, logs one line and answers the exit code: 0 success,
// 1 the operation failed, 2 a required switch is missing.

// Writes a Mod's catalog files: -run=QuorvelCatalog -Mod=<plugin> -Out=<directory>.
UCLASS()
class QUORVELAUTHORING_API UQuorvelCatalogCommandlet : public UCommandlet
{
	GENERATED_BODY()

public:
	UQuorvelCatalogCommandlet();
	int32 Main(const FString& Params) override;
};

namespace QuorvelCommandletTexts
{
	inline constexpr const TCHAR* CatalogUsage = TEXT("Usage: -run=QuorvelCatalog -Mod=QV_Name -Out=<absolute directory>");
	inline constexpr const TCHAR* SdkCompatibilityUnavailable = TEXT("QV4399: the SDK compatibility check is not available in this build");
}
