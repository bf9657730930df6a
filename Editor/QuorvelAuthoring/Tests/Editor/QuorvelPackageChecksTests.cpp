/*
 * Checks the rules that decide whether a package may be saved and whether loaded content still
 * matches what the Contract published. A test makes assets in memory, publishes a snapshot of
 * them, changes a value and compares the refusal text from validation, the save gate and, where
 * the gate is bound, the engine's own save. Publishing has to come before the change, since the
 * snapshot is what later states are compared with. The Mod's packages are judged more leniently
 * than SDK content, above all while the dependency registry is replaced. Further cases cover the
 * file a package may be saved to and the depth counters that mark a running check or compile.
 */
#include "Editor/QuorvelPackageChecks.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Compiler/QuorvelCapabilities.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelComponentTemplates.h"
#include "Policy/QuorvelContentValidation.h"
#include "Policy/QuorvelMapSceneValidation.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "QuorvelAuthoringTestTypes.h"
#include "QuorvelDependencyFixture.h"
#include "QuorvelPolicyTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"

#include "Components/SceneComponent.h"
#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "Engine/LevelStreaming.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "WorldPartition/WorldPartition.h"
#include "Logging/LogCapture.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/SoftObjectPath.h"

#include "CoreTestStrings.h"

namespace
{
	using QuorvelPackageChecksTest = FQuorvelProtectionFixture;
	// The gate is handed this name, and packages under /QV_Hello/ count as the Mod's own. Nothing
	// here needs a GUID in it.
	constexpr const TCHAR* Plugin = TEXT("QV_Hello");

	// After its read-only record was published, the asset's Own value changes.
	FString ChangeReadOnlyAsset(UQuorvelProtectionTestAsset* Asset)
	{
		// Call this after publishing: a snapshot taken later would record 7 and nothing would be
		// refused. The result is the whole expected text, for DA_Stone the prefix followed by
		// "/Game/Data/DA_Stone :: Own (value is read-only)".
		Asset->Own = 7;
		return FString(QuorvelAssetPolicy::FieldValidationFailed) + Asset->GetOutermost()->GetName() + TEXT(" :: Own (value is read-only)");
	}
}

TEST_F(QuorvelPackageChecksTest, TheSaveGateJudgesEachPackageByWhereItLies)
{
	UQuorvelProtectionTestAsset* ModAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/QV_Hello/Data/DA_Own"), TEXT("DA_Own"));
	UQuorvelProtectionTestAsset* SdkAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/Data/DA_Stone"), TEXT("DA_Stone"));
	// This asset stands in a folder for external actors. It is judged by the map that owns the
	// folder, not by a record of its own.
	UQuorvelProtectionTestAsset* External = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/Maps/Unloadable/__ExternalActors__/A1"), TEXT("A1"));
	PublishSnapshot(SdkAsset, false);
	const FString StoneRefused = ChangeReadOnlyAsset(SdkAsset);
	// The map is published, but no world is made for it, so it cannot be loaded. The source root
	// added below ties the external package to it.
	FQuorvelAssetInfo& Map = Publish(TEXT("/Game/Maps/Unloadable"), QuorvelProtectionHooks::WorldClass, true, true);
	Map.MapSourceRoots.Add(TEXT("/Game/Maps/Unloadable/__ExternalActors__"));

	struct FCase
	{
		const char* Name;
		UPackage* Package;
		bool bCapabilityOnly;
		// Runs right before the check, so that a case can change the Contract or the registry for
		// itself alone.
		TFunction<void()> Arrange;
		bool bAllowed;
		FString Expected;
	};
	// With no capability listed in the Contract, the Mod's package passes the capability check. A
	// single entry that does not fit its class turns the same check into a refusal. The changed
	// SDK package passes the capability check as well, because that check does not compare values.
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
		// A marker text: an allowed save has to leave Error as it was, so these cases expect
		// "untouched" and not an empty string.
		FString Error = TEXT("untouched");
		EXPECT_EQ(QuorvelPackageChecks::CheckPackageSave(Case.Package, Case.bCapabilityOnly, Error, Plugin), Case.bAllowed) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
		EXPECT_EQ(QuorvelPackageChecks::GetCapabilityCheckDepth(), 0) << Case.Name << ": the depth is lowered on every way out";
		// Undoes what a case may have arranged, so the next one starts with an empty capability
		// list and without the replaced registry. The lost Contract is not brought back here,
		// which is why that case stands last.
		Contract->AuthoringCapabilities.Reset();
		QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	}
}

