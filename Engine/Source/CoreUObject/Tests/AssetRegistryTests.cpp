/*
 * Saves three small packages under a temporary mount point, scans them, and checks what the
 * registry answers by path, class, object path and dependency. The helper saves each package and
 * then drops it from memory, so that the scan has to find it on disk. An asset that exists only in
 * memory is announced separately, to tell the two sources apart. The steps build on each other:
 * packages are saved before the scan, and the load check comes after the queries.
 */
#include "ReflectionTestTypes.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

#include "TestStrings.h"

#include <gtest/gtest.h>

namespace
{
	// Sorted, so that comparisons do not depend on the order in which the registry returns assets.
	TArray<std::string> Paths(const TArray<FAssetData>& Assets)
	{
		TArray<std::string> Result;
		for (const FAssetData& Asset : Assets)
		{
			Result.Add(Utf8(Asset.ObjectPath.ToString()));
		}
		Result.Sort();
		return Result;
	}

	// Saves a package holding one asset and forgets it in memory.
	void SaveAndUnload(const TCHAR* PackageName, UClass* Class, TFunctionRef<void(UTestObject*)> Fill)
	{
		UPackage* Package = CreatePackage(PackageName);
		// The asset takes the package's short name, so /Reg/Shared/Target holds
		// /Reg/Shared/Target.Target. Class has to derive from UTestObject for the cast to hold.
		UTestObject* Asset = static_cast<UTestObject*>(StaticConstructObject(Class, Package, FName(*FPackageName::GetShortName(PackageName)), RF_Public));
		Fill(Asset);
		// A failed assertion returns from this helper only, not from the test that called it.
		ASSERT_TRUE(UPackage::SavePackage(Package, Asset, RF_Public, *FPackageName::LongPackageNameToFilename(PackageName, TEXT(".uasset"))));
		// Asset and package are both marked, so references to them do not keep them alive through
		// the collection.
		Asset->MarkAsGarbage();
		Package->MarkAsGarbage();
		CollectGarbage();
	}
}

