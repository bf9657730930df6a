#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "UObject/PropertyChangedEvent.h"
#include "UObject/WeakObjectPtr.h"
#include "Widgets/SCompoundWidget.h"

class IPropertyHandle;

DECLARE_DELEGATE_RetVal(bool, FIsPropertyEditingEnabled);
DECLARE_MULTICAST_DELEGATE_OneParam(FOnFinishedChangingProperties, const FPropertyChangedEvent&);

// A view of the editable properties of some objects. Each refresh asks the editor's property read
// slot once for every property it would show and leaves refused ones out: no widget of theirs
// exists, so no query finds them. Each shown property has a value widget tagged with its name.
class PROPERTYEDITOR_API IDetailsView : public SCompoundWidget
{
public:
	virtual void SetObjects(const TArray<UObject*>& InObjects, bool bForceRefresh = false) = 0;
	virtual void SetObject(UObject* InObject, bool bForceRefresh = false) = 0;
	virtual const TArray<TWeakObjectPtr<UObject>>& GetSelectedObjects() const = 0;
	virtual void ForceRefresh() = 0;
	virtual void HighlightProperty(const FString& PropertyPath) = 0;
	virtual const FString& GetHighlightedProperty() const = 0;
	virtual FName GetIdentifier() const = 0;
	// Editing is also disabled while this answers false.
	virtual void SetIsPropertyEditingEnabledDelegate(const FIsPropertyEditingEnabled& InDelegate) = 0;
	virtual bool IsPropertyEditingEnabled() const = 0;
	virtual FOnFinishedChangingProperties& OnFinishedChangingProperties() = 0;
	// The handle of a shown property; null when the property is not shown.
	virtual TSharedPtr<IPropertyHandle> GetPropertyHandle(FName PropertyName) const = 0;
	// The names of the shown properties, in order.
	virtual TArray<FName> GetShownProperties() const = 0;
};
