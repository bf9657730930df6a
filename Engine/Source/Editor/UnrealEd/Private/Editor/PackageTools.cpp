/*
 * Unloads and reloads packages as a unit, refusing when something outside them still needs their
 * contents. Both public functions end in Unload, which gathers the packages with their nested
 * objects into one set and has the finder look for a root-set entry or an outside reference. Only
 * a clean search lets it mark the set as garbage and collect. Reloading adds a load by name after
 * that, so the package pointers passed in must not be used afterwards.
 */
#include "PackageTools.h"

#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

namespace
{
	// The first reference from outside Inside to an object of Inside, as "<object> (referenced by
	// <referencer>)"; empty when there is none.
	class FOutsideReferenceFinder : public FReferenceCollector
	{
	public:
		explicit FOutsideReferenceFinder(const TSet<UObject*>& InInside)
			: Inside(InInside)
		{
		}

		FString Find()
		{
			// A rooted object survives collection without any referencer, so the scan below would
			// miss it.
			for (const UObject* Object : Inside)
			{
				if (Object->IsRooted())
				{
					return Object->GetPathName() + TEXT(" (in the root set)");
				}
			}
			// RF_NoFlags excludes nothing, so class default objects, which the iterator skips by
			// default, are searched as well.
			for (TObjectIterator<UObject> It(RF_NoFlags); It && Found.IsEmpty(); ++It)
			{
				UObject* Object = *It;
				if (!Inside.Contains(Object))
				{
					FReferenceCollectorArchive Ar(Object, *this);
					Object->Serialize(Ar);
				}
			}
			return Found;
		}

		void HandleObjectReference(UObject*& Object, const UObject* ReferencingObject) override
		{
			if (Found.IsEmpty() && Object && Inside.Contains(Object))
			{
				Found = Object->GetPathName() + TEXT(" (referenced by ") + (ReferencingObject ? ReferencingObject->GetPathName() : FString(TEXT("?"))) + TEXT(")");
			}
		}

	private:
		// Held by reference, so the set must outlive the finder.
		const TSet<UObject*>& Inside;
		FString Found;
	};

	// Unloads every package given; false with the reason, and nothing changed, when one is still referenced.
	bool Unload(const TArray<UPackage*>& Packages, FText& OutErrorMessage)
	{
		TSet<UObject*> Inside;
		for (UPackage* Package : Packages)
		{
			TArray<UObject*> Objects;
			GetObjectsWithOuter(Package, Objects, true);
			Inside.Add(Package);
			Inside.Append(Objects);
		}
		const FString Reference = FOutsideReferenceFinder(Inside).Find();
		if (!Reference.IsEmpty())
		{
			OutErrorMessage = FText::FromString(TEXT("The packages cannot be unloaded while still referenced: ") + Reference);
			return false;
		}
		for (UObject* Object : Inside)
		{
			// An editor collection keeps standalone objects even when nothing refers to them.
			Object->ClearFlags(RF_Standalone);
			Object->MarkAsGarbage();
		}
		CollectGarbage();
		return true;
	}
}

bool UPackageTools::UnloadPackages(const TArray<UPackage*>& Packages, FText& OutErrorMessage, bool bUnloadDirtyPackages, TArray<UPackage*>* OutKeptDirty)
{
	TArray<UPackage*> ToUnload;
	for (UPackage* Package : Packages)
	{
		if (!Package)
		{
			continue;
		}
		if (Package->IsDirty() && !bUnloadDirtyPackages)
		{
			if (OutKeptDirty)
			{
				OutKeptDirty->AddUnique(Package);
			}
			continue;
		}
		ToUnload.AddUnique(Package);
	}
	// Keeping dirty packages back is not a failure: when nothing is left to unload, the result is
	// true and no collection runs.
	return ToUnload.IsEmpty() || Unload(ToUnload, OutErrorMessage);
}

bool UPackageTools::ReloadPackages(const TArray<UPackage*>& Packages, TArray<UPackage*>& OutReloaded, FText& OutErrorMessage)
{
	OutReloaded.Reset();
	// The names are copied first because the package objects are gone once Unload succeeds.
	TArray<FString> Names;
	for (UPackage* Package : Packages)
	{
		checkf(Package, TEXT("ReloadPackages may only be called with packages"));
		Names.Add(Package->GetName());
	}
	if (!Unload(Packages, OutErrorMessage))
	{
		return false;
	}
	for (const FString& Name : Names)
	{
		UPackage* Reloaded = LoadPackage(nullptr, *Name, LOAD_NoWarn | LOAD_Quiet);
		if (!Reloaded)
		{
			// Unloading is already done here, so OutReloaded lists just the packages loaded before
			// this one.
			OutErrorMessage = FText::FromString(TEXT("The package cannot be loaded again: ") + Name);
			return false;
		}
		OutReloaded.Add(Reloaded);
	}
	return true;
}
