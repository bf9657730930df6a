/*
 * Records each edit notice as text, so a test can check their order and the value Count had at the
 * later one.
 */
#include "Reflected/DetailsTestTypes.h"

#include "UObject/UnrealType.h"

void UDetailsTestObject::PreEditChange(FProperty* Property)
{
	Notices.Add(TEXT("pre:") + Property->GetName());
}

void UDetailsTestObject::PostEditChangeProperty(FPropertyChangedEvent& Event)
{
	Notices.Add(TEXT("post:") + Event.GetPropertyName().ToString() + TEXT("=") + FString::FromInt(Count));
	UObject::PostEditChangeProperty(Event);
}
