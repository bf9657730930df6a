#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"

class FProperty;
class UObject;

// The authored source of a Control Rig Blueprint that Blueprint capture does not see: the rig
// hierarchy's elements and initial state, the rig's own settings and the RigVM model its editor
// keeps inside the asset. The asset's own hierarchy is never touched: it is normalised on a copy.
namespace QuorvelAssetAdapters
{
	inline constexpr int32 MaxRigVMSourceObjects = 65536;
	inline constexpr int32 MaxRigHierarchyKeys = 65536;
	inline constexpr int64 MaxRigHierarchyBytes = 67108864;

	inline constexpr const TCHAR* ControlRigSchemaError = TEXT("unsupported Control Rig source schema: ");
	inline constexpr const TCHAR* HierarchyDetail = TEXT("Hierarchy");
	inline constexpr const TCHAR* HierarchyApiDetail = TEXT("Hierarchy normalization API");
	inline constexpr const TCHAR* HierarchyParameterDetail = TEXT("Hierarchy parameter types");
	inline constexpr const TCHAR* HierarchyElementLimitDetail = TEXT("Hierarchy element limit");
	inline constexpr const TCHAR* HierarchyFilterDetail = TEXT("Hierarchy element filter");
	inline constexpr const TCHAR* HierarchySerializationDetail = TEXT("Hierarchy serialization");
	inline constexpr const TCHAR* RigVMObjectLimitDetail = TEXT("RigVM source object limit");

	// Appends RigElements, RigHierarchy, RigSettings and RigVM; false on the first failure.
	[[nodiscard]] bool CaptureControlRigSource(UObject* Asset, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError);
	// Appends RigElements and RigHierarchy from a normalised transient copy of the hierarchy.
	[[nodiscard]] bool CaptureRigHierarchy(UObject* Asset, UObject* Hierarchy, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError);
	// Appends the RigVM objects inside the asset that one property value references.
	void CollectRigVMObjects(const FProperty* Property, const void* Value, const UObject* Asset, TArray<UObject*>& OutObjects, int32 Depth);
	// Writes "unsupported Control Rig source schema: <asset path> :: <detail>" and returns false.
	bool ControlRigSchemaFailure(const UObject* Asset, const FString& Detail, FString& OutError);
}
