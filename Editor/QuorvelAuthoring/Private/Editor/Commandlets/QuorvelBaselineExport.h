#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "QuorvelTypes.h"

class UQuorvelContract;

// The SDK editor baseline export: inside an editor opened on a verified pristine SDK it captures,
// as this editor build sees them, the baselines of the Contract's graph declarations and events,
// and a read-only policy snapshot of every SDK dependency package the SDK's plan lists and the
// Contract does not cover. It writes the policy files and "index.json" into the SDK's
// "Resources/Quorvel/SDKPolicyBaselines/" and last the baseline description (the caller's file),
// whose two members the SDK tooling merges into "sdk.json". The first failure ends the export with
// one text; policy files already written stay. Game thread of an editor opened on the SDK project.
namespace QuorvelCommandletWork
{
	inline constexpr int64 MaxSdkDescriptorBytes = 16777216;
	inline constexpr int64 MaxPolicyFileBytes = 67108864;
	// The reader of the index refuses longer source and map lists, so the export does too.
	inline constexpr int32 MaxPolicyListEntries = 65536;
	inline constexpr const TCHAR* RecordedPolicyPrefix = TEXT("resources/SDKPolicyBaselines/");
	inline constexpr const TCHAR* PolicyIndexFile = TEXT("index.json");

	// True only when every step succeeded, including the final write of OutputFile.
	[[nodiscard]] bool ExportAuthorBaselines(const FString& OutputFile, FString& OutError);

	// The first field whose path begins with "$Graph." (case ignored).
	const FQuorvelAssetFieldInfo* FindGraphField(const TArray<FQuorvelAssetFieldInfo>& Fields);
	// The field whose path is "$Semantic.Error" (case ignored).
	const FQuorvelAssetFieldInfo* FindSemanticError(const TArray<FQuorvelAssetFieldInfo>& Fields);
	// The Contract asset policy whose package path equals PackageName (case ignored).
	const FQuorvelAssetInfo* FindPolicyForPackage(const UQuorvelContract& Contract, const FString& PackageName);
	// The source files of a snapshot's package and of its map sources, hashed and sorted, each under
	// the root ("sdk" or "editor") it lies in.
	[[nodiscard]] bool CollectPackageSourceFiles(const FQuorvelAssetInfo& Snapshot, TArray<FQuorvelSourceFileRecord>& OutRecords, FString& OutError);
	// A written policy file of Bytes bytes fits the index (at most 64 MiB).
	[[nodiscard]] bool CheckPolicyBytes(const FString& Package, int64 Bytes, FString& OutError);
	// The record's lists stay within what the index reader accepts.
	[[nodiscard]] bool CheckPolicyLists(const FQuorvelDependencyPolicyRecord& Record, FString& OutError);
	// File is under Root when it begins with Root + "/" (case ignored, as Windows paths are).
	bool IsUnderRoot(const FString& File, const FString& Root);
	TSharedRef<FJsonObject> SourceFileToJson(const FQuorvelSourceFileRecord& Source);
	void SetStringArrayField(FJsonObject& Object, const FString& Key, const TArray<FString>& Values);
}

namespace QuorvelBaselineExportTexts
{
	inline constexpr const TCHAR* ContractCannotLoad = TEXT("QV4305: SDK Contract cannot load");
	inline constexpr const TCHAR* BaselineCannotLoad = TEXT("QV4311: SDK baseline cannot load: ");
	inline constexpr const TCHAR* GraphChanged = TEXT("QV4305: SDK graph declaration changed: ");
	inline constexpr const TCHAR* EventChanged = TEXT("QV4305: SDK event declaration changed: ");
	inline constexpr const TCHAR* SharedEventChanged = TEXT("QV4305: SDK shared event declaration changed");

	// Reasons after "QV4313: SDK read-only baseline ".
	inline constexpr const TCHAR* BuildIdMismatch = TEXT("export Editor BuildId mismatch");
	inline constexpr const TCHAR* PlanMissing = TEXT("export plan missing");
	inline constexpr const TCHAR* InvalidPackage = TEXT("invalid export package");
	inline constexpr const TCHAR* DuplicatePackage = TEXT("duplicate export package");
	inline constexpr const TCHAR* DependencyCannotLoad = TEXT("export dependency cannot load: ");
	inline constexpr const TCHAR* SnapshotFailed = TEXT("export semantic snapshot failed: ");
	inline constexpr const TCHAR* CannotSerialize = TEXT("cannot serialize dependency policy");
	inline constexpr const TCHAR* PolicyTooLarge = TEXT("dependency policy exceeds size limit: ");
	inline constexpr const TCHAR* PolicyListsTooLong = TEXT("dependency policy exceeds list limit: ");
	inline constexpr const TCHAR* OriginalMissing = TEXT("original package missing: ");
	inline constexpr const TCHAR* SourceOutside = TEXT("source outside SDK/Editor: ");
	inline constexpr const TCHAR* EmptySourceManifest = TEXT("empty package source manifest");
	inline constexpr const TCHAR* UnsafeOutput = TEXT("unsafe export output: ");
}
