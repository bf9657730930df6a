#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Common/QuorvelEditorPaths.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelJson.h"

#include "HAL/FileManager.h"
#include "Misc/CoreMisc.h"
#include "JsonObjectConverter.h"
#include "Misc/Paths.h"

namespace
{
	constexpr const TCHAR* WorldClassPath = TEXT("/Script/Engine.World");

	// Same count, and element by element the same text ignoring case.
	bool EqualLists(const TArray<FString>& A, const TArray<FString>& B)
	{
		int32 Index = 0;
		return A.Num() == B.Num() && !A.ContainsByPredicate([&B, &Index](const FString& Item) { return !Item.Equals(B[Index++], ESearchCase::IgnoreCase); });
	}

	bool FileMatches(const FString& Path, int64 Bytes, const FString& Sha256)
	{
		FString Digest;
		FString Ignored;
		return IFileManager::Get().FileSize(*Path) == Bytes && QuorvelFiles::Sha256File(Path, Digest, Ignored) && Digest.Equals(Sha256, ESearchCase::IgnoreCase);
	}

	// The sidecar's record, when it is exactly what the index promised: readable, of the recorded
	// identity and map family, public, and granting nothing.
	TUniquePtr<FQuorvelAssetInfo> ReadSidecar(const FQuorvelDependencyPolicyRecord& Record)
	{
		const FString Path = QuorvelAssetPolicy::SidecarPath(Record);
		TSharedPtr<FJsonObject> Json;
		FString Ignored;
		if (!QuorvelFiles::IsRegularPath(Path) || !FileMatches(Path, Record.PolicyBytes, Record.PolicySha256)
			|| !QuorvelFiles::ReadJson(Path, QuorvelAssetPolicy::MaxSidecarBytes, Json, Ignored))
		{
			return nullptr;
		}
		TUniquePtr<FQuorvelAssetInfo> Policy = MakeUnique<FQuorvelAssetInfo>();
		if (!QuorvelJson::ConverterNamesFit(*Json, FQuorvelAssetInfo::StaticStruct()) || !FJsonObjectConverter::JsonObjectToUStruct(Json.ToSharedRef(), Policy.Get(), 0, 0, true))
		{
			return nullptr;
		}
		const bool bIdentity = Policy->PackagePath.Equals(Record.PackagePath, ESearchCase::IgnoreCase)
			&& Policy->ObjectPath.Equals(Record.ObjectPath, ESearchCase::IgnoreCase) && Policy->ClassPath.Equals(Record.ClassPath, ESearchCase::IgnoreCase);
		const bool bGrantsNothing = Policy->bPublic && !Policy->bEditable && !Policy->bAllowSocketAdditions
			&& !Policy->Fields.ContainsByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.bEditable; })
			&& !Policy->Events.ContainsByPredicate([](const FQuorvelEventInfo& Event) { return Event.bOverridable; });
		const bool bFamily = EqualLists(Policy->MapPackages, Record.MapPackages) && EqualLists(Policy->MapSourcePackages, Record.MapSourcePackages)
			&& EqualLists(Policy->MapSourceRoots, Record.MapSourceRoots);
		return bIdentity && bGrantsNothing && bFamily ? MoveTemp(Policy) : nullptr;
	}

	// The checks of a set that the lookups rely on; the first failure's reason, else empty.
	FString CheckSet(const FQuorvelDependencyPolicySet& Set)
	{
		for (const TPair<FName, TUniquePtr<FQuorvelDependencyPolicyRecord>>& Pair : Set.PoliciesByPackage)
		{
			const FQuorvelDependencyPolicyRecord* Record = Pair.Value.Get();
			// The key's text is compared with the package, without making a name of it.
			if (Record == nullptr || !Pair.Key.IsEqual(*Record->PackagePath) || Record->Policy.IsValid() || !Record->LoadFailure.IsEmpty())
			{
				return TEXT("invalid policy index record");
			}
			const bool bMapLists = !Record->MapPackages.IsEmpty() || !Record->MapSourcePackages.IsEmpty() || !Record->MapSourceRoots.IsEmpty();
			if (bMapLists && !FStringView(Record->ClassPath).Equals(WorldClassPath, ESearchCase::IgnoreCase))
			{
				return TEXT("non-World policy contains map ownership");
			}
		}
		for (const TPair<FName, FName>& Pair : Set.MapBySourcePackage)
		{
			if (!Set.PoliciesByPackage.Contains(Pair.Value))
			{
				return TEXT("ambiguous map family");
			}
		}
		FQuorvelMapRootOwners Owners;
		for (const FQuorvelMapSourceRoot& Root : Set.MapSourceRoots)
		{
			if (!Set.PoliciesByPackage.Contains(Root.Map) || !Owners.Add(Root.Root, Root.Map))
			{
				return TEXT("ambiguous map source roots");
			}
		}
		return FString();
	}

	bool HasContractRecord(const UQuorvelContract& Contract, const FString& PackageName)
	{
		return QuorvelAssetPolicy::FindContractRecord(Contract, PackageName) != nullptr;
	}
}

