/*
 * Records the state of the process when a scope is made and restores the chosen parts when it
 * ends. The constructor notes package names, listens for module loads and reads the clock; the
 * destructor unloads modules, then discards and collects new packages, then resets the clock. Each
 * part runs only if its flag was given.
 */
#include "TestScope.h"

#include "HAL/PlatformTime.h"
#include "Modules/ModuleManager.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

namespace
{
	// A package the scope discards: made while it lived, under its root; without a root, any but the
	// script packages, which a native module may make on first use.
	bool IsDiscarded(const UPackage* Package, const FString& Root)
	{
		// Tested before the root, so even a root matching the transient package cannot discard it.
		if (Package == GetTransientPackage())
		{
			return false;
		}
		const FString Name = Package->GetName();
		// The root is a plain prefix, so its last slash matters: "/Game/" covers "/Game/Made" but
		// not "/GameOther/Made".
		return Root.IsEmpty() ? !Name.StartsWith(TEXT("/Script/")) : Name.StartsWith(Root);
	}
}

void DiscardPackageWhole(UPackage* Package)
{
	TArray<UObject*> Inner;
	GetObjectsWithOuter(Package, Inner, true);
	for (UObject* Object : Inner)
	{
		// Being rooted would keep the object through the collection, so that hold is released
		// before it is marked.
		Object->RemoveFromRoot();
		Object->ClearFlags(RF_Standalone);
		Object->MarkAsGarbage();
	}
	Package->RemoveFromRoot();
	Package->SetDirtyFlag(false);
	Package->MarkAsGarbage();
}

FTestScope::FTestScope(ETestScope InWhat, const TCHAR* InPackageRoot)
	: What(InWhat)
	, PackageRoot(InPackageRoot)
{
	if (EnumHasAnyFlags(What, ETestScope::Packages))
	{
		for (TObjectIterator<UPackage> It; It; ++It)
		{
			// Names are kept rather than pointers, which could go stale if a package is collected
			// meanwhile. A package remade under a recorded name therefore counts as old and stays.
			PackagesBefore.Add((*It)->GetFName());
		}
	}
	if (EnumHasAnyFlags(What, ETestScope::Modules))
	{
		// The lambda holds this scope's address, so the destructor has to remove it.
		ModulesChanged = FModuleManager::Get().OnModulesChanged().AddLambda([this](FName Module, EModuleChangeReason Reason) {
			if (Reason == EModuleChangeReason::ModuleLoaded)
			{
				LoadedModules.Add(Module);
			}
		});
	}
	if (EnumHasAnyFlags(What, ETestScope::Clock))
	{
		Cycles = FPlatformTime::Cycles64();
		UtcTicks = FPlatformTime::UtcTicks();
	}
}

FTestScope::~FTestScope()
{
	if (EnumHasAnyFlags(What, ETestScope::Modules))
	{
		FModuleManager& Manager = FModuleManager::Get();
		Manager.OnModulesChanged().Remove(ModulesChanged);
		// Walks backwards: if A loaded and then B, B is unloaded first, while A is still there.
		for (int32 Index = LoadedModules.Num() - 1; Index >= 0; --Index)
		{
			Manager.UnloadModule(LoadedModules[Index]);
		}
	}
	if (EnumHasAnyFlags(What, ETestScope::Packages))
	{
		for (TObjectIterator<UPackage> It; It; ++It)
		{
			UPackage* Package = *It;
			if (!PackagesBefore.Contains(Package->GetFName()) && IsDiscarded(Package, PackageRoot))
			{
				DiscardPackageWhole(Package);
			}
		}
		// The loop only marks objects; one collection afterwards frees them all.
		CollectGarbage();
	}
	// Only a virtual clock can be set back; under the real clock this step is skipped.
	if (EnumHasAnyFlags(What, ETestScope::Clock) && !FPlatformTime::IsUsingRealClock())
	{
		FPlatformTime::SetVirtualCycles(Cycles);
		FPlatformTime::SetVirtualUtcTicks(UtcTicks);
	}
}
