#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/UObjectGlobals.h"
#include "ProjectPackagingSettings.generated.h"

// How the project's content is packaged: "/Script/EngineSettings.ProjectPackagingSettings" in the
// game configuration. Readers use the class default object. The defaults package into Pak files
// with every shader inside its material's package.
UCLASS(Config = Game, DefaultConfig)
class ENGINESETTINGS_API UProjectPackagingSettings : public UObject
{
	GENERATED_BODY()

public:
	// Content goes into Pak files.
	UPROPERTY(Config, EditAnywhere, Category = "Packaging")
	bool UsePakFile = true;

	// Content goes into I/O store containers.
	UPROPERTY(Config, EditAnywhere, Category = "Packaging")
	bool bUseIoStore = false;

	// Material shaders go into one shared shader code library instead of their materials' packages.
	UPROPERTY(Config, EditAnywhere, Category = "Packaging")
	bool bShareMaterialShaderCode = false;

	// The shared shader code library is built as the platform's native libraries.
	UPROPERTY(Config, EditAnywhere, Category = "Packaging")
	bool bSharedMaterialNativeLibraries = false;
};