TEST_F(QuorvelPackageChecksTest, ARefusedSaveWritesNothingAndLeavesThePackageDirty)
{
	UQuorvelProtectionTestAsset* SdkAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/Data/DA_Saved"), TEXT("DA_Saved"));
	UQuorvelProtectionTestAsset* ModAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/QV_Hello/Data/DA_Saved"), TEXT("DA_Saved"));
	// The plugin name is bound as the trailing argument; the engine's save supplies the package,
	// the capability flag and the error string.
	FObjectHookSlots::PackageSaveGate.BindStatic(&QuorvelPackageChecks::CheckPackageSave, FString(Plugin));
	const FString SdkFile = GetContentDir() / TEXT("Data/DA_Saved.uasset");
	const FString ModFile = GetContentDir() / TEXT("../Mod/DA_Saved.uasset");

	PublishSnapshot(SdkAsset, false);
	const FString Refused = ChangeReadOnlyAsset(SdkAsset);
	// Writing Own directly does not mark the package dirty, so the test does. Otherwise the check
	// after the refused save would say nothing about the dirty flag.
	SdkAsset->MarkPackageDirty();
	FLogCaptureDevice Errors;
	FScopedLogCapture Log;
	EXPECT_FALSE(UPackage::SavePackage(SdkAsset->GetOutermost(), SdkAsset, RF_Standalone, *SdkFile, &Errors));
	// The gate's text must reach the caller's error device unchanged, since that is where the save
	// reports why it failed.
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
	// Back at the published value, so the asset itself is no reason to refuse any more and the
	// replaced registry alone blocks this save.
	SdkAsset->Own = 0;
	EXPECT_FALSE(UPackage::SavePackage(SdkAsset->GetOutermost(), SdkAsset, RF_Standalone, *SdkFile, &Errors));
	// The device was cleared before the Mod's save, so this single message also shows that the
	// Mod's save reported no error.
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>({QuorvelAssetPolicy::DependencyPolicyUnavailable}));
	EXPECT_FALSE(IFileManager::Get().FileExists(*SdkFile));
}

