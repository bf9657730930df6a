#pragma once

#include "CoreMinimal.h"
#include "Commandlets/Commandlet.h"
#include "QuorvelCommandlets.generated.h"

// The editor runs without its user interface for the outside tool through these commandlets; each
// parses its switches, runs one operation, logs one line and answers the exit code: 0 success,
// 1 the operation failed, 2 a required switch is missing.

// Creates a Mod-owned Blueprint under the same Contract checks as the editor.
// -run=QuorvelAuthorSeed -CreateModBlueprint=<package> -ParentClass=<class path>, with the Mod project
// named by "QuorvelProject=" on the command line.
UCLASS()
class QUORVELAUTHORING_API UQuorvelAuthorSeedCommandlet : public UCommandlet
{
	GENERATED_BODY()

public:
	UQuorvelAuthorSeedCommandlet();
	int32 Main(const FString& Params) override;
};

// Bakes a Mod's runtime names in a bake stage: -run=QuorvelNamesBake -Mod=<plugin> -Out=<directory>.
UCLASS()
class QUORVELAUTHORING_API UQuorvelNamesBakeCommandlet : public UCommandlet
{
	GENERATED_BODY()

public:
	UQuorvelNamesBakeCommandlet();
	int32 Main(const FString& Params) override;
};

// Writes a Mod's catalog files: -run=QuorvelCatalog -Mod=<plugin> -Out=<directory>.
UCLASS()
class QUORVELAUTHORING_API UQuorvelCatalogCommandlet : public UCommandlet
{
	GENERATED_BODY()

public:
	UQuorvelCatalogCommandlet();
	int32 Main(const FString& Params) override;
};

// Reads a verified pristine SDK to bind protection baselines to this engine.
// -run=QuorvelAuthorBaselines -DescribeSDKBaselines -Out=<description file>, in an editor opened on the
// SDK project.
UCLASS()
class QUORVELAUTHORING_API UQuorvelAuthorBaselinesCommandlet : public UCommandlet
{
	GENERATED_BODY()

public:
	UQuorvelAuthorBaselinesCommandlet();
	int32 Main(const FString& Params) override;
};

namespace QuorvelCommandletTexts
{
	inline constexpr const TCHAR* CatalogUsage = TEXT("Usage: -run=QuorvelCatalog -Mod=QV_Name -Out=<absolute directory>");
	inline constexpr const TCHAR* SeedRefused = TEXT("QV2006: Mod Blueprint parent, namespace or output path is not approved");
	inline constexpr const TCHAR* SeedParentRefused = TEXT("QV3661: Mod entry parent cannot create a Blueprint: %s");
	inline constexpr const TCHAR* SeedCreateFailed = TEXT("QV3661: creating the Mod entry Blueprint failed: %s");
	inline constexpr const TCHAR* SeedCompileFailed = TEXT("QV3661: compiling the Mod entry Blueprint failed: %s");
	inline constexpr const TCHAR* SeedSaveFailed = TEXT("QV3661: saving the Mod entry Blueprint failed: %s");
	inline constexpr const TCHAR* SeedCreated = TEXT("Mod Blueprint created: %s from %s");
	inline constexpr const TCHAR* NamesBaked = TEXT("complete");
	inline constexpr const TCHAR* BaselinesLine = TEXT("SDK Editor baselines: %s");
	inline constexpr const TCHAR* SdkCompatibilityWritten = TEXT("report written");
}
