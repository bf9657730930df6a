#pragma once

#include "CoreMinimal.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelPolicyIndexText.h"

class FJsonObject;
class UQuorvelContract;

// The policy index read ahead of its verification, so that the registration reads it together
// with "sdk.json": the file at its one place below the project, read when it is a regular file that
// no link leads to. The verification checks the file as before and then takes this read instead of
// its own.
struct FQuorvelPolicyIndexReadAhead
{
	// Any thread.
	void Read();

	FString Path;
	FQuorvelPolicyIndexText Index;
	bool bRead = false;
};

// The reader of the SDK's automatic read-only policy index: the binding block
// "automaticReadOnlyPolicies" of "sdk.json", the index "index.json" and the manifest entries and
// sizes of the sidecars (never their content). It checks every layer against the Contract, this
// editor build and the SDK's payload manifest, and only then fills the registry in one step.
// Every refusal is the read-only baseline text (FailBaseline) with one of the reasons below.
namespace QuorvelSDKOffline
{
	inline constexpr const TCHAR* PolicyPayloadPrefix = TEXT("resources/SDKPolicyBaselines/");
	inline constexpr const TCHAR* PolicyDirectory = QuorvelAssetPolicy::PolicyDirectory;
	inline constexpr int64 MinPolicyBytes = 2;
	inline constexpr int64 MaxPolicyBytes = QuorvelAssetPolicy::MaxSidecarBytes;
	inline constexpr int32 MaxPolicyListEntries = 65536;
	inline constexpr int64 MaxSourceFileBytes = int64(1) << 37;

	namespace IndexReason
	{
		inline constexpr const TCHAR* Binding = TEXT("unsupported or mismatched binding");
		inline constexpr const TCHAR* PayloadAbsent = TEXT("payload absent from SDK manifest: ");
		inline constexpr const TCHAR* InvalidPayloadManifest = TEXT("invalid payload manifest");
		inline constexpr const TCHAR* PayloadMismatch = TEXT("payload hash/size mismatch: ");
		inline constexpr const TCHAR* Coverage = TEXT("index binding/coverage mismatch");
		inline constexpr const TCHAR* InvalidRecord = TEXT("invalid policy index record");
		inline constexpr const TCHAR* SidecarManifest = TEXT("sidecar does not match SDK payload manifest");
		inline constexpr const TCHAR* SidecarSize = TEXT("sidecar file missing or size changed");
		inline constexpr const TCHAR* NonWorldMaps = TEXT("non-World policy contains map ownership");
		inline constexpr const TCHAR* SourceDigest = TEXT("source manifest digest mismatch");
		inline constexpr const TCHAR* MapFamily = TEXT("ambiguous map family");
		inline constexpr const TCHAR* MapRoots = TEXT("ambiguous map source roots");
	}

	// Verifies the index that Binding (the "automaticReadOnlyPolicies" object of Descriptor) names
	// and, on success, has the empty registry hold one record per package of AutomaticPackages,
	// bound to Contract. On failure the registry is untouched.
	// ReadAhead, when given, is the index's read made ahead, taken over by this call.
	[[nodiscard]] bool ReadPolicyIndex(UQuorvelContract& Contract, const FJsonObject& Descriptor, const FJsonObject& Binding,
		const TSet<FName>& AutomaticPackages, FString& OutError, FQuorvelPolicyIndexReadAhead* ReadAhead = nullptr);
	// The payload at RelativePath (under the project directory) has the size and digest that the
	// descriptor's "files" entry Key records, and parses as one JSON object. ReadPolicyIndex makes
	// the same checks of the index, read as FQuorvelPolicyIndexText.
	[[nodiscard]] bool VerifyPayloadManifest(const FJsonObject& Descriptor, const FString& Key, const FString& RelativePath,
		TSharedPtr<FJsonObject>& OutObject, FString& OutError);
	// An array of at most 65,536 valid, distinct long package names under Key, in file order.
	[[nodiscard]] bool ReadPackageList(const FJsonObject& Object, const FString& Key, TArray<FString>& OutList, FString& OutError);
	// The record's "sourceFiles": 1 to 65,536 distinct sources inside their roots, sorted.
	[[nodiscard]] bool ReadSourceFileRecords(const FJsonObject& Record, TArray<FQuorvelSourceFileRecord>& OutRecords, FString& OutError);
	// The same with the link checks of the sources' roots shared by many records.
	[[nodiscard]] bool ReadSourceFileRecords(const FJsonObject& Record, TArray<FQuorvelSourceFileRecord>& OutRecords, FString& OutError,
		FQuorvelRecordedSourceTrees& Sources);
	// A JSON number that is a whole number within [Min, Max].
	bool ReadWholeNumber(const FJsonObject& Object, const FString& Key, int64 Min, int64 Max, int64& OutValue);
}
