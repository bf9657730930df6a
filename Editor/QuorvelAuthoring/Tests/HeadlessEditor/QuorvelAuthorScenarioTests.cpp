/*
 * Drives a started editor module through the places where the engine calls into it: the slot
 * change hook, redo, the material preview check and the variable details panel. Each test first
 * publishes or registers a snapshot of some content, or builds a Mod Blueprint, then makes an edit
 * and checks both the answer and what was left untouched. The fixture's Contract is the shared
 * state: the hooks and the direct calls to Validate and BuildNamedPatches are judged by it.
 */
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelSlotHooks.h"
#include "Names/QuorvelNameUsageDetails.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelContentValidation.h"
#include "Policy/QuorvelNamedAdditions.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelDependencyFixture.h"
#include "QuorvelPolicyTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"

#include "Animation/Skeleton.h"
#include "EdGraphSchema_K2.h"
#include "Editor/EditorEngine.h"
#include "Editor/EditorHookSlots.h"
#include "Editor/TransBuffer.h"
#include "Framework/Testing/WidgetHarness.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "IDetailsView.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "LevelEditor.h"
#include "Logging/LogCapture.h"
#include "Materials/MaterialInterface.h"
#include "Misc/CommandLine.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	using namespace QuorvelAssetPolicy;

	// The Mod editor started in this process from the launcher's line, as an author works in it.
	// Each step publishes the host content it needs as its own snapshot, so the loaded content the
	// editor checks before a redo is valid until a step changes it.
	class QuorvelAuthorScenario : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			// The fixture provides the Contract and workspace, and the launcher's command line has
			// to be in place before the module starts. The closing assertion stops a test early if
			// the hooks are unbound, since the tests reach the module through them.
			FQuorvelProtectionFixture::SetUp();
			UseLauncherLine();
			FModuleManager::Get().LoadModule(TEXT("LevelEditor"));
			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());
		}
		void TearDown() override
		{
			// The module goes first, while the fixture it was started on still exists.
			Module.ShutdownModule();
			FQuorvelProtectionFixture::TearDown();
		}

		// Returns null when the record has no such field. The pointer leads into Record.Fields, so
		// adding fields afterwards can leave it dangling.
		static FQuorvelAssetFieldInfo* FieldOf(FQuorvelAssetInfo& Record, const TCHAR* Path)
		{
			return Record.Fields.FindByPredicate([Path](const FQuorvelAssetFieldInfo& Field) { return Field.Path == Path; });
		}

		FQuorvelEditorModule Module;
	};

	// Walks the loaded objects, not the files on disk, so a patch that was built but not written
	// is found too. Objects already marked for destruction are skipped.
	TArray<UQuorvelSkeletonSlotPatch*> SlotPatchesOf(const FString& Root)
	{
		TArray<UQuorvelSkeletonSlotPatch*> Patches;
		for (TObjectIterator<UQuorvelSkeletonSlotPatch> It; It; ++It)
		{
			if (IsValid(*It) && IsUnderRoot(It->GetOutermost()->GetName(), Root))
			{
				Patches.Add(*It);
			}
		}
		return Patches;
	}
}

