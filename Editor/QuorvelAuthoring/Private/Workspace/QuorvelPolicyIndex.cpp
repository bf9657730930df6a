#include "Workspace/QuorvelPolicyIndex.h"
#include "Editor/QuorvelEngineJson.h"
#include "Workspace/QuorvelLinkFreeTree.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Workspace/QuorvelSourceManifest.h"

#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSdkBinding.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

#include <cmath>

namespace
{
	using namespace QuorvelSDKOffline;

	constexpr const TCHAR* WorldClassPath = TEXT("/Script/Engine.World");
	constexpr const TCHAR* IndexFileName = TEXT("index.json");

	bool GetObject(const FJsonObject& Object, const FString& Key, const FJsonObject*& OutObject)
	{
		const TSharedPtr<FJsonObject>* Found = nullptr;
		if (Object.GetFieldType(Key) != EJson::Object || !Object.TryGetObjectField(Key, Found))
		{
			return false;
		}
		OutObject = Found->Get();
		return true;
	}

	bool GetNumber(const FJsonObject& Object, const TCHAR* Key, double& OutValue)
	{
		return Object.GetFieldType(Key) == EJson::Number && Object.TryGetNumberField(Key, OutValue);
	}

	bool GetString(const FJsonObject& Object, const TCHAR* Key, FString& OutValue)
	{
		return QuorvelEngineJson::GetString(Object, Key, OutValue);
	}

	// A package name that can be a map key: valid for the engine, so it also fits a name.
	bool IsPackageName(const FString& Text)
	{
		return FPackageName::IsValidLongPackageName(Text);
	}

	// Step 1: the block belongs to this Contract and this editor build.
	bool CheckBinding(const UQuorvelContract& Contract, const FJsonObject& Descriptor, const FJsonObject& Binding)
	{
		double Version = 0;
		double SerializerVersion = 0;
		FString ContractId;
		FString BlockBuildId;
		FString DescriptorBuildId;
		FString RunningBuildId;
		FString SourceSha256;
		FString IndexFile;
		FString Ignored;
		if (!GetNumber(Binding, TEXT("version"), Version) || Version != 1.0 || !GetNumber(Binding, TEXT("serializerVersion"), SerializerVersion)
			|| SerializerVersion != 1.0 || !GetString(Binding, TEXT("contractId"), ContractId) || !ContractId.Equals(Contract.ContractId, ESearchCase::IgnoreCase)
			|| !GetString(Binding, TEXT("editorBuildId"), BlockBuildId) || !GetString(Descriptor, TEXT("editorBuildId"), DescriptorBuildId)
			|| !BlockBuildId.Equals(DescriptorBuildId, ESearchCase::IgnoreCase) || !ReadEditorBuildId(RunningBuildId, Ignored))
		{
			return false;
		}
		if (QuorvelSDKBundle::RequiresEditorBuildBinding(Descriptor) && !BlockBuildId.Equals(RunningBuildId, ESearchCase::IgnoreCase))
		{
			return false;
		}
		return GetString(Binding, TEXT("sourceManifestSha256"), SourceSha256) && IsSha256Hex(SourceSha256) && GetString(Binding, TEXT("indexFile"), IndexFile)
			&& IndexFile.Equals(FString(PolicyPayloadPrefix) + IndexFileName, ESearchCase::IgnoreCase);
	}

