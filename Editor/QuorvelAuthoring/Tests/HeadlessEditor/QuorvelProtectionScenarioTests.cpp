/*
 * Takes a started Mod editor through what an author does: creating assets, saving packages,
 * changing animation slots, dropping meshes into maps and asking for a play session. SetUp fills
 * the Contract with records, makes the matching assets and starts the module last; the tests then
 * compare the hook slots' answers, the exact error texts, the log and the files on disk. Several
 * steps change state that outlives a single call, such as the dependency registry, the Contract
 * and the level editor's drop handler, so the order of steps within a test matters.
 */
#include "Editor/QuorvelEditorModule.h"
#include "Common/QuorvelEditorTexts.h"
#include "Editor/QuorvelLevelEditorDragDropHandler.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Editor/QuorvelSlotHooks.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelContentValidation.h"
#include "Policy/QuorvelModCookPath.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelAuthoringTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "Kismet2/KismetEditorUtilities.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelContract.h"
#include "QuorvelEntry.h"

#include "Animation/AnimMontage.h"
#include "Animation/Skeleton.h"
#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/FileManager.h"
#include "IAssetTools.h"
#include "LevelEditor.h"
#include "Logging/LogCapture.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Modules/ModuleManager.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace
{
	// The Mod editor started in this process from the launcher's line, on a Contract that publishes a
	// read-only and an editable map, a skeleton with editable slot groups and a read-only Blueprint.
	class QuorvelProtectionScenario : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			UseLauncherLine();
			FModuleManager::Get().LoadModule(TEXT("LevelEditor"));

			// These ids decide which classes an author may create. With "blueprint" present,
			// BP_Mine is allowed in the creation test, while the test asset class has no adapter
			// and is refused with QV2403.
			Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("blueprint");
			Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("animation");
			Publish(TEXT("/Game/Maps/Arena"), QuorvelProtectionHooks::WorldClass, true, false);
			// Sandbox differs from Arena in being editable and in having a $MapScene field; the
			// drop test needs one map of each kind.
			FQuorvelAssetFieldInfo& Scene = Publish(TEXT("/Game/Maps/Sandbox"), QuorvelProtectionHooks::WorldClass, true, true).Fields.AddDefaulted_GetRef();
			Scene.Path = TEXT("$MapScene");
			FQuorvelAssetFieldInfo& Slots = Publish(TEXT("/Game/Chars/SK_Hero"), USkeleton::StaticClass()->GetPathName(), true, true).Fields.AddDefaulted_GetRef();
			Slots.Path = QuorvelSlotHooks::SlotGroupsField;
			// Slot groups in Unreal's text form. Wave is listed here and so belongs to the host; a
			// name that is not listed, such as Dance, counts as the Mod's.
			Slots.BaselineValue = TEXT("((GroupName=\"Upper\",SlotNames=(\"Wave\")))");
			Publish(TEXT("/Game/Blueprints/BP_Door"), UBlueprint::StaticClass()->GetPathName(), true, false);

			Arena = MakeMap(TEXT("/Game/Maps/Arena"));
			Sandbox = MakeMap(TEXT("/Game/Maps/Sandbox"));
			Hero = MakeAsset<USkeleton>(TEXT("/Game/Chars/SK_Hero"), TEXT("SK_Hero"));
			Door = MakeAsset<UBlueprint>(TEXT("/Game/Blueprints/BP_Door"), TEXT("BP_Door"));
			// Started last, when the records and assets are already there.
			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());
		}
		void TearDown() override
		{
			Module.ShutdownModule();
			// The LevelEditor module outlives the test, so the drop handler class that startup
			// installed must not stay behind. The base class replaces it first, then null leaves
			// no class set.
			FModuleManager::GetModuleChecked<FLevelEditorModule>(TEXT("LevelEditor")).SetLevelEditorDragDropHandlerClass(ULevelEditorDragDropHandler::StaticClass());
			FModuleManager::GetModuleChecked<FLevelEditorModule>(TEXT("LevelEditor")).SetLevelEditorDragDropHandlerClass(nullptr);
			FQuorvelProtectionFixture::TearDown();
		}

		FQuorvelEditorModule Module;
		UWorld* Arena = nullptr;
		UWorld* Sandbox = nullptr;
		USkeleton* Hero = nullptr;
		UBlueprint* Door = nullptr;
	};
}

