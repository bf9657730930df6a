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
}

// The package files of the folders met, each folder listed once with the time stamp and size of
// each file (the listing reads them anyway). A look-up answers as FPackageName::DoesPackageExist does
// (the one package file of the folder whose name is the package's short name, ignoring case; none
// when two match), which converts the name through the mount points and lists the folder on every
// call: for a Mod of many packages in few folders that costs more than everything else.
class QuorvelCompiler::FPackageFileListing::FImpl
{
public:
	// A package file of a folder; Count is how many files of the folder have its base name.
	struct FMatch
	{
		// The file's full name, and the same in lower case.
		FString File;
		FString Key;
		int32 Count = 0;
		// The file's time stamp and size as GetTimeStamp and FileSize read them.
		FFileState State;
	};

	// The package's file; null when it has none.
	const FMatch* Find(const FString& PackageName)
	{
		int32 Slash = INDEX_NONE;
		if (!FPackageName::IsValidLongPackageName(PackageName) || !PackageName.FindLastChar(TEXT('/'), Slash))
		{
			return nullptr;
		}
		// The package's path up to and with its last "/" picks the same mount point as the whole
		// name: mount roots end in "/".
		const FFolder* Folder = FolderOf(FStringView(*PackageName, Slash + 1));
		const FMatch* Match = Folder != nullptr ? Folder->Files.Find(PackageName.Mid(Slash + 1)) : nullptr;
		return Match != nullptr && Match->Count == 1 ? Match : nullptr;
	}

	// Lists Directory and the folders below it as IFileManager::FindFilesRecursive walks them, keeps
	// each folder's package files and adds their full names to OutFiles. Folder is the name that a
	// look-up gives the folder: Directory without its last "/".
	bool ListTree(const TCHAR* Directory, const FString& Folder, TArray<FString>& OutFiles)
	{
		FTreeListing Listing(*this, Add(Folder), &OutFiles);
		return IFileManager::Get().IterateDirectoryStat(Directory, Listing);
	}

private:
	struct FFolder
	{
		// The folder on disk.
		FString Path;
		// Its package files by base name; FString keys compare ignoring case.
		TMap<FString, FMatch> Files;
	};
	// Package paths and folders are told apart by their exact spelling, as the folders on disk are.
	template <typename ValueType>
	struct FExactKeyFuncs : TDefaultMapKeyFuncs<FString, ValueType, false>
	{
		static FORCEINLINE bool Matches(const FString& A, const FString& B) { return A.Equals(B, ESearchCase::CaseSensitive); }
		static FORCEINLINE uint32 GetKeyHash(const FString& Key) { return FCrc::StrCrc32(*Key); }
	};

	// Adds each package file of one folder to the folder's table, and lists the folders in it.
	class FTreeListing final : public IPlatformFile::FDirectoryStatVisitor
	{
	public:
		// Files: where a walk of the tree adds the package files; null for one folder alone.
		FTreeListing(FImpl& InOwner, FFolder& InFolder, TArray<FString>* InFiles)
			: Owner(InOwner), Folder(InFolder), Files(InFiles)
		{
		}
		bool Visit(const TCHAR* Entry, const FFileStatData& Stat) override
		{
			if (Stat.bIsDirectory)
			{
				// Only a walk of the tree goes down; the walk stops where a folder cannot be read.
				return Files == nullptr || Owner.ListTree(Entry, FString(Entry), *Files);
			}
			const FString Name = FPaths::GetCleanFilename(FString(Entry));
			const FString Extension = FPaths::GetExtension(Name, true);
			if (Extension.Equals(FPackageName::GetAssetPackageExtension(), ESearchCase::IgnoreCase)
				|| Extension.Equals(FPackageName::GetMapPackageExtension(), ESearchCase::IgnoreCase))
			{
				FMatch& Match = Folder.Files.FindOrAdd(FPaths::GetBaseFilename(Name));
				if (Match.Count++ == 0)
				{
					Match.File = Folder.Path / Name;
					Match.Key = Match.File.ToLower();
					Match.State = FFileState{Stat.ModificationTime, Stat.FileSize};
				}
				if (Files != nullptr)
				{
					Files->Add(FString(Entry));
				}
			}
			return true;
		}

