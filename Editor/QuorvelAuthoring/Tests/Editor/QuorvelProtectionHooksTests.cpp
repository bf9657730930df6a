/*
 * Tests the hooks in two ways. The first tests start and shut down a whole module on the workspace
 * and compare which hook slots are bound, including after a start-up that was refused part of the
 * way. The others call the hook functions directly on assets made in memory, after changing the
 * fixture's Contract or the state of the dependency registry. Both of those, like the mount points
 * and the exit request, outlast a single case, so the tests put them back before the next one
 * depends on them.
 */
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelPackageChecks.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Editor/QuorvelSourceOperations.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "QuorvelAuthoringTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"
#include "QuorvelEntry.h"
#include "QuorvelFiles.h"

#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "HAL/PlatformMisc.h"
#include "Misc/Paths.h"
#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreDelegates.h"
#include "Misc/TestPump.h"
#include "Misc/PackageName.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

#include <filesystem>

namespace
{
	using QuorvelProtectionHooksTest = FQuorvelProtectionFixture;

	// The lookup also finds members declared by a parent class, and gives null when the name is
	// unknown.
	const FProperty* PropertyOf(const UClass* Class, const TCHAR* Name)
	{
		return Class->FindPropertyByName(FName(Name));
	}

	// The slots of both layers that hold a binding, in the order they were bound.
	TArray<FString> BoundSlots()
	{
		TArray<TPair<FString, uint64>> Bound;
		for (const TArray<TPair<FString, uint64>>& Layer : {FEditorHookSlots::DescribeBindSequences(), FObjectHookSlots::DescribeBindSequences()})
		{
			for (const TPair<FString, uint64>& Slot : Layer)
			{
				// A sequence number of 0 marks a slot that holds no binding.
				if (Slot.Value != 0)
				{
					Bound.Add(Slot);
				}
			}
		}
		// The layers are read one after the other, so their slots have to be merged by bind
		// number. Numbers 1 and 3 in one layer and 2 in the other come out as 1, 2, 3.
		Bound.Sort([](const TPair<FString, uint64>& A, const TPair<FString, uint64>& B) { return A.Value < B.Value; });
		TArray<FString> Names;
		for (const TPair<FString, uint64>& Slot : Bound)
		{
			Names.Add(Slot.Key);
		}
		return Names;
	}
}

// The start-up binds the function override first, then the twelve protection hooks, then the
// editing hooks ending with the save gate; the play session's own hooks belong to the runtime names
// step and the preview query to the engine. After shut-down nothing is bound, and nothing binds
// again when the editor goes on ticking and raising the events the module listened to.
TEST_F(QuorvelProtectionHooksTest, StartUpBindsTheHooksInOrderAndShutDownLeavesNoneBound)
{
	UseLauncherLine();
	{
		FQuorvelEditorModule Module;
		Module.StartupModule();
		ASSERT_TRUE(Module.AreStartupHooksBound());
		// The arrays are compared element by element, so a new hook must be entered here at the
		// place where it is bound. The 22 names are the override, twelve protection hooks and nine
		// editing hooks.
		EXPECT_EQ(BoundSlots(), (TArray<FString>{TEXT("FunctionOverride"), TEXT("AutomaticReadOnlyActor"), TEXT("ReferenceableObject"),
			TEXT("SourceOperation"), TEXT("PreviewCopyValidation"), TEXT("PropertyRead"), TEXT("PropertyEdit"), TEXT("DataTableRow"),
			TEXT("GraphEdit"), TEXT("NodeEdit"), TEXT("PinEdit"), TEXT("LoadedPackageValidation"), TEXT("ModOwnedObject"),
			TEXT("NameUsageDetails"), TEXT("BlueprintCompileGraph"), TEXT("SocketAddition"), TEXT("SocketChange"), TEXT("SlotChange"),
			TEXT("PlayPreflight"), TEXT("AssetCreation"), TEXT("CookPath"), TEXT("PackageSaveGate")}));
		EXPECT_TRUE(FEditorDelegates::EndPIE.IsBound());
		EXPECT_TRUE(FCoreUObjectDelegates::IsPackageOKToSaveDelegate.IsBound()) << "the engine's save permission is bound beside the save gate";
		Module.ShutdownModule();
		// BoundSlots shows only what is bound at the moment it is asked. The last number handed
		// out also reveals a slot that was bound and released again in between, so it is kept for
		// the comparison after the events.
		const uint64 AtShutDown = FHookSlotSequence::GetLast();
		EXPECT_EQ(BoundSlots(), TArray<FString>()) << "nothing stays bound after shut-down";
		EXPECT_FALSE(FEditorDelegates::EndPIE.IsBound());
		EXPECT_FALSE(FCoreUObjectDelegates::IsPackageOKToSaveDelegate.IsBound());
		FCoreDelegates::OnPostEngineInit.Broadcast();
		FEditorDelegates::EndPIE.Broadcast(false);
		// Lets the editor tick, so that work put off to a later tick also gets its chance to bind
		// something.
		FTestPump::Pump(1.0f);
		EXPECT_EQ(FHookSlotSequence::GetLast(), AtShutDown) << "no slot is bound after shut-down";
	}
}

