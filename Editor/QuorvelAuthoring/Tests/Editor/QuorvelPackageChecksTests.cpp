#include "Editor/QuorvelPackageChecks.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Compiler/QuorvelCapabilities.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelContentValidation.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "QuorvelAuthoringTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"

#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/SoftObjectPath.h"

namespace
{
	using QuorvelPackageChecksTest = FQuorvelProtectionFixture;
	constexpr const TCHAR* Plugin = TEXT("QV_Hello");

	// After its read-only record was published, the asset's Own value changes.
	FString ChangeReadOnlyAsset(UQuorvelProtectionTestAsset* Asset)
	{
		Asset->Own = 7;
		return FString(QuorvelAssetPolicy::FieldValidationFailed) + Asset->GetOutermost()->GetName() + TEXT(" :: Own (value is read-only)");
	}
}

TEST_F(QuorvelPackageChecksTest, TheSaveGateJudgesEachPackageByWhereItLies)
{
	UQuorvelProtectionTestAsset* ModAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/QV_Hello/Data/DA_Own"), TEXT("DA_Own"));
	UQuorvelProtectionTestAsset* SdkAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/Data/DA_Stone"), TEXT("DA_Stone"));
	UQuorvelProtectionTestAsset* External = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/Maps/Unloadable/__ExternalActors__/A1"), TEXT("A1"));
	PublishSnapshot(SdkAsset, false);
	const FString StoneRefused = ChangeReadOnlyAsset(SdkAsset);
	FQuorvelAssetInfo& Map = Publish(TEXT("/Game/Maps/Unloadable"), QuorvelProtectionHooks::WorldClass, true, true);
	Map.MapSourceRoots.Add(TEXT("/Game/Maps/Unloadable/__ExternalActors__"));

	struct FCase
	{
		const char* Name;
		UPackage* Package;
		bool bCapabilityOnly;
		TFunction<void()> Arrange;
		bool bAllowed;
		FString Expected;
	};
	const FCase Cases[] = {
		{"the Mod's package", ModAsset->GetOutermost(), false, [] {}, true, TEXT("untouched")},
		{"the Mod's package, capability check", ModAsset->GetOutermost(), true, [] {}, true, TEXT("untouched")},
		{"the Mod's package, uncovered class", ModAsset->GetOutermost(), true,
			[this] { Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("data"); }, false,
			TEXT("QV2403: no validated authoring capability adapter for asset type: ") + ModAsset->GetClass()->GetPathName()},
		{"a changed read-only SDK package", SdkAsset->GetOutermost(), false, [] {}, false, StoneRefused},
		{"an SDK package, capability check only", SdkAsset->GetOutermost(), true, [] {}, true, TEXT("untouched")},
		{"no package", nullptr, false, [] {}, false, QuorvelCompiler::MissingPackage},
		{"external content of a map that cannot load", External->GetOutermost(), false, [] {}, false,
			QuorvelPackageChecks::MapCannotLoad + TEXT("/Game/Maps/Unloadable.Unloadable")},
		{"the Mod's package while the registry is replaced", ModAsset->GetOutermost(), false, [] { ReplaceRegistry(); }, true, TEXT("untouched")},
		{"the Mod's package, capability check, while the registry is replaced", ModAsset->GetOutermost(), true, [] { ReplaceRegistry(); }, false,
			QuorvelAssetPolicy::DependencyPolicyUnavailable},
		{"an SDK package while the registry is replaced", SdkAsset->GetOutermost(), false, [] { ReplaceRegistry(); }, false,
			QuorvelAssetPolicy::DependencyPolicyUnavailable},
		{"no Contract", SdkAsset->GetOutermost(), false, [this] { LoseContract(); }, false, QuorvelProtectionHooks::NoCapabilityContract},
	};
	FScopedLogCapture Log;
	for (const FCase& Case : Cases)
	{
		Case.Arrange();
		FString Error = TEXT("untouched");
		EXPECT_EQ(QuorvelPackageChecks::CheckPackageSave(Case.Package, Case.bCapabilityOnly, Error, Plugin), Case.bAllowed) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
		EXPECT_EQ(QuorvelPackageChecks::GetCapabilityCheckDepth(), 0) << Case.Name << ": the depth is lowered on every way out";
		Contract->AuthoringCapabilities.Reset();
		QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	}
}

