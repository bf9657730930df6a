#pragma once

#include "CoreMinimal.h"
#include "PropertyHandle.h"
#include "UObject/WeakObjectPtr.h"

// A handle on one property of one object. Editability comes from the owning view.
class FPropertyHandleImpl : public IPropertyHandle
{
public:
	FPropertyHandleImpl(UObject* InObject, FProperty* InProperty, TFunction<bool()> InIsViewEditable);

	bool IsValidHandle() const override { return Object.IsValid() && Property != nullptr; }
	FProperty* GetProperty() const override { return Property; }
	FString GetPropertyPath() const override;
	void GetOuterObjects(TArray<UObject*>& OutObjects) const override;
	bool IsEditable() const override;
	FPropertyAccess::Result GetValueAsFormattedString(FString& OutValue) const override;
	FPropertyAccess::Result SetValueFromFormattedString(const FString& InValue) override;
	void SetOnPropertyValueChanged(const FSimpleDelegate& InOnChanged) override { OnChanged = InOnChanged; }

	// Raised after every accepted set (the view's own listeners).
	FSimpleMulticastDelegate& OnValueSet() { return ValueSet; }

private:
	TWeakObjectPtr<UObject> Object;
	FProperty* Property = nullptr;
	TFunction<bool()> IsViewEditable;
	FSimpleDelegate OnChanged;
	FSimpleMulticastDelegate ValueSet;
};
