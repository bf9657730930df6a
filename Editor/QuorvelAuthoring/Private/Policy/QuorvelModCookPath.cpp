/*
 * Works out where a Mod asset is cooked by swapping one folder prefix for another.
 * CookPathOfPackage turns a package name into an asset file, then hands it with the active project
 * file and the sandbox to Resolve, which checks and builds the path.
 */
#include "Policy/QuorvelModCookPath.h"

#include "Common/QuorvelModProject.h"

#include "Misc/PackageName.h"
#include "Misc/Paths.h"

namespace
{
	// Absolute, with "/" separators and "." and ".." collapsed; false when it cannot be collapsed.
	bool FullCollapsed(const FString& Path, FString& OutPath)
	{
		OutPath = Path;
		FPaths::NormalizeFilename(OutPath);
		if (FPaths::IsRelative(OutPath))
		{
			OutPath = FPaths::ConvertRelativePathToFull(OutPath);
		}
		return FPaths::CollapseRelativeDirectories(OutPath);
	}
}

bool QuorvelModCookPath::Resolve(const FString& ModProjectFile, const FString& Sandbox, const FString& AssetFile, FString& OutCookPath)
{
	OutCookPath.Reset();
	if (ModProjectFile.IsEmpty() || AssetFile.IsEmpty())
	{
		return false;
	}
	FString Project;
	FString Asset;
	if (!FullCollapsed(ModProjectFile, Project) || !FullCollapsed(AssetFile, Asset))
	{
		return false;
	}
	const FString Folder = FPaths::GetPath(Project);
	// The closing slash keeps a sibling folder such as ContentOld from passing as Content.
	const FString Content = Folder + TEXT("/Content/");
	if (!Asset.StartsWith(Content, ESearchCase::IgnoreCase))
	{
		return false;
	}
	const FString FolderName = FPaths::GetCleanFilename(Folder);
	if (FolderName.IsEmpty())
	{
		return false;
	}
	// With sandbox S, project D:/W/Lamp/Lamp.uproject and file D:/W/Lamp/Content/A/B.uasset,
	// Content is D:/W/Lamp/Content/ and the result is S/Lamp/Content/A/B.uasset.
	OutCookPath = Sandbox + TEXT("/") + FolderName + TEXT("/Content/") + Asset.Mid(Content.Len());
	return true;
}

FString QuorvelModCookPath::Sandbox()
{
	FString Saved = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir());
	FPaths::NormalizeDirectoryName(Saved);
	return Saved + TEXT("/Cooked/Windows");
}

bool QuorvelModCookPath::CookPathOfPackage(const FString& LongPackageName, FString& OutCookedFilename)
{
	FString File;
	return FPackageName::TryConvertLongPackageNameToFilename(LongPackageName, File, FPackageName::GetAssetPackageExtension())
		&& Resolve(QuorvelModProject::GetModProjectFile(), Sandbox(), File, OutCookedFilename);
}
