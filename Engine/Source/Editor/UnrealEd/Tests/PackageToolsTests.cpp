/*
 * Checks unloading and reloading of asset packages, and the editor-only flag of script packages.
 * The tests build small assets in memory, save some of them, and then look at what is still loaded
 * and which value it holds. Unloaded objects are looked up again by name, since old pointers to
 * them can no longer be used. A refusal because of references must leave everything as it was,
 * whereas a reload that finds no file has already dropped the package.
 */
#include "EditorTestFixture.h"
#include "Reflected/EditorTestTypes.h"

#include "Misc/PackageName.h"
#include "PackageTools.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	class PackageTools : public FEditorTestFixture
	{
	protected:
		// A package "/Game/<Name>" holding the asset <Name> with Value, saved to its file when asked.
		static UEditorTestObject* MakeAsset(const TCHAR* Name, int32 Value, bool bSave)
		{
			const FString PackageName = FString(TEXT("/Game/")) + Name;
			UPackage* Package = CreatePackage(*PackageName);
			UEditorTestObject* Asset = NewObject<UEditorTestObject>(Package, FName(Name), EObjectFlags(RF_Public | RF_Standalone));
			Asset->Value = Value;
			if (bSave)
			{
				// The file name is derived from the package name, so a later reload by name finds
				// this file. Setting Value before the save is what puts it on disk.
				EXPECT_TRUE(UPackage::SavePackage(Package, Asset, RF_Standalone,
					*FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension())));
			}
			return Asset;
		}

		// Searches memory only and loads nothing, so asking does not bring an unloaded package
		// back.
		static bool IsLoaded(const TCHAR* Name) { return FindPackage(nullptr, *(FString(TEXT("/Game/")) + Name)) != nullptr; }
	};
}

TEST_F(PackageTools, UnloadRemovesUnreferencedPackagesAndKeepsDirtyOnesWhenAsked)
{
	UEditorTestObject* Clean = MakeAsset(TEXT("Clean"), 1, true);
	UEditorTestObject* Dirty = MakeAsset(TEXT("Dirty"), 2, true);
	// Marked after the save, as saving clears the flag; the package has a file and still counts as
	// edited.
	Dirty->GetOutermost()->SetDirtyFlag(true);
	// An object inside the asset, to show that unloading takes nested objects along.
	NewObject<UEditorTestObject>(Clean, TEXT("Inner"));

	FText Error;
	TArray<UPackage*> Kept;
	// With false, dirty packages are skipped and reported in Kept. Skipping is no failure: the
	// call still returns true.
	ASSERT_TRUE(UPackageTools::UnloadPackages({Clean->GetOutermost(), Dirty->GetOutermost()}, Error, false, &Kept)) << Utf8(Error.ToString());
	EXPECT_FALSE(IsLoaded(TEXT("Clean")));
	EXPECT_EQ(FindObject<UObject>(nullptr, TEXT("/Game/Clean.Clean:Inner")), nullptr);
	ASSERT_TRUE(IsLoaded(TEXT("Dirty"))) << "an edited package is not dropped";
	EXPECT_EQ(Kept, (TArray<UPackage*>{Dirty->GetOutermost()}));
	EXPECT_EQ(Dirty->Value, 2);

	// With true, the dirty package is unloaded as well.
	ASSERT_TRUE(UPackageTools::UnloadPackages({Dirty->GetOutermost()}, Error, true)) << Utf8(Error.ToString());
	EXPECT_FALSE(IsLoaded(TEXT("Dirty")));
}