// Slot groups published editable take the author's group "Weapon" with its slot "Fire": the
// additions become one slot patch of the Mod, listed in order and reused on every build, and only
// a bake run writes it.
TEST_F(QuorvelAuthorScenario, AddedSlotGroupsBecomeOneSortedSlotPatchThatOnlyABakeWrites)
{
	USkeleton* Hero = MakeAsset<USkeleton>(TEXT("/Game/Chars/SK_Hero"), TEXT("SK_Hero"));
	// Wave and Upper are set before the snapshot and so become the published names. Names added
	// after it count as the author's additions.
	Hero->SetSlotGroupName(FName(TEXT("Wave")), FName(TEXT("Upper")));
	PublishSnapshot(Hero, true);
	FString Error;
	ASSERT_TRUE(Validate(Hero, *Contract, Error)) << Utf8(Error);

	// The hook just answers whether the name may change; the skeleton gets Weapon and Fire from
	// the SetSlotGroupName call further down.
	EXPECT_TRUE(FEditorHookSlots::SlotChange.Execute(Hero, FName(TEXT("Weapon")), true, false));
	EXPECT_TRUE(FEditorHookSlots::SlotChange.Execute(Hero, FName(TEXT("Fire")), false, false));
	EXPECT_FALSE(FEditorHookSlots::SlotChange.Execute(Hero, FName(TEXT("Wave")), false, false)) << "a published slot";
	Hero->SetSlotGroupName(FName(TEXT("Fire")), FName(TEXT("Weapon")));
	// Arms is added after Weapon but sorts before it, so the list expected below shows that the
	// patch is ordered by name and not by time of adding.
	Hero->AddSlotGroupName(FName(TEXT("Arms")));
	EXPECT_TRUE(Validate(Hero, *Contract, Error)) << Utf8(Error);

	const FString File = FPackageName::LongPackageNameToFilename(FString(ModRoot) + TEXT("__Quorvel/") + NamedPatchName(TEXT("DA_SlotPatch_"), Hero),
		FPackageName::GetAssetPackageExtension());
	// Kept so that each pass starts from the plain line and the bake switch does not outlast the
	// loop.
	const FString Line = FCommandLine::Get();
	UQuorvelSkeletonSlotPatch* First = nullptr;
	// The first pass creates the patch, the second must reuse it without writing a file, and the
	// third adds the bake switch and must write that same patch.
	for (const bool bBake : {false, false, true})
	{
		FCommandLine::Set(*(bBake ? Line + TEXT(" -") + BakeStageSwitch : Line));
		UQuorvelSkeletonSlotPatch* Patch = nullptr;
		UQuorvelSocketPatch* Sockets = nullptr;
		bool bOnlyNamedState = false;
		ASSERT_TRUE(BuildNamedPatches(Hero, *Contract, ModRoot, Patch, Sockets, bOnlyNamedState, Error)) << Utf8(Error);
		ASSERT_NE(Patch, nullptr);
		First = First != nullptr ? First : Patch;
		EXPECT_EQ(Patch, First) << "a build reuses the patch";
		EXPECT_EQ(Sockets, nullptr);
		// True here, where the skeleton differs from its snapshot in slot and group names alone.
		EXPECT_TRUE(bOnlyNamedState);
		EXPECT_EQ(Patch->AddedGroups, (TArray<FName>{FName(TEXT("Arms")), FName(TEXT("Weapon"))}));
		ASSERT_EQ(Patch->AddedSlots.Num(), 1);
		EXPECT_EQ(Patch->AddedSlots[0].SlotName, FName(TEXT("Fire")));
		EXPECT_EQ(Patch->AddedSlots[0].GroupName, FName(TEXT("Weapon")));
		// Comparing the whole list also catches a second patch left beside the first one under the
		// Mod's root.
		EXPECT_EQ(SlotPatchesOf(ModRoot), TArray<UQuorvelSkeletonSlotPatch*>{First});
		EXPECT_EQ(IFileManager::Get().FileExists(*File), bBake) << Utf8(File);
	}
	FCommandLine::Set(*Line);
}

// Redo asks the editor whether its loaded content still holds: a read-only dependency changed in
// memory refuses it with the dependency's text, and once restored the step is redone.
TEST_F(QuorvelAuthorScenario, ARedoIsRefusedWhileADependencyIsChangedInMemory)
{
	// The title is set before the snapshot, so Stone is the value the dependency is later held to.
	UQuorvelPolicyTestTexts* Stone = MakeAsset<UQuorvelPolicyTestTexts>(TEXT("/Game/Deps/DA_Stone"), TEXT("DA_Stone"));
	Stone->Title = TEXT("Stone");
	FQuorvelAssetRule ReadOnly;
	// No field is opened for editing, which is why a changed Title counts as read-only below.
	ReadOnly.bPublic = true;
	FQuorvelAssetInfo StoneRecord;
	Snapshot(Stone, ReadOnly, StoneRecord);
	FQuorvelDependencyFixture Dependencies;
	Dependencies.Add(StoneRecord);
	FString Error;
	ASSERT_TRUE(Dependencies.Register(*Contract, Error)) << Utf8(Error);

	UQuorvelPolicyTestAsset* Mine = MakeAsset<UQuorvelPolicyTestAsset>(TEXT("/QV_Hello/DA_Mine"), TEXT("DA_Mine"));
	// Without this flag Modify would record nothing, and the undo below would leave Health at 5.
	Mine->SetFlags(RF_Transactional);
	GEditor->BeginTransaction(FText::FromString(TEXT("Change health")));
	// Must come before the assignment, because it records the old value 0 that the undo brings
	// back.
	Mine->Modify();
	Mine->Health = 5;
	GEditor->EndTransaction();
	// The undone step is now waiting to be redone, which is the state the rest of the test needs.
	ASSERT_TRUE(GEditor->UndoTransaction());
	ASSERT_EQ(Mine->Health, 0);

	// Changed outside a transaction on purpose: beginning a new one would discard the waiting
	// redo.
	Stone->Title = TEXT("Marble");
	const FString Refusal = FString(FieldValidationFailed) + TEXT("/Game/Deps/DA_Stone :: Title (value is read-only)");
	FScopedLogCapture Log;
	EXPECT_FALSE(GEditor->RedoTransaction());
	EXPECT_EQ(Utf8(GEditor->Trans->GetLastRedoError()), Utf8(Refusal));
	EXPECT_TRUE(Log.ContainsMessage(TEXT("Redo refused: ") + Refusal));
	EXPECT_EQ(Mine->Health, 0) << "nothing was replayed";

	// The refusal left the step in the queue, so the same redo succeeds once the dependency
	// matches its snapshot again.
	Stone->Title = TEXT("Stone");
	EXPECT_TRUE(GEditor->RedoTransaction()) << Utf8(GEditor->Trans->GetLastRedoError());
	EXPECT_EQ(Mine->Health, 5);
}

