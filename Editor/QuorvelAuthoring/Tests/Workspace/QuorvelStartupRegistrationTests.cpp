/*
 * Starts the editor fixture on an SDK with two published dependencies and checks that registration
 * neither loads a package nor reads a sidecar. SetUp saves the two assets as SDK packages, drops
 * them from memory, writes the policy index and only then begins counting loads. The test starts
 * the editor, inspects the registry, then loads one asset on purpose and tries to edit it.
 */
#include "QuorvelDependencyFixture.h"
#include "QuorvelEditorUiFixture.h"
#include "QuorvelPolicyIndexFixture.h"
#include "QuorvelPolicyTestTypes.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"

#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"

#include "Misc/PackageName.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	constexpr const TCHAR* Rock = TEXT("/Game/Deps/DA_Rock");
	constexpr const TCHAR* Pebble = TEXT("/Game/Deps/DA_Pebble");

	// The author's editor started on a workspace whose SDK publishes two dependencies through its
	// policy index; both are real packages of the SDK that the editor could load.
	class QuorvelStartupRegistration : public FQuorvelEditorUiFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelEditorUiFixture::SetUp();
			for (const TCHAR* Package : {Rock, Pebble})
			{
				UPackage* Outer = CreatePackage(Package);
				UQuorvelPolicyTestAsset* Asset = NewObject<UQuorvelPolicyTestAsset>(Outer, *FPackageName::GetShortName(Package), RF_Public | RF_Standalone);
				// The file lands where the package name points, for example /Game/Deps/DA_Rock in
				// Content/Deps/DA_Rock.uasset of the SDK, so a later load by path can find it.
				ASSERT_TRUE(UPackage::SavePackage(Outer, Asset, RF_Standalone, *(Workspace.SdkDir() / TEXT("Content/Deps") / FPackageName::GetShortName(Package) + TEXT(".uasset"))));
				// The collection below keeps standalone objects, so the flag goes once the file is
				// saved; otherwise the asset would stay in memory and a later load would not be
				// counted.
				Asset->ClearFlags(RF_Standalone);
				Dependencies.Add(FQuorvelDependencyFixture::ReadOnlyPolicy(Package, UQuorvelPolicyTestAsset::StaticClass()->GetPathName()));
			}
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
			ASSERT_EQ(FindObject<UObject>(nullptr, *(FString(Rock) + TEXT(".DA_Rock"))), nullptr) << "the dependency is on disk only";
			FString BuildId;
			FString Error;
			ASSERT_TRUE(QuorvelSDKOffline::ReadEditorBuildId(BuildId, Error)) << ToDisplay(Error);
			FQuorvelPolicyIndexFixture(Dependencies, FQuorvelWorkspaceFixture::ContractId, BuildId).Write();
			// Hooked after the assets were made and collected, so the count covers loads from here
			// on, and of these two packages alone.
			Loaded = FCoreUObjectDelegates::OnAssetLoaded.AddLambda([this](UObject* Object) {
				const FString Package = Object->GetOutermost()->GetName();
				DependencyLoads += Package == Rock || Package == Pebble ? 1 : 0;
			});
		}
		void TearDown() override
		{
			// The lambda holds this fixture, so it must be unhooked before the fixture is gone.
			FCoreUObjectDelegates::OnAssetLoaded.Remove(Loaded);
			FQuorvelEditorUiFixture::TearDown();
		}

		FQuorvelDependencyFixture Dependencies;
		FDelegateHandle Loaded;
		int32 DependencyLoads = 0;
	};
}

TEST_F(QuorvelStartupRegistration, StartupRegistersTheDependenciesLoadingNoneAndAnEditIsRefusedUnread)
{
	Start();
	const FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
	ASSERT_TRUE(QuorvelAssetPolicy::IsDependencyPolicyAvailable());
	ASSERT_EQ(Registry.PoliciesByPackage.Num(), 2);
	EXPECT_EQ(DependencyLoads, 0) << "registration loads no dependency package";
	for (const TPair<FName, TUniquePtr<FQuorvelDependencyPolicyRecord>>& Record : Registry.PoliciesByPackage)
	{
		EXPECT_FALSE(Record.Value->Policy.IsValid()) << "registration reads no sidecar: " << ToDisplay(Record.Key.ToString());
	}

	// The author opens one: it loads (and is counted), and editing it is refused before its
	// sidecar is read.
	UObject* RockAsset = StaticLoadObject(UObject::StaticClass(), nullptr, *(FString(Rock) + TEXT(".DA_Rock")));
	ASSERT_NE(RockAsset, nullptr);
	// One, not two: opening Rock leaves Pebble unloaded.
	EXPECT_EQ(DependencyLoads, 1);
	FString Error;
	EXPECT_FALSE(FObjectHookSlots::IsSourceOperationAllowed(RockAsset, TEXT("$AssetEdit"), Error));
	EXPECT_EQ(Error, TEXT("QV2317: SDK source operation is read-only: /Game/Deps/DA_Rock.DA_Rock :: $AssetEdit"));
	EXPECT_FALSE(Registry.PoliciesByPackage.FindChecked(FName(Rock))->Policy.IsValid()) << "a refused edit reads no sidecar";
}