TEST_F(QuorvelPackageChecksTest, ARefusedSaveWritesNothingAndLeavesThePackageDirty)
{
	UQuorvelProtectionTestAsset* SdkAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/Data/DA_Saved"), TEXT("DA_Saved"));
	UQuorvelProtectionTestAsset* ModAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/QV_Hello/Data/DA_Saved"), TEXT("DA_Saved"));
	FObjectHookSlots::PackageSaveGate.BindStatic(&QuorvelPackageChecks::CheckPackageSave, FString(Plugin));
	const FString SdkFile = GetContentDir() / TEXT("Data/DA_Saved.uasset");
	const FString ModFile = GetContentDir() / TEXT("../Mod/DA_Saved.uasset");

	PublishSnapshot(SdkAsset, false);
	const FString Refused = ChangeReadOnlyAsset(SdkAsset);
	SdkAsset->MarkPackageDirty();
	FLogCaptureDevice Errors;
	FScopedLogCapture Log;
	EXPECT_FALSE(UPackage::SavePackage(SdkAsset->GetOutermost(), SdkAsset, RF_Standalone, *SdkFile, &Errors));
	EXPECT_TRUE(Errors.ContainsMessage(Refused));
	EXPECT_FALSE(IFileManager::Get().FileExists(*SdkFile));
	EXPECT_TRUE(SdkAsset->GetOutermost()->IsDirty());

	EXPECT_TRUE(UPackage::SavePackage(ModAsset->GetOutermost(), ModAsset, RF_Standalone, *ModFile));
	EXPECT_TRUE(IFileManager::Get().FileExists(*ModFile));

	// While protected editing is locked, the author's own package still saves; SDK content does not.
	ReplaceRegistry();
	Errors.Clear();
	ModAsset->Own = 3;
	ModAsset->MarkPackageDirty();
	EXPECT_TRUE(UPackage::SavePackage(ModAsset->GetOutermost(), ModAsset, RF_Standalone, *ModFile, &Errors));
	EXPECT_FALSE(ModAsset->GetOutermost()->IsDirty());
	SdkAsset->Own = 0;
	EXPECT_FALSE(UPackage::SavePackage(SdkAsset->GetOutermost(), SdkAsset, RF_Standalone, *SdkFile, &Errors));
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>({QuorvelAssetPolicy::DependencyPolicyUnavailable}));
	EXPECT_FALSE(IFileManager::Get().FileExists(*SdkFile));
}