TEST_F(PackageTools, UnloadAndReloadRefuseWhileReferencedAndChangeNothing)
{
	struct FCase
	{
		const char* Name;
		bool bReload;
		bool bRooted;
		const TCHAR* Expected;
	};
	// A reload unloads first, so it is refused with the same message as an unload. The reason in
	// brackets names either the referencing object or the root set.
	const FCase Cases[] = {
		{"unload, referenced", false, false, TEXT("The packages cannot be unloaded while still referenced: /Game/Held.Held (referenced by /Game/Holder.Holder)")},
		{"reload, referenced", true, false, TEXT("The packages cannot be unloaded while still referenced: /Game/Held.Held (referenced by /Game/Holder.Holder)")},
		{"unload, rooted", false, true, TEXT("The packages cannot be unloaded while still referenced: /Game/Held.Held (in the root set)")},
	};
	for (const FCase& Case : Cases)
	{
		UEditorTestObject* Held = MakeAsset(TEXT("Held"), 3, true);
		UEditorTestObject* Holder = MakeAsset(TEXT("Holder"), 0, false);
		if (Case.bRooted)
		{
			// Holder does not point at Held in this case, so the root set is the only thing
			// keeping it.
			Held->AddToRoot();
		}
		else
		{
			// Holder is in a package that is not being unloaded, so its reference counts as coming
			// from outside.
			Holder->Other = Held;
		}
		FText Error;
		TArray<UPackage*> Reloaded;
		const bool bDone = Case.bReload ? UPackageTools::ReloadPackages({Held->GetOutermost()}, Reloaded, Error)
										: UPackageTools::UnloadPackages({Held->GetOutermost()}, Error, true);
		EXPECT_FALSE(bDone) << Case.Name;
		EXPECT_EQ(Utf8(Error.ToString()), Utf8(Case.Expected)) << Case.Name;
		EXPECT_TRUE(IsLoaded(TEXT("Held"))) << Case.Name;
		EXPECT_TRUE(IsValid(Held)) << Case.Name;
		EXPECT_EQ(Held->Value, 3) << Case.Name;

		// Both holds are released whichever case ran. Then both packages are unloaded, so the next
		// case starts with fresh objects of the same names; true is passed so that a dirty state
		// cannot keep them.
		Held->RemoveFromRoot();
		Holder->Other = nullptr;
		ASSERT_TRUE(UPackageTools::UnloadPackages({Held->GetOutermost(), Holder->GetOutermost()}, Error, true)) << Case.Name;
	}
}

TEST_F(PackageTools, ReloadLoadsTheSavedStateAsNewObjectsAndFailsForAPackageWithoutFile)
{
	UEditorTestObject* Asset = MakeAsset(TEXT("Saved"), 4, true);
	// The file holds 4 and memory 9, so the value after the reload tells which one was used.
	Asset->Value = 9;
	Asset->GetOutermost()->SetDirtyFlag(true);

	FText Error;
	TArray<UPackage*> Reloaded;
	ASSERT_TRUE(UPackageTools::ReloadPackages({Asset->GetOutermost()}, Reloaded, Error)) << Utf8(Error.ToString());
	ASSERT_EQ(Reloaded.Num(), 1);
	// Looked up in the returned package, because the reload makes new objects and Asset belongs to
	// the old package.
	UEditorTestObject* Fresh = FindObject<UEditorTestObject>(Reloaded[0], TEXT("Saved"));
	ASSERT_NE(Fresh, nullptr);
	EXPECT_EQ(Fresh->Value, 4) << "the edit that was never saved is gone, as a reload asks";
	EXPECT_FALSE(Reloaded[0]->IsDirty());

	UEditorTestObject* Unsaved = MakeAsset(TEXT("Unsaved"), 5, false);
	// The package is unloaded before the missing file is noticed, so after this failure it is gone
	// from memory too.
	EXPECT_FALSE(UPackageTools::ReloadPackages({Unsaved->GetOutermost()}, Reloaded, Error));
	EXPECT_EQ(Utf8(Error.ToString()), "The package cannot be loaded again: /Game/Unsaved");
	EXPECT_FALSE(IsLoaded(TEXT("Unsaved")));
}

// The script package of an editor module carries the editor-only flag, as a game never loads it;
// a game module's does not, and neither does a package of types that tests declare.
TEST(EditorModulePackages, AreEditorOnlyUnlikeTheGameModules)
{
	const struct
	{
		const TCHAR* Package;
		bool bEditorOnly;
	} Cases[] = {
		{TEXT("/Script/UnrealEd"), true},
		{TEXT("/Script/Engine"), false},
		{TEXT("/Script/CoreUObject"), false},
		{TEXT("/Script/UnrealEdTests"), false},
	};
	(void)UEditorTestObject::StaticClass();
	for (const auto& Case : Cases)
	{
		// Finds only packages that already exist, which is why a type from the tests' own package
		// is used before the loop.
		const UPackage* Package = FindPackage(nullptr, Case.Package);
		ASSERT_NE(Package, nullptr) << TCHAR_TO_UTF8(Case.Package);
		EXPECT_EQ(Package->HasAnyPackageFlags(PKG_EditorOnly), Case.bEditorOnly) << TCHAR_TO_UTF8(Case.Package);
	}
}
