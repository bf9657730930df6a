/*
 * Checks how the list of packages for a Mod is built from its project file, its manifest template
 * and the references in the asset registry, and how the Mod's information is read for an export.
 * The fixture mounts a new content root, and its helpers save real packages there that refer to
 * each other. Collect then runs the walk into the shared item list and error text, and Describe
 * turns the items into short lines that can be compared. One test adds edges to the registry
 * alone, because saving that many packages would take too long.
 */
#include "Panels/QuorvelPackaging.h"
#include "QuorvelAdapterTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/Guid.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "QuorvelContract.h"
#include "QuorvelTypes.h"
#include "UObject/Package.h"

namespace
{
	// A Mod of its own name (so that nothing another test left in memory is in it), its content
	// mounted, and saved packages that reference each other.
	class QuorvelPackagingTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			// Packages stay in memory between tests, so eight random digits keep this Mod's names
			// apart from earlier ones.
			Plugin = TEXT("QV_Pack") + FGuid::NewGuid().ToString().Left(8);
			// A mount point needs the slash at both ends, and Mod() relies on the last one when it
			// appends a relative path.
			Root = TEXT("/") + Plugin + TEXT("/");
			ModDir = Workspace.Root() / TEXT("My Mods") / Plugin;
			// Makes the whole folder tree, including "My Mods", whose blank puts a path with a
			// space through all the tests.
			IFileManager::Get().MakeDirectory(*(ModDir / TEXT("Content")), true);
			FPackageName::RegisterMountPoint(Root, ModDir / TEXT("Content/"));
		}
		void TearDown() override
		{
			// Needs the same two values that SetUp registered. Without it the root would stay
			// mounted for later tests.
			FPackageName::UnRegisterMountPoint(Root, ModDir / TEXT("Content/"));
			FQuorvelProtectionFixture::TearDown();
		}

		FString ProjectFile() const { return ModDir / TEXT("Mod.qvelproject"); }
		// Lists is raw JSON placed after a comma, so it must hold at least one field or the
		// project file becomes invalid. The entry class goes into the manifest template, not the
		// project file.
		void WriteProject(const FString& Lists, const FString& EntryClass = FString()) const
		{
			Workspace.WriteText(ProjectFile(), FString::Printf(TEXT("{\"id\": \"pack\", \"pluginName\": \"%s\", %s}"), *Plugin, *Lists));
			Workspace.WriteText(ModDir / TEXT("manifest.template.json"), FString::Printf(TEXT("{\"id\": \"pack\", \"entryClass\": \"%s\"}"), *EntryClass));
		}
		FString Mod(const TCHAR* Relative) const { return Root + Relative; }

		// A saved asset in its own package that references the given assets.
		UObject* Save(const FString& PackageName, const TArray<UObject*>& References = {}) const
		{
			UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(PackageName, FPackageName::GetShortName(PackageName));
			for (UObject* Reference : References)
			{
				// Each part becomes a reference of the saved package, and these references are
				// what the walk follows.
				Asset->Parts.Add(Reference);
			}
			SaveFile(Asset);
			return Asset;
		}
		UBlueprint* SaveBlueprint(const FString& PackageName, UClass* Parent) const
		{
			UPackage* Package = CreatePackage(*PackageName);
			UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*FPackageName::GetShortName(PackageName)), BPTYPE_Normal);
			// Compiled before saving so that the generated class is complete; a child Blueprint
			// can then use it as its parent.
			FKismetEditorUtilities::CompileBlueprint(Blueprint);
			SaveFile(Blueprint);
			return Blueprint;
		}
		static void SaveFile(UObject* Asset)
		{
			const FString File = FPackageName::LongPackageNameToFilename(Asset->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
			// ASSERT leaves only this helper, which must return void for that. The test goes on
			// after a failed save, although it is marked as failed.
			ASSERT_TRUE(UPackage::SavePackage(Asset->GetOutermost(), Asset, RF_Public | RF_Standalone, *File)) << ToDisplay(File);
		}

		// Clears the error but leaves the old items, so a test can see whether the collecting
		// function empties the list itself.
		bool Collect()
		{
			Error.Reset();
			return QuorvelPackaging::CollectPackagingItems(ProjectFile(), *Contract, Items, Error);
		}
		// "path direct automatic manual inMod <- referencers", one line per item in result order.
		TArray<FString> Describe() const
		{
			TArray<FString> Lines;
			for (const TSharedPtr<FQuorvelPackagingItem>& Item : Items)
			{
				// The four digits are the four flags, and "~/" stands for the random Mod root.
				// "~/Shared 0001 <- ~/Meshes/A,~/Maps/B" is a package in the Mod that is no root
				// and is pulled in by two others.
				Lines.Add(FString::Printf(TEXT("%s %d%d%d%d <- %s"), *Item->PackagePath.Replace(*Root, TEXT("~/")), Item->bDirect, Item->bAutomatic, Item->bManual,
					Item->bIncludedInMod, *FString::Join(Item->ReferencedBy, TEXT(",")).Replace(*Root, TEXT("~/"))));
			}
			return Lines;
		}

		FString Plugin;
		FString Root;
		FString ModDir;
		TArray<TSharedPtr<FQuorvelPackagingItem>> Items;
		FString Error;
	};
}