// The save permission accepts only the file the engine maps the package's name to, however it is
// spelled; any other file is refused with both files named on the error device.
TEST_F(QuorvelPackageChecksTest, TheSavePermissionAcceptsOnlyThePackagesOwnFile)
{
	UPackage* Package = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/Data/DA_Own"), TEXT("DA_Own"))->GetOutermost();
	UPackage* Unmounted = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Unmounted/DA_Own"), TEXT("DA_Own"))->GetOutermost();
	const FString Content = FPackageName::LongPackageNameToFilename(TEXT("/Game/"));
	ASSERT_FALSE(Content.IsEmpty());
	const FString Own = Content / TEXT("Data/DA_Own");
	struct FCase
	{
		const char* Name;
		UPackage* Package;
		FString File;
		bool bAllowed;
	};
	const FCase Cases[] = {
		{"its own asset file", Package, Own + TEXT(".uasset"), true},
		{"its own map file", Package, Own + TEXT(".umap"), true},
		{"letter case differs", Package, Content / TEXT("DATA/da_own.UASSET"), true},
		{"a \"..\" spelling", Package, Content / TEXT("Other/../Data/DA_Own.uasset"), true},
		{"another name", Package, Content / TEXT("Data/DA_Copy.uasset"), false},
		{"another folder", Package, Content / TEXT("Other/DA_Own.uasset"), false},
		{"outside the content folder", Package, Content / TEXT("../DA_Own.uasset"), false},
		{"another extension", Package, Own + TEXT(".bin"), false},
		{"no extension", Package, Own, false},
		{"a package under no mount", Unmounted, Own + TEXT(".uasset"), false},
	};
	for (const FCase& Case : Cases)
	{
		FLogCaptureDevice Errors;
		EXPECT_EQ(QuorvelPackageChecks::CheckSavePermission(Case.Package, Case.File, &Errors), Case.bAllowed) << Case.Name;
		EXPECT_EQ(Errors.GetMessages().Num(), Case.bAllowed ? 0 : 1) << Case.Name;
		EXPECT_EQ(QuorvelPackageChecks::CheckSavePermission(Case.Package, Case.File, nullptr), Case.bAllowed) << Case.Name << ", without a device";
	}
	FLogCaptureDevice Errors;
	EXPECT_FALSE(QuorvelPackageChecks::CheckSavePermission(Package, Content / TEXT("Data/DA_Copy.uasset"), &Errors));
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>({TEXT("/Game/Data/DA_Own may be saved only to its own file ") + Own + TEXT(".uasset or .umap, not to ")
		+ Content / TEXT("Data/DA_Copy.uasset")}));
	Errors.Clear();
	EXPECT_FALSE(QuorvelPackageChecks::CheckSavePermission(Unmounted, Own + TEXT(".uasset"), &Errors));
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>({TEXT("/Unmounted/DA_Own has no file of its own to be saved to, not to ") + Own + TEXT(".uasset")}));
}

TEST_F(QuorvelPackageChecksTest, LoadedContentValidationChecksPublishedObjectsThenTheDependencies)
{
	FString Error;
	EXPECT_TRUE(QuorvelPackageChecks::ValidateLoadedPackages(Error)) << "nothing published is loaded";

	Workspace.WriteText(GetContentDir() / TEXT("Data/DA_NotLoaded.uasset"), TEXT("not a package"));
	Publish(TEXT("/Game/Data/DA_NotLoaded"), TEXT("/Script/Engine.DataAsset"), true, false);
	EXPECT_TRUE(QuorvelPackageChecks::ValidateLoadedPackages(Error)) << "an object that is not loaded is not looked at";
	EXPECT_EQ(FSoftObjectPath(TEXT("/Game/Data/DA_NotLoaded.DA_NotLoaded")).ResolveObject(), nullptr) << "nor loaded to check it";

	UQuorvelProtectionTestAsset* Loaded = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/Data/DA_Loaded"), TEXT("DA_Loaded"));
	PublishSnapshot(Loaded, false);
	const FString Refused = ChangeReadOnlyAsset(Loaded);
	EXPECT_FALSE(QuorvelPackageChecks::ValidateLoadedPackages(Error));
	EXPECT_EQ(Error, Refused);
	Loaded->Own = 0;
	EXPECT_TRUE(QuorvelPackageChecks::ValidateLoadedPackages(Error)) << "restored, it validates";

	Contract->AssetPolicies.Reset();
	ReplaceRegistry();
	{
		const QuorvelPackageChecks::FDepthScope Compiling(QuorvelPackageChecks::FDepthScope::ECounter::CatalogCompile);
		EXPECT_EQ(QuorvelPackageChecks::GetCatalogCompileDepth(), 1);
		Error.Reset();
		EXPECT_FALSE(QuorvelPackageChecks::ValidateLoadedPackages(Error));
		EXPECT_EQ(Error, QuorvelAssetPolicy::DependencyPolicyUnavailable) << "a compile still asks the registry";
	}
	EXPECT_EQ(QuorvelPackageChecks::GetCatalogCompileDepth(), 0);
	FScopedLogCapture Log;
	LoseContract();
	EXPECT_FALSE(QuorvelPackageChecks::ValidateLoadedPackages(Error));
	EXPECT_EQ(Error, QuorvelProtectionHooks::NoContract);
}
