#include "QuorvelContract.h"

#include "HAL/CriticalSection.h"
#include "Misc/PackageName.h"
#include "Misc/ScopeLock.h"
#include "UObject/WeakObjectPtr.h"

namespace
{
	// FindType's index of one Contract: each class path, ignoring case (as FString keys compare),
	// to its first position in Types, and the storage and length of Types it was made from.
	struct FTypeIndex
	{
		TMap<FString, int32> FirstByPath;
		const FQuorvelTypeInfo* IndexedData = nullptr;
		int32 IndexedNum = INDEX_NONE;

		void Rebuild(const TArray<FQuorvelTypeInfo>& Types)
		{
			FirstByPath.Reset();
			FirstByPath.Reserve(Types.Num());
			for (int32 Index = 0; Index < Types.Num(); ++Index)
			{
				FString Path = Types[Index].ClassPath.ToString();
				if (!FirstByPath.Contains(Path))
				{
					FirstByPath.Add(MoveTemp(Path), Index);
				}
			}
			IndexedData = Types.GetData();
			IndexedNum = Types.Num();
		}

		int32 Find(const TArray<FQuorvelTypeInfo>& Types, const FString& ClassPath)
		{
			if (IndexedData != Types.GetData() || IndexedNum != Types.Num())
			{
				Rebuild(Types);
			}
			const int32* Found = FirstByPath.Find(ClassPath);
			return Found != nullptr ? *Found : INDEX_NONE;
		}
	};

	// The indexes of the Contracts, each keyed by its object's slot and serial number, so that a
	// Contract made where a collected one was gets an index of its own. Look-ups may come from
	// several threads.
	FCriticalSection GTypeIndexLock;
	TMap<FWeakObjectPtr, FTypeIndex>& TypeIndexes()
	{
		static TMap<FWeakObjectPtr, FTypeIndex> Indexes;
		return Indexes;
	}

	FTypeIndex& TypeIndexOf(const UQuorvelContract& Contract)
	{
		TMap<FWeakObjectPtr, FTypeIndex>& Indexes = TypeIndexes();
		const FWeakObjectPtr Key(&Contract);
		if (FTypeIndex* Existing = Indexes.Find(Key))
		{
			return *Existing;
		}
		// Indexes of collected Contracts go before a new one is made.
		for (auto It = Indexes.CreateIterator(); It; ++It)
		{
			if (It->Key.IsStale())
			{
				It.RemoveCurrent();
			}
		}
		return Indexes.Add(Key);
	}
}

UQuorvelContract::UQuorvelContract()
	: FormatVersion(1)
	// A placeholder identifier of the Mod identifier form; every game sets its own.
	, GameId(TEXT("game.unnamed"))
	, ApiVersion(1)
	, CookProfile(TEXT("Win64-Pak-InlineShaders-v1"))
	, LocalizationFormatVersion(0)
	, bLocalizationCulturePermissions(false)
{
}

const FQuorvelTypeInfo* UQuorvelContract::FindType(const FString& ClassPath) const
{
	FScopeLock Lock(&GTypeIndexLock);
	FTypeIndex& Index = TypeIndexOf(*this);
	int32 Found = Index.Find(Types, ClassPath);
	if (Found != INDEX_NONE && !Types[Found].ClassPath.ToString().Equals(ClassPath, ESearchCase::IgnoreCase))
	{
		// The entry was rewritten in place since the index was made.
		Index.Rebuild(Types);
		Found = Index.Find(Types, ClassPath);
	}
	return Found != INDEX_NONE ? &Types[Found] : nullptr;
}

bool UQuorvelContract::IsAssetPathUsable(const FString& PackagePath) const
{
	if (PackagePath.IsEmpty())
	{
		return false;
	}
	const auto Same = [](const FString& A, const FString& B) { return A.Equals(B, ESearchCase::IgnoreCase); };
	if (const FQuorvelAssetInfo* Policy = AssetPolicies.FindByPredicate([&](const FQuorvelAssetInfo& Candidate) { return Same(Candidate.PackagePath, PackagePath); }))
	{
		return Policy->bPublic;
	}
	if (PackagePath.StartsWith(TEXT("/Engine/"), ESearchCase::IgnoreCase)
		|| PublicAssetPackages.ContainsByPredicate([&](const FString& Package) { return Same(Package, PackagePath); }))
	{
		return true;
	}
	const bool bPublicMap = PublicMapPaths.ContainsByPredicate([&](const FString& Map) {
		return Same(FPackageName::ObjectPathToPackageName(Map), PackagePath);
	});
	return bPublicMap || AllowedAssetRoots.ContainsByPredicate([&PackagePath](const FString& Root) {
		return Root.EndsWith(TEXT("/")) && PackagePath.StartsWith(Root, ESearchCase::IgnoreCase);
	});
}
