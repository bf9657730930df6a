/*
 * Starts the editor module inside the test process and asks the editor what it permits through the
 * hook slots, the K2 graph schema, a details view and real package saves. SetUp publishes records
 * into the Contract and registers two dependencies, so an answer comes from three things together:
 * the asset, the record under its path and the state of the dependency registry. The hooks are
 * bound before the assets are made, and the module is shut down before the base fixture goes.
 * Refusals are checked by their effect as well as by their answer: values, links, files and dirty
 * flags must stay as they were.
 */
#include "Editor/QuorvelEditorModule.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "CoreTestStrings.h"
#include "QuorvelDependencyFixture.h"
#include "QuorvelHostEventGraph.h"
#include "QuorvelPolicyTestTypes.h"
#include "QuorvelPolicyRecords.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSocketPatch.h"

#include "EdGraphSchema_K2.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "IDetailsView.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Policy/QuorvelNamedAdditions.h"
#include "LevelEditor.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "PropertyHandle.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	constexpr const TCHAR* Rock = TEXT("/Game/Deps/DA_Rock");
	constexpr const TCHAR* Yard = TEXT("/Game/Deps/Maps/Yard");
	constexpr const TCHAR* Crate = TEXT("/Game/Deps/Maps/__ExternalActors__/Yard/Crate");

	using QuorvelPolicyRecords::AddField;
	using QuorvelPolicyRecords::Socket;

	FQuorvelAssetInfo RockPolicy()
	{
		FQuorvelAssetInfo Policy = FQuorvelDependencyFixture::ReadOnlyPolicy(Rock, UQuorvelPolicyTestAsset::StaticClass()->GetPathName());
		// Neither readable nor editable. SettingsExtra gets no entry, so the tests can tell a
		// hidden field from one that merely begins with the same letters.
		AddField(Policy, TEXT("Settings"), false, false);
		return Policy;
	}

	FQuorvelAssetInfo YardPolicy()
	{
		FQuorvelAssetInfo Policy = FQuorvelDependencyFixture::ReadOnlyPolicy(Yard, TEXT("/Script/Engine.World"));
		Policy.MapPackages = {FString(Yard)};
		// Crate has no policy of its own; this entry is what ties its package to the map, so that
		// questions about Crate are answered by the Yard record.
		Policy.MapSourcePackages = {FString(Crate)};
		return Policy;
	}

	// The Mod editor started in this process, its Contract publishing a tuning asset, a pawn with
	// one open input handler, an item table, a knight mesh that takes added sockets and a wall
	// texture with locked pixels; two SDK dependencies, an asset and a map with an external actor
	// package, are registered from their sidecars.
	class QuorvelPolicyScenario : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			// The launcher's line and the LevelEditor module are in place before StartupModule
			// runs, because the hooks are bound during that call.
			UseLauncherLine();
			FModuleManager::Get().LoadModule(TEXT("LevelEditor"));
			Module.StartupModule();
			// The tests call Execute on the slots directly, which needs a bound delegate. A fatal
			// failure in SetUp makes GoogleTest skip the test body, so unbound slots are never
			// called.
			ASSERT_TRUE(Module.AreStartupHooksBound());

			Tuning = MakeAsset<UQuorvelPolicyTestAsset>(TEXT("/Game/Data/DA_Tuning"), TEXT("DA_Tuning"));
			// The returned reference is used up before the next Publish. Keep it so: if that call
			// grows the record array, an earlier reference no longer points at its record.
			FQuorvelAssetInfo& TuningRecord = Publish(TEXT("/Game/Data/DA_Tuning"), UQuorvelPolicyTestAsset::StaticClass()->GetPathName(), true, true);
			AddField(TuningRecord, TEXT("Settings"), false, false);
			// Readable but not editable, on a record that is itself editable: the field entry is
			// stricter than its asset, and the details view test relies on that.
			AddField(TuningRecord, TEXT("Health"), true, false);

			Pawn = MakeUnique<FQuorvelHostEventGraph>(TEXT("/Game/Blueprints/BP_Pawn"));
			// The graph has to exist first, since the record takes its list of events from it.
			Publish(TEXT("/Game/Blueprints/BP_Pawn"), UBlueprint::StaticClass()->GetPathName(), true, true).Events = Pawn->Events();

			Items = MakeAsset<UDataTable>(TEXT("/Game/Data/DT_Items"), TEXT("DT_Items"));
			FQuorvelAssetInfo& ItemsRecord = Publish(TEXT("/Game/Data/DT_Items"), UDataTable::StaticClass()->GetPathName(), true, true);
			AddField(ItemsRecord, TEXT("Rows"), true, true);
			// Sword is the one row the record names. A row without an entry, such as Axe, counts
			// as the author's own.
			AddField(ItemsRecord, TEXT("Rows.Sword.Damage"), true, true);

			Knight = MakeAsset<USkeletalMesh>(TEXT("/Game/Chars/SK_Knight"), TEXT("SK_Knight"));
			// Added before the baseline is taken below, so Hand is a published socket. Added
			// later, it would count as an addition and could be changed.
			Hand = QuorvelSockets::Add(Knight, Socket(TEXT("Hand")));
			FQuorvelAssetInfo& KnightRecord = Publish(TEXT("/Game/Chars/SK_Knight"), USkeletalMesh::StaticClass()->GetPathName(), true, false);
			// The record is not editable and its $Sockets field is read-only; this flag alone
			// opens the mesh for new sockets beside the published ones.
			KnightRecord.bAllowSocketAdditions = true;
			AddField(KnightRecord, TEXT("$Sockets"), true, false).BaselineValue = QuorvelSockets::Baseline(Knight);

			Wall = MakeAsset<UTexture2D>(TEXT("/Game/Art/T_Wall"), TEXT("T_Wall"));
			// The texture's record is editable and only its pixels are locked, so a refused
			// reimport must come from this field and not from the asset.
			AddField(Publish(TEXT("/Game/Art/T_Wall"), UTexture2D::StaticClass()->GetPathName(), true, true), TEXT("$Semantic.Pixels"), true, false);

			Dependencies.Add(RockPolicy());
			Dependencies.Add(YardPolicy());
			FString Error;
			ASSERT_TRUE(Dependencies.Register(*Contract, Error)) << Utf8(Error);
			RockAsset = MakeAsset<UQuorvelPolicyTestAsset>(Rock, TEXT("DA_Rock"));
			CratePart = MakeAsset<UQuorvelPolicyTestPart>(Crate, TEXT("Crate"));
		}
		void TearDown() override
		{
			// Shut down while the fixture's Contract and workspace still stand, and before the
			// next test binds the process-wide slots with a module of its own.
			Module.ShutdownModule();
			FQuorvelProtectionFixture::TearDown();
		}

		static const FProperty* PropertyOf(const UStruct* Struct, const TCHAR* Name) { return FindFProperty<FProperty>(Struct, FName(Name)); }
		// Asks the slot itself, with no view in between. The member's name serves as the property
		// path unless a nested path is given.
		static bool Read(const UObject* Object, const TCHAR* Name, const TCHAR* Path = nullptr)
		{
			return FEditorHookSlots::PropertyRead.Execute(Object, PropertyOf(Object->GetClass(), Name), Path != nullptr ? Path : Name);
		}
		static bool Edit(const UObject* Object, const TCHAR* Name)
		{
			return FEditorHookSlots::PropertyEdit.Execute(Object, PropertyOf(Object->GetClass(), Name), Name);
		}
		// Tells whether Rock's sidecar has been read: the policy stays unset until a read needs
		// it. The lookup is dereferenced at once, so Rock must be registered before this is
		// called.
		bool LoadedRock() const { return FindAutomaticReadOnlyPolicy(*Contract, Rock)->Policy.IsValid(); }

		FQuorvelEditorModule Module;
		FQuorvelDependencyFixture Dependencies;
		UQuorvelPolicyTestAsset* Tuning = nullptr;
		TUniquePtr<FQuorvelHostEventGraph> Pawn;
		UDataTable* Items = nullptr;
		USkeletalMesh* Knight = nullptr;
		UObject* Hand = nullptr;
		UTexture2D* Wall = nullptr;
		UQuorvelPolicyTestAsset* RockAsset = nullptr;
		UQuorvelPolicyTestPart* CratePart = nullptr;
	};
}

