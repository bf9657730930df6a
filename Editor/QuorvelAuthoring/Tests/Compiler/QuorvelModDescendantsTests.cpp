/*
 * Checks how content folders and changed package files are handed to the asset registry, and which
 * Blueprints count as descendants of types the contract opens to Mods. The scan tests write small
 * dummy files under a /Game folder of their own, run the scan with a recording registry and
 * compare the file lists it was asked to read. Expected files come from the engine's own package
 * lookup where spelling matters. The change check remembers files between calls for the whole
 * process, so the order of the calls within a test matters and each test needs new folder names.
 * The last test reads no files and works on Blueprint classes built in memory.
 */
#include "Compiler/QuorvelModDescendants.h"
#include "QuorvelAuthoringTestTypes.h"
#include "QuorvelCompilerTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "BlueprintClassBuilder.h"
#include "HAL/FileManager.h"
#include "Misc/DateTime.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/PackageName.h"
#include "QuorvelContract.h"
#include "QuorvelTypes.h"

namespace
{
	// The engine's registry, with the scans and rescans of files asked of it recorded instead.
	class FRecordingRegistry : public IAssetRegistry
	{
	public:
		// Kept and not passed on: the dummy files are not real packages, and the tests need only
		// the list that was asked for.
		void ScanModifiedAssetFiles(const TArray<FString>& InFilePaths) override { Rescans.Add(InFilePaths); }
		// The flag is kept beside the paths because one test checks that no forced rescan is asked
		// for.
		void ScanFilesSynchronous(const TArray<FString>& InFilePaths, bool bForceRescan) override { FileScans.Add({InFilePaths, bForceRescan}); }

		// From here on calls go straight to the engine's registry, so code under test that queries
		// assets gets real answers.
		void ScanPathsSynchronous(const TArray<FString>& InPaths, bool bForceRescan) override { Inner().ScanPathsSynchronous(InPaths, bForceRescan); }
		void SearchAllAssets(bool bSynchronousSearch) override { Inner().SearchAllAssets(bSynchronousSearch); }
		bool IsLoadingAssets() const override { return Inner().IsLoadingAssets(); }
		bool GetAssetsByPath(FName Path, TArray<FAssetData>& Out, bool bRecursive, bool bOnDisk) const override { return Inner().GetAssetsByPath(Path, Out, bRecursive, bOnDisk); }
		bool GetAssetsByPackageName(FName Name, TArray<FAssetData>& Out, bool bOnDisk) const override { return Inner().GetAssetsByPackageName(Name, Out, bOnDisk); }
		bool GetAssetsByClass(FName Class, TArray<FAssetData>& Out, bool bSub) const override { return Inner().GetAssetsByClass(Class, Out, bSub); }
		bool GetAssets(const FARFilter& Filter, TArray<FAssetData>& Out) const override { return Inner().GetAssets(Filter, Out); }
		FAssetData GetAssetByObjectPath(FName Path, bool bOnDisk) const override { return Inner().GetAssetByObjectPath(Path, bOnDisk); }
		bool GetDependencies(const FAssetIdentifier& Id, TArray<FAssetDependency>& Out, UE::AssetRegistry::EDependencyCategory Category) const override
		{
			return Inner().GetDependencies(Id, Out, Category);
		}
		bool GetDependencies(FName Name, TArray<FName>& Out) const override { return Inner().GetDependencies(Name, Out); }
		void AddEditorOnlyDependencyForTesting(FName Name, FName DependsOn) override { Inner().AddEditorOnlyDependencyForTesting(Name, DependsOn); }
		void AssetCreated(UObject* NewAsset) override { Inner().AssetCreated(NewAsset); }
		FInMemoryAssetCreatedEvent& OnInMemoryAssetCreated() override { return Inner().OnInMemoryAssetCreated(); }
		FAssetAddedEvent& OnAssetAdded() override { return Inner().OnAssetAdded(); }

		// One entry for each call, so Num() counts the requests and the inner array holds the
		// files of one request.
		TArray<TArray<FString>> Rescans;
		TArray<TPair<TArray<FString>, bool>> FileScans;

	private:
		static IAssetRegistry& Inner() { return IAssetRegistry::Get(); }
	};