TEST_F(QuorvelProtectionScenario, AuthorsCreateOnlyInTheModAndCannotEditSdkBlueprints)
{
	struct FCase
	{
		const char* Name;
		UClass* Class;
		const TCHAR* Package;
		bool bAllowed;
		// Stays empty for the allowed case, which thereby also checks that success writes no error
		// text.
		FString Expected;
	};
	// The refused cases fail for different reasons: the place, the class, and an entry that
	// already exists. The first uses UBlueprint, which the last shows to be allowed inside the
	// Mod, so its /Game/ path alone is the cause.
	const FCase Cases[] = {
		{"under /Game/", UBlueprint::StaticClass(), TEXT("/Game/BP_Mine"), false, TEXT("QV2404: create assets inside the current Mod; SDK declarations cannot be replaced")},
		{"an uncovered class", UQuorvelProtectionTestAsset::StaticClass(), TEXT("/QV_Hello/DA_Mine"), false,
			TEXT("QV2403: no validated authoring capability adapter for asset type: ") + UQuorvelProtectionTestAsset::StaticClass()->GetPathName()},
		{"a second entry", UQuorvelEntry::StaticClass(), TEXT("/QV_Hello/BP_Start"), false,
			TEXT("QV3671: ") + QuorvelEditorTexts::Make(QuorvelEditorTexts::Lifecycle::AlreadyExists).ToString()},
		{"a Mod Blueprint", UBlueprint::StaticClass(), TEXT("/QV_Hello/BP_Mine"), true, FString()},
	};
	for (const FCase& Case : Cases)
	{
		// Fresh for each case, so a text left by an earlier refusal cannot satisfy a later
		// comparison.
		FString Error;
		EXPECT_EQ(FEditorHookSlots::IsAssetCreationAllowed(Case.Class, Case.Package, Error), Case.bAllowed) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
	}

	FString Error;
	EXPECT_FALSE(FObjectHookSlots::IsSourceOperationAllowed(Door, TEXT("$AssetEdit"), Error));
	EXPECT_EQ(Error, TEXT("QV2317: SDK source operation is read-only: /Game/Blueprints/BP_Door.BP_Door :: $AssetEdit"));
	// The same member is put to both slots: the door's record is public but not editable, so the
	// edit is refused and the read is granted.
	const FProperty* Parent = UBlueprint::StaticClass()->FindPropertyByName(TEXT("ParentClass"));
	EXPECT_FALSE(FEditorHookSlots::PropertyEdit.Execute(Door, Parent, TEXT("ParentClass")));
	EXPECT_TRUE(FEditorHookSlots::PropertyRead.Execute(Door, Parent, TEXT("ParentClass"))) << "a public record shows its fields";
}

// The editor measures a new Mod asset at its Mod cook path, which the cook-path slot answers, and
// accepts "NewBlueprint" there; SDK packages keep the engine's own cooked file names.
TEST_F(QuorvelProtectionScenario, ANewModAssetIsMeasuredAtItsModCookPath)
{
	FString Expected;
	// Resolve starts from the file on disk, while the slot below starts from the package name;
	// both must reach the same path. The file path contains Content, which the package name
	// /QV_Hello/NewBlueprint does not.
	ASSERT_TRUE(QuorvelModCookPath::Resolve(Workspace.ModProjectFile(), QuorvelModCookPath::Sandbox(), Workspace.ModDir() / TEXT("Content/NewBlueprint.uasset"), Expected));
	EXPECT_EQ(Expected, QuorvelModCookPath::Sandbox() + TEXT("/QV_Hello/Content/NewBlueprint.uasset"));
	const FString Engine = FEditorHookSlots::GetCookedFilename(TEXT("/QV_Hello/NewBlueprint"));
	EXPECT_EQ(Engine, Expected);
	EXPECT_EQ(Engine.Len(), Expected.Len());
	// The author's own workspace directory must not be part of the measured path, or its length
	// would depend on where the Mod lies.
	EXPECT_FALSE(Engine.Contains(Workspace.ModDir()));
	// Only the end is compared, because the leading directories are the engine's choice; the next
	// check makes sure that they are not the Mod's.
	EXPECT_TRUE(FEditorHookSlots::GetCookedFilename(TEXT("/Game/Maps/Arena")).EndsWith(TEXT("/Content/Maps/Arena.uasset")));
	EXPECT_FALSE(FEditorHookSlots::GetCookedFilename(TEXT("/Game/Maps/Arena")).StartsWith(QuorvelModCookPath::Sandbox() + TEXT("/QV_Hello/")));

	FString Error;
	UObject* Created = IAssetTools::Get().CreateAsset(TEXT("NewBlueprint"), TEXT("/QV_Hello"), UBlueprint::StaticClass(), Error);
	ASSERT_NE(Created, nullptr) << TCHAR_TO_UTF8(*Error);
	EXPECT_EQ(Created->GetOutermost()->GetName(), TEXT("/QV_Hello/NewBlueprint"));
	// The asset tools made this asset, not the fixture's MakeAsset, so the test marks the asset
	// and its package for collection itself.
	Created->GetOutermost()->MarkAsGarbage();
	Created->MarkAsGarbage();
}

