/*
 * Derives a map's external folders from its package name, then scans each on disk and converts the
 * asset files found back to package names. The name's mount root is used twice: to decide whether
 * the map qualifies at all, and then which folders are kept.
 */
#include "Policy/QuorvelExternalActorPackages.h"

#include "Engine/Level.h"
#include "HAL/FileManager.h"
#include "Misc/Guid.h"
#include "Misc/PackageName.h"
#include "Policy/QuorvelAssetPolicy.h"

namespace
{
	bool IsModMount(const FString& MapPackageName, int32 Slash)
	{
		FGuid Guid;
		// The digits lie between the 4 units of "/QV_" and the second slash: with that slash at
		// 36, Mid takes 32. Without a second slash, INDEX_NONE fails the first test.
		return Slash > 4 && MapPackageName.StartsWith(TEXT("/QV_"), ESearchCase::IgnoreCase)
			&& FGuid::ParseExact(MapPackageName.Mid(4, Slash - 4), EGuidFormats::Digits, Guid);
	}

	void AddOnce(TArray<FString>& Names, const FString& Name)
	{
		if (!QuorvelAssetPolicy::ContainsIgnoringCase(Names, Name))
		{
			Names.Add(Name);
		}
	}
}

void QuorvelAssetPolicy::CollectExternalActorPackages(const FString& MapPackageName, TArray<FString>& OutPackages, TArray<FString>& OutRoots)
{
	int32 Slash = INDEX_NONE;
	for (int32 Index = 1; Index < MapPackageName.Len(); ++Index)
	{
		if (MapPackageName[Index] == TCHAR('/'))
		{
			Slash = Index;
			break;
		}
	}
	if (!MapPackageName.StartsWith(TEXT("/Game/"), ESearchCase::IgnoreCase) && !IsModMount(MapPackageName, Slash))
	{
		return;
	}
	// Keeps the closing slash, so "/Game/" does not match a folder below "/GameExtra/".
	const FString MountRoot = MapPackageName.Left(Slash + 1);
	TArray<FString> Folders = ULevel::GetExternalObjectsPaths(MapPackageName);
	AddOnce(Folders, ULevel::GetExternalActorsPath(MapPackageName));
	// Seeded with the caller's entries, so names from an earlier call are not added again.
	TSet<FString> Known;
	Known.Reserve(OutPackages.Num());
	for (const FString& Package : OutPackages)
	{
		Known.Add(Package);
	}
	for (const FString& Folder : Folders)
	{
		if (!Folder.StartsWith(MountRoot, ESearchCase::IgnoreCase))
		{
			continue;
		}
		// Recorded before the disk is consulted, so a folder holding no files is still reported.
		AddOnce(OutRoots, Folder);
		FString Directory;
		if (!FPackageName::TryConvertLongPackageNameToFilename(Folder, Directory))
		{
			continue;
		}
		TArray<FString> Files;
		IFileManager::Get().FindFilesRecursive(Files, *Directory, TEXT("*.uasset"), true, false);
		for (const FString& File : Files)
		{
			FString PackageName;
			if (FPackageName::TryConvertFilenameToLongPackageName(File, PackageName))
			{
				// A map holds tens of thousands of actor packages: the names seen so far are
				// indexed (string hashing and equality ignore case) instead of searched.
				bool bKnown = false;
				Known.Add(PackageName, &bKnown);
				if (!bKnown)
				{
					OutPackages.Add(PackageName);
				}
			}
		}
	}
}
