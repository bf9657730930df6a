#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

struct FQuorvelAssetInfo;

// The Mod project descriptor's record of the SDK packages a Mod replaces. A save of an SDK package
// the author may override adds it to "overridePackages"; a save that touches a published World
// Partition map also records the map's family and its external actor packages, and moves the
// published ones that left the map into "deletedOverridePackages" (and back when they return).
// Every package name compares without regard to case; entries keep the order of first addition.
namespace QuorvelOverrideRecording
{
	inline constexpr const TCHAR* OverridePackagesField = TEXT("overridePackages");
	inline constexpr const TCHAR* DeletedOverridePackagesField = TEXT("deletedOverridePackages");
	inline constexpr const TCHAR* SdkProjectField = TEXT("sdkProject");
	// The descriptor is read whole; the catalog writer and name baking read it under the same cap.
	inline constexpr int64 MaxDescriptorBytes = 1048576;

	// One qualifying save of an SDK package.
	struct FOverrideSave
	{
		// The saved SDK package.
		FString PackageName;
		// The published editable map whose source roots hold the saved package, if any.
		const FQuorvelAssetInfo* SourceRootMap = nullptr;
		// The package of the editor's current world; empty without one.
		FString EditorWorldPackage;
		// The package of the validated asset when that asset is a world; else empty.
		FString SavedWorldPackage;
		// The absolute SDK project file the editor runs on.
		FString SdkProjectFile;
	};

	// Adds the packages found in a map package's external actor folders.
	using FCollectExternalActors = TFunctionRef<void(const FString& MapPackage, TArray<FString>& OutPackages)>;

	// Updates the three fields of Descriptor for one save; every other field stays as it was.
	void UpdateDescriptor(FJsonObject& Descriptor, const TArray<FQuorvelAssetInfo>& Policies, const FOverrideSave& Save, FCollectExternalActors CollectExternalActors);
}