// The material editor applies its preview copy only when the preview validates: an untouched one
// does, a changed graph of a material whose graph is published read-only does not, and the source
// keeps its expressions.
TEST_F(QuorvelAuthorScenario, AMaterialPreviewIsAppliedOnlyWhileItsProtectedGraphIsUnchanged)
{
	UMaterial* Stone = MakeAsset<UMaterial>(TEXT("/Game/Art/M_Stone"), TEXT("M_Stone"));
	// The expression is created inside Stone, so DuplicateObject copies it along with the
	// material. Preview then has a constant of its own, and changing it cannot reach this one.
	UMaterialExpressionConstant* Constant = NewObject<UMaterialExpressionConstant>(Stone, TEXT("Constant"));
	Constant->Material = Stone;
	Constant->R = 1.0f;
	Stone->Expressions.Add(Constant);
	FQuorvelAssetInfo& Record = PublishSnapshot(Stone, true);
	// The expressions are covered by this one field. Closing it while the rest stays editable lets
	// the test tell a permitted change, TwoSided, from a refused one.
	FQuorvelAssetFieldInfo* Graphs = FieldOf(Record, TEXT("$Semantic.Graphs"));
	ASSERT_NE(Graphs, nullptr);
	Graphs->bEditable = false;

	UMaterial* Preview = DuplicateObject(Stone, GetTransientPackage(), FName(TEXT("M_Stone_Preview")));
	FString Error;
	EXPECT_TRUE(FObjectHookSlots::IsPreviewCopyValid(Stone, Preview, Error)) << Utf8(Error);

	Preview->TwoSided = true;
	EXPECT_TRUE(FObjectHookSlots::IsPreviewCopyValid(Stone, Preview, Error)) << "an editable field may change: " << Utf8(Error);

	ASSERT_EQ(Preview->Expressions.Num(), 1);
	// The graph value goes from the published 1.0 to 2.0. TwoSided is still changed as well, but
	// the error names the graph field alone.
	CastChecked<UMaterialExpressionConstant>(Preview->Expressions[0])->R = 2.0f;
	EXPECT_FALSE(FObjectHookSlots::IsPreviewCopyValid(Stone, Preview, Error));
	EXPECT_EQ(Utf8(Error), Utf8(FString(FieldValidationFailed) + TEXT("/Game/Art/M_Stone :: $Semantic.Graphs (value is read-only)")));
	// The check compares and applies nothing: the source keeps its own constant at 1.0, and even
	// the permitted TwoSided change has not reached it.
	ASSERT_EQ(Stone->Expressions.Num(), 1);
	EXPECT_EQ(Stone->Expressions[0], Constant);
	EXPECT_EQ(Constant->R, 1.0f);
	EXPECT_FALSE(Stone->TwoSided);
}

// In the details panel of a Mod Blueprint's name variable the author marks it a slot group; the
// choice is one undoable step.
TEST_F(QuorvelAuthorScenario, ANameVariableMarkedSlotGroupInTheDetailsPanelIsUndone)
{
	UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(TEXT("/QV_Hello/BP_Aim")), TEXT("BP_Aim"), BPTYPE_Normal);
	const FEdGraphPinType Name(UEdGraphSchema_K2::PC_Name, NAME_None, nullptr, EPinContainerType::None, false, false);
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Grip"), Name));
	FCompilerResultsLog Log;
	// Compiling puts Grip into the generated class before the details panel is built for it.
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
	// Reads the metadata afresh on each call, so the same lambda shows the value after the choice
	// and after the undo.
	auto Kind = [Blueprint] { return FBlueprintEditorUtils::GetBlueprintVariableMetaData(Blueprint, TEXT("Grip"), TEXT("QuorvelNameKind")); };

	FWidgetHarness Details(FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).CreateBlueprintVariableDetails(Blueprint, TEXT("Grip")));
	const TSharedPtr<SWidget> Combo = Details.FindByTag(QuorvelNameMetadata::KindComboTag);
	ASSERT_TRUE(Combo.IsValid()) << "the start-up installed the name usage section";
	// Counted before the choice, so that exactly one new step can be required. With two steps, the
	// single undo below would take back just part of it.
	const int32 Steps = GEditor->Trans->GetQueueLength();
	ASSERT_TRUE(Details.PickComboEntry(Combo.ToSharedRef(), TEXT("Slot Group"))) << Utf8(Details.GetLastError());
	// The entry's label and the stored value differ: Slot Group is saved as AnimationSlotGroup.
	EXPECT_EQ(Utf8(Kind()), "AnimationSlotGroup");
	ASSERT_EQ(GEditor->Trans->GetQueueLength(), Steps + 1);

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Utf8(Kind()), "");
}
