#pragma once

#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

// A test with an empty content folder of its own (Folder/<test name>, under the working folder),
// mounted as Root for the test's lifetime.
class FMountedContentTest : public ::testing::Test
{
protected:
	FMountedContentTest(const TCHAR* InRoot, const TCHAR* InFolder)
		: Root(InRoot)
		, Folder(InFolder)
	{
	}

	void SetUp() override
	{
		Content = FPaths::ConvertRelativePathToFull(Folder + TEXT("/") + FString(::testing::UnitTest::GetInstance()->current_test_info()->name()));
		IFileManager::Get().DeleteDirectory(*Content, false, true);
		IFileManager::Get().MakeDirectory(*Content, true);
		FPackageName::RegisterMountPoint(Root, Content);
	}

	void TearDown() override { FPackageName::UnRegisterMountPoint(Root, Content); }

	// Removes a package and everything in it from memory; false when it was not loaded.
	static bool UnloadPackage(const TCHAR* Name)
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

	FString Root;
	FString Folder;
	FString Content;
};