// The prepared plan belongs to every SDK workspace: without it the start-up refuses with the
// reader's text instead of registering no dependencies at all.
TEST_F(QuorvelProtectionHooksTest, AMissingSdkPlanEndsTheStartUpWithTheReadersText)
{
	const FString Plan = FPaths::ConvertRelativePathToFull(Workspace.SdkDir() / TEXT("Saved/Quorvel/Contract/sdk-plan.json"));
	// The delete has to succeed, since with the plan still in place the start-up would have
	// nothing to refuse.
	ASSERT_TRUE(IFileManager::Get().Delete(*Plan));
	UseLauncherLine();
	FScopedLogCapture Log;
	{
		FQuorvelEditorModule Module;
		Module.StartupModule();
		// The message names the plan through the project's Saved folder as FPaths returns it, not
		// through the full path used for the delete above.
		EXPECT_TRUE(Log.ContainsMessage(TEXT("SDK dependency restrictions failed: QV1002: JSON missing or exceeds size limit: ")
			+ (FPaths::ProjectSavedDir() / TEXT("Quorvel/Contract/sdk-plan.json"))));
		EXPECT_FALSE(Module.AreStartupHooksBound());
		EXPECT_FALSE(QuorvelAssetPolicy::IsDependencyPolicyAvailable());
		// Shut-down is called after a refused start-up too, so it must work when only part of the
		// module was set up.
		Module.ShutdownModule();
	}
	// The exit request is state of the whole process. It is cleared here so that a refused
	// start-up does not leave one standing for the tests that follow.
	FPlatformMisc::ResetExitRequest();
}

// A link in place of the SDK's dependency folder could put any folder under "/Quorvel/": the
// start-up mounts nothing and ends before any hook is bound.
TEST_F(QuorvelProtectionHooksTest, ALinkedDependencyFolderMountsNothingAndEndsTheStartUp)
{
	const std::filesystem::path Elsewhere(TCHAR_TO_UTF8(*(Workspace.Root() / TEXT("Elsewhere"))));
	const std::filesystem::path Folder(TCHAR_TO_UTF8(*(Workspace.SdkDir() / TEXT("Saved/Quorvel/Dependencies/Quorvel"))));
	std::filesystem::create_directories(Elsewhere);
	// Only the parent is created, because the link itself takes the name of the folder and cannot
	// be made over an existing one.
	std::filesystem::create_directories(Folder.parent_path());
	std::filesystem::create_directory_symlink(Elsewhere, Folder);
	UseLauncherLine();
	FScopedLogCapture Log;
	{
		FQuorvelEditorModule Module;
		Module.StartupModule();
		EXPECT_TRUE(Log.ContainsMessage(TEXT("SDK dependency restrictions failed: QV4313: SDK read-only baseline unsafe compiler dependency mount")));
		EXPECT_FALSE(FPackageName::MountPointExists(TEXT("/Quorvel/")));
		// Not even the function override is bound, so the mount check comes ahead of the first
		// hook. A refused registration, by contrast, comes after that hook.
		EXPECT_EQ(BoundSlots(), TArray<FString>());
		EXPECT_FALSE(Module.AreStartupHooksBound());
		Module.ShutdownModule();
	}
	FPlatformMisc::ResetExitRequest();
	// Removes the link and not the folder it points to, which frees the name for a real directory.
	std::filesystem::remove(Folder);
	std::filesystem::create_directories(Folder);
	{
		// The second start-up is the control: the same workspace with a real folder in the same
		// place must mount. Without it, the refusal above could have come from some other fault of
		// the workspace.
		FQuorvelEditorModule Module;
		Module.StartupModule();
		EXPECT_TRUE(Module.AreStartupHooksBound()) << "a regular folder inside the SDK mounts";
		EXPECT_TRUE(FPackageName::MountPointExists(TEXT("/Quorvel/")));
		Module.ShutdownModule();
	}
	// The mount point is still registered after the module's shut-down. It is taken out here
	// because the table is shared by the process, and a later check that "/Quorvel/" is absent
	// would fail.
	FPackageName::UnRegisterMountPoint(TEXT("/Quorvel/"), FString());
}