bool FQuorvelMapRootOwners::Add(const FString& Root, FName Map)
{
	const FString Key = Root.ToLower();
	const FName* Same = RootOwners.Find(Key);
	const FName* Below = OwnersBelow.Find(Key);
	if ((Same != nullptr && *Same != Map) || (Below != nullptr && *Below != Map))
	{
		return false;
	}
	// Each folder above the root, in one text whose room is reused: a folder is copied into a key
	// only when it is added.
	FString Folder;
	Folder.Reserve(Key.Len());
	const auto ForEachFolder = [&Key, &Folder](auto&& Visit) {
		for (int32 Slash = 1; Slash < Key.Len(); ++Slash)
		{
			if (Key[Slash] != TEXT('/'))
			{
				continue;
			}
			Folder.Reset(Key.Len());
			Folder.Append(*Key, Slash);
			if (!Visit())
			{
				return false;
			}
		}
		return true;
	};
	if (!ForEachFolder([this, &Folder, Map] {
			const FName* Owner = RootOwners.Find(Folder);
			return Owner == nullptr || *Owner == Map;
		}))
	{
		return false;
	}
	ForEachFolder([this, &Folder, Map] {
		if (FName* Owner = OwnersBelow.Find(Folder))
		{
			*Owner = *Owner == Map ? Map : NAME_None;
		}
		else
		{
			OwnersBelow.Add(Folder, Map);
		}
		return true;
	});
	RootOwners.Add(Key, Map);
	return true;
}

FQuorvelRecordedSourceTrees::FQuorvelRecordedSourceTrees()
	: SdkBase(QuorvelEditorPaths::NormalizeDirectory(FPaths::ProjectDir()))
	, EditorBase(QuorvelEditorPaths::NormalizeDirectory(FPaths::RootDir()))
	, Sdk(SdkBase)
	, Editor(EditorBase)
{
}

FQuorvelReadOnlyPolicyRegistry& FQuorvelReadOnlyPolicyRegistry::Get()
{
	static FQuorvelReadOnlyPolicyRegistry Registry;
	return Registry;
}

void FQuorvelReadOnlyPolicyRegistry::Reset(bool bReplacing, TMap<FName, TUniquePtr<FQuorvelDependencyPolicyRecord>>* OutReleased)
{
	checkf(IsInGameThread(), TEXT("FQuorvelReadOnlyPolicyRegistry::Reset may only be called on the game thread"));
	if (UQuorvelContract* Contract = ContractHolder.Get(); Contract != nullptr && !AddedContractRecords.IsEmpty())
	{
		Contract->AssetPolicies.RemoveAll([this](const FQuorvelAssetInfo& Policy) { return AddedContractRecords.Contains(Policy.ObjectPath); });
	}
	AddedContractRecords.Reset();
	if (OutReleased != nullptr)
	{
		*OutReleased = MoveTemp(PoliciesByPackage);
	}
	PoliciesByPackage.Reset();
	MapBySourcePackage.Reset();
	MapSourceRoots.Reset();
	ContractHolder.Reset();
	bPolicyRegistryUnavailable = bReplacing;
}

