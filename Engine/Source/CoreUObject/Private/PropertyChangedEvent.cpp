/*
 * Answers which property and which member property an edit concerns, with NAME_None for an unset
 * pointer, and in editor builds broadcasts an object's edit to the delegate's listeners.
 */
#include "UObject/PropertyChangedEvent.h"
#include "UObject/Object.h"
#include "UObject/UnrealType.h"
#include "UObject/GarbageCollection.h"

FName FPropertyChangedEvent::GetPropertyName() const
{
	return Property ? Property->GetFName() : NAME_None;
}

FName FPropertyChangedEvent::GetMemberPropertyName() const
{
	return MemberProperty ? MemberProperty->GetFName() : NAME_None;
}

#if WITH_EDITOR
void UObject::PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent)
{
	FCoreUObjectDelegates::OnObjectPropertyChanged.Broadcast(this, PropertyChangedEvent);
}
#endif