TEST_F(QuorvelProtectionScenario, SdkPackagesStayUnsavedAndTheModsSave)
{
	// The Mod's own Blueprint is compiled and derives from a base its capabilities permit.
	Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("blueprint");
	UBlueprint* Mine = FKismetEditorUtilities::CreateBlueprint(UObject::StaticClass(), CreatePackage(TEXT("/QV_Hello/BP_Mine")), TEXT("BP_Mine"), BPTYPE_Normal);
	const FString DoorFile = GetContentDir() / TEXT("Blueprints/BP_Door.uasset");
	const FString MineFile = Workspace.ModDir() / TEXT("Content/BP_Mine.uasset");
	// The door's record holds its published state; a change of it is refused.
	FQuorvelAssetInfo* DoorRecord = Contract->AssetPolicies.FindByPredicate([](const FQuorvelAssetInfo& Record) { return Record.PackagePath == TEXT("/Game/Blueprints/BP_Door"); });
	// The record is written through this pointer next, so a missing one has to end the test here.
	ASSERT_NE(DoorRecord, nullptr);
	FQuorvelAssetRule ReadOnly;
	ReadOnly.bPublic = true;
	// Taken before ParentClass changes below. Afterwards the new parent would itself be the
	// baseline, and the save would have nothing to refuse.
	QuorvelAssetPolicy::Snapshot(Door, ReadOnly, *DoorRecord);
	Door->ParentClass = UObject::StaticClass();
	Door->MarkPackageDirty();
	FLogCaptureDevice Errors;
	FScopedLogCapture Log;
	EXPECT_FALSE(UPackage::SavePackage(Door->GetOutermost(), Door, RF_Standalone, *DoorFile, &Errors));
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>{FString(QuorvelAssetPolicy::FieldValidationFailed) + TEXT("/Game/Blueprints/BP_Door :: ParentClass (value is read-only)")});
	EXPECT_FALSE(IFileManager::Get().FileExists(*DoorFile));
	// A refused save keeps the package dirty, so the editor still knows of the unsaved change.
	EXPECT_TRUE(Door->GetOutermost()->IsDirty());
	EXPECT_TRUE(UPackage::SavePackage(Mine->GetOutermost(), Mine, RF_Standalone, *MineFile));

	// While the registry is replaced, SDK content waits; the author's own package still saves.
	QuorvelSDKOffline::ResetReadOnlyPolicies(true);
	// The door still has its changed parent, yet the expected text is now the registry's: an
	// unavailable registry is reported ahead of the field comparison.
	Errors.Clear();
	EXPECT_FALSE(UPackage::SavePackage(Door->GetOutermost(), Door, RF_Standalone, *DoorFile, &Errors));
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>{QuorvelAssetPolicy::DependencyPolicyUnavailable});
	// The successful save above cleared the flag, so the package is marked again to give the
	// second save a change to write.
	Mine->MarkPackageDirty();
	EXPECT_TRUE(UPackage::SavePackage(Mine->GetOutermost(), Mine, RF_Standalone, *MineFile));
	// Ends the replaced state before the Contract is lost, so that the refusals below have only
	// one cause.
	QuorvelSDKOffline::ResetReadOnlyPolicies(false);

	LoseContract();
	FString Error;
	// Without a Contract the author's own Blueprint can be neither edited nor read, although it
	// could still be saved while the registry was replaced.
	EXPECT_FALSE(FObjectHookSlots::IsSourceOperationAllowed(Mine, TEXT("$AssetEdit"), Error));
	EXPECT_EQ(Error, QuorvelProtectionHooks::NoContract);
	EXPECT_FALSE(FEditorHookSlots::PropertyRead.Execute(Mine, UBlueprint::StaticClass()->FindPropertyByName(TEXT("ParentClass")), TEXT("ParentClass")));
	// Sandbox is the editable map, but with no Contract to say so an actor placed in it counts as
	// read-only.
	EXPECT_TRUE(FEditorHookSlots::AutomaticReadOnlyActor.Execute(PlaceActor(Sandbox)));
	Errors.Clear();
	EXPECT_FALSE(UPackage::SavePackage(Door->GetOutermost(), Door, RF_Standalone, *DoorFile, &Errors));
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>{QuorvelProtectionHooks::NoCapabilityContract});
}

