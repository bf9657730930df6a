/*
 * Runs the asset registry against small content folders and objects made in memory, and compares
 * what its queries list with expected paths. Tests that need files mount a folder under a root of
 * their own, save or write packages there, force a scan and then query; the others only create
 * objects. The registry and the object table are shared by the whole process, so each test keeps
 * to its own root, such as "/RegMem" or "/RegOrd", and most queries are narrowed to it. Objects
 * that must be seen from disk are marked as garbage and collected before the scan, since a live
 * object would also be listed from memory.
 */
#include "MountedContentTest.h"
#include "PackageFileBytes.h"
#include "ReflectionTestTypes.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

// An asset with tags of its own and one from a searchable property.
class UTaggedAsset : public UTestObject
{
	// The class is registered in this script package without its U prefix, which gives the path
	// "/Script/AssetRegistryTests.TaggedAsset" that the class queries below use.
	DECLARE_CLASS(UTaggedAsset, UTestObject, CLASS_Native, "/Script/AssetRegistryTests")
public:
	// Becomes a tag only through the flag that RegisterTaggedAsset gives its property.
	int32 Rank = 0;
	void GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const override
	{
		// The base call collects the tags of searchable properties, Rank among them; without it
		// Label would be the only tag.
		Super::GetAssetRegistryTags(OutTags);
		OutTags.Add(FAssetRegistryTag(TEXT("Label"), StringValue, FAssetRegistryTag::TT_Alphabetical));
	}
};

// Adds no member, so an asset of this class carries the same two tags as its parent's, and only
// its class tells exact queries from subclass queries.
class UTaggedAssetChild : public UTaggedAsset
{
	DECLARE_CLASS(UTaggedAssetChild, UTaggedAsset, CLASS_Native, "/Script/AssetRegistryTests")
};

namespace
{
	// Describes Rank to the class by hand, with its offset in the object.
	// CPF_AssetRegistrySearchable is what turns the value into a tag.
	void RegisterTaggedAsset(UClass* Class)
	{
		UE::CoreUObject::Private::AddProperty<int32>(Class, TEXT("Rank"), STRUCT_OFFSET(UTaggedAsset, Rank), CPF_AssetRegistrySearchable);
	}
}

// The child passes no registration function because it has no property to add; Rank is inherited.
IMPLEMENT_CLASS(UTaggedAsset, &RegisterTaggedAsset)
IMPLEMENT_CLASS(UTaggedAssetChild, nullptr)

namespace
{
	// Sorts the object paths, so a comparison does not depend on the order in which the registry
	// lists assets. Duplicates are kept and would make the comparison fail. The test of listing
	// order must not use this helper.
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
		// The asset takes the last part of the package name: "/Reg/Shared/Target" holds "Target",
		// so its object path is "/Reg/Shared/Target.Target". Class must be UTestObject or derive
		// from it, because the cast below is unchecked.
		UPackage* Package = CreatePackage(PackageName);
		UTestObject* Asset = static_cast<UTestObject*>(StaticConstructObject(Class, Package, FName(*FPackageName::GetShortName(PackageName)), RF_Public));
		Fill(Asset);
		// A failed assertion returns from this helper only; the calling test goes on.
		ASSERT_TRUE(UPackage::SavePackage(Package, Asset, RF_Public, *FPackageName::LongPackageNameToFilename(PackageName, TEXT(".uasset"))));
		// Both the asset and its package have to go, so that later lookups are answered from the
		// file and IsAssetLoaded starts out false.
		Asset->MarkAsGarbage();
		Package->MarkAsGarbage();
		CollectGarbage();
	}
}

