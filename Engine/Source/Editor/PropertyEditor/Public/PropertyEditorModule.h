#pragma once

#include "CoreMinimal.h"
#include "IDetailCustomization.h"
#include "IDetailsView.h"
#include "ISinglePropertyView.h"
#include "Modules/ModuleInterface.h"
#include "Styling/SlateTypes.h"

class UBlueprint;
class UDataTable;

namespace EPropertyNamePlacement
{
	enum Type : uint8
	{
		Hidden,
		Left,
		Right
	};
}

struct FDetailsViewArgs
{
	// A named view can be found again by the name ("LevelEditorSelectionDetails").
	FName ViewIdentifier;
	bool bHideSelectionTip = false;
	bool bAllowSearch = true;
};

struct FSinglePropertyParams
{
	EPropertyNamePlacement::Type NamePlacement = EPropertyNamePlacement::Left;
	FText NameOverride;
	TOptional<FSlateFontInfo> Font;
};

// The module "PropertyEditor": details views, single-property views, class layouts.
class PROPERTYEDITOR_API FPropertyEditorModule : public IModuleInterface
{
public:
	TSharedRef<IDetailsView> CreateDetailView(const FDetailsViewArgs& Args);
	// The live view of that name, or null.
	TSharedPtr<IDetailsView> FindDetailView(FName ViewIdentifier) const;
	// A view of one property; null when the object has no such property. A refused read makes a
	// view without a valid property.
	TSharedPtr<ISinglePropertyView> CreateSingleProperty(UObject* InObject, FName InPropertyName, const FSinglePropertyParams& InitParams);

	void RegisterCustomClassLayout(FName ClassName, const FOnGetDetailCustomizationInstance& DetailLayoutDelegate);
	void UnregisterCustomClassLayout(FName ClassName);
	const FOnGetDetailCustomizationInstance* FindCustomClassLayout(FName ClassName) const;
	// Tells the views that customisations changed; the notices are counted.
	void NotifyCustomizationModuleChanged();
	int32 GetCustomizationChangeCount() const { return CustomizationChanges; }

	// The details of a Blueprint variable, customised by the editor's name-usage slot.
	TSharedRef<IDetailsView> CreateBlueprintVariableDetails(UBlueprint* Blueprint, FName VariableName);
	// The fields of a data table row that may be shown: each asks the editor's data-table row
	// slot (read-only); refused fields are left out.
	TArray<FName> GetShownRowFields(UDataTable* Table, FName RowName) const;

	void ShutdownModule() override;

private:
	TArray<TWeakPtr<IDetailsView>> Views;
	TMap<FName, FOnGetDetailCustomizationInstance> ClassLayouts;
	int32 CustomizationChanges = 0;
};
