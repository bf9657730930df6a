#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphPin.h"
#include "UObject/UnrealType.h"

// The property a pin type makes: a variable of the generated class, a parameter or a local of a
// generated function. Arrays, sets and maps of the single-value types are containers of that
// type. Null for a type the compiler cannot lay out (wildcards, exec, a struct pin without its
// struct, a map whose value type cannot be laid out).
namespace KismetPinTypes
{
	FProperty* CreateProperty(UStruct* Owner, FName Name, const FEdGraphPinType& Type, EPropertyFlags Flags);
}
