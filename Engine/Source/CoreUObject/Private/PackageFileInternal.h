#pragma once

#include "CoreMinimal.h"

namespace UE::CoreUObject::Private
{
	struct FPackageFileObject
	{
		// Path inside the package ("Asset", "Asset:Inner").
		FString Path;
		FString ClassPath;
		uint32 Flags = 0;
	};

	// The package name, objects and dependencies (true: editor-only) recorded in a package file.
	bool ReadPackageFileContents(const FString& Filename, FString& OutPackageName, TArray<FPackageFileObject>& OutObjects,
		TArray<TPair<FName, bool>>& OutDependencies, FString& OutError);
}
