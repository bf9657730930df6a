/*
 * Creates details views and keeps the customisations registered by class name, which the views
 * look up here during a refresh. Views are tracked by weak pointer, so whoever asked for one owns
 * it and the module can still find or refresh it while it lives. Other entry points build a
 * single-property view, a view for a Blueprint variable, and a list of visible data table fields.
 */
#include "PropertyEditorModule.h"

#include "Details/DetailsView.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "Modules/ModuleManager.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

TSharedRef<IDetailsView> FPropertyEditorModule::CreateDetailView(const FDetailsViewArgs& Args)
{
	TSharedRef<SDetailsView> View = SNew(SDetailsView, Args, this);
	// Dead entries are cleared when a view is created, so lookups in between must still test each
	// pointer.
	Views.RemoveAll([](const TWeakPtr<IDetailsView>& Weak) { return !Weak.IsValid(); });
	Views.Add(View);
	return View;
}

TSharedPtr<IDetailsView> FPropertyEditorModule::FindDetailView(FName ViewIdentifier) const
{
	for (const TWeakPtr<IDetailsView>& Weak : Views)
	{
		TSharedPtr<IDetailsView> View = Weak.Pin();
		// A view without an identifier cannot be found. If two share one, the earlier created is
		// returned.
		if (View.IsValid() && !ViewIdentifier.IsNone() && View->GetIdentifier() == ViewIdentifier)
		{
			return View;
		}
	}
	return nullptr;
}

TSharedPtr<ISinglePropertyView> FPropertyEditorModule::CreateSingleProperty(UObject* InObject, FName InPropertyName, const FSinglePropertyParams& InitParams)
{
	// Null means a missing object or property. A property whose reading is refused still yields a
	// view, with HasValidProperty false.
	FProperty* Property = InObject ? InObject->GetClass()->FindPropertyByName(InPropertyName) : nullptr;
	if (!Property)
	{
		return nullptr;
	}
	return SNew(SSinglePropertyView, InObject, Property, InitParams);
}

void FPropertyEditorModule::RegisterCustomClassLayout(FName ClassName, const FOnGetDetailCustomizationInstance& DetailLayoutDelegate)
{
	// Registering a class name again replaces its earlier delegate.
	ClassLayouts.Add(ClassName, DetailLayoutDelegate);
}

void FPropertyEditorModule::UnregisterCustomClassLayout(FName ClassName)
{
	ClassLayouts.Remove(ClassName);
}

const FOnGetDetailCustomizationInstance* FPropertyEditorModule::FindCustomClassLayout(FName ClassName) const
{
	// The pointer leads into the map, so it must not be kept across a register or unregister call.
	return ClassLayouts.Find(ClassName);
}

void FPropertyEditorModule::NotifyCustomizationModuleChanged()
{
	++CustomizationChanges;
	for (const TWeakPtr<IDetailsView>& Weak : Views)
	{
		if (TSharedPtr<IDetailsView> View = Weak.Pin())
		{
			View->ForceRefresh();
		}
	}
}

TSharedRef<IDetailsView> FPropertyEditorModule::CreateBlueprintVariableDetails(UBlueprint* Blueprint, FName VariableName)
{
	// The cast holds because CreateDetailView makes an SDetailsView.
	TSharedRef<SDetailsView> View = StaticCastSharedRef<SDetailsView>(CreateDetailView(FDetailsViewArgs()));
	// The skeleton class is preferred, with the generated class used if there is none.
	UClass* Class = Blueprint ? (Blueprint->SkeletonGeneratedClass ? Blueprint->SkeletonGeneratedClass : Blueprint->GeneratedClass) : nullptr;
	FProperty* Variable = Class ? Class->FindPropertyByName(VariableName) : nullptr;
	TWeakObjectPtr<UBlueprint> WeakBlueprint = Blueprint;
	// Must be set before SetObject, which refreshes at once and would otherwise build the first
	// layout without it.
	View->SetExtraCustomization([WeakBlueprint, Variable](IDetailLayoutBuilder& Builder)
		{
			if (FEditorHookSlots::NameUsageDetails.IsBound() && WeakBlueprint.IsValid() && Variable)
			{
				FEditorHookSlots::NameUsageDetails.Execute(Builder, WeakBlueprint.Get(), Variable);
			}
		});
	View->SetObject(Blueprint, true);
	return View;
}

TArray<FName> FPropertyEditorModule::GetShownRowFields(UDataTable* Table, FName RowName) const
{
	TArray<FName> Fields;
	// A missing table, row struct or row gives an empty list, and the slot is not asked.
	if (!Table || !Table->GetRowStruct() || !Table->FindRowUnchecked(RowName))
	{
		return Fields;
	}
	for (TFieldIterator<FProperty> It(Table->GetRowStruct()); It; ++It)
	{
		const FString Field = It->GetName();
		if (!FEditorHookSlots::DataTableRow.IsBound() || FEditorHookSlots::DataTableRow.Execute(Table, RowName, Field, false, true))
		{
			Fields.Add(It->GetFName());
		}
	}
	return Fields;
}

void FPropertyEditorModule::ShutdownModule()
{
	// Drops the weak pointers and delegates; views still owned elsewhere are not destroyed.
	Views.Reset();
	ClassLayouts.Reset();
}

IMPLEMENT_MODULE(FPropertyEditorModule, PropertyEditor)
