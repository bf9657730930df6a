#pragma once

#include "CoreMinimal.h"

namespace UE::CoreUObject::PackageFile
{
	// One object recorded in a package file.
	struct FPackageFileObject
	{
		// Path inside the package ("Asset", "Asset:Inner").
		FString Path;
		FString ClassPath;
		uint32 Flags = 0;
		// The asset registry tags of an asset, as it reported them when it was saved.
		TArray<TPair<FName, FString>> Tags;
	};

	// The package name, objects and dependencies (true: editor-only) recorded in a package file,
	// read without loading anything (the asset registry's scans).
	COREUOBJECT_API bool ReadPackageFileContents(const FString& Filename, FString& OutPackageName, TArray<FPackageFileObject>& OutObjects,
		TArray<TPair<FName, bool>>& OutDependencies, FString& OutError);
	// With the packages the file refers to softly (soft, lazy and weak references; true:
	// editor-only), which nothing loads before the package.
	COREUOBJECT_API bool ReadPackageFileContents(const FString& Filename, FString& OutPackageName, TArray<FPackageFileObject>& OutObjects,
		TArray<TPair<FName, bool>>& OutDependencies, TArray<TPair<FName, bool>>& OutSoftDependencies, FString& OutError);
}
