#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class UObject;

// Duplicates as StaticDuplicateObject does, and in the same walk over the copies' references
// replaces each reference to an object that is neither copied nor inside DestOuter's package by
// ResolveOutside's answer (the answer may be the object itself). OutCopies, when given, receives
// every copy, the top one first.
COREUOBJECT_API UObject* StaticDuplicateObjectResolving(const UObject* SourceObject, UObject* DestOuter, FName DestName,
	TFunctionRef<UObject*(UObject*)> ResolveOutside, TArray<UObject*>* OutCopies = nullptr);