// Settings is hidden while SettingsExtra is shown and can be set, so a field entry must match a
// whole path segment and not just the start of a name.
TEST_F(QuorvelPolicyScenario, TheDetailsViewShowsExactlyTheReadablePropertiesAndARefusedSetChangesNothing)
{
	FPropertyEditorModule& Editor = FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor"));
	const TSharedRef<IDetailsView> View = Editor.CreateDetailView(FDetailsViewArgs());
	View->SetObject(Tuning, true);
	TArray<FName> Shown = View->GetShownProperties();
	// The expected list is alphabetical; the order in which the view lists its properties is not
	// under test.
	Shown.Sort([](const FName A, const FName B) { return A.LexicalLess(B); });
	EXPECT_EQ(Shown, (TArray<FName>{TEXT("Health"), TEXT("SettingsExtra")}));
	// A member inside a hidden struct is hidden with it, and the lower-case "settings" must still
	// find the entry spelled "Settings".
	EXPECT_FALSE(FEditorHookSlots::PropertyRead.Execute(Tuning, PropertyOf(FQuorvelPolicyTestSettings::StaticStruct(), TEXT("Speed")), TEXT("settings.Speed")));

	// Written directly, past the property handle, so that a 7 that slipped through the refused set
	// would show.
	Tuning->Health = 3;
	EXPECT_EQ(View->GetPropertyHandle(TEXT("Health"))->SetValue(7), FPropertyAccess::Fail);
	EXPECT_EQ(Tuning->Health, 3);
	EXPECT_EQ(View->GetPropertyHandle(TEXT("SettingsExtra"))->SetValue(7), FPropertyAccess::Success);
	EXPECT_EQ(Tuning->SettingsExtra, 7);
}

