#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Widgets/SCompoundWidget.h"

class IPropertyHandle;

// One property of one object with its value widget (the name may be hidden).
class PROPERTYEDITOR_API ISinglePropertyView : public SCompoundWidget
{
public:
	virtual bool HasValidProperty() const = 0;
	virtual TSharedPtr<IPropertyHandle> GetPropertyHandle() const = 0;
	virtual void SetOnPropertyValueChanged(const FSimpleDelegate& InOnChanged) = 0;
};
