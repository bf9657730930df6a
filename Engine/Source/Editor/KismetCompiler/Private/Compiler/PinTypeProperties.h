#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphPin.h"
#include "UObject/UnrealType.h"

// The property a pin type makes: a variable of the generated class, a parameter or a local of a
// generated function. Null for a type the compiler cannot lay out (containers, wildcards, exec).
namespace KismetPinTypes
{
	FProperty* CreateProperty(UStruct* Owner, FName Name, const FEdGraphPinType& Type, EPropertyFlags Flags);
}
