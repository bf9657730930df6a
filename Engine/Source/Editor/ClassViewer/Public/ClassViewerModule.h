#pragma once

#include "CoreMinimal.h"
#include "AssetRegistry/AssetData.h"
#include "ClassViewerFilter.h"
#include "Delegates/DelegateCombinations.h"
#include "Modules/ModuleInterface.h"
#include "Widgets/SWidget.h"

namespace EClassViewerMode
{
	enum Type : uint8
	{
		ClassBrowsing,
		ClassPicker
	};
}

class FClassViewerInitializationOptions
{
public:
	EClassViewerMode::Type Mode = EClassViewerMode::ClassPicker;
	// Only classes a Blueprint can be made from: not deprecated, not an interface, and not marked
	// "IsBlueprintBase" = "false".
	bool bIsBlueprintBaseOnly = false;
	bool bShowUnloadedBlueprints = true;
	TArray<TSharedRef<IClassViewerFilter>> ClassFilters;
};

DECLARE_DELEGATE_OneParam(FOnClassPicked, UClass*);

// The classes a picker offers: loaded classes and unloaded Blueprint classes that the options, the
// option filters and the global filter all allow, each sorted by name.
struct FClassPickerModel
{
	TArray<UClass*> Classes;
	TArray<FString> UnloadedClassPaths;
};

// The module "ClassViewer": one global filter that every class viewer asks, and class pickers.
class CLASSVIEWER_API FClassViewerModule : public IModuleInterface
{
public:
	void RegisterGlobalClassViewerFilter(const TSharedRef<IClassViewerFilter>& Filter) { GlobalFilter = Filter; }
	void UnregisterGlobalClassViewerFilter() { GlobalFilter.Reset(); }
	const TSharedPtr<IClassViewerFilter>& GetGlobalClassViewerFilter() const { return GlobalFilter; }

	bool IsClassAllowed(const FClassViewerInitializationOptions& Options, const UClass* Class) const;
	bool IsUnloadedClassAllowed(const FClassViewerInitializationOptions& Options, const TSharedRef<const IUnloadedBlueprintData>& Data) const;
	// What the registry says of an unloaded Blueprint: tags "GeneratedClass", "NativeParentClass"
	// and "ClassFlags". Null when the asset has no generated class tag.
	static TSharedPtr<const IUnloadedBlueprintData> MakeUnloadedBlueprintData(const FAssetData& Asset);

	FClassPickerModel BuildPickerModel(const FClassViewerInitializationOptions& Options) const;
	// A list of the picker's classes by name; clicking one picks it.
	TSharedRef<SWidget> CreateClassViewer(const FClassViewerInitializationOptions& Options, const FOnClassPicked& OnClassPicked);

	void ShutdownModule() override { GlobalFilter.Reset(); }

private:
	TSharedPtr<IClassViewerFilter> GlobalFilter;
};
