#pragma once

#include "CoreMinimal.h"

class UClass;
class FClassViewerInitializationOptions;

namespace EFilterReturn
{
	enum Type : uint8
	{
		Failed,
		Passed,
		NoItems
	};
}

// Helpers a filter may use.
class CLASSVIEWER_API FClassViewerFilterFuncs
{
public:
	EFilterReturn::Type IfInChildOfClassesSet(const TSet<const UClass*>& InSet, const UClass* InClass) const;
};

// A class known only from the asset registry (a Blueprint whose package is not loaded): its
// generated class path, native parent, the classes it derives from and its class flags.
class CLASSVIEWER_API IUnloadedBlueprintData
{
public:
	virtual ~IUnloadedBlueprintData() = default;
	virtual bool HasAnyClassFlags(uint32 InFlagsToCheck) const = 0;
	virtual bool HasAllClassFlags(uint32 InFlagsToCheck) const = 0;
	virtual bool IsChildOf(const UClass* InClass) const = 0;
	virtual const UClass* GetNativeParent() const = 0;
	virtual FString GetClassPathName() const = 0;
	virtual FName GetClassName() const = 0;
};

class CLASSVIEWER_API IClassViewerFilter
{
public:
	virtual ~IClassViewerFilter() = default;
	virtual bool IsClassAllowed(const FClassViewerInitializationOptions& InInitOptions, const UClass* InClass, TSharedRef<FClassViewerFilterFuncs> InFilterFuncs) = 0;
	virtual bool IsUnloadedClassAllowed(const FClassViewerInitializationOptions& InInitOptions, const TSharedRef<const IUnloadedBlueprintData> InUnloadedClassData,
		TSharedRef<FClassViewerFilterFuncs> InFilterFuncs) = 0;
};