TEST(AssetRegistry, QueriesSeeOnDiskAndInMemoryAssetsAndDependencyCategories)
{
	const FString Content = FPaths::ConvertRelativePathToFull(TEXT("AssetRegistryContent"));
	// Files left by an earlier run would add to the number of scanned assets checked below. A
	// missing folder is no error here.
	IFileManager::Get().DeleteDirectory(*Content, false, true);
	FPackageName::RegisterMountPoint(TEXT("/Reg/"), Content);

	SaveAndUnload(TEXT("/Reg/Shared/Target"), UTestObject::StaticClass(), [](UTestObject*) {});
	SaveAndUnload(TEXT("/Reg/Shared/EditorTarget"), UTestObject::StaticClass(), [](UTestObject*) {});
	// The targets were unloaded after saving, so they are loaded again to give the next asset live
	// objects to refer to. Saving that asset then records these references as package
	// dependencies.
	UPackage* TargetPackage = LoadPackage(nullptr, TEXT("/Reg/Shared/Target"));
	UPackage* EditorPackage = LoadPackage(nullptr, TEXT("/Reg/Shared/EditorTarget"));
	ASSERT_NE(TargetPackage, nullptr);
	ASSERT_NE(EditorPackage, nullptr);
	UObject* Target = FindObject<UObject>(TargetPackage, TEXT("Target"));
	UObject* EditorTarget = FindObject<UObject>(EditorPackage, TEXT("EditorTarget"));
	SaveAndUnload(TEXT("/Reg/Dir/Sub/Derived"), UTestDerived::StaticClass(), [Target, EditorTarget](UTestObject* Asset)
		{
			Asset->ObjectRef = Target;
			// The second target is referred to only from an editor-only sub-object. That makes its
			// dependency editor-only, while the direct reference to Target counts for the game
			// too.
			UTestEditorOnly* EditorData = NewObject<UTestEditorOnly>(Asset, TEXT("EditorData"));
			EditorData->ObjectRef = EditorTarget;
		});

	IAssetRegistry& Registry = IAssetRegistry::Get();
	TArray<FAssetData> Added;
	// The lambda holds a reference to the local array, so the handle must be removed before the
	// test ends; the registry lives longer than the array.
	FDelegateHandle AddedHandle = Registry.OnAssetAdded().AddLambda([&Added](const FAssetData& Data) { Added.Add(Data); });
	Registry.ScanPathsSynchronous({TEXT("/Reg")}, true);
	// One event for each saved file: Target, EditorTarget and Derived. The first two are announced
	// although they are loaded at this point.
	EXPECT_EQ(Added.Num(), 3);

	// This package is never saved. It lies under the mounted root, so queries by path should find
	// its asset next to those on disk.
	UPackage* MemoryPackage = CreatePackage(TEXT("/Reg/Dir/InMemory"));
	UTestObject* InMemory = NewObject<UTestObject>(MemoryPackage, TEXT("InMemory"), RF_Public);
	int32 Created = 0;
	FDelegateHandle CreatedHandle = Registry.OnInMemoryAssetCreated().AddLambda([&Created](UObject*) { ++Created; });
	Registry.AssetCreated(InMemory);
	// The second AssetCreated call comes after the handler is removed, so a count of 1 shows both
	// that the event fires and that removal works.
	Registry.OnInMemoryAssetCreated().Remove(CreatedHandle);
	Registry.AssetCreated(InMemory);
	Registry.OnAssetAdded().Remove(AddedHandle);
	EXPECT_EQ(Created, 1);

	TArray<FAssetData> Assets;
	Registry.GetAssetsByPath(TEXT("/Reg/Dir"), Assets, true);
	EXPECT_EQ(Paths(Assets), TArray<std::string>({"/Reg/Dir/InMemory.InMemory", "/Reg/Dir/Sub/Derived.Derived"}));
	Assets.Reset();
	// The last argument leaves out objects that exist only in memory, so InMemory drops out and
	// the saved Derived stays.
	Registry.GetAssetsByPath(TEXT("/Reg/Dir"), Assets, true, true);
	EXPECT_EQ(Paths(Assets), TArray<std::string>({"/Reg/Dir/Sub/Derived.Derived"})) << "on disk only";
	Assets.Reset();
	// Derived lies one folder deeper, in "/Reg/Dir/Sub", so only InMemory is directly in
	// "/Reg/Dir".
	Registry.GetAssetsByPath(TEXT("/Reg/Dir"), Assets, false);
	EXPECT_EQ(Paths(Assets), TArray<std::string>({"/Reg/Dir/InMemory.InMemory"})) << "not recursive";

	Assets.Reset();
	// Class queries are not limited to a folder and may list objects made elsewhere, hence the
	// checks with Contains instead of a comparison of whole lists. Derived is found here through
	// its parent class.
	Registry.GetAssetsByClass(TEXT("/Script/CoreUObjectTests.TestObject"), Assets, true);
	TArray<std::string> ByClass = Paths(Assets);
	EXPECT_TRUE(ByClass.Contains("/Reg/Dir/Sub/Derived.Derived"));
	EXPECT_TRUE(ByClass.Contains("/Reg/Shared/Target.Target"));
	Assets.Reset();
	// The short class name is accepted as well as the path. Without subclasses, Target is left out
	// because its own class is the parent.
	Registry.GetAssetsByClass(TEXT("TestDerived"), Assets, false);
	EXPECT_TRUE(Paths(Assets).Contains("/Reg/Dir/Sub/Derived.Derived"));
	EXPECT_FALSE(Paths(Assets).Contains("/Reg/Shared/Target.Target"));

	const FAssetData Derived = Registry.GetAssetByObjectPath(TEXT("/Reg/Dir/Sub/Derived.Derived"));
	ASSERT_TRUE(Derived.IsValid());
	EXPECT_EQ(Utf8(Derived.PackagePath.ToString()), "/Reg/Dir/Sub");
	EXPECT_EQ(Utf8(Derived.AssetClass.ToString()), "TestDerived");
	EXPECT_EQ(Utf8(Derived.GetExportTextName()), "/Script/CoreUObjectTests.TestDerived'/Reg/Dir/Sub/Derived.Derived'");
	// Has to be checked before GetAsset, which loads the package and so changes the answer.
	EXPECT_FALSE(Derived.IsAssetLoaded());
	EXPECT_NE(Derived.GetAsset(), nullptr);
	EXPECT_TRUE(Derived.IsAssetLoaded());

	// No package of this name is made here; the edge alone is enough for it to be listed as a
	// dependency.
	Registry.AddEditorOnlyDependencyForTesting(TEXT("/Reg/Dir/Sub/Derived"), TEXT("/Reg/Injected"));
	TArray<FAssetDependency> Dependencies;
	ASSERT_TRUE(Registry.GetDependencies(FAssetIdentifier(TEXT("/Reg/Dir/Sub/Derived")), Dependencies));
	// The saved package also depends on the script package of its objects' native class.
	ASSERT_EQ(Dependencies.Num(), 4);
	struct FCase
	{
		const char* Package;
		bool bGame;
	};
	// Four edges are expected: the two saved references, the injected one and the script package.
	// All are hard, but only Target and the script package carry the Game flag.
	const FCase Cases[] = {{"/Reg/Shared/EditorTarget", false}, {"/Reg/Shared/Target", true}, {"/Reg/Injected", false}, {"/Script/CoreUObjectTests", true}};
	for (const FCase& Case : Cases)
	{
		// The order of the dependencies is not part of the check, so each is looked up by name.
		// The assertion that follows stops the test before a null result is dereferenced.
		const FAssetDependency* Found = Dependencies.FindByPredicate([&Case](const FAssetDependency& Dependency) { return Utf8(Dependency.AssetId.PackageName.ToString()) == Case.Package; });
		ASSERT_NE(Found, nullptr) << Case.Package;
		EXPECT_EQ(EnumHasAnyFlags(Found->Properties, UE::AssetRegistry::EDependencyProperty::Game), Case.bGame) << Case.Package;
		EXPECT_TRUE(EnumHasAnyFlags(Found->Properties, UE::AssetRegistry::EDependencyProperty::Hard)) << Case.Package;
	}
	FPackageName::UnRegisterMountPoint(TEXT("/Reg/"), Content);
}