TEST_F(QuorvelProtectionHooksTest, AnSdkPlanWithAutomaticDependenciesRefusesTheStartUpAfterTheOverrideHookOnly)
{
	// The plan names one package that cannot be loaded, so the registration itself fails. That
	// places the refusal between the override hook and the remaining hooks.
	Workspace.WriteText(Workspace.SdkDir() / TEXT("Saved/Quorvel/Contract/sdk-plan.json"), TEXT("{\"automaticReadOnlyPackages\": [\"/Game/Shared/M_Stone\"]}"));
	UseLauncherLine();
	FScopedLogCapture Log;
	{
		FQuorvelEditorModule Module;
		Module.StartupModule();
		EXPECT_TRUE(Log.ContainsMessage(TEXT("SDK dependency restrictions failed: QV4311: SDK runtime dependency cannot load: /Game/Shared/M_Stone")));
		EXPECT_EQ(BoundSlots(), TArray<FString>{TEXT("FunctionOverride")}) << "the override hook comes before the registration, the rest after";
		EXPECT_FALSE(Module.AreStartupHooksBound());
		EXPECT_FALSE(QuorvelAssetPolicy::IsDependencyPolicyAvailable()) << "a failed registration leaves the registry closed";
		Module.ShutdownModule();
		// The override hook outlives the refusal and is released only by the shut-down, which
		// therefore has to undo a start-up that stopped halfway.
		EXPECT_EQ(BoundSlots(), TArray<FString>());
	}
	FPlatformMisc::ResetExitRequest();
}