bool FQuorvelReadOnlyPolicyRegistry::Commit(UQuorvelContract& Contract, FQuorvelDependencyPolicySet&& Set, FString& OutError)
{
	checkf(IsInGameThread(), TEXT("FQuorvelReadOnlyPolicyRegistry::Commit may only be called on the game thread"));
	checkf(PoliciesByPackage.IsEmpty() && MapBySourcePackage.IsEmpty() && MapSourceRoots.IsEmpty() && !ContractHolder.IsValid(),
		TEXT("FQuorvelReadOnlyPolicyRegistry::Commit may only be called on a registry that was reset"));
	const FString Reason = CheckSet(Set);
	if (!Reason.IsEmpty())
	{
		return QuorvelAssetPolicy::FailBaseline(OutError, Reason);
	}
	PoliciesByPackage = MoveTemp(Set.PoliciesByPackage);
	MapBySourcePackage = MoveTemp(Set.MapBySourcePackage);
	MapSourceRoots = MoveTemp(Set.MapSourceRoots);
	ContractHolder.Reset(&Contract);
	return true;
}

bool FQuorvelReadOnlyPolicyRegistry::IsBoundElsewhere(const UQuorvelContract& Contract) const
{
	return ContractHolder.IsValid() && ContractHolder.Get() != &Contract;
}

bool QuorvelAssetPolicy::FailBaseline(FString& OutError, const FString& Reason)
{
	OutError = FString(BaselinePrefix) + Reason;
	return false;
}

bool QuorvelAssetPolicy::IsDependencyPolicyAvailable(FString* OutError)
{
	if (!FQuorvelReadOnlyPolicyRegistry::Get().bPolicyRegistryUnavailable)
	{
		return true;
	}
	if (OutError != nullptr)
	{
		*OutError = DependencyPolicyUnavailable;
	}
	return false;
}

bool QuorvelAssetPolicy::IsReadOnlyDependencyPackage(const UQuorvelContract& Contract, const FString& PackageName)
{
	const FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
	if (Registry.bPolicyRegistryUnavailable || Registry.IsBoundElsewhere(Contract))
	{
		return true;
	}
	// An empty registry covers nothing, so the Contract's records need no search then.
	if (Registry.PoliciesByPackage.IsEmpty() || HasContractRecord(Contract, PackageName))
	{
		return false;
	}
	return FindAutomaticReadOnlyPolicy(Contract, PackageName) != nullptr;
}

bool QuorvelAssetPolicy::IsAutomaticReadOnlyPackage(const UQuorvelContract& Contract, const FString& PackageName)
{
	return IsReadOnlyDependencyPackage(Contract, PackageName);
}

bool QuorvelAssetPolicy::IsAutomaticReadOnlyObject(const UQuorvelContract& Contract, const UObject* Object)
{
	return Object != nullptr && IsReadOnlyDependencyPackage(Contract, SourcePackageName(Object));
}

FQuorvelDependencyPolicyRecord* QuorvelAssetPolicy::FindAutomaticReadOnlyPolicy(const UQuorvelContract& Contract, const FString& PackageName)
{
	FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
	if (Registry.ContractHolder.Get() != &Contract || Registry.PoliciesByPackage.IsEmpty() || PackageName.IsEmpty())
	{
		return nullptr;
	}
	const FName Name(*PackageName);
	if (const TUniquePtr<FQuorvelDependencyPolicyRecord>* Record = Registry.PoliciesByPackage.Find(Name))
	{
		return Record->Get();
	}
	if (const FName* Map = Registry.MapBySourcePackage.Find(Name))
	{
		if (const TUniquePtr<FQuorvelDependencyPolicyRecord>* Record = Registry.PoliciesByPackage.Find(*Map))
		{
			return Record->Get();
		}
	}
	for (const FQuorvelMapSourceRoot& Root : Registry.MapSourceRoots)
	{
		const TUniquePtr<FQuorvelDependencyPolicyRecord>* Record = Registry.PoliciesByPackage.Find(Root.Map);
		if (Record != nullptr && PackageName.StartsWith(Root.Root + TEXT("/"), ESearchCase::IgnoreCase))
		{
			return Record->Get();
		}
	}
	return nullptr;
}