TEST(AssetRegistry, InMemoryPathQueriesIgnoreCaseAndMatchWholeFolders)
{
	// The names are chosen to trip a plain text comparison: "/RegMem/Dirt" begins with
	// "/RegMem/Dir" but is another folder, and "/RegMem/D" is a package directly in the root.
	const TCHAR* Packages[] = {TEXT("/RegMem/Dir/A"), TEXT("/RegMem/Dirt/B"), TEXT("/RegMem/Dir/Sub/C"), TEXT("/RegMem/D")};
	for (const TCHAR* Package : Packages)
	{
		NewObject<UTaggedAsset>(CreatePackage(Package), FName(*FPackageName::GetShortName(Package)), RF_Public);
	}
	struct FCase
	{
		const TCHAR* Path;
		bool bRecursive;
		TArray<std::string> Expected;
	};
	// "/RegMem/Di" is a text prefix of both Dir and Dirt yet names no folder, so it must list
	// nothing even when recursive. The lower and upper case paths must give the same assets as the
	// exact spelling, and the results keep the case of the packages.
	const FCase Cases[] = {
		{TEXT("/regmem/DIR"), false, {"/RegMem/Dir/A.A"}},
		{TEXT("/regmem/DIR"), true, {"/RegMem/Dir/A.A", "/RegMem/Dir/Sub/C.C"}},
		{TEXT("/RegMem/Di"), true, {}},
		{TEXT("/RegMem"), false, {"/RegMem/D.D"}},
		{TEXT("/RegMem"), true, {"/RegMem/D.D", "/RegMem/Dir/A.A", "/RegMem/Dir/Sub/C.C", "/RegMem/Dirt/B.B"}},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FAssetData> Assets;
		IAssetRegistry::Get().GetAssetsByPath(Case.Path, Assets, Case.bRecursive);
		EXPECT_EQ(Paths(Assets), Case.Expected) << Utf8(Case.Path) << (Case.bRecursive ? " recursive" : "");
	}

	TArray<FAssetData> Assets;
	IAssetRegistry::Get().GetAssetsByPath(TEXT("/RegMem/Dir/Sub"), Assets);
	ASSERT_EQ(Assets.Num(), 1);
	const FAssetData& C = Assets[0];
	EXPECT_EQ(Utf8(C.PackageName.ToString()), "/RegMem/Dir/Sub/C");
	EXPECT_EQ(Utf8(C.PackagePath.ToString()), "/RegMem/Dir/Sub");
	EXPECT_EQ(Utf8(C.AssetName.ToString()), "C");
	EXPECT_EQ(Utf8(C.AssetClass.ToString()), "TaggedAsset");
	EXPECT_EQ(Utf8(C.AssetClassPath), "/Script/AssetRegistryTests.TaggedAsset");
	// GetAssetRegistryTags adds Label whatever its value, so it is present although StringValue
	// was not set here.
	EXPECT_TRUE(C.TagsAndValues.Contains(TEXT("Label")));
	// Goes from the record to the object and back to a new record. Equality compares the object
	// path and the class only, not the tags.
	EXPECT_TRUE(C == FAssetData(C.GetAsset()));
}

