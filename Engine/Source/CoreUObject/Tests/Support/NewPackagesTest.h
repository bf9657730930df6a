#pragma once

#include "CoreMinimal.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

#include <gtest/gtest.h>

// Discards Package whole, rooted and standalone objects included: an object left inside would keep
// the package it was discarded with, and a later test making an object of its name would find it.
// The garbage goes at the next collection.
inline void DiscardPackageWhole(UPackage* Package)
{
	TArray<UObject*> Inner;
	GetObjectsWithOuter(Package, Inner, true);
	for (UObject* Object : Inner)
	{
		Object->RemoveFromRoot();
		Object->ClearFlags(RF_Standalone);
		Object->MarkAsGarbage();
	}
	Package->RemoveFromRoot();
	Package->SetDirtyFlag(false);
	Package->MarkAsGarbage();
}

// A test whose new packages go with it: the packages outside "/Script/" made while it ran are
// discarded whole at its end, so a later test, or the same test run again, may make objects of
// those names again.
class FNewPackagesTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Before.Reset();
		for (TObjectIterator<UPackage> It; It; ++It)
		{
			Before.Add((*It)->GetFName());
		}
	}

	void TearDown() override
	{
		for (TObjectIterator<UPackage> It; It; ++It)
		{
			UPackage* Package = *It;
			if (Before.Contains(Package->GetFName()) || Package->GetName().StartsWith(TEXT("/Script/")) || Package == GetTransientPackage())
			{
				continue;
			}
			DiscardPackageWhole(Package);
		}
		CollectGarbage();
		Before.Reset();
	}

private:
	TSet<FName> Before;
};
