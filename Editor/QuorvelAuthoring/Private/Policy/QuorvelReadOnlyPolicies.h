#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"
#include "Templates/UniquePtr.h"
#include "UObject/GarbageCollection.h"
#include "Common/QuorvelLinkFreeTree.h"

class UObject;
class UQuorvelContract;

// One source file a dependency's policy was made from, with its recorded size and digest.
struct FQuorvelSourceFileRecord
{
	// "sdk" (the project directory) or "editor" (the folder that holds the engine).
	FString Root;
	// Relative to Root.
	FString Path;
	FString Sha256;
	int64 Bytes = 0;
};

// One registered SDK dependency package. Everything up to SourceFiles comes from the verified
// index; Policy or LoadFailure is set by the first demand for the record and never changes after.
struct FQuorvelDependencyPolicyRecord
{
	FString PackagePath;
	FString ObjectPath;
	FString ClassPath;
	// The sidecar's payload key; only its file name part names the file.
	FString PolicyFile;
	FString PolicySha256;
	int64 PolicyBytes = 0;
	TArray<FString> MapPackages;
	TArray<FString> MapSourcePackages;
	TArray<FString> MapSourceRoots;
	TArray<FQuorvelSourceFileRecord> SourceFiles;
	TUniquePtr<FQuorvelAssetInfo> Policy;
	FString LoadFailure;
};

// A source root folder of a map (package-name form); everything under Root + "/" is that map's.
struct FQuorvelMapSourceRoot
{
	FString Root;
	FName Map;
};

// Source roots of maps, added one by one: a root equal to, above or below another map's root is
// refused (roots of one map may nest and repeat). Each root is checked by looking up its own
// folders, not against every root added before, so many maps cost no more per root than few.
class FQuorvelMapRootOwners
{
public:
	// False, adding nothing, when Root overlaps a root of another map (ignoring case).
	bool Add(const FString& Root, FName Map);

private:
	// Each root, case folded, with its map; and each folder above a root with the map whose roots
	// lie below it (none once two maps have roots below it).
	TMap<FString, FName> RootOwners;
	TMap<FString, FName> OwnersBelow;
};

// What one verified registration moves into the registry at once. Records are separate heap
// objects, so moving the set moves no record and registering more never moves one.
struct FQuorvelDependencyPolicySet
{
	TMap<FName, TUniquePtr<FQuorvelDependencyPolicyRecord>> PoliciesByPackage;
	TMap<FName, FName> MapBySourcePackage;
	TArray<FQuorvelMapSourceRoot> MapSourceRoots;
};

// The process-wide registry of the SDK's automatic read-only dependency packages. Game thread only;
// no lock. It is bound to the Contract object it was built for: asked about any other Contract
// object (the Contract asset reloaded, for one), it answers as if it were being replaced, so every
// change refuses and nothing falls back to the no-record default.
struct FQuorvelReadOnlyPolicyRegistry
{
	// True while the registry is being built or replaced, and after a failed registration.
	bool bPolicyRegistryUnavailable = false;
	TStrongObjectPtr<UQuorvelContract> ContractHolder;
	// Package names compare without case, as engine names do.
	TMap<FName, TUniquePtr<FQuorvelDependencyPolicyRecord>> PoliciesByPackage;
	TMap<FName, FName> MapBySourcePackage;
	TArray<FQuorvelMapSourceRoot> MapSourceRoots;
	// Object paths of the records a registration appended to the Contract's AssetPolicies.
	TSet<FString> AddedContractRecords;

	static FQuorvelReadOnlyPolicyRegistry& Get();

	// Removes the appended Contract records, frees every record with its loaded policy, releases
	// the Contract and sets the unavailable mark to bReplacing. Game thread only. With OutReleased,
	// the records move there instead, for the caller to free on any thread.
	void Reset(bool bReplacing, TMap<FName, TUniquePtr<FQuorvelDependencyPolicyRecord>>* OutReleased = nullptr);
	// Moves a verified set into the empty registry and binds it to Contract, all or nothing: a set
	// that breaks what the lookups rely on (a record under another name, map lists on a non-map,
	// a family name or source root owned by no record, nested roots of two maps, a record already
	// loaded) leaves the registry untouched, with a QV4313 read-only baseline text. The unavailable
	// mark is left as it is; the registration clears it when it is done.
	[[nodiscard]] bool Commit(UQuorvelContract& Contract, FQuorvelDependencyPolicySet&& Set, FString& OutError);
	// Bound to a Contract object other than this one.
	bool IsBoundElsewhere(const UQuorvelContract& Contract) const;
};

