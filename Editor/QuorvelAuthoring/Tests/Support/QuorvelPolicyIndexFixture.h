#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Templates/Function.h"

class FQuorvelDependencyFixture;

// The published layers of an SDK's automatic read-only dependencies over the records of a
// dependency fixture, as the baselines export writes them into the current project: the binding
// block "automaticReadOnlyPolicies" and the plan in "sdk.json" (merged into the descriptor on disk),
// "index.json" with its record per dependency, the "files" manifest entries of the index and of
// every sidecar, and the prepared plan "Saved/Quorvel/Contract/sdk-plan.json".
//
// Tests change the JSON objects (one field per case) and then Write(); the index's manifest entry
// is measured from the index as written unless bKeepIndexEntry is set.
class FQuorvelPolicyIndexFixture
{
public:
	FQuorvelPolicyIndexFixture(const FQuorvelDependencyFixture& Dependencies, const FString& ContractId, const FString& EditorBuildId);

	TSharedRef<FJsonObject> Descriptor;
	TSharedRef<FJsonObject> Binding;
	TSharedRef<FJsonObject> Index;
	TArray<FString> PreparedPlan;
	TArray<FString> SdkPlan;
	bool bKeepIndexEntry = false;
	// Written in place of Binding when set.
	TSharedPtr<FJsonValue> BindingValue;
	// Applied to the index's text before it is written, when set.
	TFunction<FString(const FString&)> EditIndexText;

	// The index record of one package, to change before Write.
	TSharedRef<FJsonObject> Record(const FString& PackagePath) const;
	// The manifest entry under a payload key ("files" of the descriptor).
	TSharedRef<FJsonObject> FilesEntry(const FString& Key) const;

	void Write() const;

	static FString Serialize(const TSharedRef<FJsonObject>& Object);
	static TSharedRef<FJsonObject> StringArray(const TArray<FString>& Items, const TCHAR* Key);
};
