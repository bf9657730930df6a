/*
 * Checks the editor guards that keep authors from changing maps they may not edit. CanPlaceActors
 * makes the decision from the contract and the world, and the level editor's drag-drop handler
 * turns it into a refused preview or drop with a hint, a log line and a notification. A second
 * guard answers whether a selection may be edited. The guards hook into the level editor module,
 * which outlives a test, so the fixture clears its handler and factory before and after each one.
 * The last test covers an input metadata correction made by the same editor module.
 */
#include "Editor/QuorvelEditorGuards.h"
#include "Editor/QuorvelEditorModule.h"
#include "Common/QuorvelEditorTexts.h"
#include "Editor/QuorvelLevelEditorDragDropHandler.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "QuorvelProtectionFixture.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "CoreTestStrings.h"
#include "QuorvelContract.h"

#include "AssetRegistry/AssetData.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Framework/Notifications/NotificationManager.h"
#include "InputAction.h"
#include "LevelEditor.h"
#include "Logging/LogCapture.h"
#include "Modules/ModuleManager.h"
#include "UObject/Package.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace
{
	class QuorvelDropGuardTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			// LevelEditor() uses GetModuleChecked, which asserts if the module is not loaded, so
			// this must come before ForgetHandler.
			FModuleManager::Get().LoadModule(TEXT("LevelEditor"));
			ForgetHandler();
			// The notification history is shared by the process, and the drop test expects exactly
			// one entry in it.
			FSlateNotificationManager::Get().ResetForTests();
		}
		void TearDown() override
		{
			QuorvelScenePlacement::RemoveDropGuard();
			// RemoveDropGuard deals with the Quorvel guard; this also clears a factory that a test
			// bound in the name of another plugin.
			LevelEditor().OnCreateLevelEditorDragDropHandler().Unbind();
			ForgetHandler();
			FSlateNotificationManager::Get().ResetForTests();
			FQuorvelProtectionFixture::TearDown();
		}

		static FLevelEditorModule& LevelEditor() { return FModuleManager::GetModuleChecked<FLevelEditorModule>(TEXT("LevelEditor")); }
		// The level editor makes its handler anew on the next request.
		static void ForgetHandler()
		{
			LevelEditor().SetLevelEditorDragDropHandlerClass(UQuorvelLevelEditorDragDropHandler::StaticClass());
			// The class is taken out again so that it does not decide the next handler: the test
			// of other owners expects one that is not the Quorvel handler.
			LevelEditor().SetLevelEditorDragDropHandlerClass(nullptr);
		}
		FQuorvelAssetInfo& PublishMap(const TCHAR* Package, bool bEditable) const
		{
			return Publish(Package, QuorvelProtectionHooks::WorldClass, true, bEditable);
		}
		// Appends a record and never replaces one, so calling it twice gives a policy two scene
		// records, in call order. One case depends on that order.
		static void AddScene(FQuorvelAssetInfo& Policy, bool bPublic, bool bEditable)
		{
			FQuorvelAssetFieldInfo& Scene = Policy.Fields.AddDefaulted_GetRef();
			Scene.Path = TEXT("$mapscene");
			Scene.bPublic = bPublic;
			Scene.bEditable = bEditable;
		}
	};

	FString Text(const FQuorvelTextId& Id)
	{
		return QuorvelEditorTexts::Make(Id).ToString();
	}
}

