#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Misc/CString.h"

class FProperty;
class UObject;

namespace FPropertyAccess
{
	enum Result : uint8
	{
		MultipleValues,
		Fail,
		Success
	};
}

// One property of the objects a view shows. A set goes through the editor's property edit slot:
// a refusal changes nothing (value, dirty flag, transaction, events) and answers Fail. An accepted
// set runs in a transaction: Modify, PreEditChange, the write, PostEditChangeProperty, the
// value-changed event, and the package is marked dirty.
class PROPERTYEDITOR_API IPropertyHandle
{
public:
	virtual ~IPropertyHandle() = default;

	virtual bool IsValidHandle() const = 0;
	virtual FProperty* GetProperty() const = 0;
	// The property's path from the object ("AutoSaveTimeMinutes").
	virtual FString GetPropertyPath() const = 0;
	virtual void GetOuterObjects(TArray<UObject*>& OutObjects) const = 0;
	// False when the view is read-only for these objects or the property cannot be edited.
	virtual bool IsEditable() const = 0;

	virtual FPropertyAccess::Result GetValueAsFormattedString(FString& OutValue) const = 0;
	// The value as export text (booleans "True"/"False", numbers as written, strings unquoted).
	virtual FPropertyAccess::Result SetValueFromFormattedString(const FString& InValue) = 0;

	FPropertyAccess::Result GetValue(FString& OutValue) const { return GetValueAsFormattedString(OutValue); }
	FPropertyAccess::Result GetValue(int32& OutValue) const
	{
		return GetParsedValue(OutValue, [](const FString& Text) { return FCString::Atoi(*Text); });
	}
	FPropertyAccess::Result GetValue(float& OutValue) const
	{
		return GetParsedValue(OutValue, [](const FString& Text) { return FCString::Atof(*Text); });
	}
	FPropertyAccess::Result GetValue(bool& OutValue) const
	{
		return GetParsedValue(OutValue, [](const FString& Text) { return Text.Equals(TEXT("True"), ESearchCase::IgnoreCase); });
	}
	FPropertyAccess::Result SetValue(const FString& InValue) { return SetValueFromFormattedString(InValue); }
	FPropertyAccess::Result SetValue(const TCHAR* InValue) { return SetValueFromFormattedString(InValue); }
	FPropertyAccess::Result SetValue(int32 InValue) { return SetValueFromFormattedString(FString::FromInt(InValue)); }
	FPropertyAccess::Result SetValue(float InValue) { return SetValueFromFormattedString(FString::SanitizeFloat(InValue)); }
	FPropertyAccess::Result SetValue(bool InValue) { return SetValueFromFormattedString(InValue ? TEXT("True") : TEXT("False")); }

	virtual void SetOnPropertyValueChanged(const FSimpleDelegate& InOnChanged) = 0;

private:
	template <typename ValueType, typename ParserType>
	FPropertyAccess::Result GetParsedValue(ValueType& OutValue, ParserType Parse) const
	{
		FString Text;
		const FPropertyAccess::Result Result = GetValueAsFormattedString(Text);
		if (Result == FPropertyAccess::Success)
		{
			OutValue = Parse(Text);
		}
		return Result;
	}
};