TEST_F(QuorvelProtectionHooksTest, WithoutAContractEveryHookFailsClosed)
{
	UQuorvelProtectionTestAsset* ModAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/QV_Hello/Data/DA_Own"), TEXT("DA_Own"));
	UWorld* Map = MakeMap(TEXT("/QV_Hello/Maps/Arena"));
	FScopedLogCapture Log;
	// The asset and the map are made first, while the Contract is still there, so only the
	// questions below are asked without it.
	LoseContract();
	using namespace QuorvelProtectionHooks;

	EXPECT_FALSE(CanReadProperty(ModAsset, PropertyOf(ModAsset->GetClass(), TEXT("Own")), TEXT("Own")));
	EXPECT_FALSE(CanEditProperty(ModAsset, PropertyOf(ModAsset->GetClass(), TEXT("Own")), TEXT("Own")));
	EXPECT_FALSE(CanEditTableRow(nullptr, TEXT("Row"), TEXT("Field"), false, true));
	EXPECT_FALSE(CanEditGraph(nullptr));
	EXPECT_FALSE(CanEditNode(nullptr, false));
	EXPECT_FALSE(CanEditPin(nullptr));
	EXPECT_FALSE(CanAddSocket(ModAsset));
	EXPECT_FALSE(CanModifySocket(ModAsset));
	EXPECT_FALSE(IsReferenceableObject(ModAsset));
	// This hook answers "is it read-only", so its closed answer is true where the other hooks
	// refuse with false.
	EXPECT_TRUE(IsAutomaticReadOnlyActor(PlaceActor(Map))) << "even an actor of the Mod's own map";
	EXPECT_TRUE(IsModOwnedObject(ModAsset)) << "ownership needs no Contract";

	struct FTextCase
	{
		const char* Name;
		TFunction<bool(FString&)> Ask;
		const TCHAR* Expected;
	};
	// Creation outside the Mod keeps its own text although the Contract is gone, so the location
	// is judged before the Contract is needed. Creation inside the Mod and the package save report
	// the capability text instead of the general one.
	const FTextCase Cases[] = {
		{"preview", [&](FString& E) { return ValidatePreviewCopy(ModAsset, ModAsset, E); }, NoContract},
		{"source operation", [&](FString& E) { return QuorvelSourceOperations::CheckSourceOperation(ModAsset, TEXT("$AssetEdit"), E); }, NoContract},
		{"loaded packages", [](FString& E) { return QuorvelPackageChecks::ValidateLoadedPackages(E); }, NoContract},
		{"asset creation", [&](FString& E) { return QuorvelSourceOperations::CheckAssetCreation(UQuorvelProtectionTestAsset::StaticClass(), TEXT("/QV_Hello/New"), E, TEXT("QV_Hello")); }, NoCapabilityContract},
		{"asset creation outside the Mod", [&](FString& E) { return QuorvelSourceOperations::CheckAssetCreation(UQuorvelProtectionTestAsset::StaticClass(), TEXT("/Game/New"), E, TEXT("QV_Hello")); }, QuorvelSourceOperations::CreateOutsideMod},
		{"package save", [&](FString& E) { return QuorvelPackageChecks::CheckPackageSave(CreatePackage(TEXT("/Game/Shared/DA_Stone")), false, E, TEXT("QV_Hello")); }, NoCapabilityContract},
	};
	for (const FTextCase& Case : Cases)
	{
		FString Error;
		EXPECT_FALSE(Case.Ask(Error)) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
	}
}

