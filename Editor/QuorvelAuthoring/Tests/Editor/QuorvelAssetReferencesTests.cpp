/*
 * Checks which asset packages a Mod may reference under a Contract, and how the asset picker
 * filter and the placement filter act on such assets. Each test starts from a Contract stripped
 * down to one published map and an engine folder holding one Cube package, then changes the
 * Contract or the active plugin and asks again. The picker and placement tests read the active Mod
 * plugin from static settings, so they set it before building a filter, and teardown clears it.
 */
#include "Compiler/QuorvelAssetReferences.h"
#include "Editor/QuorvelEditorGuards.h"
#include "QuorvelWorkspaceFixture.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"

#include "GameFramework/Actor.h"
#include "IPlacementModeModule.h"
#include "Misc/Paths.h"
#include "UObject/Class.h"

#include <gtest/gtest.h>

namespace
{
	// A Contract that publishes no engine content, and the Mod prefix "/QV_Hello/".
	class QuorvelAssetReferences : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Workspace.UseInProcess();
			Contract = Workspace.MakeContract();
			Contract->AssetPolicies.Reset();
			Contract->PublicAssetPackages.Reset();
			Contract->AllowedAssetRoots.Reset();
			// The map is published by object path, yet the first test asks for the package
			// "/Game/Maps/Arena" and expects yes, so the check has to match on the package part
			// before the dot.
			Contract->PublicMapPaths = {TEXT("/Game/Maps/Arena.Arena")};
			// An engine folder of the test's own, holding one engine package.
			FPaths::SetEngineDir(Workspace.Root() / TEXT("Engine/"));
			// Engine content is accepted only if its package exists, so the file must be on disk.
			// Its content is a single letter, because presence is what counts here.
			Workspace.WriteText(Workspace.Root() / TEXT("Engine/Content/BasicShapes/Cube.uasset"), TEXT("x"));
		}
		void TearDown() override
		{
			// The active plugin is static and outlives the fixture; left set, it would give the
			// next test a Mod of its own.
			UQuorvelExportSettings::SetActiveModPlugin(FString());
		}

		FQuorvelWorkspaceFixture Workspace;
		UQuorvelContract* Contract = nullptr;
	};

	// Refuses everything with its own reason.
	class FRefuseAll : public IAssetReferenceFilter
	{
	public:
		// Callers may pass no reason pointer, so it is tested before the write. The fixed text
		// lets the chaining test tell which filter's reason survived.
		bool PassesFilter(const FAssetData&, FText* OutReason) const override
		{
			if (OutReason)
			{
				*OutReason = FText::FromString(TEXT("earlier"));
			}
			return false;
		}
	};

	// Joins package and name into an object path: "/QV_Hello/Rock" and "Rock" become
	// "/QV_Hello/Rock.Rock". The asset class stays unset, so a test that needs a class item fills
	// it in afterwards.
	FAssetData Asset(const TCHAR* Package, const TCHAR* Name)
	{
		FAssetData Data;
		Data.PackageName = Package;
		Data.ObjectPath = *(FString(Package) + TEXT(".") + Name);
		return Data;
	}
}

TEST_F(QuorvelAssetReferences, ModsReferenceTheirOwnExistingEngineAndPublishedContent)
{
	const FString Prefix = TEXT("/QV_Hello/");
	// "/EngineOther/..." begins with the same letters as "/Engine/" and must still be refused,
	// which pins the comparison to whole path segments. The empty path covers a reference to
	// nothing.
	const struct
	{
		const TCHAR* Path;
		bool bExpected;
	} Cases[] = {{TEXT("/QV_Hello/NewMaterial"), true}, {TEXT("/Engine/BasicShapes/Cube"), true}, {TEXT("/Engine/QuorvelMissingEngineAsset"), false},
		{TEXT("/EngineOther/BasicShapes/Cube"), false}, {TEXT("/Game/Private/NotPublished"), false}, {TEXT("/UnpublishedPlugin/Private/NotPublished"), false},
		{TEXT("/Game/Maps/Arena"), true}, {TEXT(""), false}};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(QuorvelCompiler::CanReferenceAsset(*Contract, Case.Path, Prefix), Case.bExpected) << TCHAR_TO_UTF8(Case.Path);
	}
	EXPECT_FALSE(QuorvelCompiler::CanReferenceAsset(*Contract, TEXT("/Q/Asset"), TEXT("/Q"))) << "a short prefix grants nothing";

	Contract->PublicAssetPackages.Add(TEXT("/PublicPlugin/PublishedAsset"));
	EXPECT_TRUE(QuorvelCompiler::CanReferenceAsset(*Contract, TEXT("/PublicPlugin/PublishedAsset"), Prefix));
	Contract->AllowedAssetRoots = {TEXT("/Game/Shared")};
	EXPECT_FALSE(QuorvelCompiler::CanReferenceAsset(*Contract, TEXT("/Game/Shared/Rock"), Prefix)) << "a root without its trailing / publishes nothing";
	// The assignment replaces the earlier root, so the only difference from the refused case is
	// the trailing slash.
	Contract->AllowedAssetRoots = {TEXT("/Game/Shared/")};
	EXPECT_TRUE(QuorvelCompiler::CanReferenceAsset(*Contract, TEXT("/Game/Shared/Rock"), Prefix));
	// The same Cube path passed in the table above, so the change to refused comes from this
	// policy alone.
	FQuorvelAssetInfo Denied;
	Denied.PackagePath = TEXT("/Engine/BasicShapes/Cube");
	Denied.bPublic = false;
	Contract->AssetPolicies.Add(Denied);
	EXPECT_FALSE(QuorvelCompiler::CanReferenceAsset(*Contract, TEXT("/Engine/BasicShapes/Cube"), Prefix)) << "an explicit denial covers engine content";
	EXPECT_FALSE(QuorvelCompiler::IsModPackagePath(TEXT("/Script/Engine"), Prefix, 2));
	EXPECT_TRUE(QuorvelCompiler::IsModPackagePath(TEXT("/Game/Used"), Prefix, 2));
	EXPECT_FALSE(QuorvelCompiler::IsModPackagePath(TEXT("/Game/EditorOnly"), Prefix, 1));
}

