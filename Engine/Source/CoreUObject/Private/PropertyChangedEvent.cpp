#include "UObject/PropertyChangedEvent.h"
#include "UObject/Object.h"
#include "UObject/UnrealType.h"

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
	(void)PropertyChangedEvent;
}
#endif