	// Describes a live object. For a Blueprint BP_Through this gives the package
	// /QV_Hello/Types/BP_Through and the object path /QV_Hello/Types/BP_Through.BP_Through; fields
	// other than these three keep their defaults.
	FAssetData AssetOf(const UObject* Object)
	{
		FAssetData Asset;
		Asset.ObjectPath = FName(*Object->GetPathName());
		Asset.PackageName = FName(*Object->GetOutermost()->GetName());
		Asset.AssetName = Object->GetFName();
		return Asset;
	}

	// Describes a package by name alone, so it may also stand for one that has no file.
	// /Game/Scan/BP_First becomes the object path /Game/Scan/BP_First.BP_First.
	FAssetData PackageAsset(const FString& PackageName)
	{
		FAssetData Asset;
		Asset.PackageName = FName(*PackageName);
		Asset.ObjectPath = FName(*(PackageName + TEXT(".") + FPackageName::GetShortName(PackageName)));
		return Asset;
	}

	// The two flags are separate because the collection needs both: the last test turns off one at
	// a time.
	FQuorvelTypeInfo TypeOf(const UClass* Class, bool bInherit, bool bDescendants)
	{
		FQuorvelTypeInfo Type;
		Type.ClassPath = FSoftClassPath(Class->GetPathName());
		Type.bAllowInheritance = bInherit;
		Type.bAllowModDescendants = bDescendants;
		return Type;
	}

	using QuorvelModDescendantsTest = FQuorvelProtectionFixture;
}

TEST_F(QuorvelModDescendantsTest, RescansOnlyChangedPackageFiles)
{
	// The change cache lives as long as the process: names of their own keep this test independent.
	const FString Unique = FGuid::NewGuid().ToString();
	const FString First = TEXT("/Game/Scan") + Unique + TEXT("/BP_First");
	const FString Second = TEXT("/Game/Scan") + Unique + TEXT("/BP_Second");
	FString FirstFile, SecondFile;
	// The pairs hold pointers so that the loop fills FirstFile and SecondFile themselves, which
	// the later steps compare and touch again.
	for (const TPair<const FString*, FString*> Entry : {TPair<const FString*, FString*>(&First, &FirstFile), TPair<const FString*, FString*>(&Second, &SecondFile)})
	{
		*Entry.Value = FPackageName::LongPackageNameToFilename(*Entry.Key, FPackageName::GetAssetPackageExtension());
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("package"), **Entry.Value));
		// A fixed date replaces the time of writing, so later steps decide exactly when a stamp
		// counts as changed, whatever the clock or the file system's precision.
		IFileManager::Get().SetTimeStamp(**Entry.Value, FDateTime(2030, 1, 1));
	}

	FRecordingRegistry Registry;
	// First is listed twice, as when a package holds several assets, and Absent has no file. Four
	// entries therefore give two files.
	const TArray<FAssetData> Assets = {PackageAsset(First), PackageAsset(First), PackageAsset(Second), PackageAsset(TEXT("/Game/Scan") + Unique + TEXT("/Absent"))};
	QuorvelCompiler::ScanChangedTypePackages(Registry, Assets);
	ASSERT_EQ(Registry.Rescans.Num(), 1);
	EXPECT_EQ(Registry.Rescans[0], TArray<FString>({FirstFile, SecondFile})) << "each file once, a package not on disk skipped";

	// Nothing changed since the first call, so no request is made at all, not even one with an
	// empty list.
	QuorvelCompiler::ScanChangedTypePackages(Registry, Assets);
	EXPECT_EQ(Registry.Rescans.Num(), 1) << "an unchanged workspace is not rescanned";

	IFileManager::Get().SetTimeStamp(*SecondFile, FDateTime(2030, 1, 2));
	QuorvelCompiler::ScanChangedTypePackages(Registry, Assets);
	ASSERT_EQ(Registry.Rescans.Num(), 2);
	EXPECT_EQ(Registry.Rescans[1], TArray<FString>({SecondFile})) << "a new time stamp with the same size rescans that file alone";

	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("package, longer"), *FirstFile));
	// Saving moved the stamp to the present, so it is put back to the old date. Only the size now
	// differs, from 7 characters to 15, and the size alone has to cause the rescan.
	IFileManager::Get().SetTimeStamp(*FirstFile, FDateTime(2030, 1, 1));
	QuorvelCompiler::ScanChangedTypePackages(Registry, Assets);
	ASSERT_EQ(Registry.Rescans.Num(), 3);
	EXPECT_EQ(Registry.Rescans[2], TArray<FString>({FirstFile})) << "a new size with the old time stamp rescans too";
}

