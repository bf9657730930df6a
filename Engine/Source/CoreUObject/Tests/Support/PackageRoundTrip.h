#pragma once

#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "Misc/PackageName.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtr.h"

#include <gtest/gtest.h>

// Removes a package and everything in it from memory; false when it was not loaded.
inline bool UnloadPackage(const TCHAR* Name)
{
	UPackage* Package = FindPackage(nullptr, Name);
	if (Package == nullptr)
	{
		return false;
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
	return true;
}

// Saves Package, with Asset as its main object, to its file under its mount point, removes it and
// everything in it from memory and loads it again, so that what the test finds afterwards was read
// from the file. Pointers into the old package are stale afterwards. Null, with the failed step
// added to the test's failures, when saving fails, an object of the old package outlives the
// collection, or loading fails.
inline UPackage* SaveUnloadAndLoad(UPackage* Package, UObject* Asset)
{
	const FString Name = Package->GetName();
	const FString File = FPackageName::LongPackageNameToFilename(Name, FPackageName::GetAssetPackageExtension());
	if (!UPackage::SavePackage(Package, Asset, RF_Standalone, *File))
	{
		ADD_FAILURE() << "saving " << TCHAR_TO_UTF8(*Name) << " failed";
		return nullptr;
	}
	TArray<UObject*> Inner;
	GetObjectsWithOuter(Package, Inner, true);
	TArray<TWeakObjectPtr<UObject>> Old;
	for (UObject* Object : Inner)
	{
		Old.Add(Object);
	}
	Old.Add(Package);
	UnloadPackage(*Name);
	for (const TWeakObjectPtr<UObject>& Object : Old)
	{
		// Garbage that the collection kept counts too.
		if (Object.IsValid(true))
		{
			ADD_FAILURE() << TCHAR_TO_UTF8(*Object.Get(true)->GetPathName()) << " outlived the unloading of its package";
			return nullptr;
		}
	}
	UPackage* Loaded = LoadPackage(nullptr, *Name, LOAD_None);
	if (Loaded == nullptr)
	{
		ADD_FAILURE() << "loading " << TCHAR_TO_UTF8(*Name) << " again failed";
	}
	return Loaded;
}
