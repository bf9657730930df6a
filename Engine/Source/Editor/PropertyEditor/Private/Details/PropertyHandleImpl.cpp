#include "Details/PropertyHandleImpl.h"

#include "Editor/EditorHookSlots.h"
#include "Internationalization/Text.h"
#include "ScopedTransaction.h"
#include "UObject/Object.h"
#include "UObject/UnrealType.h"

FPropertyHandleImpl::FPropertyHandleImpl(UObject* InObject, FProperty* InProperty, TFunction<bool()> InIsViewEditable)
	: Object(InObject), Property(InProperty), IsViewEditable(MoveTemp(InIsViewEditable))
{
}

FString FPropertyHandleImpl::GetPropertyPath() const
{
	return Property ? Property->GetName() : FString();
}

void FPropertyHandleImpl::GetOuterObjects(TArray<UObject*>& OutObjects) const
{
	OutObjects.Reset();
	if (UObject* Live = Object.Get())
	{
		OutObjects.Add(Live);
	}
}

bool FPropertyHandleImpl::IsEditable() const
{
	return IsValidHandle() && !Property->HasAnyPropertyFlags(CPF_EditConst) && (!IsViewEditable || IsViewEditable());
}

FPropertyAccess::Result FPropertyHandleImpl::GetValueAsFormattedString(FString& OutValue) const
{
	UObject* Live = Object.Get();
	if (!Live || !Property)
	{
		return FPropertyAccess::Fail;
	}
	OutValue.Reset();
	Property->ExportText_InContainer(0, OutValue, Live, nullptr, Live, 0);
	return FPropertyAccess::Success;
}

FPropertyAccess::Result FPropertyHandleImpl::SetValueFromFormattedString(const FString& InValue)
{
	UObject* Live = Object.Get();
	if (!Live || !Property || !IsEditable())
	{
		return FPropertyAccess::Fail;
	}
	if (FEditorHookSlots::PropertyEdit.IsBound() && !FEditorHookSlots::PropertyEdit.Execute(Live, Property, GetPropertyPath()))
	{
		return FPropertyAccess::Fail;
	}
	// The new value is parsed aside first, so text that does not parse changes nothing either.
	TArray<uint8> NewValue;
	NewValue.SetNumZeroed(Property->GetSize());
	Property->InitializeValue(NewValue.GetData());
	const TCHAR* End = Property->ImportText_Direct(*InValue, NewValue.GetData(), Live, 0);
	if (!End)
	{
		Property->DestroyValue(NewValue.GetData());
		return FPropertyAccess::Fail;
	}
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Edit ") + GetPropertyPath()));
		Live->Modify();
		Live->PreEditChange(Property);
		Property->CopyCompleteValue(Property->ContainerPtrToValuePtr<void>(Live), NewValue.GetData());
		Property->DestroyValue(NewValue.GetData());
		const UObject* const Edited[] = {Live};
		FPropertyChangedEvent Event(Property, EPropertyChangeType::ValueSet, TArrayView<const UObject* const>(Edited, 1));
		Live->PostEditChangeProperty(Event);
	}
	Live->MarkPackageDirty();
	OnChanged.ExecuteIfBound();
	ValueSet.Broadcast();
	return FPropertyAccess::Success;
}