TEST_F(QuorvelProtectionHooksTest, PropertyHooksFollowTheRecordsAndTheMemberRules)
{
	UQuorvelProtectionTestAsset* ModAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/QV_Hello/Data/DA_Own"), TEXT("DA_Own"));
	UQuorvelProtectionTestAsset* SdkAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/Data/DA_Stone"), TEXT("DA_Stone"));
	// An object in the transient package belongs neither to the Mod nor to the SDK content, and no
	// record covers it.
	UQuorvelProtectionTestAsset* Scratch = NewObject<UQuorvelProtectionTestAsset>(GetTransientPackage());
	const FProperty* Own = PropertyOf(UQuorvelProtectionTestAsset::StaticClass(), TEXT("Own"));
	const FProperty* Inherited = PropertyOf(UQuorvelProtectionTestAsset::StaticClass(), TEXT("Authored"));
	const FProperty* ContractField = PropertyOf(Contract->GetClass(), TEXT("GameId"));
	FQuorvelTypeInfo& Type = Contract->Types.AddDefaulted_GetRef();
	Type.ClassPath = FSoftClassPath(UQuorvelStateTestAsset::StaticClass()->GetPathName());
	// The member is recorded with nothing but its name and kind. The permissions left at their
	// defaults are what make the hooks refuse "Authored", even on an asset of the Mod.
	FQuorvelMemberInfo& Hidden = Type.Members.AddDefaulted_GetRef();
	Hidden.Name = TEXT("Authored");
	Hidden.Kind = EQuorvelMemberKind::Property;
	// The two flags are public and editable, in that order. Both are false here, so the SDK asset
	// has a record and is refused by it.
	Publish(TEXT("/Game/Data/DA_Stone"), UQuorvelProtectionTestAsset::StaticClass()->GetPathName(), false, false);

	struct FCase
	{
		const char* Name;
		const UObject* Object;
		const FProperty* Property;
		bool bReplacing;
		bool bExpected;
	};
	const FCase Cases[] = {
		{"a Mod asset's own member", ModAsset, Own, false, true},
		{"a member a published type hides", ModAsset, Inherited, false, false},
		{"an SDK asset whose record is not public", SdkAsset, Own, false, false},
		{"a transient object", Scratch, Own, false, true},
		{"the Contract itself", Contract, ContractField, false, false},
		{"no object, which no record governs", nullptr, Own, false, true},
		{"while the registry is replaced", ModAsset, Own, true, false},
	};
	for (const FCase& Case : Cases)
	{
		// True puts the registry into the state of being replaced. The first and last rows ask
		// about the same object and member, and only this flag turns the answer from allowed to
		// refused.
		QuorvelSDKOffline::ResetReadOnlyPolicies(Case.bReplacing);
		const FString Path = Case.Property->GetName();
		EXPECT_EQ(QuorvelProtectionHooks::CanReadProperty(Case.Object, Case.Property, Path), Case.bExpected) << Case.Name;
		EXPECT_EQ(QuorvelProtectionHooks::CanEditProperty(Case.Object, Case.Property, Path), Case.bExpected) << Case.Name;
	}
	// The last row leaves the registry in the replaced state, which would refuse the SDK asset
	// below for the wrong reason.
	QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	// With the asset records gone, the answers for the SDK asset depend on PublicAssetPackages
	// alone: refused before the package is added there, allowed after.
	Contract->AssetPolicies.Reset();
	EXPECT_TRUE(QuorvelProtectionHooks::IsReferenceableObject(Contract)) << "the Contract stays referenceable";
	EXPECT_TRUE(QuorvelProtectionHooks::IsReferenceableObject(ModAsset));
	EXPECT_FALSE(QuorvelProtectionHooks::IsReferenceableObject(SdkAsset)) << "not published";
	Contract->PublicAssetPackages.Add(TEXT("/Game/Data/DA_Stone"));
	EXPECT_TRUE(QuorvelProtectionHooks::IsReferenceableObject(SdkAsset)) << "published";
	ReplaceRegistry();
	EXPECT_FALSE(QuorvelProtectionHooks::IsReferenceableObject(SdkAsset)) << "while the registry is replaced";
}

TEST_F(QuorvelProtectionHooksTest, TheReadOnlyActorRuleFollowsTheMapPolicyThenTheModRootThenTheActorsType)
{
	const FString StaticMeshActor = AStaticMeshActor::StaticClass()->GetPathName();
	struct FCase
	{
		const char* Name;
		const TCHAR* Map;
		TFunction<void()> Arrange;
		bool bReadOnly;
	};
	// A matching map record decides by itself: public and editable leaves the actor open, public
	// only makes it read-only. A record of another class is passed over, and the actor then falls
	// through to the type rule. For an unpublished map, either bAllowInstantiation or
	// bAllowInstanceExposure on the actor's class is enough. Each row has its own map path, so
	// none meets a world built for an earlier row.
	const FCase Cases[] = {
		{"published map, public and editable", TEXT("/Game/Maps/Open"), [&] { Publish(TEXT("/Game/Maps/Open"), QuorvelProtectionHooks::WorldClass, true, true); }, false},
		{"published map, public only", TEXT("/Game/Maps/Shown"), [&] { Publish(TEXT("/Game/Maps/Shown"), QuorvelProtectionHooks::WorldClass, true, false); }, true},
		{"a record of another class is no map policy", TEXT("/Game/Maps/Data"), [&] { Publish(TEXT("/Game/Maps/Data"), TEXT("/Script/Engine.DataTable"), true, true); }, true},
		{"the Mod's own map", TEXT("/QV_Hello/Maps/Arena"), [] {}, false},
		{"unpublished map, unpublished class", TEXT("/Game/Maps/Closed"), [] {}, true},
		{"unpublished map, class placeable", TEXT("/Game/Maps/Closed2"), [&] {
			 FQuorvelTypeInfo& Type = Contract->Types.AddDefaulted_GetRef();
			 Type.ClassPath = FSoftClassPath(StaticMeshActor);
			 Type.bAllowInstantiation = true;
		 }, false},
		{"unpublished map, class exposed", TEXT("/Game/Maps/Closed3"), [&] {
			 FQuorvelTypeInfo& Type = Contract->Types.AddDefaulted_GetRef();
			 Type.ClassPath = FSoftClassPath(StaticMeshActor);
			 Type.bAllowInstanceExposure = true;
		 }, false},
		{"while the registry is replaced", TEXT("/QV_Hello/Maps/Arena2"), [] { ReplaceRegistry(); }, true},
	};
	for (const FCase& Case : Cases)
	{
		// The rows add to the shared Contract. If the type record of the placeable row stayed, the
		// exposed row would pass because of it and prove nothing about its own flag.
		Contract->AssetPolicies.Reset();
		Contract->Types.Reset();
		QuorvelSDKOffline::ResetReadOnlyPolicies(false);
		Case.Arrange();
		AActor* Actor = PlaceActor(MakeMap(Case.Map));
		EXPECT_EQ(QuorvelProtectionHooks::IsAutomaticReadOnlyActor(Actor), Case.bReadOnly) << Case.Name;
	}
	// The last row left the registry being replaced, which makes even the Mod's own map read-only.
	// Null and the play world still answer false, so these two exemptions come before the registry
	// is asked.
	EXPECT_FALSE(QuorvelProtectionHooks::IsAutomaticReadOnlyActor(nullptr));
	UWorld* Play = UWorld::CreateWorld(EWorldType::PIE, false, TEXT("UEDPIE_0_Closed"));
	EXPECT_FALSE(QuorvelProtectionHooks::IsAutomaticReadOnlyActor(PlaceActor(Play))) << "play worlds are exempt";
}