// Packages made out of their folders' order, sub-objects, garbage, objects saved in a package of
// another folder: a query by path lists each object saved in a package in or under the path, in
// the object table's order, whatever the order of the folders.
TEST(AssetRegistry, InMemoryPathQueriesListWhatThePackagesHoldInObjectOrder)
{
	// Creates a package and, in it, an asset named after the last part of the package name. The
	// pointers are kept because the expected order is worked out from the objects themselves.
	const auto Make = [](const TCHAR* PackageName, EObjectFlags Flags)
	{
		return NewObject<UTaggedAsset>(CreatePackage(PackageName), FName(*FPackageName::GetShortName(PackageName)), Flags);
	};
	UTaggedAsset* First = Make(TEXT("/RegOrd/B/First"), RF_Public);
	UTaggedAsset* Second = Make(TEXT("/RegOrd/A/Second"), RF_Public);
	UTaggedAsset* Third = Make(TEXT("/RegOrd/B/Third"), RF_Public);
	// Public, but inside Third and without an external package, so no query may list it.
	NewObject<UTaggedAsset>(Third, TEXT("Inner"), RF_Public);
	UTaggedAsset* Prefix = Make(TEXT("/RegOrd/AB/Prefix"), RF_Public);
	// Neither this object nor the next may appear: the first is not public, the second is garbage
	// even if it has not been collected yet.
	Make(TEXT("/RegOrd/A/Private"), RF_NoFlags);
	Make(TEXT("/RegOrd/A/Dropped"), RF_Public)->MarkAsGarbage();
	// Saved in a package of the path from a package outside it, and the reverse.
	UTaggedAsset* Host = Make(TEXT("/RegOther/Host"), RF_Public);
	// Not public and not at the top of a package, yet it is listed, because an external package
	// makes it an object saved on its own. Its path still follows its outer: a query of
	// "/RegOrd/A" lists "/RegOther/Host.Host:SavedIn".
	UTaggedAsset* SavedIn = NewObject<UTaggedAsset>(Host, TEXT("SavedIn"), RF_NoFlags);
	SavedIn->SetExternalPackage(CreatePackage(TEXT("/RegOrd/A/External")));
	// The reverse case: its path starts with "/RegOrd/A/Leaving", but it is found only under
	// "/RegOther", where its external package is.
	UTaggedAsset* SavedOut = Make(TEXT("/RegOrd/A/Leaving"), RF_Public);
	SavedOut->SetExternalPackage(CreatePackage(TEXT("/RegOther/Elsewhere")));

	// In the object table's order.
	const auto Expected = [](TArray<UObject*> Objects)
	{
		// Sorts by index in the object table and not by order of creation, since a new object may
		// take the slot of one collected earlier.
		Objects.Sort([](const UObject& A, const UObject& B) { return A.GetUniqueID() < B.GetUniqueID(); });
		TArray<std::string> Result;
		for (const UObject* Object : Objects)
		{
			Result.Add(Utf8(Object->GetPathName()));
		}
		return Result;
	};
	struct FCase
	{
		TArray<const TCHAR*> Paths;
		bool bRecursive;
		TArray<std::string> Expected;
	};
	// The row with "/RegOrd/B" and "/RegOrd" has overlapping paths: First and Third match both but
	// must be listed once. The row with B and AB names the folders against the order of their
	// objects, which must not change the result. In the rows for A, Prefix stays out because
	// "/RegOrd/AB" is another folder.
	const FCase Cases[] = {
		{{TEXT("/RegOrd")}, true, Expected({First, Second, Third, Prefix, SavedIn})},
		{{TEXT("/regord/a")}, false, Expected({Second, SavedIn})},
		{{TEXT("/RegOrd/A")}, true, Expected({Second, SavedIn})},
		{{TEXT("/RegOrd/B"), TEXT("/RegOrd")}, true, Expected({First, Second, Third, Prefix, SavedIn})},
		{{TEXT("/RegOrd/B"), TEXT("/RegOrd/AB")}, false, Expected({First, Third, Prefix})},
		{{TEXT("/RegOther")}, true, Expected({Host, SavedOut})},
	};
	for (const FCase& Case : Cases)
	{
		FARFilter Filter;
		for (const TCHAR* Path : Case.Paths)
		{
			Filter.PackagePaths.Add(FName(Path));
		}
		Filter.bRecursivePaths = Case.bRecursive;
		TArray<FAssetData> Assets;
		IAssetRegistry::Get().GetAssets(Filter, Assets);
		// Keeps the order the registry returned, because that order is what this test compares.
		TArray<std::string> Listed;
		for (const FAssetData& Asset : Assets)
		{
			Listed.Add(Utf8(Asset.ObjectPath.ToString()));
		}
		EXPECT_EQ(Listed, Case.Expected) << Utf8(Case.Paths[0]) << (Case.bRecursive ? " recursive" : "");
	}
	// Ends the link to the external packages, so that the objects count again as part of their
	// outers' packages once the test is over.
	SavedIn->SetExternalPackage(nullptr);
	SavedOut->SetExternalPackage(nullptr);
}