TEST_F(QuorvelPolicyScenario, OnlyTheOpenInputHandlersBranchChanges)
{
	const UEdGraphSchema_K2* Schema = GetDefault<UEdGraphSchema_K2>();
	EXPECT_TRUE(FEditorHookSlots::NodeEdit.Execute(Pawn->ForwardBranch, false));
	EXPECT_FALSE(FEditorHookSlots::NodeEdit.Execute(Pawn->RightBranch, false));
	// The same getter gets two answers: the node may not change, but its first pin may, so the
	// open branch can be rewired without opening a node that others use.
	EXPECT_FALSE(FEditorHookSlots::NodeEdit.Execute(Pawn->Shared, false)) << "the shared getter";
	EXPECT_TRUE(FEditorHookSlots::PinEdit.Execute(Pawn->Shared->Pins[0])) << "its output is read by the open branch";
	// The event node stays closed even though the branch behind it is open. The graph is checked
	// as well, because a refused call must also leave the node in place.
	EXPECT_FALSE(Schema->SafeDeleteNodeFromGraph(Pawn->Graph, Pawn->Forward));
	EXPECT_TRUE(Pawn->Graph->Nodes.Contains(Pawn->Forward));
	EXPECT_FALSE(Schema->TryCreateConnection(Pawn->Forward->GetThenPin(), Pawn->RightBranch->GetExecPin())) << "one event's exec into the other's branch";
	EXPECT_FALSE(Pawn->Forward->GetThenPin()->LinkedTo.Contains(Pawn->RightBranch->GetExecPin()));
	// Starts in the open branch like the refused link above, but Alone belongs to no other event's
	// branch, so this one is made.
	EXPECT_TRUE(Schema->TryCreateConnection(Pawn->ForwardBranch->GetElsePin(), Pawn->Alone->GetExecPin()));
}

