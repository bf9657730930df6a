/*
 * Gives directories as absolute paths; NormalizeDirectory also unifies the slashes and drops a
 * trailing one, turning "C:\Mods\" into "C:/Mods".
 */
#include "Common/QuorvelEditorPaths.h"

#include "QuorvelAuthoringLayout.h"

#include "Misc/Paths.h"

FString QuorvelEditorPaths::GetEditorDataDir()
{
	return FPaths::ConvertRelativePathToFull(QuorvelAuthoringPaths::LayoutDirectory());
}

FString QuorvelEditorPaths::NormalizeDirectory(const FString& Directory)
{
	FString Full = FPaths::ConvertRelativePathToFull(Directory);
	FPaths::NormalizeDirectoryName(Full);
	return Full;
}