// Objects of a class and its subclass made in turns, and objects of a matching class that are not
// listed (not public, or inside another asset): each object is judged by its own class and listing.
TEST(AssetRegistry, InMemoryClassQueriesJudgeEachObjectByItsOwnClass)
{
	// The two classes alternate, and C and F have a matching class but are not public. A verdict
	// reached for one object therefore cannot be carried over to the next of its class.
	const struct
	{
		const TCHAR* Package;
		bool bChild;
		EObjectFlags Flags;
	} Objects[] = {
		{TEXT("/RegMix/A"), false, RF_Public},
		{TEXT("/RegMix/B"), true, RF_Public},
		{TEXT("/RegMix/C"), false, RF_NoFlags},
		{TEXT("/RegMix/D"), false, RF_Public},
		{TEXT("/RegMix/Sub/E"), true, RF_Public},
		{TEXT("/RegMix/F"), true, RF_NoFlags},
	};
	// Makes two objects for each row, the asset and an Inner of the same class: twelve in all, of
	// which at most A, B, D and E may be listed.
	for (const auto& Object : Objects)
	{
		UClass* Class = Object.bChild ? UTaggedAssetChild::StaticClass() : UTaggedAsset::StaticClass();
		UObject* Made = NewObject<UObject>(CreatePackage(Object.Package), Class, FName(*FPackageName::GetShortName(Object.Package)), Object.Flags);
		// A public object of the same classes inside the asset: not an asset of its own.
		NewObject<UObject>(Made, Class, TEXT("Inner"), RF_Public);
	}
	struct FCase
	{
		const TCHAR* Class;
		bool bSubclasses;
		const TCHAR* Path;
		TArray<std::string> Expected;
	};
	// Class and path must both match. The parent class with subclasses gives A, B, D and E;
	// without them B and E drop out. In the last row the path narrows the child's two assets to E.
	const FCase Cases[] = {
		{TEXT("/Script/AssetRegistryTests.TaggedAsset"), true, TEXT("/RegMix"), {"/RegMix/A.A", "/RegMix/B.B", "/RegMix/D.D", "/RegMix/Sub/E.E"}},
		{TEXT("/Script/AssetRegistryTests.TaggedAsset"), false, TEXT("/RegMix"), {"/RegMix/A.A", "/RegMix/D.D"}},
		{TEXT("/Script/AssetRegistryTests.TaggedAssetChild"), false, TEXT("/RegMix"), {"/RegMix/B.B", "/RegMix/Sub/E.E"}},
		{TEXT("/Script/AssetRegistryTests.TaggedAssetChild"), false, TEXT("/RegMix/Sub"), {"/RegMix/Sub/E.E"}},
	};
	for (const FCase& Case : Cases)
	{
		FARFilter Filter;
		Filter.ClassNames.Add(FName(Case.Class));
		Filter.bRecursiveClasses = Case.bSubclasses;
		// Other tests make objects of these classes too; the path keeps them out, so the whole
		// list can be compared.
		Filter.PackagePaths.Add(FName(Case.Path));
		Filter.bRecursivePaths = true;
		TArray<FAssetData> Assets;
		IAssetRegistry::Get().GetAssets(Filter, Assets);
		EXPECT_EQ(Paths(Assets), Case.Expected) << Utf8(Case.Class) << (Case.bSubclasses ? " with subclasses in " : " in ") << Utf8(Case.Path);
	}
}