// Package files are found as the engine finds them, though each folder is listed once: the one file
// of the package's short name in any letter case, none where two files share it, and folders told
// apart by their exact spelling.
TEST_F(QuorvelModDescendantsTest, FindsPackageFilesAsTheEngineDoes)
{
	// The change check remembers files across tests, so a new folder name makes every file here
	// unseen.
	const FString Root = TEXT("/Game/Files") + FGuid::NewGuid().ToString();
	const FString Folder = FPackageName::LongPackageNameToFilename(Root);
	// Lower and LOWER are two folders only on a file system that tells letter case apart. BP_Twice
	// exists as .uasset and as .umap, in different case, so its name is ambiguous.
	for (const TCHAR* File : {TEXT("Lower/bp_mixed.uasset"), TEXT("Lower/BP_Twice.uasset"), TEXT("Lower/bp_twice.umap"), TEXT("LOWER/BP_Other.uasset")})
	{
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("package"), *(Folder / File)));
	}
	TArray<FAssetData> Assets;
	TArray<FString> Found;
	for (const TCHAR* Package : {TEXT("/Lower/BP_Mixed"), TEXT("/Lower/BP_Twice"), TEXT("/LOWER/BP_Other"), TEXT("/Lower/BP_Other")})
	{
		Assets.Add(PackageAsset(Root + Package));
		FString File;
		// The engine's lookup supplies the expected file with its spelling on disk, so the test
		// follows the engine instead of repeating its rules.
		if (FPackageName::DoesPackageExist(Root + Package, &File))
		{
			Found.Add(File);
		}
	}
	// BP_Mixed is found as bp_mixed.uasset and BP_Other in LOWER; BP_Twice has two candidates and
	// Lower has no BP_Other, so two of the four packages remain.
	ASSERT_EQ(Found.Num(), 2) << "the engine finds the file in other case and the other folder's file";

	FRecordingRegistry Registry;
	QuorvelCompiler::ScanChangedTypePackages(Registry, Assets);
	ASSERT_EQ(Registry.Rescans.Num(), 1);
	// The comparison includes the order: files come in the order of the assets that named them.
	EXPECT_EQ(Registry.Rescans[0], Found);
}

// One listing of a content folder serves both: the registry is asked to read the package files of
// the folder and the folders below it, sorted, as its own scan of the path reads them; the change
// check finds the same files as without the listing, also those of folders outside it.
TEST_F(QuorvelModDescendantsTest, OneListingServesTheScanAndTheChangeCheck)
{
	const FString Unique = FGuid::NewGuid().ToString();
	const FString Root = TEXT("/Game/Listed") + Unique;
	const FString Folder = FPackageName::LongPackageNameToFilename(Root);
	// The files are written in unsorted order and include a text file, so neither the sorting nor
	// the choice by extension can pass by chance.
	for (const TCHAR* File : {TEXT("Sub/Map.umap"), TEXT("BP_Top.uasset"), TEXT("Sub/notes.txt"), TEXT("Sub/Deeper/DA_Low.uasset")})
	{
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("package"), *(Folder / File)));
	}
	// This package lies beside the listed root, not below it, so the listing has no entry for its
	// folder.
	const FString Elsewhere = TEXT("/Game/Other") + Unique + TEXT("/BP_Override");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("package"), *FPackageName::LongPackageNameToFilename(Elsewhere, FPackageName::GetAssetPackageExtension())));

	FRecordingRegistry Registry;
	QuorvelCompiler::FPackageFileListing Listing;
	// Fills Listing as well as asking for the scan; the change check below receives the same
	// object.
	QuorvelCompiler::ScanContentPath(Registry, Root, Listing);
	ASSERT_EQ(Registry.FileScans.Num(), 1);
	// The order is that of whole paths, so BP_Top comes before everything in Sub, and Sub/Deeper
	// before Sub/Map. notes.txt is left out.
	EXPECT_EQ(Registry.FileScans[0].Key, TArray<FString>({Folder / TEXT("BP_Top.uasset"), Folder / TEXT("Sub/Deeper/DA_Low.uasset"), Folder / TEXT("Sub/Map.umap")}));
	EXPECT_FALSE(Registry.FileScans[0].Value) << "files read already are not read again";

	TArray<FAssetData> Assets;
	TArray<FString> Found;
	// The order differs from the sorted listing, with Elsewhere in the middle, so the result must
	// follow the assets. Sub/Absent lies in a listed folder but has no file.
	for (const FString& Package : {Root + TEXT("/BP_Top"), Root + TEXT("/Sub/Absent"), Elsewhere, Root + TEXT("/Sub/Deeper/DA_Low"), Root + TEXT("/Sub/Map")})
	{
		Assets.Add(PackageAsset(Package));
		FString File;
		if (FPackageName::DoesPackageExist(Package, &File))
		{
			Found.Add(File);
		}
	}
	// Guards the expectation itself: of five packages only Sub/Absent may be missing.
	ASSERT_EQ(Found.Num(), 4);
	QuorvelCompiler::ScanChangedTypePackages(Registry, Assets, &Listing);
	ASSERT_EQ(Registry.Rescans.Num(), 1);
	EXPECT_EQ(Registry.Rescans[0], Found);
}

