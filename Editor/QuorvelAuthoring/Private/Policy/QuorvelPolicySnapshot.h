#pragma once

#include "CoreMinimal.h"
#include "Policy/QuorvelFieldPathIndex.h"
#include "QuorvelTypes.h"

class UBlueprint;
class UObject;
class UStruct;
class USkeleton;

// The policy snapshot of a host asset in its present in-memory state: its identity, one field
// record per piece of authored state the policy compares later, and a Blueprint's host events.
// Taking one never changes the asset; it waits for a pending static mesh build first. Failures are
// recorded as "$Semantic.Error" records. Game thread only.
namespace QuorvelAssetPolicy
{
	inline constexpr const TCHAR* TableRowsSignature = TEXT("DataTableRows.v1");
	inline constexpr const TCHAR* TableSchemaSignature = TEXT("DataTableSchema.v2");
	inline constexpr const TCHAR* ReferenceSkeletonSignature = TEXT("FReferenceSkeleton");
	inline constexpr const TCHAR* SocketsSignature = TEXT("QuorvelSocketDefinitions.v1");
	inline constexpr const TCHAR* AdapterFailureSignature = TEXT("QuorvelAdapterFailure.v1");
	inline constexpr const TCHAR* SemanticErrorPath = TEXT("$Semantic.Error");

	// Whether a map's "$MapScene" record holds the scene identity text or is left empty, for a
	// validation that never compares it.
	enum class ESceneText : uint8
	{
		Build,
		Omit,
	};

	void Snapshot(UObject* Object, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& OutInfo, ESceneText SceneText = ESceneText::Build);
	// The same, and a table's rows written from one plan are told in OutRows (left as it is for
	// other assets).
	void Snapshot(UObject* Object, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& OutInfo, ESceneText SceneText, FPlannedRows* OutRows);
	// Appends the property records of one struct value (Container) held by OwnerObject; a struct
	// member's records follow its struct's own record.
	void CapturePropertyFields(const UStruct* Struct, const void* Container, const FString& Prefix, UObject* OwnerObject, const FQuorvelAssetRule& Rule,
		TArray<FQuorvelAssetFieldInfo>& Fields);
	// A timeline's variable, direction or float, vector or colour track property name.
	bool IsTimelineGeneratedName(const UBlueprint* Blueprint, const FName& Name);
	// Sockets of socket-capable meshes and skeletons, and a skeleton's slot groups.
	bool IsNamedStateField(const FString& Path, UObject* Object);

	// The flags of a record that stands for a whole object (rows, graphs): the rule's, narrowed by
	// field rules of exactly that path.
	void ApplyWholeObjectFlags(FQuorvelAssetFieldInfo& Field, const FQuorvelAssetRule& Rule);
	// Both empty, or of one length and equal ignoring case.
	bool FieldPathsEqual(const FString& A, const FString& B);

	// The "$Declarations" record and one "$Graph." record per graph that is not an event graph page.
	void AppendBlueprintRecords(UBlueprint* Blueprint, const FQuorvelAssetRule& Rule, TArray<FQuorvelAssetFieldInfo>& Fields);
	// The reference skeleton's bones, one "name:parent:transform\n" line each.
	FString ReferenceSkeletonText(const USkeleton* Skeleton);
}