// Protected changes made by script, where no edit hook sees them: a host asset renamed or moved
// out of its package, a read-only dependency renamed, a letter case changed inside structs, an
// inherited component of a read-only Blueprint moved, a host
// row removed or renamed under an editable table, an actor moved in a read-only map's external
// actor package or streaming sub-level. Each is refused with the same text by the validation, the
// save gate and the engine's own save, the file the SDK shipped stays as it was, and once the
// change is undone the gate lets the package through again.
TEST_F(QuorvelPackageChecksTest, ScriptedProtectedChangesAreRefusedUpToTheEngineSave)
{
	FObjectHookSlots::PackageSaveGate.BindStatic(&QuorvelPackageChecks::CheckPackageSave, FString(Plugin));
	UQuorvelProtectionTestAsset* Host = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/Data/DA_Host"), TEXT("DA_Host"));
	// Kept apart from Host because one case moves Host elsewhere; its outermost package is then a
	// different one, while the gate must still be asked about this one.
	UPackage* HostPackage = Host->GetOutermost();
	UPackage* Elsewhere = CreatePackage(TEXT("/Game/Data/DA_Elsewhere"));
	UQuorvelPolicyTestTexts* Dependency = MakeAsset<UQuorvelPolicyTestTexts>(TEXT("/Game/Deps/DA_Dep"), TEXT("DA_Dep"));
	UQuorvelPolicyTestTexts* Texts = MakeAsset<UQuorvelPolicyTestTexts>(TEXT("/Game/Data/DA_Doors"), TEXT("DA_Doors"));
	// The label is capitalised so that a case can change nothing but letter case. FString's ==
	// ignores case, so a plain comparison would miss that change.
	Texts->Doors.AddDefaulted_GetRef().Label = TEXT("Door");
	// NorthDoor refers into the map's storage and is used by the cases below. Don't add to Gates
	// after this line, since a growing map can move its values.
	FQuorvelPolicyTestDoor& NorthDoor = Texts->Gates.Add(FName(TEXT("North"))).Door;
	NorthDoor.Label = TEXT("Door");
	UBlueprint* Statue = MakeBlueprint(TEXT("/Game/Data/BP_Statue"), AStaticMeshActor::StaticClass());
	// This is the component of the generated class's default object, inherited from the static
	// mesh actor, so moving it changes the Blueprint's defaults and not a placed actor.
	USceneComponent* StatueMesh = Cast<AStaticMeshActor>(Statue->GeneratedClass->GetDefaultObject())->GetStaticMeshComponent();
	UDataTable* Table = MakeAsset<UDataTable>(TEXT("/Game/Data/DT_Host"), TEXT("DT_Host"));
	Table->RowStruct = FQuorvelPolicyTestSettings::StaticStruct();
	Table->AddRow(FName(TEXT("Host")));
	// A World Partition map whose actor "Gate" is saved in a package of its own, and a map with a
	// streaming sub-level that holds the actor "Pier".
	UWorld* Plaza = MakeMap(TEXT("/Game/Maps/Plaza"));
	UWorldPartition::CreateOrRepairWorldPartition(Plaza->GetWorldSettings());
	FActorSpawnParameters GateName;
	// The names Gate and Pier are fixed because the refusal's actor hint is compared with them.
	GateName.Name = TEXT("Gate");
	AActor* Gate = Plaza->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform(), GateName);
	// If the actor shared the map's package, its case would only repeat the plain map save and say
	// nothing about external packages.
	ASSERT_TRUE(Gate->IsPackageExternal());
	UWorld* Harbor = MakeMap(TEXT("/Game/Maps/Harbor"));
	UWorld* HarborSub = MakeMap(TEXT("/Game/Maps/Harbor_Sub"));
	FActorSpawnParameters PierName;
	PierName.Name = TEXT("Pier");
	AActor* Pier = HarborSub->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform(), PierName);
	ULevelStreaming* Streaming = NewObject<ULevelStreaming>(Harbor);
	Streaming->SetWorldAssetByPackageName(TEXT("/Game/Maps/Harbor_Sub"));
	Harbor->AddStreamingLevel(Streaming);

	// The files as the SDK shipped them, written before anything was published.
	auto FileOf = [](const UPackage* Package) { return FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension()); };
	TMap<UPackage*, TArray<uint8>> Shipped;
	for (UPackage* Package : {HostPackage, Dependency->GetOutermost(), Texts->GetOutermost(), Statue->GetOutermost(), Table->GetOutermost(), Plaza->GetOutermost(), Gate->GetExternalPackage(),
			 Harbor->GetOutermost(), HarborSub->GetOutermost()})
	{
		// The gate is already bound here and lets these saves through, as nothing is published
		// yet.
		ASSERT_TRUE(UPackage::SavePackage(Package, nullptr, RF_NoFlags, *FileOf(Package))) << Utf8(Package->GetName());
		// Add returns the new empty entry, and the file's bytes are read straight into it for the
		// later comparison.
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Shipped.Add(Package), *FileOf(Package)));
	}
	FQuorvelDependencyFixture Dependencies;
	Dependencies.Add(PublishSnapshot(Dependency, false));
	// Takes the dependency's record out of the Contract's own list, so that only the registered
	// dependency covers it. It has to happen before the loop below, whose records it would drop as
	// well.
	Contract->AssetPolicies.Reset();
	FString Error;
	ASSERT_TRUE(Dependencies.Register(*Contract, Error)) << Utf8(Error);
	// Harbor_Sub gets no record. A change in it is found through Harbor, the map that streams it,
	// which is why its case validates Harbor while saving the sub-level's package.
	for (UObject* Asset : TArray<UObject*>{Host, Texts, Statue, Plaza, Harbor})
	{
		PublishSnapshot(Asset, false);
	}
	PublishSnapshot(Table, true);
	// The starting point has to validate, or the refusals below could come from the setup and not
	// from a case's change.
	ASSERT_TRUE(QuorvelPackageChecks::ValidateLoadedPackages(Error)) << Utf8(Error);

	// Only X is ever set, and both actors were spawned at the origin, so moving back to 0 restores
	// the published position.
	auto MoveActor = [](AActor* Actor, double X) { Actor->GetRootComponent()->SetRelativeLocation(FVector(X, 0.0, 0.0)); };
	// Gives, for example, "/Game/Data/DT_Host :: Rows.Host.Speed (field missing)" after the common
	// prefix.
	auto Refused = [](const TCHAR* Package, const TCHAR* Path, const TCHAR* Reason) {
		return FString(QuorvelAssetPolicy::FieldValidationFailed) + Package + TEXT(" :: ") + Path + TEXT(" (") + Reason + TEXT(")");
	};
	struct FCase
	{
		const char* Name;
		UPackage* Package;
		// What the validation is asked about; none asks the loaded-content validation.
		const UObject* Validated;
		// Change and Undo form a pair. Undo has to restore the published state fully, because the
		// cases run on the same assets one after the other and the gate is asked again at the end
		// of each.
		TFunction<void()> Change;
		TFunction<void()> Undo;
		FString Expected;
		// For a scene, the details in brackets after Expected must name the actor and what moved.
		FString SceneHint;
	};
	const FString ScenePrefix = QuorvelAssetPolicy::SceneReadOnly;
	// The host asset moved out of its package names no object to validate: it then lies in
	// DA_Elsewhere, and only the search through the published records notices that DA_Host is
	// missing.
	const FCase Cases[] = {
		{"a host asset renamed inside its package", HostPackage, Host, [&] { Host->Rename(TEXT("DA_HostRenamed")); }, [&] { Host->Rename(TEXT("DA_Host")); },
			FString(QuorvelAssetPolicy::AssetRenamed) + TEXT("/Game/Data/DA_Host.DA_Host"), {}},
		{"a host asset moved out of its package", HostPackage, nullptr, [&] { Host->Rename(nullptr, Elsewhere); }, [&] { Host->Rename(nullptr, HostPackage); },
			FString(QuorvelAssetPolicy::AssetMissing) + TEXT("/Game/Data/DA_Host.DA_Host"), {}},
		{"a read-only dependency renamed", Dependency->GetOutermost(), Dependency, [&] { Dependency->Rename(TEXT("DA_DepRenamed")); },
			[&] { Dependency->Rename(TEXT("DA_Dep")); }, FString(QuorvelAssetPolicy::AssetRenamed) + TEXT("/Game/Deps/DA_Dep.DA_Dep"), {}},
		{"a string's letter case in a list of structs", Texts->GetOutermost(), Texts, [&] { Texts->Doors[0].Label = TEXT("DOOR"); },
			[&] { Texts->Doors[0].Label = TEXT("Door"); }, Refused(TEXT("/Game/Data/DA_Doors"), TEXT("Doors"), TEXT("value is read-only")), {}},
		{"a string's letter case in a map's struct value", Texts->GetOutermost(), Texts, [&] { NorthDoor.Label = TEXT("door"); }, [&] { NorthDoor.Label = TEXT("Door"); },
			Refused(TEXT("/Game/Data/DA_Doors"), TEXT("Gates"), TEXT("value is read-only")), {}},
		{"an inherited component of a read-only Blueprint moved", Statue->GetOutermost(), Statue, [&] { StatueMesh->SetRelativeLocation(FVector(0.0, 0.0, 9.0)); },
			[&] { StatueMesh->SetRelativeLocation(FVector::ZeroVector); },
			FString(QuorvelAssetPolicy::ComponentTemplateChanged) + TEXT("/Game/Data/BP_Statue.BP_Statue :: ") + QuorvelAssetPolicy::ComponentTemplatePrefix + StatueMesh->GetName()
				+ TEXT(".RelativeLocation"),
			{}},
		{"a host row removed under an editable table", Table->GetOutermost(), Table, [&] { Table->RemoveRow(FName(TEXT("Host"))); },
			[&] { Table->AddRow(FName(TEXT("Host"))); }, Refused(TEXT("/Game/Data/DT_Host"), TEXT("Rows.Host.Speed"), TEXT("field missing")), {}},
		{"a host row renamed under an editable table", Table->GetOutermost(), Table,
			[&] {
				// A renamed row is a removed and an added one. The refusal is about the missing
				// Host row, the same text as for a plain removal; the added Guest is not
				// mentioned.
				Table->RemoveRow(FName(TEXT("Host")));
				Table->AddRow(FName(TEXT("Guest")));
			},
			[&] {
				Table->RemoveRow(FName(TEXT("Guest")));
				Table->AddRow(FName(TEXT("Host")));
			},
			Refused(TEXT("/Game/Data/DT_Host"), TEXT("Rows.Host.Speed"), TEXT("field missing")), {}},
		{"an actor moved in a read-only map's external actor package", Gate->GetExternalPackage(), Gate, [&] { MoveActor(Gate, 5.0); }, [&] { MoveActor(Gate, 0.0); },
			ScenePrefix + TEXT("/Game/Maps/Plaza.Plaza"), TEXT(" actorHint=PersistentLevel.Gate fieldHint=relative ")},
		{"an actor moved in a read-only map's streaming sub-level", HarborSub->GetOutermost(), Harbor, [&] { MoveActor(Pier, 5.0); }, [&] { MoveActor(Pier, 0.0); },
			ScenePrefix + TEXT("/Game/Maps/Harbor.Harbor"), TEXT(" actorHint=/Game/Maps/Harbor_Sub.Harbor_Sub:PersistentLevel.Pier fieldHint=relative ")},
	};
	FScopedLogCapture Log;
	for (const FCase& Case : Cases)
	{
		Case.Change();
		Error.Reset();
		// Null in Validated selects the check over all loaded published content, anything else the
		// check of that one object.
		EXPECT_FALSE(Case.Validated != nullptr ? QuorvelAssetPolicy::Validate(Case.Validated, *Contract, Error) : QuorvelPackageChecks::ValidateLoadedPackages(Error)) << Case.Name;
		if (Case.SceneHint.IsEmpty())
		{
			EXPECT_EQ(Utf8(Error), Utf8(Case.Expected)) << Case.Name << ": validation";
		}
		else
		{
			// Scene refusals carry further details in brackets, so only the start and the hint are
			// compared. Both comparisons respect letter case, which StartsWith and Contains ignore
			// by default.
			EXPECT_TRUE(Error.StartsWith(Case.Expected + TEXT(" ["), ESearchCase::CaseSensitive) && Error.Contains(Case.SceneHint, ESearchCase::CaseSensitive))
				<< Case.Name << ": validation: " << Utf8(Error);
		}
		// From here on the text that validation gave is the yardstick, so gate and engine save are
		// held to the full message, bracketed details included.
		const FString Refusal = Error;
		Error.Reset();
		EXPECT_FALSE(QuorvelPackageChecks::CheckPackageSave(Case.Package, false, Error, Plugin)) << Case.Name;
		EXPECT_EQ(Utf8(Error), Utf8(Refusal)) << Case.Name << ": save gate";
		FLogCaptureDevice Errors;
		EXPECT_FALSE(UPackage::SavePackage(Case.Package, nullptr, RF_NoFlags, *FileOf(Case.Package), &Errors)) << Case.Name;
		EXPECT_TRUE(Errors.ContainsMessage(Refusal)) << Case.Name << ": engine save";
		// A refused save must not have truncated or replaced the file, so its bytes are compared
		// with those read before anything was published.
		TArray<uint8> OnDisk;
		EXPECT_TRUE(FFileHelper::LoadFileToArray(OnDisk, *FileOf(Case.Package)));
		EXPECT_EQ(OnDisk, Shipped[Case.Package]) << Case.Name << ": the shipped file is unchanged";
		Case.Undo();
		Error.Reset();
		// Shows that the gate keeps no memory of the refusal: it judges the present state, and the
		// restored one passes.
		EXPECT_TRUE(QuorvelPackageChecks::CheckPackageSave(Case.Package, false, Error, Plugin)) << Case.Name << ", undone: " << Utf8(Error);
	}
}