	// Step 3: the index repeats the block and covers exactly the automatic set.
	bool CheckIndexBinding(const FJsonObject& Index, const FJsonObject& Binding, int32 AutomaticCount)
	{
		for (const TCHAR* Key : {TEXT("version"), TEXT("serializerVersion")})
		{
			double Expected = 0;
			double Actual = 0;
			if (!GetNumber(Binding, Key, Expected) || !GetNumber(Index, Key, Actual) || Actual != Expected)
			{
				return false;
			}
		}
		for (const TCHAR* Key : {TEXT("contractId"), TEXT("editorBuildId"), TEXT("sourceManifestSha256")})
		{
			FString Expected;
			FString Actual;
			if (!GetString(Binding, Key, Expected) || !GetString(Index, Key, Actual) || !Actual.Equals(Expected, ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
		const TArray<TSharedPtr<FJsonValue>>* Packages = nullptr;
		return Index.GetFieldType(TEXT("packages")) == EJson::Array && Index.TryGetArrayField(TEXT("packages"), Packages) && Packages->Num() == AutomaticCount;
	}

	// Step 4a: the record rules, in the order of the index's layout.
	bool ReadRecord(const TSharedPtr<FJsonValue>& Value, const TSet<FName>& AutomaticPackages, const TSet<FName>& Accepted, FQuorvelRecordedSourceTrees& Sources,
		FQuorvelDependencyPolicyRecord& Out, FName& OutName)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Value.IsValid() || Value->Type != EJson::Object || !Value->TryGetObject(Object))
		{
			return false;
		}
		const FJsonObject& Record = **Object;
		FString Ignored;
		const bool bIdentity = GetString(Record, TEXT("packagePath"), Out.PackagePath) && IsPackageName(Out.PackagePath)
			&& (OutName = FName(*Out.PackagePath), AutomaticPackages.Contains(OutName)) && !Accepted.Contains(OutName)
			&& GetString(Record, TEXT("objectPath"), Out.ObjectPath)
			&& Out.ObjectPath.Equals(Out.PackagePath + TEXT(".") + FPackageName::GetShortName(Out.PackagePath), ESearchCase::IgnoreCase)
			&& GetString(Record, TEXT("classPath"), Out.ClassPath) && Out.ClassPath.StartsWith(TEXT("/"))
			&& GetString(Record, TEXT("policyFile"), Out.PolicyFile)
			&& Out.PolicyFile.Equals(FString(PolicyPayloadPrefix) + QuorvelFiles::Sha256Text(Out.PackagePath) + TEXT(".json"), ESearchCase::IgnoreCase)
			&& GetString(Record, TEXT("policySha256"), Out.PolicySha256) && IsSha256Hex(Out.PolicySha256)
			&& ReadWholeNumber(Record, TEXT("policyBytes"), MinPolicyBytes, MaxPolicyBytes, Out.PolicyBytes);
		return bIdentity && ReadPackageList(Record, TEXT("mapPackages"), Out.MapPackages, Ignored)
			&& ReadPackageList(Record, TEXT("mapSourcePackages"), Out.MapSourcePackages, Ignored)
			&& ReadPackageList(Record, TEXT("mapSourceRoots"), Out.MapSourceRoots, Ignored) && ReadSourceFileRecords(Record, Out.SourceFiles, Ignored, Sources);
	}

	// Step 4b: the sidecar's manifest entry repeats the record's digest and size.
	bool MatchesSidecarManifest(const FJsonObject* Files, const FQuorvelDependencyPolicyRecord& Record)
	{
		const FJsonObject* Entry = nullptr;
		FString Sha256;
		double Bytes = -1;
		return Files != nullptr && GetObject(*Files, Record.PolicyFile, Entry) && GetString(*Entry, TEXT("sha256"), Sha256)
			&& Sha256.Equals(Record.PolicySha256, ESearchCase::IgnoreCase) && GetNumber(*Entry, TEXT("bytes"), Bytes) && Bytes == double(Record.PolicyBytes);
	}

	// Step 6: every family package and source root belongs to one map only.
	bool AssignMapFamilies(FQuorvelDependencyPolicySet& Set, FString& OutError)
	{
		FQuorvelMapRootOwners Owners;
		for (const TPair<FName, TUniquePtr<FQuorvelDependencyPolicyRecord>>& Pair : Set.PoliciesByPackage)
		{
			const FName Map = Pair.Key;
			const FQuorvelDependencyPolicyRecord& Record = *Pair.Value;
			for (const TArray<FString>* List : {&Record.MapPackages, &Record.MapSourcePackages})
			{
				for (const FString& Package : *List)
				{
					const FName Name(*Package);
					if (const FName* Owner = Set.MapBySourcePackage.Find(Name); Owner != nullptr && *Owner != Map)
					{
						return FailBaseline(OutError, IndexReason::MapFamily);
					}
					Set.MapBySourcePackage.Add(Name, Map);
				}
			}
			for (const FString& Root : Record.MapSourceRoots)
			{
				if (!Owners.Add(Root, Map))
				{
					return FailBaseline(OutError, IndexReason::MapRoots);
				}
				Set.MapSourceRoots.Add({Root, Map});
			}
		}
		return true;
	}
}

bool QuorvelSDKOffline::ReadWholeNumber(const FJsonObject& Object, const TCHAR* Key, int64 Min, int64 Max, int64& OutValue)
{
	double Number = 0;
	if (!GetNumber(Object, Key, Number) || std::trunc(Number) != Number || Number < double(Min) || Number > double(Max))
	{
		return false;
	}
	OutValue = int64(Number);
	return true;
}

bool QuorvelSDKOffline::ReadPolicyIndex(UQuorvelContract& Contract, const FJsonObject& Descriptor, const FJsonObject& Binding,
	const TSet<FName>& AutomaticPackages, FString& OutError)
{
	if (!CheckBinding(Contract, Descriptor, Binding))
	{
		return FailBaseline(OutError, IndexReason::Binding);
	}
	FString IndexKey;
	GetString(Binding, TEXT("indexFile"), IndexKey);
	TSharedPtr<FJsonObject> Index;
	if (!VerifyPayloadManifest(Descriptor, IndexKey, FString(PolicyDirectory) + IndexFileName, Index, OutError))
	{
		return false;
	}
	if (!CheckIndexBinding(*Index, Binding, AutomaticPackages.Num()))
	{
		return FailBaseline(OutError, IndexReason::Coverage);
	}
	FQuorvelDependencyPolicySet Set;
	TSet<FName> Accepted;
	// Every sidecar lies in one folder and every source under one of two roots: each folder on
	// their way is checked for links once.
	const FString ProjectDir = NormalizeDirectory(FPaths::ProjectDir());
	const FString SidecarFolder = NormalizeDirectory(ProjectDir / PolicyDirectory);
	FQuorvelLinkFreeTree Sidecars(ProjectDir);
	FQuorvelRecordedSourceTrees Sources;
	const FJsonObject* Files = nullptr;
	GetObject(Descriptor, TEXT("files"), Files);
	for (const TSharedPtr<FJsonValue>& Value : Index->GetArrayField(TEXT("packages")))
	{
		TUniquePtr<FQuorvelDependencyPolicyRecord> Record = MakeUnique<FQuorvelDependencyPolicyRecord>();
		FName Name;
		if (!ReadRecord(Value, AutomaticPackages, Accepted, Sources, *Record, Name))
		{
			return FailBaseline(OutError, IndexReason::InvalidRecord);
		}
		if (!MatchesSidecarManifest(Files, *Record))
		{
			return FailBaseline(OutError, IndexReason::SidecarManifest);
		}
		int64 SidecarBytes = -1;
		if (!Sidecars.IsLinkFreeFile(SidecarFolder / FPaths::GetCleanFilename(Record->PolicyFile), &SidecarBytes) || SidecarBytes != Record->PolicyBytes)
		{
			return FailBaseline(OutError, IndexReason::SidecarSize);
		}
		const bool bMapLists = !Record->MapPackages.IsEmpty() || !Record->MapSourcePackages.IsEmpty() || !Record->MapSourceRoots.IsEmpty();
		if (bMapLists && !Record->ClassPath.Equals(WorldClassPath, ESearchCase::IgnoreCase))
		{
			return FailBaseline(OutError, IndexReason::NonWorldMaps);
		}
		Accepted.Add(Name);
		Set.PoliciesByPackage.Add(Name, MoveTemp(Record));
	}
	TArray<const FQuorvelDependencyPolicyRecord*> Records;
	for (const TPair<FName, TUniquePtr<FQuorvelDependencyPolicyRecord>>& Pair : Set.PoliciesByPackage)
	{
		Records.Add(Pair.Value.Get());
	}
	FString SourceSha256;
	GetString(Binding, TEXT("sourceManifestSha256"), SourceSha256);
	if (!QuorvelCommandletWork::SourceManifestDigest(Records).Equals(SourceSha256, ESearchCase::IgnoreCase))
	{
		return FailBaseline(OutError, IndexReason::SourceDigest);
	}
	if (!AssignMapFamilies(Set, OutError))
	{
		return false;
	}
	return FQuorvelReadOnlyPolicyRegistry::Get().Commit(Contract, MoveTemp(Set), OutError);
}

bool QuorvelSDKOffline::VerifyPayloadManifest(const FJsonObject& Descriptor, const FString& Key, const FString& RelativePath,
	TSharedPtr<FJsonObject>& OutObject, FString& OutError)
{
	const FJsonObject* Files = nullptr;
	const FJsonObject* Entry = nullptr;
	if (!GetObject(Descriptor, TEXT("files"), Files) || !GetObject(*Files, Key, Entry))
	{
		return FailBaseline(OutError, IndexReason::PayloadAbsent + Key);
	}
	FString Sha256;
	int64 Bytes = 0;
	if (!GetString(*Entry, TEXT("sha256"), Sha256) || !IsSha256Hex(Sha256) || !ReadWholeNumber(*Entry, TEXT("bytes"), MinPolicyBytes, MaxPolicyBytes, Bytes))
	{
		return FailBaseline(OutError, IndexReason::InvalidPayloadManifest);
	}
	const FString Root = NormalizeDirectory(FPaths::ProjectDir());
	const FString Path = NormalizeDirectory(Root / RelativePath);
	// The digest is of the bytes the reader parsed, so the content used is the content hashed.
	FString Digest;
	FString Ignored;
	if (!FPaths::IsUnderDirectory(Path, Root) || !QuorvelFiles::IsRegularPath(Path) || IFileManager::Get().FileSize(*Path) != Bytes
		|| !QuorvelFiles::ReadJson(Path, MaxPolicyBytes, OutObject, Ignored, nullptr, &Digest) || !Digest.Equals(Sha256, ESearchCase::IgnoreCase))
	{
		OutObject.Reset();
		return FailBaseline(OutError, IndexReason::PayloadMismatch + RelativePath);
	}
	return true;
}

bool QuorvelSDKOffline::ReadPackageList(const FJsonObject& Object, const FString& Key, TArray<FString>& OutList, FString& OutError)
{
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	if (Object.GetFieldType(Key) != EJson::Array || !Object.TryGetArrayField(Key, Values) || Values->Num() > MaxPolicyListEntries)
	{
		return FailBaseline(OutError, IndexReason::InvalidRecord);
	}
	TSet<FName> Seen;
	OutList.Reset(Values->Num());
	for (const TSharedPtr<FJsonValue>& Value : *Values)
	{
		FString Package;
		if (!Value.IsValid() || Value->Type != EJson::String || !Value->TryGetString(Package) || !IsPackageName(Package) || Seen.Contains(FName(*Package)))
		{
			return FailBaseline(OutError, IndexReason::InvalidRecord);
		}
		Seen.Add(FName(*Package));
		OutList.Add(MoveTemp(Package));
	}
	return true;
}

bool QuorvelSDKOffline::ReadSourceFileRecords(const FJsonObject& Record, TArray<FQuorvelSourceFileRecord>& OutRecords, FString& OutError)
{
	FQuorvelRecordedSourceTrees Sources;
	return ReadSourceFileRecords(Record, OutRecords, OutError, Sources);
}

bool QuorvelSDKOffline::ReadSourceFileRecords(const FJsonObject& Record, TArray<FQuorvelSourceFileRecord>& OutRecords, FString& OutError,
	FQuorvelRecordedSourceTrees& Sources)
{
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	if (Record.GetFieldType(TEXT("sourceFiles")) != EJson::Array || !Record.TryGetArrayField(TEXT("sourceFiles"), Values) || Values->IsEmpty()
		|| Values->Num() > MaxPolicyListEntries)
	{
		return FailBaseline(OutError, IndexReason::InvalidRecord);
	}
	TSet<FString> Seen;
	OutRecords.Reset(Values->Num());
	for (const TSharedPtr<FJsonValue>& Value : *Values)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		FQuorvelSourceFileRecord Source;
		FString Resolved;
		FString Ignored;
		if (!Value.IsValid() || Value->Type != EJson::Object || !Value->TryGetObject(Object) || !GetString(**Object, TEXT("root"), Source.Root)
			|| !GetString(**Object, TEXT("path"), Source.Path) || !GetString(**Object, TEXT("sha256"), Source.Sha256) || !IsSha256Hex(Source.Sha256)
			|| !ReadWholeNumber(**Object, TEXT("bytes"), 0, MaxSourceFileBytes, Source.Bytes)
			|| !QuorvelAssetPolicy::ResolveRecordedSourcePath(Source, Resolved, Ignored, Sources))
		{
			return FailBaseline(OutError, IndexReason::InvalidRecord);
		}
		const FString Key = (Source.Root + TEXT("\t") + Source.Path).ToLower();
		if (Seen.Contains(Key))
		{
			return FailBaseline(OutError, IndexReason::InvalidRecord);
		}
		Seen.Add(Key);
		OutRecords.Add(MoveTemp(Source));
	}
	QuorvelCommandletWork::SortSourceFileRecords(OutRecords);
	return true;
}