// The link checks of the two roots of recorded source files ("sdk": the project, "editor": the
// engine installation), for resolving many records with each folder walked once.
struct FQuorvelRecordedSourceTrees
{
	FQuorvelRecordedSourceTrees();

	FString SdkBase;
	FString EditorBase;
	FQuorvelLinkFreeTree Sdk;
	FQuorvelLinkFreeTree Editor;
};

namespace QuorvelAssetPolicy
{
	inline constexpr const TCHAR* DependencyPolicyUnavailable = TEXT("QV4313: SDK dependency policy is unavailable or is being replaced");
	inline constexpr const TCHAR* BaselinePrefix = TEXT("QV4313: SDK read-only baseline ");
	inline constexpr const TCHAR* SourceChanged = TEXT("original source changed: ");
	inline constexpr const TCHAR* SidecarRefused = TEXT("sidecar is corrupt, incompatible or grants editing: ");
	inline constexpr const TCHAR* InvalidSourcePath = TEXT("invalid source path");
	inline constexpr const TCHAR* SourceEscapesRoot = TEXT("source escapes its root: ");
	inline constexpr const TCHAR* PolicyDirectory = TEXT("Resources/Quorvel/SDKPolicyBaselines/");
	inline constexpr int64 MaxSidecarBytes = 64 * 1024 * 1024;

	// OutError := the QV4313 read-only baseline text with Reason; false.
	bool FailBaseline(FString& OutError, const FString& Reason);

	// False while the registry is unavailable or being replaced, with the QV4313 text when OutError
	// is given (never cleared otherwise).
	bool IsDependencyPolicyAvailable(FString* OutError = nullptr);
	// True for every package while the registry is unavailable or bound to another Contract object;
	// false for a package the Contract publishes; else whether a registered record covers it.
	// Never reads a file.
	bool IsReadOnlyDependencyPackage(const UQuorvelContract& Contract, const FString& PackageName);
	bool IsAutomaticReadOnlyPackage(const UQuorvelContract& Contract, const FString& PackageName);
	bool IsAutomaticReadOnlyObject(const UQuorvelContract& Contract, const UObject* Object);
	// The record covering the package: its own, its map's through the map family, or the map of
	// the first source root it lies under. Null for any Contract object but the bound one. Loads
	// nothing.
	FQuorvelDependencyPolicyRecord* FindAutomaticReadOnlyPolicy(const UQuorvelContract& Contract, const FString& PackageName);
	// The covering record's verified policy, read on first demand after its recorded sources and
	// its sidecar matched their sizes and digests; the same object on every later call until the
	// next reset. Null without a text when nothing covers the package; null with the record's
	// kept QV4313 text once a load failed; null with the unavailable text while the registry is
	// unavailable or bound to another Contract object.
	const FQuorvelAssetInfo* LoadAutomaticReadOnlyPolicy(const UQuorvelContract& Contract, const FString& PackageName, FString* OutError = nullptr);
	// The absolute path of a recorded source, which must stay inside its root; false with a QV4313
	// text. OutPath keeps the computed path when the source escapes.
	bool ResolveRecordedSourcePath(const FQuorvelSourceFileRecord& Source, FString& OutPath, FString& OutError);
	// The same for a caller that resolves many sources: each folder of the two roots has its link
	// check made once.
	bool ResolveRecordedSourcePath(const FQuorvelSourceFileRecord& Source, FString& OutPath, FString& OutError, FQuorvelRecordedSourceTrees& Trees);
	// The sidecar's path on disk: the policy directory of the project and PolicyFile's file name.
	FString SidecarPath(const FQuorvelDependencyPolicyRecord& Record);
}
