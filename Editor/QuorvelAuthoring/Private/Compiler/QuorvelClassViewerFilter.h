#pragma once

#include "CoreMinimal.h"
#include "ClassViewerFilter.h"

// The class viewer filter the editor module installs: pickers of a Blueprint's parent class offer
// only permitted bases (a Mod class counts by its first ancestor outside the Mod) and never the
// runtime's entry class or its descendants, so no second lifecycle Blueprint is made through them.
// Other pickers are filtered only by the filter that was installed before.
class FQuorvelClassViewerFilter : public IClassViewerFilter
{
public:
	// ModRoot is taken from the export settings' active Mod now.
	explicit FQuorvelClassViewerFilter(TSharedPtr<IClassViewerFilter> InPreviousFilter);

	bool IsClassAllowed(const FClassViewerInitializationOptions& InInitOptions, const UClass* InClass, TSharedRef<FClassViewerFilterFuncs> InFilterFuncs) override;
	bool IsUnloadedClassAllowed(const FClassViewerInitializationOptions& InInitOptions, const TSharedRef<const IUnloadedBlueprintData> InUnloadedClassData,
		TSharedRef<FClassViewerFilterFuncs> InFilterFuncs) override;

	// The settings' Contract loads and permits the class as a base for Mod classes.
	static bool IsPermittedBase(const FString& ClassPath);

	TSharedPtr<IClassViewerFilter> PreviousFilter;
	FString ModRoot;
};
