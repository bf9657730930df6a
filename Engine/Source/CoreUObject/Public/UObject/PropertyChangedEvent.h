#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"

class FProperty;
class UObject;

// How a property was changed in the editor.
namespace EPropertyChangeType
{
	enum Type : uint32
	{
		Unspecified = 1 << 0,
		ArrayAdd = 1 << 1,
		ArrayRemove = 1 << 2,
		ArrayClear = 1 << 3,
		ValueSet = 1 << 4,
		Duplicate = 1 << 5,
		Interactive = 1 << 6,
		Redirected = 1 << 7,
		ArrayMove = 1 << 8,
	};
}

// Describes one edit: the property that changed and, for a change inside a struct or container,
// the outermost member property that holds it.
struct FPropertyChangedEvent
{
	explicit FPropertyChangedEvent(FProperty* InProperty, EPropertyChangeType::Type InChangeType = EPropertyChangeType::Unspecified,
		TArrayView<const UObject* const> InObjects = TArrayView<const UObject* const>())
		: Property(InProperty), MemberProperty(InProperty), ChangeType(InChangeType), Objects(InObjects)
	{
	}

	void SetActiveMemberProperty(FProperty* InMemberProperty) { MemberProperty = InMemberProperty; }
	FName GetPropertyName() const;
	FName GetMemberPropertyName() const;
	int32 GetNumObjectsBeingEdited() const { return Objects.Num(); }
	const UObject* GetObjectBeingEdited(int32 Index) const { return Objects.IsValidIndex(Index) ? Objects[Index] : nullptr; }

	FProperty* Property;
	FProperty* MemberProperty;
	EPropertyChangeType::Type ChangeType;

private:
	TArrayView<const UObject* const> Objects;
};
