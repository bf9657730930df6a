#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "PackageTools.generated.h"

class UPackage;

// Unloading and reloading packages in the editor, without prompts.
//
// UnloadPackages removes the packages and every object inside them from memory. It refuses, and
// changes nothing, when an object inside them is in the root set or an object outside them
// references one inside them; OutErrorMessage then names the first such object and its
// referencer. A dirty package stays loaded unless bUnloadDirtyPackages (an edit is not dropped
// silently): it is left out of the unload and listed in OutKeptDirty.
//
// ReloadPackages unloads the packages (dirty ones too) under the same refusal, then loads each
// again from its file; OutReloaded receives the new packages in the same order. A package whose
// file no longer loads fails the call, with its name.
UCLASS(Abstract)
class UNREALED_API UPackageTools : public UObject
{
	GENERATED_BODY()

public:
	static bool UnloadPackages(const TArray<UPackage*>& Packages, FText& OutErrorMessage, bool bUnloadDirtyPackages, TArray<UPackage*>* OutKeptDirty = nullptr);
	static bool ReloadPackages(const TArray<UPackage*>& Packages, TArray<UPackage*>& OutReloaded, FText& OutErrorMessage);
};
