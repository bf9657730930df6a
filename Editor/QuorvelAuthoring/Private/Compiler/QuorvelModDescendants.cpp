#include "Compiler/QuorvelModDescendants.h"

#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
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

void QuorvelCompiler::ScanChangedTypePackages(IAssetRegistry& AssetRegistry, const TArray<FAssetData>& Assets)
{
	TMap<FString, FFileState>& Seen = SeenFiles();
	TArray<FString> Changed;
	TSet<FString> ChangedKeys;
	for (const FAssetData& Asset : Assets)
	{
		FString FileName;
		if (Asset.PackageName.IsNone() || !FPackageName::DoesPackageExist(Asset.PackageName.ToString(), &FileName))
		{
			continue;
		}
		const FString Key = FileName.ToLower();
		if (ChangedKeys.Contains(Key))
		{
			continue;
		}
		const FFileState Now{IFileManager::Get().GetTimeStamp(*FileName), IFileManager::Get().FileSize(*FileName)};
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
