#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"

class UObject;

// The semantic source records of an asset: its adapter's domain records, narrowed by the asset's
// rule. Two states of an asset with equal authored source give equal records.
namespace QuorvelAssetAdapters
{
	inline constexpr const TCHAR* AdapterFailurePrefix = TEXT("QV2411: ");
	inline constexpr const TCHAR* ReadOnlyUnsupported = TEXT("ReadOnlyUnsupported");
	inline constexpr const TCHAR* BlackboardKeyError = TEXT("invalid or duplicate Blackboard key: ");
	inline constexpr const TCHAR* StaticMeshLodError = TEXT("cannot capture static mesh source LOD");
	inline constexpr const TCHAR* SkeletalMeshLodError = TEXT("cannot capture skeletal mesh source LOD");
	inline constexpr const TCHAR* AudioSourceError = TEXT("cannot read audio source samples");

	// Checks that every authored property of the asset (and of a Blueprint's default object and
	// graph nodes) can be captured, lets the asset's adapter capture its domains and appends them
	// narrowed by the rule. On false nothing is appended. Game thread only.
	[[nodiscard]] bool Snapshot(UObject* Asset, const FQuorvelAssetRule& Rule, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError);

	// The built-in capture of the class adapter named AdapterName (the text its "Adapter" record holds).
	[[nodiscard]] bool CaptureBuiltInDomains(const FString& AdapterName, UObject* Object, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError);
}