// Takes the tags of one asset before it is saved and again from its scanned file, and expects the
// same values. An asset that exists only in memory is the third case. The class queries at the end
// must combine the record from disk with the one from memory.
TEST(AssetRegistry, TagsScannedFromDiskAreThoseOfTheAssetInMemory)
{
	const FString Content = FPaths::ConvertRelativePathToFull(TEXT("AssetRegistryTagContent"));
	IFileManager::Get().DeleteDirectory(*Content, false, true);
	FPackageName::RegisterMountPoint(TEXT("/RegTags/"), Content);
	// The quotes, line break, comma and parentheses must all come back unchanged from the tag
	// stored in the file.
	const TCHAR* Label = TEXT("Says \"hi\"\nthen, (leaves)");
	UTaggedAssetChild* Saved = NewObject<UTaggedAssetChild>(CreatePackage(TEXT("/RegTags/OnDisk")), TEXT("OnDisk"), RF_Public);
	Saved->StringValue = Label;
	Saved->Rank = 7;
	// Copies names and strings out of the object, so the record remains usable after the object is
	// collected below.
	const FAssetData BeforeSave(Saved);
	ASSERT_TRUE(UPackage::SavePackage(Saved->GetOutermost(), Saved, RF_Public, *FPackageName::LongPackageNameToFilename(TEXT("/RegTags/OnDisk"), TEXT(".uasset"))));
	Saved->GetOutermost()->MarkAsGarbage();
	Saved->MarkAsGarbage();
	CollectGarbage();
	// Made after the collection because nothing refers to it; made earlier, it could have been
	// collected as well.
	UTaggedAsset* InMemory = NewObject<UTaggedAsset>(CreatePackage(TEXT("/RegTags/InMemory")), TEXT("InMemory"), RF_Public);
	InMemory->StringValue = TEXT("plain");

	IAssetRegistry& Registry = IAssetRegistry::Get();
	Registry.ScanPathsSynchronous({TEXT("/RegTags")}, true);
	// Asks for on-disk data only, so the tags compared below cannot come from an object in memory.
	const FAssetData OnDisk = Registry.GetAssetByObjectPath(TEXT("/RegTags/OnDisk.OnDisk"), true);
	ASSERT_TRUE(OnDisk.IsValid());
	EXPECT_FALSE(OnDisk.IsAssetLoaded());
	struct FCase
	{
		const char* Name;
		// One row binds this reference to a temporary record. Brace initialization of the
		// aggregate extends the temporary's life to that of the array; a constructor taking the
		// reference would not.
		const FAssetData& Data;
		const char* Label;
		const char* Rank;
	};
	const FCase Cases[] = {
		{"in memory before saving", BeforeSave, "Says \"hi\"\nthen, (leaves)", "7"},
		{"scanned from disk", OnDisk, "Says \"hi\"\nthen, (leaves)", "7"},
		{"in memory only", FAssetData(InMemory), "plain", "0"},
	};
	for (const FCase& Case : Cases)
	{
		FString Value;
		EXPECT_TRUE(Case.Data.GetTagValue(TEXT("Label"), Value)) << Case.Name;
		EXPECT_EQ(Utf8(Value), Case.Label) << Case.Name;
		EXPECT_TRUE(Case.Data.GetTagValue(TEXT("Rank"), Value)) << Case.Name;
		EXPECT_EQ(Utf8(Value), Case.Rank) << Case.Name;
		// Exactly Label and Rank: a tag that was lost, doubled under another name or added by the
		// scan would change the count.
		EXPECT_EQ(Case.Data.TagsAndValues.Num(), 2) << Case.Name;
	}

	TArray<FAssetData> Assets;
	// This query has no path, so the exact list also relies on objects of these classes from other
	// tests being gone, which the collection above sees to.
	Registry.GetAssetsByClass(TEXT("/Script/AssetRegistryTests.TaggedAsset"), Assets, true);
	EXPECT_EQ(Paths(Assets), TArray<std::string>({"/RegTags/InMemory.InMemory", "/RegTags/OnDisk.OnDisk"})) << "with subclasses";
	Assets.Reset();
	// The asset on disk is of the child class, so it drops out once subclasses are not searched.
	Registry.GetAssetsByClass(TEXT("/Script/AssetRegistryTests.TaggedAsset"), Assets, false);
	EXPECT_EQ(Paths(Assets), TArray<std::string>({"/RegTags/InMemory.InMemory"})) << "without subclasses";
	FPackageName::UnRegisterMountPoint(TEXT("/RegTags/"), Content);
}