TEST_F(QuorvelProtectionHooksTest, SourceOperationsRefuseSdkContentWithTheirCodedTexts)
{
	UQuorvelProtectionTestAsset* ModAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/QV_Hello/AI/BB_Own"), TEXT("BB_Own"));
	UQuorvelProtectionTestAsset* SdkAsset = MakeAsset<UQuorvelProtectionTestAsset>(TEXT("/Game/AI/BB_Enemy"), TEXT("BB_Enemy"));
	const FString Sdk = SdkAsset->GetPathName();
	const FString ContractPath = Contract->GetPathName();
	// Published as public but not editable, so the refusals below concern writing to an asset that
	// may be seen.
	Publish(TEXT("/Game/AI/BB_Enemy"), UQuorvelProtectionTestAsset::StaticClass()->GetPathName(), true, false);
	struct FCase
	{
		const char* Name;
		UObject* Object;
		const TCHAR* Operation;
		bool bAllowed;
		FString Expected;
	};
	// The operation name picks the code: "$AssetEdit" and "$Semantic." give QV2317, the Blackboard
	// operations QV2415 and "$Reimport" QV2414. Names are matched without regard to case, yet the
	// text repeats them as passed, as "$SEMANTIC.Sequence" shows. A null object is refused and
	// printed as None.
	const FCase Cases[] = {
		{"whole-asset edit of the Mod's asset", ModAsset, TEXT("$AssetEdit"), true, TEXT("untouched")},
		{"domain edit of the Mod's asset", ModAsset, TEXT("$Semantic.Graphs"), true, TEXT("untouched")},
		{"Blackboard key of the Mod's asset", ModAsset, TEXT("$BlackboardKey.Speed"), true, TEXT("untouched")},
		{"whole-asset edit", SdkAsset, TEXT("$AssetEdit"), false, TEXT("QV2317: SDK source operation is read-only: ") + Sdk + TEXT(" :: $AssetEdit")},
		{"domain edit, named as asked", SdkAsset, TEXT("$SEMANTIC.Sequence"), false, TEXT("QV2317: SDK source operation is read-only: ") + Sdk + TEXT(" :: $SEMANTIC.Sequence")},
		{"no object", nullptr, TEXT("$Semantic.RigVM"), false, TEXT("QV2317: SDK source operation is read-only: None :: $Semantic.RigVM")},
		{"the Contract", Contract, TEXT("$Semantic.Graphs"), false, TEXT("QV2317: SDK source operation is read-only: ") + ContractPath + TEXT(" :: $Semantic.Graphs")},
		{"Blackboard addition", SdkAsset, TEXT("$BlackboardAdd"), false, TEXT("QV2415: SDK Blackboard declaration is protected: ") + Sdk + TEXT(" :: $BlackboardAdd")},
		{"Blackboard key, operation as passed", SdkAsset, TEXT("$blackboardkey.Speed"), false,
			TEXT("QV2415: SDK Blackboard declaration is protected: ") + Sdk + TEXT(" :: $blackboardkey.Speed")},
		{"reimport", SdkAsset, TEXT("$Reimport"), false,
			TEXT("QV2414: SDK reimport refused: ") + Sdk + TEXT(" :: asset is read-only")},
		{"reimport of the Contract writes nothing", Contract, TEXT("$Reimport"), false, TEXT("untouched")},
	};
	for (const FCase& Case : Cases)
	{
		// The marker shows whether the check wrote to Error at all. An allowed operation must
		// leave it alone, and so does the refused reimport of the Contract, so a caller cannot
		// count on a text with every refusal.
		FString Error = TEXT("untouched");
		EXPECT_EQ(QuorvelSourceOperations::CheckSourceOperation(Case.Object, Case.Operation, Error), Case.bAllowed) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
	}
	// During a replacement even the Mod's own asset is refused for reimport, and the part after
	// "::" gives a different reason than for a read-only SDK asset.
	ReplaceRegistry();
	FString Error;
	EXPECT_FALSE(QuorvelSourceOperations::CheckSourceOperation(ModAsset, TEXT("$Reimport"), Error));
	EXPECT_EQ(Error, TEXT("QV2414: SDK reimport refused: ") + ModAsset->GetPathName() + TEXT(" :: automatic dependency is read-only or unavailable"));
}