TEST_F(QuorvelDropGuardTest, ActorsArePlacedOnlyIntoMapsTheAuthorMayEdit)
{
	using namespace QuorvelEditorTexts;
	// Doubles as the starting value of Reason. A permitted placement must leave Reason untouched,
	// so "allowed" has to come back unchanged.
	const FString Allowed = TEXT("allowed");
	struct FCase
	{
		const char* Name;
		// A function and not a ready world, because the case has to publish its policies after the
		// loop has cleared the contract.
		TFunction<UWorld*()> Map;
		FString Expected;
	};
	const FCase Cases[] = {
		{"the Mod's own map", [this] { return MakeMap(TEXT("/QV_Hello/Maps/Own")); }, Allowed},
		{"a published scene, public and editable", [this] {
			 AddScene(PublishMap(TEXT("/Game/Maps/Open"), true), true, true);
			 return MakeMap(TEXT("/Game/Maps/Open"));
		 }, Allowed},
		{"a published editable map without its scene record", [this] {
			 // The package's own policy is editable, but that is not enough without a $mapscene
			 // record.
			 PublishMap(TEXT("/Game/Maps/NoScene"), true);
			 return MakeMap(TEXT("/Game/Maps/NoScene"));
		 }, Text(ScenePlacement::ReadOnlyMap)},
		{"a scene record that is not editable", [this] {
			 AddScene(PublishMap(TEXT("/Game/Maps/Shown"), true), true, false);
			 return MakeMap(TEXT("/Game/Maps/Shown"));
		 }, Text(ScenePlacement::ReadOnlyMap)},
		{"only the first scene record counts", [this] {
			 FQuorvelAssetInfo& Policy = PublishMap(TEXT("/Game/Maps/Twice"), true);
			 // The first record is public but not editable, the second is both. The answer is
			 // read-only, so a later record cannot widen what the first one says.
			 AddScene(Policy, true, false);
			 AddScene(Policy, true, true);
			 return MakeMap(TEXT("/Game/Maps/Twice"));
		 }, Text(ScenePlacement::ReadOnlyMap)},
		{"a map that is not editable", [this] {
			 // The reverse of the missing record: the scene allows editing but the package does
			 // not, and both are needed.
			 AddScene(PublishMap(TEXT("/Game/Maps/Closed"), false), true, true);
			 return MakeMap(TEXT("/Game/Maps/Closed"));
		 }, Text(ScenePlacement::ReadOnlyMap)},
		{"a placeable class does not open an unpublished map", [this] {
			 // Permission to instantiate a class says nothing about the map it would go into, so
			 // this map stays read-only.
			 FQuorvelTypeInfo& Type = Contract->Types.AddDefaulted_GetRef();
			 Type.ClassPath = FSoftClassPath(AStaticMeshActor::StaticClass()->GetPathName());
			 Type.bAllowInstantiation = true;
			 return MakeMap(TEXT("/Game/Maps/Unpublished"));
		 }, Text(ScenePlacement::ReadOnlyMap)},
		{"a new untitled map", [this] { return MakeMap(TEXT("/Temp/Untitled_1")); }, Allowed},
		{"a saved untitled map", [this] {
			 UWorld* World = MakeMap(TEXT("/Temp/Untitled_2"));
			 // Without PKG_NewlyCreated the package no longer counts as new. A /Temp path alone
			 // does not make a map placeable.
			 World->GetOutermost()->ClearPackageFlags(PKG_NewlyCreated);
			 return World;
		 }, Text(ScenePlacement::ReadOnlyMap)},
		{"a play world", [] { return UWorld::CreateWorld(EWorldType::PIE, false, TEXT("UEDPIE_0_Own")); }, Text(ScenePlacement::NoDestination)},
		{"no world", [] { return nullptr; }, Text(ScenePlacement::NoDestination)},
		{"the registry being replaced", [this] {
			 // The map lies under the Mod's own root, which is otherwise allowed. While the
			 // registry is being replaced the answer is a refusal with the policy text, not the
			 // read-only text.
			 ReplaceRegistry();
			 return MakeMap(TEXT("/QV_Hello/Maps/Own2"));
		 }, QuorvelAssetPolicy::DependencyPolicyUnavailable},
	};
	for (const FCase& Case : Cases)
	{
		// The contract is emptied before Case.Map() runs, since that call fills it for this case.
		// Clearing it afterwards would wipe the policies under test.
		Contract->AssetPolicies.Reset();
		Contract->Types.Reset();
		QuorvelSDKOffline::ResetReadOnlyPolicies(false);
		const UWorld* World = Case.Map();
		// Counted before the question is asked, so the check at the end shows that CanPlaceActors
		// adds no actor as a side effect.
		const int32 Actors = World != nullptr ? World->GetCurrentLevel()->Actors.Num() : 0;
		FText Reason = FText::FromString(Allowed);
		const bool bPlaced = QuorvelScenePlacement::CanPlaceActors(*Contract, World, Reason);
		EXPECT_EQ(bPlaced, Case.Expected == Allowed) << Case.Name;
		EXPECT_EQ(Reason.ToString(), Case.Expected) << Case.Name;
		if (World != nullptr)
		{
			EXPECT_EQ(World->GetCurrentLevel()->Actors.Num(), Actors) << Case.Name << ": asking creates nothing";
		}
	}
}

