#pragma once

#include "CoreMinimal.h"

// Long package names ("/Game/Maps/Start") and their files. A name is valid when it starts with a
// mounted root ("/Game/", "/Engine/" and every registered mount point); "/Script/" and "/Memory/"
// are read-only roots that have no files. File look-ups match names ignoring case; two files of
// one package that differ only in case are refused.
class COREUOBJECT_API FPackageName
{
public:
	static const FString& GetAssetPackageExtension();
	static const FString& GetMapPackageExtension();

	// RootPath is "/Name/"; ContentPath is the folder its packages live in.
	static void RegisterMountPoint(const FString& RootPath, const FString& ContentPath);
	static void UnRegisterMountPoint(const FString& RootPath, const FString& ContentPath);
	static bool MountPointExists(const FString& RootPath);
	// Mounted roots in registration order ("/Game/" first); read-only roots are left out unless asked.
	static void QueryRootContentPaths(TArray<FString>& OutRootContentPaths, bool bIncludeReadOnlyRoots = false);

	static bool IsValidLongPackageName(const FString& InLongPackageName, bool bIncludeReadOnlyRoots = false, FString* OutReason = nullptr);
	static bool IsValidObjectPath(const FString& Path, FString* OutReason = nullptr);
	// "/Game/A/B.B:Sub" gives the package "/Game/A/B" and the object name "Sub".
	static FString ObjectPathToPackageName(const FString& InObjectPath);
	static FString ObjectPathToObjectName(const FString& InObjectPath);
	// "Class'/P.O'" gives "/P.O"; other text is returned as it is.
	static FString ExportTextPathToObjectPath(const FString& InExportTextPath);
	// "/Game/A/B" gives "B" and "/Game/A".
	static FString GetShortName(const FString& LongName);
	static FString GetLongPackagePath(const FString& InLongPackageName);

	// The file of a package under its root (with Extension, e.g. ".uasset"); false when no root
	// with files holds the name.
	static bool TryConvertLongPackageNameToFilename(const FString& InLongPackageName, FString& OutFilename, const FString& InExtension = FString());
	static FString LongPackageNameToFilename(const FString& InLongPackageName, const FString& InExtension = FString());
	static bool TryConvertFilenameToLongPackageName(const FString& InFilename, FString& OutPackageName, FString* OutFailureReason = nullptr);
	// Looks for "<name>.uasset" or "<name>.umap", ignoring case.
	static bool DoesPackageExist(const FString& LongPackageName, FString* OutFilename = nullptr);
};
