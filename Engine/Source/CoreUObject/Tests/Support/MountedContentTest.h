#pragma once

#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "PackageRoundTrip.h"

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

	FString Root;
	FString Folder;
	FString Content;
};