	private:
		FImpl& Owner;
		FFolder& Folder;
		TArray<FString>* Files;
	};

	// The table of a folder, emptied for a new listing (a folder listed again keeps its place).
	FFolder& Add(const FString& Path)
	{
		TUniquePtr<FFolder>& Folder = Folders.FindOrAdd(Path);
		if (!Folder.IsValid())
		{
			Folder = MakeUnique<FFolder>();
			Folder->Path = Path;
		}
		Folder->Files.Reset();
		return *Folder;
	}

	const FFolder* FolderOf(FStringView PackagePath)
	{
		// A Mod's packages come folder by folder.
		if (!bHasLast || !FStringView(LastPath).Equals(PackagePath, ESearchCase::CaseSensitive))
		{
			bHasLast = true;
			LastPath = FString(PackagePath);
			if (const FFolder* const* Known = PackageFolders.Find(LastPath))
			{
				Last = *Known;
			}
			else
			{
				Last = FolderOnDisk(LastPath);
				PackageFolders.Add(LastPath, Last);
			}
		}
		return Last;
	}

	// The folder of a package path, listed unless a listing met it already; null when no mount
	// point holds the path.
	const FFolder* FolderOnDisk(const FString& PackagePath)
	{
		FString Base;
		if (!FPackageName::TryConvertLongPackageNameToFilename(PackagePath, Base))
		{
			return nullptr;
		}
		const FString Path = FPaths::GetPath(Base);
		if (const TUniquePtr<FFolder>* Listed = Folders.Find(Path))
		{
			return Listed->Get();
		}
		FFolder& Folder = Add(Path);
		FTreeListing Listing(*this, Folder, nullptr);
		IFileManager::Get().IterateDirectoryStat(*Path, Listing);
		return &Folder;
	}

	// Each folder listed, by its name on disk; the tables stay where they are as more are added.
	TMap<FString, TUniquePtr<FFolder>, FDefaultSetAllocator, FExactKeyFuncs<TUniquePtr<FFolder>>> Folders;
	// The folder of each package path met; null where no mount point holds the path.
	TMap<FString, const FFolder*, FDefaultSetAllocator, FExactKeyFuncs<const FFolder*>> PackageFolders;
	bool bHasLast = false;
	FString LastPath;
	const FFolder* Last = nullptr;
};

QuorvelCompiler::FPackageFileListing::FPackageFileListing()
	: Impl(MakeUnique<FImpl>())
{
}

QuorvelCompiler::FPackageFileListing::~FPackageFileListing() = default;

void QuorvelCompiler::ScanContentPath(IAssetRegistry& AssetRegistry, const FString& ContentPath, FPackageFileListing& Listing)
{
	// The files and their order are those of IAssetRegistry::ScanPathsSynchronous.
	FString Directory;
	if (!FPackageName::TryConvertLongPackageNameToFilename(ContentPath.EndsWith(TEXT("/")) ? ContentPath : ContentPath + TEXT("/"), Directory))
	{
		return;
	}
	TArray<FString> Files;
	Listing.Impl->ListTree(*Directory, FPaths::GetPath(Directory), Files);
	Files.Sort();
	AssetRegistry.ScanFilesSynchronous(Files, false);
}

void QuorvelCompiler::ScanChangedTypePackages(IAssetRegistry& AssetRegistry, const TArray<FAssetData>& Assets, FPackageFileListing* Listing)
{
	TMap<FString, FFileState>& Seen = SeenFiles();
	FPackageFileListing OwnListing;
	FPackageFileListing::FImpl& PackageFiles = *(Listing != nullptr ? Listing : &OwnListing)->Impl;
	TArray<FString> Changed;
	TSet<FString> ChangedKeys;
	for (const FAssetData& Asset : Assets)
	{
		const FPackageFileListing::FImpl::FMatch* File = Asset.PackageName.IsNone() ? nullptr : PackageFiles.Find(Asset.PackageName.ToString());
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
		const FFileState& Now = File->State;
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