TEST_F(QuorvelAssetReferences, PickersRefuseUnpublishedAssetsAndKeepEarlierRefusals)
{
	UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Hello"));
	const FQuorvelAssetReferenceFilter Filter(nullptr);
	FText Reason;
	EXPECT_TRUE(Filter.PassesFilter(Asset(TEXT("/QV_Hello/Rock"), TEXT("Rock")), &Reason));
	EXPECT_TRUE(Filter.PassesFilter(FAssetData(), &Reason)) << "no object path passes";
	EXPECT_FALSE(Filter.PassesFilter(Asset(TEXT("/Game/Private/Secret"), TEXT("Secret")), &Reason));
	EXPECT_EQ(Reason.ToString(), TEXT("This asset is not published by this game's SDK. Choose a published SDK asset or an asset from this Mod."));

	// The path's root matches the active plugin name exactly, so the refusal rests on the name
	// itself. Passing no reason pointer also covers callers that want only the verdict.
	UQuorvelExportSettings::SetActiveModPlugin(TEXT("Hello"));
	EXPECT_FALSE(Filter.PassesFilter(Asset(TEXT("/Hello/Rock"), TEXT("Rock")), nullptr)) << "an invalid plugin name owns nothing";

	// The active plugin is still "Hello", so this filter would refuse "/QV_Hello/Rock" for its own
	// reason too. Reading "earlier" shows that it leaves the first refusal's text in place.
	const FQuorvelAssetReferenceFilter Chained(MakeShared<FRefuseAll>());
	EXPECT_FALSE(Chained.PassesFilter(Asset(TEXT("/QV_Hello/Rock"), TEXT("Rock")), &Reason));
	EXPECT_EQ(Reason.ToString(), TEXT("earlier"));
}

TEST_F(QuorvelAssetReferences, PlacementListsTheModsItemsAndInstantiableTypes)
{
	UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Hello"));
	// Instantiation is allowed and the type is abstract at once, so an empty result shows that
	// abstract wins.
	FQuorvelTypeInfo Abstract;
	Abstract.ClassPath = FSoftClassPath(AActor::StaticClass());
	Abstract.bAllowInstantiation = true;
	Abstract.bAbstract = true;
	Contract->Types = {Abstract};
	EXPECT_EQ(QuorvelScenePlacement::MakePlacementFilter().PlaceableClasses.Num(), 0) << "abstract types are not placeable";

	// The copy differs only in the abstract flag, which ties the changed result to that flag.
	FQuorvelTypeInfo Placeable = Abstract;
	Placeable.bAbstract = false;
	Contract->Types = {Placeable};
	const FQuorvelPlacementFilter Filter = QuorvelScenePlacement::MakePlacementFilter();
	EXPECT_TRUE(Filter.PlaceableClasses.Contains(TEXT("/Script/Engine.Actor")));
	EXPECT_FALSE(Filter.bBasicShapesAllowed);
	FAssetData ModItem = Asset(TEXT("/QV_Hello/Props/Chair"), TEXT("Chair"));
	EXPECT_TRUE(QuorvelScenePlacement::IsPlaceableItem(Filter, MakeShared<FPlaceableItem>(ModItem)));
	FAssetData ClassItem = Asset(TEXT("/Script/Engine"), TEXT("Actor"));
	// An item that stands for a class is known by its asset class; its object path,
	// "/Script/Engine.Actor", is then the entry looked up among the placeable classes.
	ClassItem.AssetClassPath = UClass::StaticClass()->GetPathName();
	EXPECT_TRUE(QuorvelScenePlacement::IsPlaceableItem(Filter, MakeShared<FPlaceableItem>(ClassItem)));
	EXPECT_FALSE(QuorvelScenePlacement::IsPlaceableItem(Filter, MakeShared<FPlaceableItem>(Asset(TEXT("/Game/Props/Chair"), TEXT("Chair")))));
	EXPECT_FALSE(QuorvelScenePlacement::IsPlaceableItem(Filter, nullptr));
}