// The save permission accepts only the file the engine maps the package's name to, however it is
// spelled; any other file is refused with both files named on the error device.
TEST_F(QuorvelPackageChecksTest, TheSavePermissionAcceptsOnlyThePackagesOwnFile)
{
	UPackage* Package = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/Data/DA_Own"), TEXT("DA_Own"))->GetOutermost();
	UPackage* Unmounted = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Unmounted/DA_Own"), TEXT("DA_Own"))->GetOutermost();
	// The file paths are built from the folder the engine maps /Game/ to, so the test does not
	// depend on where the content folder lies.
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
	// Both package extensions are accepted for the package's name, whatever it holds: this one
	// holds a plain asset, and .umap still passes. The package under no mount is refused even for
	// a file that would be right for /Game/Data/DA_Own.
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
		// A new device for each case, so that exactly one message belongs to each refusal and none
		// to a permission.
		FLogCaptureDevice Errors;
		EXPECT_EQ(QuorvelPackageChecks::CheckSavePermission(Case.Package, Case.File, &Errors), Case.bAllowed) << Case.Name;
		EXPECT_EQ(Errors.GetMessages().Num(), Case.bAllowed ? 0 : 1) << Case.Name;
		// The device is optional: without one the answer has to be the same, just without a text.
		EXPECT_EQ(QuorvelPackageChecks::CheckSavePermission(Case.Package, Case.File, nullptr), Case.bAllowed) << Case.Name << ", without a device";
	}
	FLogCaptureDevice Errors;
	EXPECT_FALSE(QuorvelPackageChecks::CheckSavePermission(Package, Content / TEXT("Data/DA_Copy.uasset"), &Errors));
	// Own has no extension, so the text names it once with .uasset and adds .umap as the
	// alternative.
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>({TEXT("/Game/Data/DA_Own may be saved only to its own file ") + Own + TEXT(".uasset or .umap, not to ")
		+ Content / TEXT("Data/DA_Copy.uasset")}));
	Errors.Clear();
	EXPECT_FALSE(QuorvelPackageChecks::CheckSavePermission(Unmounted, Own + TEXT(".uasset"), &Errors));
	// Without a mount there is no own file to name, so the message takes a different form and
	// mentions only the requested one.
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>({TEXT("/Unmounted/DA_Own has no file of its own to be saved to, not to ") + Own + TEXT(".uasset")}));
}

