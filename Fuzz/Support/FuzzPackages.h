#pragma once

#include "CoreMinimal.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

// Removes a loaded package and everything in it from memory, so the next input loads it afresh.
inline void FuzzUnloadPackage(const TCHAR* Name)
{
	UPackage* Package = FindPackage(nullptr, Name);
	if (!Package)
	{
		return;
	}
	TArray<UObject*> Inner;
	GetObjectsWithOuter(Package, Inner, true);
	for (UObject* Object : Inner)
	{
		Object->ClearFlags(RF_Standalone);
		Object->MarkAsGarbage();
	}
	Package->MarkAsGarbage();
	CollectGarbage();
}