TEST(AssetRegistry, QueriesSeeOnDiskAndInMemoryAssetsAndDependencyCategories)
{
	const FString Content = FPaths::ConvertRelativePathToFull(TEXT("AssetRegistryContent"));
	// Removes files left by an earlier run, which would otherwise add to the count of scanned
	// assets.
	IFileManager::Get().DeleteDirectory(*Content, false, true);
	FPackageName::RegisterMountPoint(TEXT("/Reg/"), Content);

	SaveAndUnload(TEXT("/Reg/Shared/Target"), UTestObject::StaticClass(), [](UTestObject*) {});
	SaveAndUnload(TEXT("/Reg/Shared/EditorTarget"), UTestObject::StaticClass(), [](UTestObject*) {});
	// Loaded only after both saves, since each save ends with a collection. Nothing collects
	// between here and the callback that stores these pointers.
	UPackage* TargetPackage = LoadPackage(nullptr, TEXT("/Reg/Shared/Target"));
	UPackage* EditorPackage = LoadPackage(nullptr, TEXT("/Reg/Shared/EditorTarget"));
	ASSERT_NE(TargetPackage, nullptr);
	ASSERT_NE(EditorPackage, nullptr);
	UObject* Target = FindObject<UObject>(TargetPackage, TEXT("Target"));
	UObject* EditorTarget = FindObject<UObject>(EditorPackage, TEXT("EditorTarget"));
	SaveAndUnload(TEXT("/Reg/Dir/Sub/Derived"), UTestDerived::StaticClass(), [Target, EditorTarget](UTestObject* Asset)
		{
			Asset->ObjectRef = Target;
			// This reference sits in an editor-only subobject, so the dependency it causes is
			// expected without the Game property.
			UTestEditorOnly* EditorData = NewObject<UTestEditorOnly>(Asset, TEXT("EditorData"));
			EditorData->ObjectRef = EditorTarget;
		});

	IAssetRegistry& Registry = IAssetRegistry::Get();
	TArray<FAssetData> Added;
	// Subscribed before the scan, so the three saved assets are counted. The lambda writes to a
	// local and is removed before the test ends.
	FDelegateHandle AddedHandle = Registry.OnAssetAdded().AddLambda([&Added](const FAssetData& Data) { Added.Add(Data); });
	Registry.ScanPathsSynchronous({TEXT("/Reg")}, true);
	EXPECT_EQ(Added.Num(), 3);

	UPackage* MemoryPackage = CreatePackage(TEXT("/Reg/Dir/InMemory"));
	UTestObject* InMemory = NewObject<UTestObject>(MemoryPackage, TEXT("InMemory"), RF_Public);
	int32 Created = 0;
	FDelegateHandle CreatedHandle = Registry.OnInMemoryAssetCreated().AddLambda([&Created](UObject*) { ++Created; });
	Registry.AssetCreated(InMemory);
	Registry.OnInMemoryAssetCreated().Remove(CreatedHandle);
	// Announced again with the handler gone, so Created must stay at 1.
	Registry.AssetCreated(InMemory);
	Registry.OnAssetAdded().Remove(AddedHandle);
	EXPECT_EQ(Created, 1);

	TArray<FAssetData> Assets;
	// The first flag includes subfolders and the second, when given, leaves out assets that are
	// only in memory.
	Registry.GetAssetsByPath(TEXT("/Reg/Dir"), Assets, true);
	EXPECT_EQ(Paths(Assets), TArray<std::string>({"/Reg/Dir/InMemory.InMemory", "/Reg/Dir/Sub/Derived.Derived"}));
	Assets.Reset();
	Registry.GetAssetsByPath(TEXT("/Reg/Dir"), Assets, true, true);
	EXPECT_EQ(Paths(Assets), TArray<std::string>({"/Reg/Dir/Sub/Derived.Derived"})) << "on disk only";
	Assets.Reset();
	Registry.GetAssetsByPath(TEXT("/Reg/Dir"), Assets, false);
	EXPECT_EQ(Paths(Assets), TArray<std::string>({"/Reg/Dir/InMemory.InMemory"})) << "not recursive";

	Assets.Reset();
	// Class queries are not confined to /Reg, so the results are checked for members and not as an
	// exact list. This one includes subclasses; the next asks for the short class name without
	// them.
	Registry.GetAssetsByClass(TEXT("/Script/CoreUObjectTests.TestObject"), Assets, true);
	TArray<std::string> ByClass = Paths(Assets);
	EXPECT_TRUE(ByClass.Contains("/Reg/Dir/Sub/Derived.Derived"));
	EXPECT_TRUE(ByClass.Contains("/Reg/Shared/Target.Target"));
	Assets.Reset();
	Registry.GetAssetsByClass(TEXT("TestDerived"), Assets, false);
	EXPECT_TRUE(Paths(Assets).Contains("/Reg/Dir/Sub/Derived.Derived"));
	EXPECT_FALSE(Paths(Assets).Contains("/Reg/Shared/Target.Target"));

	const FAssetData Derived = Registry.GetAssetByObjectPath(TEXT("/Reg/Dir/Sub/Derived.Derived"));
	ASSERT_TRUE(Derived.IsValid());
	EXPECT_EQ(Utf8(Derived.PackagePath.ToString()), "/Reg/Dir/Sub");
	EXPECT_EQ(Utf8(Derived.AssetClass.ToString()), "TestDerived");
	EXPECT_EQ(Utf8(Derived.GetExportTextName()), "/Script/CoreUObjectTests.TestDerived'/Reg/Dir/Sub/Derived.Derived'");
	EXPECT_FALSE(Derived.IsAssetLoaded());
	// GetAsset loads the package on demand, so the check before it must see the asset unloaded.
	EXPECT_NE(Derived.GetAsset(), nullptr);
	EXPECT_TRUE(Derived.IsAssetLoaded());

	Registry.AddEditorOnlyDependencyForTesting(TEXT("/Reg/Dir/Sub/Derived"), TEXT("/Reg/Injected"));
	TArray<FAssetDependency> Dependencies;
	ASSERT_TRUE(Registry.GetDependencies(FAssetIdentifier(TEXT("/Reg/Dir/Sub/Derived")), Dependencies));
	// Stops the test on a wrong count, which keeps the indexed loop below in range.
	ASSERT_EQ(Dependencies.Num(), 3);
	struct FCase
	{
		const char* Package;
		bool bGame;
	};
	// Matched by position. The injected dependency comes last and is hard, but not a game
	// dependency.
	const FCase Cases[] = {{"/Reg/Shared/EditorTarget", false}, {"/Reg/Shared/Target", true}, {"/Reg/Injected", false}};
	for (int32 Index = 0; Index < 3; ++Index)
	{
		EXPECT_EQ(Utf8(Dependencies[Index].AssetId.PackageName.ToString()), Cases[Index].Package);
		EXPECT_EQ(EnumHasAnyFlags(Dependencies[Index].Properties, UE::AssetRegistry::EDependencyProperty::Game), Cases[Index].bGame) << Cases[Index].Package;
		EXPECT_TRUE(EnumHasAnyFlags(Dependencies[Index].Properties, UE::AssetRegistry::EDependencyProperty::Hard)) << Cases[Index].Package;
	}
	FPackageName::UnRegisterMountPoint(TEXT("/Reg/"), Content);
}