namespace
{
	// Gives the test its mount root and content folder; the test writes its files under the
	// inherited Content path.
	class AssetRegistryNames : public FMountedContentTest
	{
	public:
		AssetRegistryNames()
			: FMountedContentTest(TEXT("/RegNames/"), TEXT("AssetRegistryNameContent"))
		{
		}
	};
}

// Package files whose names cannot all become names (longer than 1023 units) are skipped by the
// scan instead of stopping the process; the ordinary asset beside them is listed.
TEST_F(AssetRegistryNames, ScanSkipsAssetsWhoseNamesAreLongerThanAnyName)
{
	// Long is over the limit of 1023 by itself. Half is not, but the object path built from it is:
	// "/RegNames/" with 600 units, a dot and 600 more make 1211.
	const std::string Long(1100, 'N');
	const std::string Half(600, 'H');
	struct FCase
	{
		const char* File;
		std::string Body;
	};
	// Each row after Plain is too long in one place: package name, asset name, joined object path,
	// class path. The file names stay short, so only the names inside the files are at issue.
	const FCase Cases[] = {
		{"Plain", "Package \"/RegNames/Plain\"\nObject \"Plain\" \"/Script/CoreUObject.Object\" 00000001\nEnd\n"},
		{"LongPackage", "Package \"/RegNames/" + Long + "\"\nObject \"Asset\" \"/Script/CoreUObject.Object\" 00000001\nEnd\n"},
		{"LongAsset", "Package \"/RegNames/LongAsset\"\nObject \"" + Long + "\" \"/Script/CoreUObject.Object\" 00000001\nEnd\n"},
		{"LongObjectPath", "Package \"/RegNames/" + Half + "\"\nObject \"" + Half + "\" \"/Script/CoreUObject.Object\" 00000001\nEnd\n"},
		{"LongClass", "Package \"/RegNames/LongClass\"\nObject \"LongClass\" \"/Script/Game." + Long + "\" 00000001\nEnd\n"},
	};
	for (const FCase& Case : Cases)
	{
		const FString File = Content / (FString(UTF8_TO_TCHAR(Case.File)) + TEXT(".uasset"));
		// The packages are written as text because no object could be given such names and then
		// saved.
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(PackageFileBytes("TextPackage 1\n" + Case.Body), *File)) << Case.File;
	}

	IAssetRegistry& Registry = IAssetRegistry::Get();
	Registry.ScanPathsSynchronous({TEXT("/RegNames")}, true);
	TArray<FAssetData> Assets;
	// Reaching this query at all shows that the scan survived the long names; the list then shows
	// that it also read the ordinary file.
	Registry.GetAssetsByPath(TEXT("/RegNames"), Assets, true, true);
	EXPECT_EQ(Paths(Assets), TArray<std::string>({"/RegNames/Plain.Plain"}));
}