TEST_F(QuorvelPackageChecksTest, LoadedContentValidationChecksPublishedObjectsThenTheDependencies)
{
	FString Error;
	EXPECT_TRUE(QuorvelPackageChecks::ValidateLoadedPackages(Error)) << "nothing published is loaded";

	// The file exists but holds plain text, so an attempt to load it could not give an object.
	// Validation passes because it stays with what is already in memory.
	Workspace.WriteText(GetContentDir() / TEXT("Data/DA_NotLoaded.uasset"), TEXT("not a package"));
	Publish(TEXT("/Game/Data/DA_NotLoaded"), TEXT("/Script/Engine.DataAsset"), true, false);
	EXPECT_TRUE(QuorvelPackageChecks::ValidateLoadedPackages(Error)) << "an object that is not loaded is not looked at";
	// ResolveObject finds an object only if it is in memory and loads nothing itself, so the check
	// does not disturb what it tests.
	EXPECT_EQ(FSoftObjectPath(TEXT("/Game/Data/DA_NotLoaded.DA_NotLoaded")).ResolveObject(), nullptr) << "nor loaded to check it";

	UQuorvelProtectionTestAsset* Loaded = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/Data/DA_Loaded"), TEXT("DA_Loaded"));
	PublishSnapshot(Loaded, false);
	const FString Refused = ChangeReadOnlyAsset(Loaded);
	EXPECT_FALSE(QuorvelPackageChecks::ValidateLoadedPackages(Error));
	EXPECT_EQ(Error, Refused);
	// Zero is the value the snapshot recorded, so the object matches its record again.
	Loaded->Own = 0;
	EXPECT_TRUE(QuorvelPackageChecks::ValidateLoadedPackages(Error)) << "restored, it validates";

	// With no published records left, no asset can cause the refusal, and the dependency check has
	// to answer by itself.
	Contract->AssetPolicies.Reset();
	ReplaceRegistry();
	{
		// The scope raises the compile counter until the block ends. The depth of 1 inside and 0
		// after it shows that its destructor lowers it again.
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
	// The loaded-content check reports a missing Contract with NoContract, whereas the save gate
	// in the first test answers NoCapabilityContract.
	EXPECT_EQ(Error, QuorvelProtectionHooks::NoContract);
}