TEST_F(QuorvelPackagingTest, CollectsTheRootsAndWhatTheyPullIn)
{
	// Allows Mods to derive from AActor, which is what turns the two Blueprints below into roots
	// that no list names. The reference is valid only until the array grows, so it is filled in at
	// once.
	FQuorvelTypeInfo& Actor = Contract->Types.AddDefaulted_GetRef();
	Actor.ClassPath = FSoftClassPath(AActor::StaticClass()->GetPathName());
	Actor.bAllowInheritance = true;
	Actor.bAllowModDescendants = true;

	UObject* Deep = Save(TEXT("/Game/Sdk/Deep"));
	UObject* Thing = Save(TEXT("/Game/Sdk/Thing"), {Deep});
	UObject* Other = Save(TEXT("/Game/Sdk/Other"));
	Save(TEXT("/Game/Sdk/Manual"), {Deep});
	UObject* Shared = Save(Mod(TEXT("Shared")), {Other});
	Save(Mod(TEXT("Meshes/A")), {Shared, Thing});
	Save(Mod(TEXT("Maps/B")), {Shared});
	// An override lies under /Game but counts as part of the Mod, so unlike Manual its own
	// references are followed.
	Save(TEXT("/Game/Override/Crate"), {Thing});
	UObject* UsedByEntry = Save(Mod(TEXT("UsedByEntry")));
	// The entry class is a starting point of the walk but lies in the internal folder. It is not
	// listed itself and appears only as the referencer of UsedByEntry.
	Save(Mod(TEXT("__Quorvel/BP_Life")), {UsedByEntry});
	// No root reaches this package, so it must not appear, although it lies in the Mod.
	Save(Mod(TEXT("Unused")));
	const UBlueprint* Auto = SaveBlueprint(Mod(TEXT("Blueprints/BP_Auto")), AActor::StaticClass());
	SaveBlueprint(Mod(TEXT("Blueprints/BP_AutoChild")), Auto->GeneratedClass);
	// The empty object among the additional assets is not a string and has to be skipped without
	// an error.
	WriteProject(FString::Printf(TEXT("\"additionalAssets\": [\"%s\", \"/Game/Sdk/Manual\", {}], \"publishedMaps\": [\"%s\"], \"overridePackages\": [\"/Game/Override/Crate\"]"),
					 *Mod(TEXT("Meshes/A")), *Mod(TEXT("Maps/B"))),
		Mod(TEXT("__Quorvel/BP_Life.BP_Life_C")));

	ASSERT_TRUE(Collect()) << Utf8(Error);
	// Roots come first and pulled-in packages after them, both groups sorted by path. Referencers
	// are not sorted: Shared names Meshes/A before Maps/B.
	const TArray<FString> Expected = {
		TEXT("/Game/Override/Crate 1101 <- "),
		TEXT("/Game/Sdk/Manual 1010 <- "),
		TEXT("~/Blueprints/BP_Auto 1101 <- ~/Blueprints/BP_AutoChild"),
		TEXT("~/Blueprints/BP_AutoChild 1101 <- "),
		TEXT("~/Maps/B 1011 <- "),
		TEXT("~/Meshes/A 1011 <- "),
		TEXT("/Game/Sdk/Other 0000 <- ~/Shared"),
		TEXT("/Game/Sdk/Thing 0000 <- ~/Meshes/A,/Game/Override/Crate"),
		TEXT("~/Shared 0001 <- ~/Meshes/A,~/Maps/B"),
		TEXT("~/UsedByEntry 0001 <- ~/__Quorvel/BP_Life"),
	};
	EXPECT_EQ(Utf8(FString::Join(Describe(), TEXT("\n"))), Utf8(FString::Join(Expected, TEXT("\n"))));

	// Editor-only references count only inside the Mod; an unchanged Mod is not rescanned, so
	// edges the registry holds now stay.
	UObject* EditorMod = Save(Mod(TEXT("EditorOnly")));
	// The new package makes the Mod count as changed, so this call does the rescan. The edges
	// added next would be lost if it came after them.
	ASSERT_TRUE(Collect()) << Utf8(Error);
	IAssetRegistry::Get().AddEditorOnlyDependencyForTesting(FName(*Mod(TEXT("Meshes/A"))), FName(TEXT("/Game/Sdk/EditorTool")));
	IAssetRegistry::Get().AddEditorOnlyDependencyForTesting(FName(*Mod(TEXT("Meshes/A"))), EditorMod->GetOutermost()->GetFName());
	ASSERT_TRUE(Collect()) << Utf8(Error);
	EXPECT_TRUE(Describe().Contains(TEXT("~/EditorOnly 0001 <- ~/Meshes/A")));
	// Both edges start at the same package and are editor-only, so the target's place, inside or
	// outside the Mod, is the only difference.
	EXPECT_FALSE(Describe().ContainsByPredicate([](const FString& Line) { return Line.Contains(TEXT("EditorTool")); }));
}

