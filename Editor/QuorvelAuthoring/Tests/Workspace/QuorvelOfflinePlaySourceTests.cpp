/*
 * Checks how a workspace Mod's override list is turned into function patches on a manifest for
 * play in the editor. The fixture publishes a host Blueprint and then changes a default on it; a
 * test writes the Mod project JSON, calls Prepare and inspects the manifest and the patch objects
 * in memory. The patches live until EndPIESession, so teardown calls it before the base fixture
 * goes.
 */
#include "Workspace/QuorvelSDKOffline.h"
#include "QuorvelCatalogTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelFunctionPatch.h"
#include "QuorvelManifest.h"
#include "QuorvelSettings.h"

#include "Engine/Blueprint.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Logging/LogCapture.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/WeakObjectPtr.h"
#include "WidgetBlueprint.h"

namespace
{
	// The workspace Mod overrides a host Blueprint that the game publishes as it stands, and
	// changes one of its defaults.
	class QuorvelOfflinePlaySourceTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			UseLauncherLine();
			Host = MakeBlueprint(TEXT("/Game/Host/BP_Host"), UQuorvelCatalogHostBase::StaticClass());
			PublishHostBlueprint(Host);
			// Set after publishing, so that the host differs from what the game publishes.
			CastChecked<UQuorvelCatalogHostBase>(Host->GeneratedClass->GetDefaultObject())->Score = 7;
			// A packaged Mod's plugin name carries its GUID, which its patches take.
			Manifest.PluginName = TEXT("QV_0123456789abcdef0123456789abcdef");
			// A leftover entry that preparing has to replace: the tests expect no patch or exactly
			// one afterwards, so an appended result would show.
			Manifest.FunctionPatches.AddDefaulted();
		}
		void TearDown() override
		{
			// Ends the session also for a test that stopped at a failed ASSERT, so its patches do
			// not reach the next test.
			QuorvelSDKOffline::EndPIESession();
			FQuorvelProtectionFixture::TearDown();
		}

		// Overrides is pasted directly before the closing brace, so text that is not empty must
		// start with a comma.
		void WriteOverrides(const FString& Overrides) const
		{
			Workspace.WriteModProject(FString::Printf(TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"pluginName\": \"%s\", \"gameId\": \"%s\"%s}"),
				FQuorvelWorkspaceFixture::ModId, FQuorvelWorkspaceFixture::PluginName, FQuorvelWorkspaceFixture::GameId, *Overrides));
		}

		// Folds result and error into one string. A refusal without a text comes back empty, which
		// is why a test for refusals also has to check for that.
		FString Prepare()
		{
			FString Error;
			return QuorvelSDKOffline::PrepareOfflinePlaySource(Manifest, Error) ? FString(TEXT("ok")) : Error;
		}

		UBlueprint* Host = nullptr;
		FQuorvelManifest Manifest;
	};
}

TEST_F(QuorvelOfflinePlaySourceTest, RefusalsAlwaysCarryAText)
{
	LoseContract();
	EXPECT_EQ(Utf8(Prepare()), Utf8(QuorvelSDKOffline::OfflineWorldMissing)) << "the runtime stores the text as the Mod's error";
	// The Contract is put back so that the next refusal can only come from the project file, whose
	// JSON breaks off after its first member.
	GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(FQuorvelWorkspaceFixture::ContractObjectPath);

	Workspace.WriteModProject(TEXT("{\"formatVersion\": 2,"));
	const FString Unreadable = Prepare();
	EXPECT_NE(Utf8(Unreadable), "ok");
	EXPECT_FALSE(Unreadable.IsEmpty());
}