TEST_F(QuorvelProtectionHooksTest, AssetCreationKeepsNewAssetsInTheModAndOneEntry)
{
	UClass* EntryClass = UQuorvelEntry::StaticClass();
	UClass* TableClass = UDataTable::StaticClass();
	const FString Lifecycle = TEXT("QV3671: This Mod already has a lifecycle Blueprint. Open it from Mod tools > Mod lifecycle.");
	struct FCase
	{
		const char* Name;
		UClass* Class;
		const TCHAR* Package;
		bool bCapabilities;
		bool bAllowed;
		FString Expected;
	};
	// An empty capability list asks for nothing, so the table passes inside the Mod. Once the list
	// holds an entry, the class needs its own capability: "data" is missing for the table, and the
	// test asset has no adapter. An entry class is refused except in the built-in package, whose
	// path is matched without regard to case. A null class is refused even inside the Mod.
	const FCase Cases[] = {
		{"outside the Mod", TableClass, TEXT("/Game/DT_New"), false, false, QuorvelSourceOperations::CreateOutsideMod},
		{"inside, Contract without capabilities", TableClass, TEXT("/QV_Hello/DT_New"), false, true, TEXT("untouched")},
		{"a second entry", EntryClass, TEXT("/QV_Hello/BP_Entry"), false, false, Lifecycle},
		{"the built-in entry package", EntryClass, TEXT("/qv_hello/__QuorvelInternal/BP_ModEntry"), false, true, TEXT("untouched")},
		{"a covered class without its capability", TableClass, TEXT("/QV_Hello/DT_New"), true, false,
			TEXT("QV2401: game SDK does not permit authoring capability: data")},
		{"an uncovered class", UQuorvelProtectionTestAsset::StaticClass(), TEXT("/QV_Hello/DA_New"), true, false,
			TEXT("QV2403: no validated authoring capability adapter for asset type: ") + UQuorvelProtectionTestAsset::StaticClass()->GetPathName()},
		{"no class", nullptr, TEXT("/QV_Hello/X"), false, false, TEXT("QV2403: asset type is unavailable")},
	};
	for (const FCase& Case : Cases)
	{
		Contract->AuthoringCapabilities.Reset();
		if (Case.bCapabilities)
		{
			// Only "blueprint" is granted, so the list is not empty and still does not cover the
			// table.
			Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("blueprint");
		}
		FString Error = TEXT("untouched");
		EXPECT_EQ(QuorvelSourceOperations::CheckAssetCreation(Case.Class, Case.Package, Error, TEXT("QV_Hello")), Case.bAllowed) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
	}
}

