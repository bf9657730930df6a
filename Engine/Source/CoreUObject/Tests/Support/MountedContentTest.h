#pragma once

#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "PackageRoundTrip.h"
#include "TestScope.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"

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

	// The packages the test made or loaded under Root go with it, so a later test may make objects
	// of their names again.
	void TearDown() override
	{
		for (TObjectIterator<UPackage> It; It; ++It)
		{
			if ((*It)->GetName().StartsWith(Root))
			{
				DiscardPackageWhole(*It);
			}
		}
		CollectGarbage();
		FPackageName::UnRegisterMountPoint(Root, Content);
	}

	FString Root;
	FString Folder;
	FString Content;
};