TEST_F(QuorvelPackagingTest, RefusesUnreadableModFilesWithTheReadersText)
{
	WriteProject(TEXT("\"additionalAssets\": []"));
	// A leftover item, to prove that a failed run empties the list and does not return old
	// results.
	Items.Add(MakeShared<FQuorvelPackagingItem>());
	IFileManager::Get().Delete(*(ModDir / TEXT("manifest.template.json")));
	EXPECT_FALSE(Collect());
	EXPECT_EQ(Error, TEXT("QV1002: JSON missing or exceeds size limit: ") + ModDir / TEXT("manifest.template.json"));
	EXPECT_TRUE(Items.IsEmpty());
	// The manifest template is still missing, yet the error now names the project file: that file
	// is read first.
	Workspace.WriteText(ProjectFile(), TEXT("{\"id\": "));
	EXPECT_FALSE(Collect());
	EXPECT_EQ(Error, TEXT("QV1003: invalid JSON: ") + ProjectFile());

	// No roots, no items; an empty entry class adds none.
	WriteProject(TEXT("\"publishedMaps\": \"not a list\""));
	// A list field of the wrong type counts as empty; it is not an error.
	ASSERT_TRUE(Collect()) << Utf8(Error);
	EXPECT_TRUE(Items.IsEmpty());
}

// Tests both sides of the limit. Editor-only edges are enough here because their targets lie
// inside the Mod.
TEST_F(QuorvelPackagingTest, TheWalkEndsWithItsLimitAtFiftyThousandQueuedModPackages)
{
	// One root whose registry edges reach further Mod packages, made in memory only: the root
	// and its dependencies are queued, one short of the limit and then at it.
	WriteProject(FString::Printf(TEXT("\"additionalAssets\": [\"%s\"]"), *Mod(TEXT("Root"))));
	IAssetRegistry& Registry = IAssetRegistry::Get();
	const FName RootName(*Mod(TEXT("Root")));
	// Adds two packages fewer than the limit; with the root, one fewer is queued. For a limit of
	// 50000 that is 49998 + 1 = 49999.
	for (int32 Index = 1; Index < QuorvelPackaging::MaxQueuedPackages - 1; ++Index)
	{
		Registry.AddEditorOnlyDependencyForTesting(RootName, FName(*Mod(*FString::Printf(TEXT("Bulk/P%d"), Index))));
	}
	ASSERT_TRUE(Collect()) << Utf8(Error);
	EXPECT_EQ(Items.Num(), QuorvelPackaging::MaxQueuedPackages - 1);

	// This one brings the queue exactly to the limit, which is already refused, and no partial
	// list is returned.
	Registry.AddEditorOnlyDependencyForTesting(RootName, FName(*Mod(TEXT("Bulk/Last"))));
	EXPECT_FALSE(Collect());
	EXPECT_EQ(Error, QuorvelPackaging::TraversalLimitError);
	EXPECT_TRUE(Items.IsEmpty());
}