TEST_F(QuorvelPolicyScenario, OwnRowsComeAndGoWhileHostRowsKeepTheirPlace)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Row;
		const TCHAR* Field;
		// True asks about the row as a whole (add, remove, move, rename) and comes with an empty
		// field; false asks about one cell. So Sword with Damage and false is allowed, while Sword
		// with no field and true is refused.
		bool bStructural;
		bool bAllowed;
	};
	const FCase Cases[] = {
		{"add an own row", TEXT("Axe"), TEXT(""), true, true},
		{"edit the own row", TEXT("Axe"), TEXT("Damage"), false, true},
		{"edit a host cell", TEXT("Sword"), TEXT("Damage"), false, true},
		{"remove, move or rename a host row", TEXT("Sword"), TEXT(""), true, false},
		{"the same in upper case", TEXT("SWORD"), TEXT(""), true, false},
		{"the same in lower case", TEXT("sword"), TEXT(""), true, false},
	};
	// Row names are FNames, which compare without regard to case, so SWORD and sword have to meet
	// the entry for Sword. The slot is only asked: the test adds no row to the table, and the
	// record decides whose row it is.
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FEditorHookSlots::DataTableRow.Execute(Items, Case.Row, Case.Field, Case.bStructural, false), Case.bAllowed) << Case.Name;
	}
}

TEST_F(QuorvelPolicyScenario, SocketsAreAddedBesideTheHostsAndLockedPixelsRefuseAReimport)
{
	EXPECT_TRUE(FEditorHookSlots::SocketAddition.Execute(Knight));
	UObject* Hip = QuorvelSockets::Add(Knight, Socket(TEXT("Hip")));
	// A new object whose name equals Hand apart from case. It is refused like the published
	// socket, so protection goes by name and not by which object was there first.
	UObject* SameName = QuorvelSockets::Add(Knight, Socket(TEXT("hand")));
	EXPECT_TRUE(FEditorHookSlots::SocketChange.Execute(Hip));
	EXPECT_FALSE(FEditorHookSlots::SocketChange.Execute(Hand));
	EXPECT_FALSE(FEditorHookSlots::SocketChange.Execute(SameName));

	FString Error;
	// The message names the field that blocks the reimport, $Semantic.Pixels, and not just the
	// texture.
	EXPECT_FALSE(FObjectHookSlots::IsSourceOperationAllowed(Wall, TEXT("$Reimport"), Error));
	EXPECT_EQ(Error, TEXT("QV2414: SDK reimport refused: /Game/Art/T_Wall.T_Wall :: $Semantic.Pixels is read-only or undeclared"));
}