const FQuorvelAssetInfo* QuorvelAssetPolicy::LoadAutomaticReadOnlyPolicy(const UQuorvelContract& Contract, const FString& PackageName, FString* OutError)
{
	const FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
	if (Registry.bPolicyRegistryUnavailable || Registry.IsBoundElsewhere(Contract))
	{
		if (OutError != nullptr)
		{
			*OutError = DependencyPolicyUnavailable;
		}
		return nullptr;
	}
	FQuorvelDependencyPolicyRecord* Record = FindAutomaticReadOnlyPolicy(Contract, PackageName);
	if (Record == nullptr)
	{
		return nullptr;
	}
	if (Record->Policy.IsValid())
	{
		return Record->Policy.Get();
	}
	if (Record->LoadFailure.IsEmpty())
	{
		FQuorvelRecordedSourceTrees Trees;
		for (const FQuorvelSourceFileRecord& Source : Record->SourceFiles)
		{
			FString Path;
			FString Ignored;
			if (!ResolveRecordedSourcePath(Source, Path, Ignored, Trees) || !FileMatches(Path, Source.Bytes, Source.Sha256))
			{
				Record->LoadFailure = FString(BaselinePrefix) + SourceChanged + Source.Path;
				break;
			}
		}
	}
	if (Record->LoadFailure.IsEmpty())
	{
		Record->Policy = ReadSidecar(*Record);
		if (Record->Policy.IsValid())
		{
			return Record->Policy.Get();
		}
		Record->LoadFailure = FString(BaselinePrefix) + SidecarRefused + Record->PackagePath;
	}
	if (OutError != nullptr)
	{
		*OutError = Record->LoadFailure;
	}
	return nullptr;
}

bool QuorvelAssetPolicy::ResolveRecordedSourcePath(const FQuorvelSourceFileRecord& Source, FString& OutPath, FString& OutError)
{
	FQuorvelRecordedSourceTrees Trees;
	return ResolveRecordedSourcePath(Source, OutPath, OutError, Trees);
}

bool QuorvelAssetPolicy::ResolveRecordedSourcePath(const FQuorvelSourceFileRecord& Source, FString& OutPath, FString& OutError, FQuorvelRecordedSourceTrees& Trees)
{
	// Compared in place: a literal made into a text would cost two allocations per source.
	const FStringView RootName(Source.Root);
	const bool bSdk = RootName.Equals(TEXTVIEW("sdk"), ESearchCase::IgnoreCase);
	const bool bEditor = RootName.Equals(TEXTVIEW("editor"), ESearchCase::IgnoreCase);
	// One pass for the three characters a manifest line cannot hold.
	const auto HasTabOrLineBreak = [](const FString& Path) {
		for (const TCHAR Char : FStringView(Path))
		{
			if (Char == TEXT('\t') || Char == TEXT('\n') || Char == TEXT('\r'))
			{
				return true;
			}
		}
		return false;
	};
	if ((!bSdk && !bEditor) || !QuorvelFiles::IsSafeRelativePath(Source.Path) || HasTabOrLineBreak(Source.Path))
	{
		OutError = FString(BaselinePrefix) + InvalidSourcePath;
		return false;
	}
	// A safe relative path (no empty, "." or ".." part, no backslash or colon) below a normalized
	// full root is already the full path the engine's conversion would give, and lies below it.
	// Built in the caller's text, whose room a caller resolving many sources reuses.
	OutPath.Reset();
	OutPath.Append(bSdk ? Trees.SdkBase : Trees.EditorBase) /= Source.Path;
	if ((bSdk ? Trees.Sdk : Trees.Editor).IsLinkFree(OutPath))
	{
		return true;
	}
	return QuorvelAssetPolicy::FailBaseline(OutError, FString(SourceEscapesRoot) + Source.Path);
}

FString QuorvelAssetPolicy::SidecarPath(const FQuorvelDependencyPolicyRecord& Record)
{
	return FPaths::ProjectDir() / PolicyDirectory / FPaths::GetCleanFilename(Record.PolicyFile);
}