TEST_F(QuorvelPackagingTest, ModContentIsUnderTheModRootOutsideItsInternalFolder)
{
	// Fills in only the two names, as in "/QV_Hello/Meshes/Rock.Rock", so the check is tested
	// without any asset on disk.
	const auto Asset = [](const TCHAR* Package) {
		FAssetData Data;
		Data.PackageName = FName(Package);
		Data.ObjectPath = FName(*(FString(Package) + TEXT(".") + FPackageName::GetShortName(Package)));
		return Data;
	};
	// The root is compared without regard to letter case and must end at a slash, so QV_HelloWorld
	// is another Mod. The internal folder is matched by its beginning, which excludes __QuorvelX
	// too. Empty asset data gives false.
	const struct
	{
		FAssetData Asset;
		bool bExpected;
	} Cases[] = {
		{Asset(TEXT("/QV_Hello/Meshes/Rock")), true},
		{Asset(TEXT("/qv_hello/Rock")), true},
		{Asset(TEXT("/QV_Hello/__Quorvel/BP_Life")), false},
		{Asset(TEXT("/QV_Hello/__QuorvelX/Any")), false},
		{Asset(TEXT("/QV_HelloWorld/Rock")), false},
		{Asset(TEXT("/Game/Rock")), false},
		{FAssetData(), false},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(QuorvelPackaging::IsModContentAsset(Case.Asset, TEXT("QV_Hello")), Case.bExpected) << Utf8(Case.Asset.PackageName.ToString());
	}
}

// The id, in any letter case, and the namespace must both fit the project file before anything is
// copied. After that, a missing or null field is reported by its name.
TEST_F(QuorvelPackagingTest, TheSelectionCopiesTheModsInformationOfItsOwnWorkspace)
{
	const FString Info = TEXT("\"name\": \"N\", \"authorName\": \"A\", \"version\": \"1.2\", \"supportedGameVersions\": [\"1\", \"2\"]");
	const struct
	{
		const TCHAR* Name;
		FString ProjectJson;
		const TCHAR* Expected;
	} Cases[] = {
		{TEXT("same id in another case"), TEXT("{\"id\": \"PACK\", \"namespace\": \"@P@\", ") + Info + TEXT("}"), nullptr},
		{TEXT("another namespace"), TEXT("{\"id\": \"pack\", \"namespace\": \"QV_Other\", ") + Info + TEXT("}"), QuorvelPackaging::MetadataMismatchError},
		{TEXT("no id"), TEXT("{\"namespace\": \"@P@\", ") + Info + TEXT("}"), QuorvelPackaging::MetadataMismatchError},
		{TEXT("null author"), TEXT("{\"id\": \"pack\", \"namespace\": \"@P@\", \"name\": \"N\", \"authorName\": null, \"version\": \"1\"}"),
			TEXT("QV3660: missing source metadata field: authorName")},
		{TEXT("no versions"), TEXT("{\"id\": \"pack\", \"namespace\": \"@P@\", \"name\": \"N\", \"authorName\": \"A\", \"version\": \"1\"}"),
			TEXT("QV3660: missing source metadata field: supportedGameVersions")},
	};
	// A project file with nothing but its identity is enough.
	Workspace.WriteText(ProjectFile(), FString::Printf(TEXT("{\"id\": \"pack\", \"pluginName\": \"%s\"}"), *Plugin));
	for (const auto& Case : Cases)
	{
		// The Mod's name is random, so the cases carry a marker that is replaced here.
		Workspace.WriteText(ModDir / TEXT("project.json"), Case.ProjectJson.Replace(TEXT("@P@"), *Plugin));
		TSharedPtr<FJsonObject> Selection;
		const bool bRead = QuorvelPackaging::ReadSourceMetadata(ProjectFile(), {TEXT("/X/B"), TEXT("/X/A")}, Selection, Error);
		EXPECT_EQ(bRead, Case.Expected == nullptr) << Utf8(Case.Name);
		if (Case.Expected != nullptr)
		{
			EXPECT_EQ(Error, Case.Expected) << Utf8(Case.Name);
			EXPECT_FALSE(Selection.IsValid()) << Utf8(Case.Name);
			// There is no selection after a refusal, and the checks below would use a null
			// pointer.
			continue;
		}
		TArray<FString> Keys;
		Selection->Values.GetKeys(Keys);
		// The id and namespace serve only for the comparison and are not copied.
		EXPECT_EQ(Keys, (TArray<FString>{TEXT("name"), TEXT("authorName"), TEXT("version"), TEXT("supportedGameVersions"), TEXT("additionalAssets")}));
		// A version of two parts is copied as it stands; its form is not checked at this step.
		EXPECT_EQ(Selection->GetStringField(TEXT("version")), TEXT("1.2"));
		TArray<FString> Assets;
		Selection->TryGetStringArrayField(TEXT("additionalAssets"), Assets);
		// The assets keep the order in which they were passed, B before A, without sorting.
		EXPECT_EQ(Assets, (TArray<FString>{TEXT("/X/B"), TEXT("/X/A")}));
	}
}
