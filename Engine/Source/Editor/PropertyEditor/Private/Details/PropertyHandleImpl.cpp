/*
 * Reads and writes one property of one object as text. A write checks editability, parses into a
 * scratch buffer, and then copies the result into the object inside a transaction, with the
 * engine's change notifications around the copy. Edits to the class defaults of a Blueprint are
 * also stored in its variable description. Listeners hear of a change after the transaction scope
 * has closed.
 */
#include "Details/PropertyHandleImpl.h"

#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "Internationalization/Text.h"
#include "ScopedTransaction.h"
#include "UObject/Object.h"
#include "UObject/UnrealType.h"

namespace
{
	// The class defaults of a Blueprint show its own variables, whose defaults the Blueprint keeps:
	// the value written there is the default the next compile gives the new class.
	void KeepBlueprintVariableDefault(const UObject& Defaults, const FProperty& Property)
	{
		// Variable stays null for ordinary instances and for defaults of native classes, so edits
		// to those leave here without touching a Blueprint.
		UBlueprint* Blueprint = Defaults.HasAnyFlags(RF_ClassDefaultObject) ? Cast<UBlueprint>(Defaults.GetClass()->ClassGeneratedBy) : nullptr;
		FBPVariableDescription* Variable = Blueprint ? Blueprint->FindVariable(Property.GetFName()) : nullptr;
		if (!Variable)
		{
			return;
		}
		Blueprint->Modify();
		// Looked up again so that no pointer into the variable list is held across Modify.
		Variable = Blueprint->FindVariable(Property.GetFName());
		Variable->DefaultValue.Reset();
		Property.ExportText_InContainer(0, Variable->DefaultValue, &Defaults, nullptr, const_cast<UObject*>(&Defaults), 0);
	}
}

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

// The order matters: validity comes first because the later tests dereference Property. An empty
// view function or an unbound slot does not forbid editing. Nothing is cached, so the answer can
// change between calls.
bool FPropertyHandleImpl::IsEditable() const
{
	// The editor's edit slot decides too, so a property it refuses shows read-only.
	return IsValidHandle() && !Property->HasAnyPropertyFlags(CPF_EditConst) && (!IsViewEditable || IsViewEditable())
		&& (!FEditorHookSlots::PropertyEdit.IsBound() || FEditorHookSlots::PropertyEdit.Execute(Object.Get(), Property, GetPropertyPath()));
}

FPropertyAccess::Result FPropertyHandleImpl::GetValueAsFormattedString(FString& OutValue) const
{
	// On failure OutValue keeps its old content, because it is reset after this check.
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
	// The new value is parsed aside first, so text that does not parse changes nothing either.
	TArray<uint8> NewValue;
	NewValue.SetNumZeroed(Property->GetSize());
	Property->InitializeValue(NewValue.GetData());
	const TCHAR* End = Property->ImportText_Direct(*InValue, NewValue.GetData(), Live, 0);
	if (!End)
	{
		// InitializeValue may have built strings or arrays in the raw bytes, so both this path and
		// the successful one must destroy the value exactly once.
		Property->DestroyValue(NewValue.GetData());
		return FPropertyAccess::Fail;
	}
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Edit ") + GetPropertyPath()));
		// Modify has to come before the copy, so that the transaction records the old value for
		// undo.
		Live->Modify();
		Live->PreEditChange(Property);
		Property->CopyCompleteValue(Property->ContainerPtrToValuePtr<void>(Live), NewValue.GetData());
		Property->DestroyValue(NewValue.GetData());
		// Runs after the copy, since it exports the value now stored in the object.
		KeepBlueprintVariableDefault(*Live, *Property);
		const UObject* const Edited[] = {Live};
		FPropertyChangedEvent Event(Property, EPropertyChangeType::ValueSet, TArrayView<const UObject* const>(Edited, 1));
		Live->PostEditChangeProperty(Event);
	}
	Live->MarkPackageDirty();
	// The owner's single delegate runs before the view's listeners.
	OnChanged.ExecuteIfBound();
	ValueSet.Broadcast();
	return FPropertyAccess::Success;
}