TEST_F(QuorvelDropGuardTest, TheHandlerRefusesADropIntoAReadOnlyMapAndPlacesIntoAnEditableOne)
{
	bool bInstalled = false;
	// The capture has to be open before the guard is installed, because the "guard active" line is
	// logged during installation.
	FScopedLogCapture Log;
	QuorvelScenePlacement::InstallDropGuard(bInstalled);
	EXPECT_TRUE(Log.ContainsMessage(TEXT("Quorvel scene placement pre-drop guard active")));
	// Asked for after installation: the level editor keeps the handler it has made, so one made
	// earlier would not be the Quorvel one.
	ULevelEditorDragDropHandler* Handler = LevelEditor().GetLevelEditorDragDropHandler();
	ASSERT_NE(Cast<UQuorvelLevelEditorDragDropHandler>(Handler), nullptr);

	// The same mesh is dropped on both maps, so the difference in outcome comes from the map and
	// not from the asset.
	UStaticMesh* Mesh = MakeAsset<UStaticMesh>(TEXT("/QV_Hello/Meshes/SM_Rock"), TEXT("SM_Rock"));
	UWorld* ReadOnly = MakeMap(TEXT("/Game/Maps/Closed"));
	UWorld* Editable = MakeMap(TEXT("/QV_Hello/Maps/Own"));
	// Cleared so that a dirty package after the refused drop could be blamed on the drop and not
	// on making the map.
	ReadOnly->GetOutermost()->SetDirtyFlag(false);

	EXPECT_FALSE(Handler->PreviewDropObjectsAtCoordinates(10, 20, ReadOnly, nullptr, FAssetData(Mesh)));
	EXPECT_FALSE(Handler->GetCanDrop());
	EXPECT_EQ(Handler->GetPreviewDropHintText().ToString(), Text(QuorvelEditorTexts::ScenePlacement::ReadOnlyMap));
	EXPECT_EQ(Log.CountByVerbosity(ELogVerbosity::Warning), 0) << "a refused preview logs nothing";

	TArray<AActor*> NewActors;
	const int32 Before = ReadOnly->GetCurrentLevel()->Actors.Num();
	// The actual drop reports its refusal, in the log and on screen, where the preview stayed
	// silent. It must also leave the actor list and the package's dirty flag as they were.
	EXPECT_FALSE(Handler->PreDropObjectsAtCoordinates(10, 20, ReadOnly, nullptr, {Mesh}, NewActors));
	EXPECT_TRUE(NewActors.IsEmpty());
	EXPECT_EQ(ReadOnly->GetCurrentLevel()->Actors.Num(), Before);
	EXPECT_FALSE(ReadOnly->GetOutermost()->IsDirty());
	EXPECT_TRUE(Log.ContainsMessage(TEXT("QV2325: actor placement denied: ") + Text(QuorvelEditorTexts::ScenePlacement::ReadOnlyMap)));
	const TArray<TSharedRef<SNotificationItem>>& Shown = FSlateNotificationManager::Get().GetHistory();
	// One entry although the preview was refused as well, so the notification comes from the drop
	// alone.
	ASSERT_EQ(Shown.Num(), 1);
	EXPECT_EQ(Shown[0]->GetText().ToString(), Text(QuorvelEditorTexts::ScenePlacement::ReadOnlyMap));
	EXPECT_EQ(Shown[0]->GetInfo().ExpireDuration, 7.0f);

	EXPECT_TRUE(Handler->PreviewDropObjectsAtCoordinates(10, 20, Editable, nullptr, FAssetData(Mesh)));
	EXPECT_TRUE(Handler->GetCanDrop());
	EXPECT_TRUE(Handler->PreDropObjectsAtCoordinates(10, 20, Editable, nullptr, {Mesh}, NewActors));
	ASSERT_EQ(NewActors.Num(), 1);
	EXPECT_EQ(Cast<AStaticMeshActor>(NewActors[0])->GetStaticMeshComponent()->GetStaticMesh(), Mesh);

	// The same handler accepted this map a moment ago. Its refusal now shows that the contract is
	// consulted at each preview and not kept from installation.
	LoseContract();
	EXPECT_FALSE(Handler->PreviewDropObjectsAtCoordinates(10, 20, Editable, nullptr, FAssetData(Mesh)));
	EXPECT_EQ(Handler->GetPreviewDropHintText().ToString(), Text(QuorvelEditorTexts::ScenePlacement::NoContract));
}

