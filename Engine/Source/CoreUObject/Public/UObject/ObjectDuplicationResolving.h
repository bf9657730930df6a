#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "UObject/ObjectMacros.h"

class UObject;

// Duplicates as StaticDuplicateObject does, and in the same walk over the copies' references
// replaces each reference to an object that is neither copied nor inside DestOuter's package by
// ResolveOutside's answer (the answer may be the object itself). OutCopies, when given, receives
// every copy, the top one first. FlagMask keeps the sources' flags as StaticDuplicateObject's does.
COREUOBJECT_API UObject* StaticDuplicateObjectResolving(const UObject* SourceObject, UObject* DestOuter, FName DestName,
	TFunctionRef<UObject*(UObject*)> ResolveOutside, TArray<UObject*>* OutCopies = nullptr, EObjectFlags FlagMask = RF_AllFlags);