TEST_F(QuorvelModDescendantsTest, CollectsBlueprintsOfTypesOpenToModDescendants)
{
	UClass* Base = UQuorvelRuleTestBase::StaticClass();
	UClass* Child = UQuorvelRuleTestChild::StaticClass();
	// At first only Base is declared, with both flags on. Child is undeclared, so a Blueprint
	// below it is judged by Base.
	Contract->Types.Add(TypeOf(Base, true, true));

	// This class is the parent of BP_Through but is neither declared in the contract nor listed
	// among the assets, so the search has to walk past it to reach Base.
	FBlueprintClassBuilder Intermediate(TEXT("/QV_Hello/Types/BP_Between"), Base);
	Intermediate.Finish();
	FBlueprintClassBuilder Through(TEXT("/QV_Hello/Types/BP_Through"), Intermediate.Class);
	Through.Finish();
	FBlueprintClassBuilder Closed(TEXT("/QV_Hello/Types/BP_Closed"), Child);
	Closed.Finish();
	FBlueprintClassBuilder Orphan(TEXT("/QV_Hello/Types/BP_Orphan"), Base);
	Orphan.Finish();
	// A Blueprint whose parent is gone has no class chain to judge; it has to be skipped, as do
	// the data asset and the empty entry in Assets.
	Orphan.Blueprint->ParentClass = nullptr;
	UObject* NotBlueprint = MakeAsset<UQuorvelStateTestAsset>(TEXT("/QV_Hello/Types/Data"), TEXT("Data"));

	const TArray<FAssetData> Assets = {AssetOf(Through.Blueprint), AssetOf(Closed.Blueprint), AssetOf(Orphan.Blueprint), AssetOf(NotBlueprint), FAssetData()};
	TSet<FString> Packages;
	QuorvelCompiler::CollectContractTypesOfClasses(Assets, *Contract, Packages);
	EXPECT_EQ(Packages.Array(), TArray<FString>({TEXT("/QV_Hello/Types/BP_Through"), TEXT("/QV_Hello/Types/BP_Closed")}))
		<< "an undeclared intermediate class is passed over";

	struct FCase
	{
		const char* Name;
		bool bInherit, bDescendants;
	};
	// Each case turns off one flag of Child while Base keeps both, so either flag alone must be
	// enough to close it.
	for (const FCase& Case : {FCase{"no descendants", true, false}, FCase{"no inheritance", false, true}})
	{
		// BP_Closed now meets Child before Base and drops out, though Base would still allow it.
		// BP_Through does not descend from Child and stays.
		Contract->Types.Insert(TypeOf(Child, Case.bInherit, Case.bDescendants), 0);
		Packages.Reset();
		QuorvelCompiler::CollectContractTypesOfClasses(Assets, *Contract, Packages);
		EXPECT_EQ(Packages.Array(), TArray<FString>({TEXT("/QV_Hello/Types/BP_Through")})) << Case.Name << ": the nearest declared type decides";
		// Takes out the entry put at index 0, so the next case starts again with Base alone.
		Contract->Types.RemoveAt(0);
	}
}