TEST_F(QuorvelPolicyScenario, DependenciesRefuseChangesAtOnceAndAreReadThroughTheirVerifiedRecords)
{
	FString Error;
	// These refusals have to stay ahead of the first Read. Reading Rock loads its record, and the
	// LoadedRock check below would then fail.
	EXPECT_FALSE(Edit(RockAsset, TEXT("SettingsExtra")));
	EXPECT_FALSE(FObjectHookSlots::IsSourceOperationAllowed(RockAsset, TEXT("$AssetEdit"), Error));
	EXPECT_FALSE(Edit(CratePart, TEXT("Size"))) << "an external actor package belongs to its map";
	EXPECT_FALSE(LoadedRock()) << "no change reads a sidecar";

	EXPECT_TRUE(Read(RockAsset, TEXT("SettingsExtra")));
	EXPECT_FALSE(Read(RockAsset, TEXT("Settings")));
	EXPECT_TRUE(Read(CratePart, TEXT("Size")));
	EXPECT_TRUE(LoadedRock());

	// A changed source, then a sidecar that grants editing: each refuses reads with its text.
	const FQuorvelDependencyPolicyRecord& Record = *Dependencies.Find(Rock);
	FString Ignored;
	ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(FQuorvelDependencyFixture::SourceFile(Record), TEXT("changed"), Ignored));
	// Registering still succeeds with a changed source; the mismatch comes to light only when a
	// read has the record verified.
	ASSERT_TRUE(Dependencies.Register(*Contract, Error));
	EXPECT_FALSE(Read(RockAsset, TEXT("SettingsExtra")));
	EXPECT_EQ(FindPolicyForPackage(*Contract, Rock, &Error), nullptr);
	EXPECT_EQ(Error, TEXT("QV4313: SDK read-only baseline original source changed: ") + Record.SourceFiles[0].Path);

	// Puts back the exact text the fixture wrote, so that the next refusal is caused by the
	// sidecar and no longer by the source.
	ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(FQuorvelDependencyFixture::SourceFile(Record), TEXT("source of ") + FString(Rock), Ignored));
	FQuorvelAssetInfo Granting = RockPolicy();
	// A dependency's record may only be read-only. One that grants editing is rejected as a whole,
	// so reads that worked before are refused too.
	Granting.bEditable = true;
	Dependencies.RewriteSidecar(Rock, FQuorvelDependencyFixture::SidecarText(Granting));
	ASSERT_TRUE(Dependencies.Register(*Contract, Error));
	EXPECT_FALSE(Read(RockAsset, TEXT("SettingsExtra")));
	EXPECT_FALSE(Edit(RockAsset, TEXT("SettingsExtra")));
	EXPECT_EQ(FindPolicyForPackage(*Contract, Rock, &Error), nullptr);
	EXPECT_EQ(Error, TEXT("QV4313: SDK read-only baseline sidecar is corrupt, incompatible or grants editing: /Game/Deps/DA_Rock"));
	EXPECT_TRUE(Read(CratePart, TEXT("Size"))) << "the other dependency is unaffected";
}

TEST_F(QuorvelPolicyScenario, AReplacedRegistryOrAReloadedContractRefusesChanges)
{
	UQuorvelPolicyTestAsset* Mine = MakeAsset<UQuorvelPolicyTestAsset>(TEXT("/QV_Hello/DA_Mine"), TEXT("DA_Mine"));
	EXPECT_TRUE(Edit(Mine, TEXT("Health")));
	// From here on even the Mod's own asset and the host's readable fields are refused, although
	// their records have not changed.
	QuorvelSDKOffline::ResetReadOnlyPolicies(true);
	EXPECT_FALSE(Edit(Mine, TEXT("Health")));
	EXPECT_FALSE(Read(Mine, TEXT("Health")));
	EXPECT_FALSE(Read(Tuning, TEXT("SettingsExtra")));
	EXPECT_FALSE(FEditorHookSlots::NodeEdit.Execute(Pawn->ForwardBranch, false));
	EXPECT_FALSE(FEditorHookSlots::SocketAddition.Execute(Knight));
	FString Error;
	// Registered again so that the refusals further down are caused by the replaced Contract and
	// not by the reset above.
	ASSERT_TRUE(Dependencies.Register(*Contract, Error));

	// The Contract's package is loaded again: a new Contract object at the same path.
	static int32 Reloads = 0;
	UQuorvelContract* Previous = Contract;
	// Frees the Contract's path for the new object. The counter keeps the transient name unique
	// when the test is repeated in one process, since renaming onto a name in use is fatal in
	// Unreal.
	Previous->Rename(*FString::Printf(TEXT("DA_Contract_Reloaded%d"), ++Reloads), GetTransientPackage());
	Contract = Workspace.MakeContract();
	ASSERT_NE(Contract, Previous);
	// The new Contract carries the same records, so only the object's identity differs. The
	// refusals below therefore cannot come from missing records.
	Contract->AssetPolicies = Previous->AssetPolicies;
	EXPECT_FALSE(Edit(RockAsset, TEXT("SettingsExtra")));
	EXPECT_FALSE(Edit(Tuning, TEXT("SettingsExtra")));
	EXPECT_FALSE(Edit(Mine, TEXT("Health")));
	EXPECT_FALSE(FEditorHookSlots::DataTableRow.Execute(Items, TEXT("Axe"), FString(), true, false));
	EXPECT_FALSE(FEditorHookSlots::SocketAddition.Execute(Knight));
	Previous->AssetPolicies.Reset();
}