TEST_F(QuorvelDropGuardTest, AnotherOwnersHandlerLeavesTheGuardInactiveAndSaysSoOnce)
{
	struct FCase
	{
		const char* Name;
		TFunction<void()> Arrange;
		const TCHAR* Line;
		bool bFactoryBound;
	};
	// The two ways to come too late: a factory is bound already, even one that returns null, or a
	// handler was requested before the guard and is cached.
	const FCase Cases[] = {
		{"another plugin's factory", [] { LevelEditor().OnCreateLevelEditorDragDropHandler().BindLambda([]() -> ULevelEditorDragDropHandler* { return nullptr; }); },
			TEXT("Quorvel scene placement pre-drop guard unavailable: another plugin owns the drag-drop handler"), true},
		{"a handler already made", [] { LevelEditor().GetLevelEditorDragDropHandler(); },
			TEXT("Quorvel scene placement pre-drop guard unavailable: a drag-drop handler was already cached"), false},
	};
	for (const FCase& Case : Cases)
	{
		// Undoes the previous case. Otherwise the first case's factory would still be bound in the
		// second, and the wrong reason would be logged.
		LevelEditor().OnCreateLevelEditorDragDropHandler().Unbind();
		ForgetHandler();
		Case.Arrange();
		FScopedLogCapture Log;
		bool bInstalled = false;
		QuorvelScenePlacement::InstallDropGuard(bInstalled);
		// The first call sets bInstalled even though the guard stays inactive, so the flag means
		// that the attempt is over. The second call sees it and logs nothing, which leaves exactly
		// one message.
		QuorvelScenePlacement::InstallDropGuard(bInstalled);
		EXPECT_TRUE(bInstalled) << Case.Name;
		EXPECT_EQ(Log.GetMessages(), TArray<FString>{Case.Line}) << Case.Name;
		// The other plugin's factory must still be bound in the first case, and the guard must not
		// have bound its own in the second.
		EXPECT_EQ(LevelEditor().OnCreateLevelEditorDragDropHandler().IsBound(), Case.bFactoryBound) << Case.Name;
		EXPECT_EQ(Cast<UQuorvelLevelEditorDragDropHandler>(LevelEditor().GetLevelEditorDragDropHandler()), nullptr) << Case.Name;
	}
}

TEST_F(QuorvelDropGuardTest, ASelectionWithAReadOnlyActorOrItsComponentIsNotEditable)
{
	AActor* ReadOnly = PlaceActor(MakeMap(TEXT("/Game/Maps/Closed")));
	AActor* Own = PlaceActor(MakeMap(TEXT("/QV_Hello/Maps/Own")));
	UObject* Component = Cast<AStaticMeshActor>(ReadOnly)->GetStaticMeshComponent();
	// A default weak pointer resolves to null. Such an entry is passed over and does not make the
	// selection read-only.
	const TWeakObjectPtr<UObject> Stale;
	using QuorvelLevelEditor::AreObjectsEditable;
	EXPECT_TRUE(AreObjectsEditable({}));
	EXPECT_TRUE(AreObjectsEditable({Own, Stale}));
	EXPECT_FALSE(AreObjectsEditable({Own, ReadOnly}));
	EXPECT_FALSE(AreObjectsEditable({Own, Component})) << "a component of a read-only actor makes the whole selection read-only";

	FQuorvelEditorModule Module;
	Module.InstallObjectsEditableGuard();
	EXPECT_FALSE(LevelEditor().AreObjectsEditable({ReadOnly}));
	// Installed twice but shut down once: the selection must be editable afterwards, so no second
	// guard may be left behind.
	Module.InstallObjectsEditableGuard();
	Module.ShutdownModule();
	EXPECT_TRUE(LevelEditor().AreObjectsEditable({ReadOnly})) << "shut-down removes the guard";
}

// The key mapping's player options are editable under the flag the mapping has; any other edit
// condition is left as it is.
TEST(QuorvelEnhancedInputMetadata, RepointsTheOptionsEditConditionOnlyFromTheMissingFlag)
{
	// This property belongs to the engine's struct and is shared by the process, so the test puts
	// the value it found back at the end.
	FProperty* Options = FEnhancedActionKeyMapping::StaticStruct()->FindPropertyByName(TEXT("PlayerMappableOptions"));
	ASSERT_NE(Options, nullptr);
	// The engine ships "bIsPlayerBindable"; the module's start-up, if an earlier test ran it in this
	// process, has already repointed it.
	const FString Previous = Options->GetMetaData(TEXT("EditCondition"));
	EXPECT_TRUE(Previous == TEXT("bIsPlayerBindable") || Previous == TEXT("bIsPlayerMappable")) << Utf8(Previous);
	// Each pair is the condition before and after. The old flag is matched without regard to case,
	// and an unrelated flag comes out unchanged.
	const TPair<const TCHAR*, const TCHAR*> Cases[] = {{TEXT("bIsPlayerBindable"), TEXT("bIsPlayerMappable")}, {TEXT("BISPLAYERBINDABLE"), TEXT("bIsPlayerMappable")},
		{TEXT("bOtherFlag"), TEXT("bOtherFlag")}};
	for (const TPair<const TCHAR*, const TCHAR*>& Case : Cases)
	{
		Options->SetMetaData(TEXT("EditCondition"), FString(Case.Key));
		FQuorvelEditorModule::FixEnhancedInputMetadata();
		EXPECT_EQ(Options->GetMetaData(TEXT("EditCondition")), Case.Value) << Utf8(FString(Case.Key));
	}
	Options->SetMetaData(TEXT("EditCondition"), Previous);
}
