#include "MountedContentTest.h"
#include "ReflectionTestTypes.h"

#include "Misc/FileHelper.h"
#include "UObject/PackageLoaders.h"

#include <gtest/gtest.h>

namespace
{
	class PackageLoaders : public FMountedContentTest
	{
	public:
		PackageLoaders()
			: FMountedContentTest(TEXT("/LdrTest/"), TEXT("PackageLoadersContent"))
		{
		}

	protected:
		static FString FileOf(const TCHAR* Name) { return FPackageName::LongPackageNameToFilename(Name, FPackageName::GetAssetPackageExtension()); }

		// Saves a package holding one asset with IntValue = Value; returns the asset.
		static UTestObject* SaveAsset(const TCHAR* Name, int32 Value)
		{
			UPackage* Package = CreatePackage(Name);
			UTestObject* Asset = NewObject<UTestObject>(Package, *FPackageName::GetShortName(Name), EObjectFlags(RF_Public | RF_Standalone));
			Asset->IntValue = Value;
			EXPECT_TRUE(UPackage::SavePackage(Package, Asset, EObjectFlags(RF_Public | RF_Standalone), *FileOf(Name)));
			return Asset;
		}

		static UTestObject* AssetOf(UPackage* Package) { return FindObject<UTestObject>(Package, *FPackageName::GetShortName(Package->GetName())); }
	};
}

// A detached package keeps its objects and edits; its file can be replaced and the next load by
// name reads the new file and is attached to it again.
TEST_F(PackageLoaders, DetachedPackageKeepsItsObjectsWhileItsFileIsReplaced)
{
	SaveAsset(TEXT("/LdrTest/Swap"), 1);
	TArray<uint8> First;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(First, *FileOf(TEXT("/LdrTest/Swap"))));
	ASSERT_TRUE(UnloadPackage(TEXT("/LdrTest/Swap")));
	SaveAsset(TEXT("/LdrTest/Swap"), 2);
	ASSERT_TRUE(UnloadPackage(TEXT("/LdrTest/Swap")));

	UPackage* Loaded = LoadPackage(nullptr, TEXT("/LdrTest/Swap"), LOAD_Quiet);
	ASSERT_NE(Loaded, nullptr);
	EXPECT_TRUE(IsAttachedToFile(Loaded));
	EXPECT_EQ(Loaded->GetLoadedPath(), FileOf(TEXT("/LdrTest/Swap")));
	AssetOf(Loaded)->IntValue = 3;
	Loaded->SetDirtyFlag(true);

	ResetLoaders(AssetOf(Loaded));
	EXPECT_FALSE(IsAttachedToFile(Loaded));
	EXPECT_TRUE(Loaded->GetLoadedPath().IsEmpty());
	ASSERT_EQ(FindPackage(nullptr, TEXT("/LdrTest/Swap")), Loaded);
	EXPECT_EQ(AssetOf(Loaded)->IntValue, 3) << "the in-memory edit stays";
	EXPECT_TRUE(Loaded->IsDirty());

	ASSERT_TRUE(FFileHelper::SaveArrayToFile(First, *FileOf(TEXT("/LdrTest/Swap"))));
	EXPECT_EQ(AssetOf(Loaded)->IntValue, 3);
	ASSERT_TRUE(UnloadPackage(TEXT("/LdrTest/Swap")));
	UPackage* Reloaded = LoadPackage(nullptr, TEXT("/LdrTest/Swap"), LOAD_Quiet);
	ASSERT_NE(Reloaded, nullptr);
	EXPECT_EQ(AssetOf(Reloaded)->IntValue, 1) << "the replaced file is read";
	EXPECT_TRUE(IsAttachedToFile(Reloaded));
	ASSERT_TRUE(UnloadPackage(TEXT("/LdrTest/Swap")));
}

// Null detaches every package; a package that never had a file is left as it is; a save attaches.
TEST_F(PackageLoaders, NullDetachesEveryPackageAndASaveAttachesAgain)
{
	UTestObject* A = SaveAsset(TEXT("/LdrTest/A"), 1);
	UTestObject* B = SaveAsset(TEXT("/LdrTest/B"), 2);
	UPackage* Fresh = CreatePackage(TEXT("/LdrTest/Fresh"));
	EXPECT_FALSE(IsAttachedToFile(Fresh));
	EXPECT_FALSE(IsAttachedToFile(nullptr));

	ResetLoaders(nullptr);
	EXPECT_FALSE(IsAttachedToFile(A->GetOutermost()));
	EXPECT_FALSE(IsAttachedToFile(B->GetOutermost()));
	EXPECT_FALSE(IsAttachedToFile(Fresh));
	EXPECT_EQ(B->IntValue, 2);

	ASSERT_TRUE(UPackage::SavePackage(A->GetOutermost(), A, EObjectFlags(RF_Public | RF_Standalone), *FileOf(TEXT("/LdrTest/A"))));
	EXPECT_TRUE(IsAttachedToFile(A->GetOutermost()));
	// The empty package goes with the first collection.
	UnloadPackage(TEXT("/LdrTest/Fresh"));
	ASSERT_TRUE(UnloadPackage(TEXT("/LdrTest/A")));
	ASSERT_TRUE(UnloadPackage(TEXT("/LdrTest/B")));
}
