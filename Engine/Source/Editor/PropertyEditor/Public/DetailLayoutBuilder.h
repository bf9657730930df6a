#pragma once

#include "CoreMinimal.h"
#include "PropertyHandle.h"
#include "Styling/SlateTypes.h"
#include "UObject/WeakObjectPtr.h"
#include "Widgets/SWidget.h"

class IDetailsView;

namespace ECategoryPriority
{
	enum Type : uint8
	{
		Variable,
		Transform,
		Important,
		TypeSpecific,
		Default,
		Uncommon
	};
}

// A custom row: a name part and a value part (or one whole-row widget), found by its filter text.
class PROPERTYEDITOR_API FDetailWidgetRow
{
public:
	struct FSlotProxy
	{
		TSharedPtr<SWidget>& Target;
		FDetailWidgetRow& Row;
		FDetailWidgetRow& operator[](const TSharedRef<SWidget>& InWidget) const
		{
			Target = InWidget;
			return Row;
		}
		FSlotProxy& MinDesiredWidth(float) { return *this; }
		FSlotProxy& MaxDesiredWidth(float) { return *this; }
	};

	FSlotProxy NameContent() { return FSlotProxy{NameWidget, *this}; }
	FSlotProxy ValueContent() { return FSlotProxy{ValueWidget, *this}; }
	FSlotProxy WholeRowContent() { return FSlotProxy{WholeRowWidget, *this}; }
	FDetailWidgetRow& FilterString(const FText& InFilter) { FilterText = InFilter; return *this; }

	FText FilterText;
	TSharedPtr<SWidget> NameWidget;
	TSharedPtr<SWidget> ValueWidget;
	TSharedPtr<SWidget> WholeRowWidget;
};

class PROPERTYEDITOR_API IDetailCategoryBuilder
{
public:
	virtual ~IDetailCategoryBuilder() = default;
	virtual FDetailWidgetRow& AddCustomRow(const FText& FilterString, bool bForAdvanced = false) = 0;
	// Shows a property (a hidden or refused one stays out).
	virtual void AddProperty(const TSharedPtr<IPropertyHandle>& Handle) = 0;
	virtual FName GetCategoryName() const = 0;
};

// What a customisation is given to lay out a details view.
class PROPERTYEDITOR_API IDetailLayoutBuilder
{
public:
	virtual ~IDetailLayoutBuilder() = default;
	virtual IDetailCategoryBuilder& EditCategory(FName CategoryName, const FText& NewLocalizedDisplayName = FText::GetEmpty(),
		ECategoryPriority::Type CategoryType = ECategoryPriority::Default) = 0;
	// The property of the objects being shown; invalid when there is no such property.
	virtual TSharedRef<IPropertyHandle> GetProperty(FName PropertyName) = 0;
	virtual void HideProperty(const TSharedPtr<IPropertyHandle>& Handle) = 0;
	virtual void HideProperty(FName PropertyName) = 0;
	virtual void GetObjectsBeingCustomized(TArray<TWeakObjectPtr<UObject>>& OutObjects) const = 0;
	virtual TArray<FName> GetCategoryNames() const = 0;
	virtual void ForceRefreshDetails() = 0;
	static FSlateFontInfo GetDetailFont();
};