namespace
{
	class AssetRegistryDefaults : public FMountedContentTest
	{
	public:
		AssetRegistryDefaults()
			: FMountedContentTest(TEXT("/RegDefaults/"), TEXT("AssetRegistryDefaultsContent"))
		{
		}
	};
}

// A package file lists what memory lists as assets: a Blueprint's class default object, an
// archetype or a transient object stored at the top level of a package is no asset, however public.
TEST_F(AssetRegistryDefaults, ScanListsNoClassDefaultArchetypeOrTransientObject)
{
	// The number ending each Object line holds its flags. Default__BP_Thing_C, Template and
	// Scratch have the 1 of the plain asset plus one more bit (10, 20 or 40), and that bit alone
	// must exclude them. Hidden lacks the 1 and is left out for that reason.
	const std::string Body = "TextPackage 1\nPackage \"/RegDefaults/BP_Thing\"\n"
							 "Object \"BP_Thing\" \"/Script/CoreUObject.Object\" 00000001\n"
							 "Object \"Default__BP_Thing_C\" \"/RegDefaults/BP_Thing.BP_Thing_C\" 00000011\n"
							 "Object \"Template\" \"/Script/CoreUObject.Object\" 00000021\n"
							 "Object \"Scratch\" \"/Script/CoreUObject.Object\" 00000041\n"
							 "Object \"Hidden\" \"/Script/CoreUObject.Object\" 00000000\n"
							 "End\n";
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(PackageFileBytes(Body), *(Content / TEXT("BP_Thing.uasset"))));

	IAssetRegistry& Registry = IAssetRegistry::Get();
	Registry.ScanPathsSynchronous({TEXT("/RegDefaults")}, true);
	TArray<FAssetData> Assets;
	Registry.GetAssetsByPath(TEXT("/RegDefaults"), Assets, true, true);
	EXPECT_EQ(Paths(Assets), TArray<std::string>({"/RegDefaults/BP_Thing.BP_Thing"}));
	// The default object must be missing from lookups by object path too, not just from listings
	// of a folder. A lookup that finds nothing returns a record with no path, which IsValid
	// reports as false.
	EXPECT_FALSE(Registry.GetAssetByObjectPath(TEXT("/RegDefaults/BP_Thing.Default__BP_Thing_C"), true).IsValid());
}