TEST_F(QuorvelProtectionHooksTest, FunctionOverridesInTheModFollowTheModsOwnClasses)
{
	UBlueprint* ModBlueprint = MakeAsset<UBlueprint>(TEXT("/QV_Hello/BP_Own"), TEXT("BP_Own"));
	// A Blueprint without a parent class overrides nothing.
	ModBlueprint->ParentClass = UQuorvelEntry::StaticClass();
	UBlueprint* SdkBlueprint = MakeAsset<UBlueprint>(TEXT("/Game/BP_Enemy"), TEXT("BP_Enemy"));
	const UFunction* RuntimeFunction = UQuorvelEntry::StaticClass()->FindFunctionByName(TEXT("OnModStart"));
	ASSERT_NE(RuntimeFunction, nullptr);
	// The class lives in a package under the Mod root but derives from the runtime entry, so what
	// counts is the class that owns the function and not its parent.
	UBlueprintGeneratedClass* ModClass =
		UBlueprintGeneratedClass::CreateGeneratedClass(CreatePackage(TEXT("/QV_Hello/BP_Base")), TEXT("BP_Base_C"), UQuorvelEntry::StaticClass());
	const UFunction* ModFunction = NewObject<UFunction>(ModClass, TEXT("Greet"));
	// The function belongs to the class only through its outer. If that did not hold, the allowed
	// case below would test something else.
	ASSERT_EQ(ModFunction->GetOwnerClass(), ModClass);

	EXPECT_FALSE(QuorvelProtectionHooks::CanOverrideFunction(nullptr, RuntimeFunction));
	EXPECT_TRUE(QuorvelProtectionHooks::CanOverrideFunction(SdkBlueprint, RuntimeFunction)) << "outside the Mod root this hook refuses nothing";
	EXPECT_FALSE(QuorvelProtectionHooks::CanOverrideFunction(ModBlueprint, RuntimeFunction)) << "a runtime class is not the Mod's";
	EXPECT_TRUE(QuorvelProtectionHooks::CanOverrideFunction(ModBlueprint, ModFunction));

	// The function Blueprint that a patch makes of the published BP_Enemy keeps the overrides that
	// BP_Enemy's policy records as its own function graphs, and no other.
	const FString CopyName = TEXT("BP_") + QuorvelFiles::Sha256Text(SdkBlueprint->GetPathName()).Left(16);
	UBlueprint* Copy = MakeAsset<UBlueprint>(TEXT("/QV_Hello/__QuorvelFunctions/") + CopyName, CopyName);
	Copy->ParentClass = UQuorvelEntry::StaticClass();
	EXPECT_FALSE(QuorvelProtectionHooks::CanOverrideFunction(Copy, RuntimeFunction)) << "the host has no such function graph";
	// The recorded field is "$Graph." followed by the function's name. The same question about the
	// copy was refused just before, so this one entry is what turns the answer.
	Publish(TEXT("/Game/BP_Enemy"), TEXT("/Script/Engine.Blueprint"), true, true).Fields.AddDefaulted_GetRef().Path = TEXT("$Graph.OnModStart");
	EXPECT_TRUE(QuorvelProtectionHooks::CanOverrideFunction(Copy, RuntimeFunction));
	EXPECT_FALSE(QuorvelProtectionHooks::CanOverrideFunction(ModBlueprint, RuntimeFunction)) << "only the host's copy keeps the host's override";
	FScopedLogCapture Log;
	// The same pair was allowed above, so the missing Contract is the only thing that can refuse
	// it now.
	LoseContract();
	EXPECT_FALSE(QuorvelProtectionHooks::CanOverrideFunction(ModBlueprint, ModFunction));
}
