#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "EngineTypes.generated.h"

// A file chosen in the editor, kept as its path text.
USTRUCT(BlueprintType)
struct FFilePath
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "FilePath")
	FString FilePath;
};

// A folder chosen in the editor, kept as its path text.
USTRUCT(BlueprintType)
struct FDirectoryPath
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Path")
	FString Path;
};