TEST_F(QuorvelProtectionScenario, SlotsDropsAndPlayFollowTheContract)
{
	EXPECT_FALSE(FEditorHookSlots::SlotChange.Execute(Hero, TEXT("Wave"), false, false)) << "a baseline slot";
	EXPECT_TRUE(FEditorHookSlots::SlotChange.Execute(Hero, TEXT("Dance"), false, false)) << "a slot the Mod adds";

	USkeleton* Shown = MakeAsset<USkeleton>(TEXT("/Game/Chars/SK_Guard"), TEXT("SK_Guard"));
	FQuorvelAssetFieldInfo& Slots = Publish(TEXT("/Game/Chars/SK_Guard"), USkeleton::StaticClass()->GetPathName(), true, true).Fields.AddDefaulted_GetRef();
	Slots.Path = QuorvelSlotHooks::SlotGroupsField;
	Slots.BaselineValue = TEXT("((GroupName=\"Upper\",SlotNames=(\"Wave\")))");
	// The one difference from SK_Hero's field: the same baseline, but locked, so this skeleton can
	// take no new slot.
	Slots.bEditable = false;
	UAnimMontage* Montage = MakeAsset<UAnimMontage>(TEXT("/QV_Hello/Anim/AM_Wave"), TEXT("AM_Wave"));
	Montage->SetSkeleton(Shown);
	// The default slot is not in the skeleton's baseline. Since the skeleton may not gain it, the
	// montage has to give way: its track ends up on Wave, the only slot the baseline offers.
	Montage->AddSlot(FAnimSlotGroup::DefaultSlotName);
	IAssetRegistry::Get().AssetCreated(Montage);
	EXPECT_EQ(Montage->SlotAnimTracks[0].SlotName, FName(TEXT("Wave")));
	EXPECT_FALSE(Shown->ContainsSlotName(FAnimSlotGroup::DefaultSlotName));

	FScopedLogCapture Log;
	ULevelEditorDragDropHandler* Handler = FModuleManager::GetModuleChecked<FLevelEditorModule>(TEXT("LevelEditor")).GetLevelEditorDragDropHandler();
	ASSERT_NE(Cast<UQuorvelLevelEditorDragDropHandler>(Handler), nullptr) << "the start-up installed the drop guard";
	UStaticMesh* Rock = MakeAsset<UStaticMesh>(TEXT("/QV_Hello/Meshes/SM_Rock"), TEXT("SM_Rock"));
	// Built from the same text source as the editor's own message, so the comparisons do not
	// depend on the wording.
	const FString ReadOnly = QuorvelEditorTexts::Make(QuorvelEditorTexts::ScenePlacement::ReadOnlyMap).ToString();
	EXPECT_FALSE(Handler->PreviewDropObjectsAtCoordinates(0, 0, Arena, nullptr, FAssetData(Rock)));
	EXPECT_EQ(Handler->GetPreviewDropHintText().ToString(), ReadOnly);
	TArray<AActor*> Placed;
	// Counted before the refused drop, to show afterwards that no actor was left in the read-only
	// map.
	const int32 ArenaActors = Arena->GetCurrentLevel()->Actors.Num();
	EXPECT_FALSE(Handler->PreDropObjectsAtCoordinates(0, 0, Arena, nullptr, {Rock}, Placed));
	EXPECT_TRUE(Log.ContainsMessage(TEXT("QV2325: actor placement denied: ") + ReadOnly));
	// One notification after a refused preview and a refused drop together, so a drag followed by
	// a drop does not notify twice.
	ASSERT_EQ(FSlateNotificationManager::Get().GetHistory().Num(), 1);
	EXPECT_EQ(FSlateNotificationManager::Get().GetHistory()[0]->GetInfo().ExpireDuration, 7.0f);
	EXPECT_EQ(Arena->GetCurrentLevel()->Actors.Num(), ArenaActors);
	EXPECT_TRUE(Handler->PreviewDropObjectsAtCoordinates(0, 0, Sandbox, nullptr, FAssetData(Rock))) << "a drag previews before it drops";
	EXPECT_TRUE(Handler->PreDropObjectsAtCoordinates(0, 0, Sandbox, nullptr, {Rock}, Placed));
	// The array was also passed to the refused drop and not emptied since, so a count of one shows
	// that the refusal added nothing to it.
	EXPECT_EQ(Placed.Num(), 1);

	Log.Clear();
	ASSERT_TRUE(GEditor->RequestPlaySession(FRequestPlaySessionParams()));
	// The request above is only queued. Starting the queue here, instead of waiting for an editor
	// tick, brings the refusal about within the test.
	GEditor->StartQueuedPlaySessionRequest();
	EXPECT_EQ(GEditor->PlayWorld, nullptr) << "the Mod's play request is refused";
	// Counted rather than merely searched for, because a preflight that ran twice for one request
	// would pass a simple search.
	int32 PreflightLines = 0;
	for (const FString& Line : Log.GetMessages())
	{
		PreflightLines += Line.StartsWith(TEXT("Mod preview preflight: ")) ? 1 : 0;
	}
	EXPECT_EQ(PreflightLines, 1);
	EXPECT_TRUE(Log.ContainsMessage(TEXT("Mod PIE lifecycle validation denied: QV3673: ") + QuorvelEditorTexts::Make(QuorvelEditorTexts::Lifecycle::DefaultMissing).ToString()))
		<< "the Mod has no default lifecycle entry";
}
