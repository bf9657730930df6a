#include "Compiler/QuorvelModDescendants.h"

#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "Misc/Crc.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "QuorvelContract.h"
#include "QuorvelTypes.h"

namespace
{
	struct FFileState
	{
		FDateTime TimeStamp;
		int64 Size = 0;
	};

	// Package file (lower case) to the state seen at the previous call; never emptied.
	TMap<FString, FFileState>& SeenFiles()
	{
		static TMap<FString, FFileState> Files;
		return Files;
	}

	// The package files of the folders one call meets, each folder listed once. A look-up answers
	// as FPackageName::DoesPackageExist does (the one package file of the folder whose name is the
	// package's short name, ignoring case; none when two match), which converts the name through the
	// mount points and lists the folder on every call: for a Mod of many packages in few folders that
	// costs more than everything else.
	class FPackageFiles
	{
	public:
		// A package file of a folder; Count is how many files of the folder have its base name.
		struct FMatch
		{
			// The file's full name, and the same in lower case.
			FString File;
			FString Key;
			int32 Count = 0;
		};

		// The package's file; null when it has none.
		const FMatch* Find(const FString& PackageName)
		{
			int32 Slash = INDEX_NONE;
			if (!FPackageName::IsValidLongPackageName(PackageName) || !PackageName.FindLastChar(TEXT('/'), Slash))
			{
				return nullptr;
			}
			// The package's path up to and with its last "/" picks the same mount point as the
			// whole name: mount roots end in "/".
			const FFolder* Folder = FolderOf(FStringView(*PackageName, Slash + 1));
			const FMatch* Match = Folder != nullptr ? Folder->Files.Find(PackageName.Mid(Slash + 1)) : nullptr;
			return Match != nullptr && Match->Count == 1 ? Match : nullptr;
		}

	private:
		struct FFolder
		{
			// Whether a mount point holds the package path, and the folder on disk it gives.
			bool bMounted = false;
			FString Path;
			// Its package files by base name; FString keys compare ignoring case.
			TMap<FString, FMatch> Files;
		};
		// Package paths are told apart by their exact spelling, as the folders on disk are.
		struct FExactKeyFuncs : TDefaultMapKeyFuncs<FString, FFolder, false>
		{
			static FORCEINLINE bool Matches(const FString& A, const FString& B) { return A.Equals(B, ESearchCase::CaseSensitive); }
			static FORCEINLINE uint32 GetKeyHash(const FString& Key) { return FCrc::StrCrc32(*Key); }
		};

		const FFolder* FolderOf(FStringView PackagePath)
		{
			// A Mod's packages come folder by folder.
			if (Last == nullptr || !FStringView(LastPath).Equals(PackagePath, ESearchCase::CaseSensitive))
			{
				LastPath = FString(PackagePath);
				Last = Folders.Find(LastPath);
				if (Last == nullptr)
				{
					Last = &List(Folders.Add(LastPath));
				}
			}
			return Last->bMounted ? Last : nullptr;
		}

		const FFolder& List(FFolder& Folder) const
		{
			FString Base;
			if (!FPackageName::TryConvertLongPackageNameToFilename(LastPath, Base))
			{
				return Folder;
			}
			Folder.bMounted = true;
			Folder.Path = FPaths::GetPath(Base);
			TArray<FString> Names;
			IFileManager::Get().FindFiles(Names, *(Folder.Path / TEXT("*")), true, false);
			for (const FString& Name : Names)
			{
				const FString Extension = FPaths::GetExtension(Name, true);
				if (Extension.Equals(FPackageName::GetAssetPackageExtension(), ESearchCase::IgnoreCase)
					|| Extension.Equals(FPackageName::GetMapPackageExtension(), ESearchCase::IgnoreCase))
				{
					FMatch& Match = Folder.Files.FindOrAdd(FPaths::GetBaseFilename(Name));
					if (Match.Count++ == 0)
					{
						Match.File = Folder.Path / Name;
						Match.Key = Match.File.ToLower();
					}
				}
			}
			return Folder;
		}

		TMap<FString, FFolder, FDefaultSetAllocator, FExactKeyFuncs> Folders;
		FString LastPath;
		// The folder of LastPath; set again before the next folder is added.
		const FFolder* Last = nullptr;
	};
}

void QuorvelCompiler::ScanChangedTypePackages(IAssetRegistry& AssetRegistry, const TArray<FAssetData>& Assets)
{
	TMap<FString, FFileState>& Seen = SeenFiles();
	FPackageFiles PackageFiles;
	TArray<FString> Changed;
	TSet<FString> ChangedKeys;
	for (const FAssetData& Asset : Assets)
	{
		const FPackageFiles::FMatch* File = Asset.PackageName.IsNone() ? nullptr : PackageFiles.Find(Asset.PackageName.ToString());
		if (File == nullptr)
		{
			continue;
		}
		const FString& FileName = File->File;
		const FString& Key = File->Key;
		if (ChangedKeys.Contains(Key))
		{
			continue;
		}
		// One look at the file for both: its time stamp and size as GetTimeStamp and FileSize read them.
		const FFileStatData Stat = IFileManager::Get().GetStatData(*FileName);
		const FFileState Now{Stat.ModificationTime, Stat.bIsDirectory ? -1 : Stat.FileSize};
		if (const FFileState* Before = Seen.Find(Key); Before != nullptr && Before->TimeStamp == Now.TimeStamp && Before->Size == Now.Size)
		{
			continue;
		}
		Seen.Add(Key, Now);
		ChangedKeys.Add(Key);
		Changed.Add(FileName);
	}
	if (Changed.Num() > 0)
	{
		AssetRegistry.ScanModifiedAssetFiles(Changed);
	}
}

void QuorvelCompiler::CollectContractTypesOfClasses(const TArray<FAssetData>& Assets, const UQuorvelContract& Contract, TSet<FString>& InOutPackages)
{
	for (const FAssetData& Asset : Assets)
	{
		if (Asset.ObjectPath.IsNone())
		{
			continue;
		}
		const UBlueprint* Blueprint = Cast<UBlueprint>(Asset.GetAsset());
		if (Blueprint == nullptr || Blueprint->ParentClass == nullptr)
		{
			continue;
		}
		for (const UClass* Class = Blueprint->ParentClass; Class != nullptr; Class = Class->GetSuperClass())
		{
			if (const FQuorvelTypeInfo* Type = Contract.FindType(Class->GetPathName()))
			{
				if (Type->bAllowInheritance && Type->bAllowModDescendants)
				{
					InOutPackages.Add(Asset.PackageName.ToString());
				}
				break;
			}
		}
	}
}