// Saving as an author: a socket added where the record grants it is saved; a published socket
// moved by script, or a socket scripted onto a mesh that takes none, refuses the save with its
// text, and the file stays as it was while the package stays dirty.
TEST_F(QuorvelPolicyScenario, SavesKeepPublishedSocketsAndAddOnlyWhereGranted)
{
	UStaticMesh* Barrel = MakeAsset<UStaticMesh>(TEXT("/Game/Props/SM_Barrel"), TEXT("SM_Barrel"));
	QuorvelSockets::Add(Barrel, Socket(TEXT("Spout")));
	// Taken after Spout was added, so Spout is part of the published state. The record grants no
	// further sockets, which is what refuses Grip later on.
	PublishSnapshot(Barrel, true, false);
	// Each package's own file in the SDK workspace, the only file the engine's save permission allows.
	const FString KnightFile = FPackageName::LongPackageNameToFilename(Knight->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
	const FString BarrelFile = FPackageName::LongPackageNameToFilename(Barrel->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
	auto Save = [](UObject* Asset, const FString& File, FLogCaptureDevice& Errors) {
		// Marked dirty before every attempt, so the flag afterwards tells the outcome: cleared by
		// a save that went through, still set after a refused one.
		Asset->MarkPackageDirty();
		return UPackage::SavePackage(Asset->GetOutermost(), Asset, RF_Standalone, *File, &Errors);
	};

	FLogCaptureDevice Errors;
	QuorvelSockets::Add(Knight, Socket(TEXT("Grip")));
	ASSERT_TRUE(Save(Knight, KnightFile, Errors)) << Utf8(Errors.GetMessages().IsEmpty() ? FString() : Errors.GetMessages()[0]);
	TArray<uint8> Saved;
	// The bytes of the accepted save, kept to compare with the file after the refused one.
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Saved, *KnightFile));
	EXPECT_FALSE(Knight->GetOutermost()->IsDirty());

	FQuorvelSocketDefinition Moved = Socket(TEXT("Hand"));
	Moved.RelativeLocation = FVector(0.0, 0.0, 12.0);
	// Removing and adding again gives a socket with the published name but another place, 12 units
	// up. Its name alone would pass, so the save has to compare its values with the baseline.
	QuorvelSockets::Remove(Knight, TEXT("Hand"));
	QuorvelSockets::Add(Knight, Moved);
	EXPECT_FALSE(Save(Knight, KnightFile, Errors));
	// Errors was not cleared after the first save, so this exact list also shows that the accepted
	// save reported nothing. Grip, still on the mesh, is not named.
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>{FString(HostSocketChanged) + Knight->GetPathName() + TEXT(" :: Hand")});
	TArray<uint8> After;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(After, *KnightFile));
	EXPECT_EQ(After, Saved) << "the refused save left the file as it was";
	EXPECT_TRUE(Knight->GetOutermost()->IsDirty());

	Errors.Clear();
	QuorvelSockets::Add(Barrel, Socket(TEXT("Grip")));
	EXPECT_FALSE(Save(Barrel, BarrelFile, Errors));
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>{FString(SocketAdditionRefused) + Barrel->GetPathName()});
	// The barrel was never saved, so the refusal must leave no file at all; for the knight, the
	// old bytes had to survive.
	EXPECT_FALSE(IFileManager::Get().FileExists(*BarrelFile));
	EXPECT_TRUE(Barrel->GetOutermost()->IsDirty());
}