TEST_F(QuorvelOfflinePlaySourceTest, WithoutOverridesTheManifestCarriesNoFunctionPatches)
{
	// No member, an empty array and a string in place of the array all count as no overrides, not
	// as an error.
	for (const TCHAR* Overrides : {TEXT(""), TEXT(", \"overridePackages\": []"), TEXT(", \"overridePackages\": \"/Game/Host/BP_Host\"")})
	{
		// The previous pass emptied the list, so each pass needs its own leftover entry to clear.
		Manifest.FunctionPatches.AddDefaulted();
		WriteOverrides(Overrides);
		ASSERT_EQ(Utf8(Prepare()), "ok") << Utf8(Overrides);
		EXPECT_EQ(Manifest.FormatVersion, 11);
		EXPECT_TRUE(Manifest.FunctionPatches.IsEmpty()) << Utf8(Overrides);
	}
}

// Entries that are not package names, packages that do not load and specialised Blueprints are
// passed over; the overridden host becomes one transient patch that ends with the session.
TEST_F(QuorvelOfflinePlaySourceTest, OverriddenHostsBecomeTransientPatchesAndHostileEntriesAreSkipped)
{
	MakeAsset<UWidgetBlueprint>(TEXT("/Game/UI/WBP_Menu"), TEXT("WBP_Menu"));
	// Nine of these ten entries have to be passed over; only the last one names the host's
	// package.
	WriteOverrides(TEXT(", \"overridePackages\": [\"\", \"../../Secret\", \"/Game/Host/BP_Host.BP_Host\", \"/Game/Host/BP_Host:Sub\", 3, {\"a\": 1}, null, ")
				   TEXT("\"/Game/Nothing/Here\", \"/Game/UI/WBP_Menu\", \"/Game/Host/BP_Host\"]"));
	FScopedLogCapture Log;
	ASSERT_EQ(Utf8(Prepare()), "ok");
	EXPECT_EQ(Manifest.FormatVersion, 11);
	ASSERT_EQ(Manifest.FunctionPatches.Num(), 1);
	const FQuorvelFunctionPatchReference& Reference = Manifest.FunctionPatches[0];
	EXPECT_TRUE(Reference.AssetPath.StartsWith(TEXT("/QV_0123456789abcdef0123456789abcdef/__QuorvelOfflinePIE/"))) << Utf8(Reference.AssetPath);
	EXPECT_EQ(Utf8(Reference.TargetClassPath), Utf8(Host->GeneratedClass->GetPathName()));
	// A lower bound: at least seven of the nine skipped entries must be logged with this prefix.
	EXPECT_GE(Log.GetMessages().FilterByPredicate([](const FString& Line) { return Line.StartsWith(TEXT("Mod PIE skipped an override entry")); }).Num(), 7);

	// FindObject does not load, so the patch must already be in memory under the path the manifest
	// gives.
	UQuorvelFunctionPatch* Patch = FindObject<UQuorvelFunctionPatch>(nullptr, *Reference.AssetPath);
	ASSERT_NE(Patch, nullptr);
	EXPECT_TRUE(Patch->HasAnyFlags(RF_Transient));
	// Garbage collection in the editor keeps standalone objects, so with this flag the patch would
	// outlive its session.
	EXPECT_FALSE(Patch->HasAnyFlags(RF_Standalone));
	EXPECT_TRUE(Patch->GetOutermost()->HasAnyFlags(RF_Transient));
	EXPECT_FALSE(Patch->GetOutermost()->IsDirty());
	UClass* Implementation = Patch->ImplementationClass.TryLoadClass();
	ASSERT_NE(Implementation, nullptr);
	EXPECT_TRUE(Implementation->GetOutermost()->HasAnyFlags(RF_Transient));

	// A weak pointer keeps nothing alive, so surviving the first collection shows that the session
	// holds the patch. Patch itself must not be used after the second one.
	const TWeakObjectPtr<UQuorvelFunctionPatch> Weak(Patch);
	CollectGarbage();
	EXPECT_TRUE(Weak.IsValid()) << "kept for the session";
	QuorvelSDKOffline::EndPIESession();
	CollectGarbage();
	EXPECT_FALSE(Weak.IsValid()) << "released at the end of play";
}
