/*
 * Checks how editor-only state of assets is captured into a JSON document, queued, written to the
 * workspace and restored onto live objects. RestoreWorkspaceState comes first in each test because
 * it loads the document and turns tracking on; MarkObjectChanged then queues an asset, and
 * ProcessPendingAssets writes it and settles whether its package stays dirty. That state is shared
 * by the process, so the fixture shuts it down and discards its asset after each test.
 */
#include "Editor/QuorvelEditorState.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelAuthoringTestTypes.h"
#include "QuorvelWorkspaceFixture.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

namespace
{
	const TCHAR* const TrackedPackage = TEXT("/Game/Sdk/Props");

	// A Mod workspace whose Contract names one SDK package holding a test asset.
	class QuorvelEditorStateTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Workspace.UseInProcess();
			for (const TCHAR* Name : {TEXT("ViewState"), TEXT("Zoom")})
			{
				// Only these two fields are given the flag here, and they are the ones the capture
				// test expects in the document. Notes and Authored serve as the counterexamples.
				UQuorvelStateTestAsset::StaticClass()->FindPropertyByName(Name)->SetPropertyFlags(CPF_NonTransactional);
			}
			FQuorvelAssetInfo Policy;
			Policy.PackagePath = TrackedPackage;
			Workspace.MakeContract()->AssetPolicies = {Policy};
			Asset = MakeAsset();
		}
		void TearDown() override
		{
			::QuorvelEditorState::ShutdownEditorState();
			// The asset goes with the test, so the next one makes a fresh one.
			Asset->ClearFlags(RF_Standalone);
			// Both the package and the asset are marked, as MakeAsset looks the asset up by name
			// and would otherwise return the old one with its changed values.
			Asset->GetOutermost()->MarkAsGarbage();
			Asset->MarkAsGarbage();
			CollectGarbage();
		}

		static UQuorvelStateTestAsset* MakeAsset()
		{
			UPackage* Package = CreatePackage(TrackedPackage);
			UQuorvelStateTestAsset* Existing = FindObject<UQuorvelStateTestAsset>(Package, TEXT("Props"));
			return Existing ? Existing : NewObject<UQuorvelStateTestAsset>(Package, TEXT("Props"), RF_Public | RF_Standalone);
		}

		FString StateFile() const { return Workspace.Root() / TEXT("Workspace/QuorvelEditorState.json"); }

		FQuorvelWorkspaceFixture Workspace;
		// The garbage collector doesn't see this raw pointer; RF_Standalone keeps the asset alive
		// until TearDown clears it.
		UQuorvelStateTestAsset* Asset = nullptr;
	};
}

TEST_F(QuorvelEditorStateTest, CapturesDerivedEditorStateOnceAndIgnoresLetterCase)
{
	::QuorvelEditorState::RestoreWorkspaceState(FQuorvelWorkspaceFixture::PluginName);
	ASSERT_TRUE(::QuorvelEditorState::IsActive());
	Asset->ViewState = TEXT("Expanded");
	Asset->Notes = TEXT("not derived");
	// The result tells whether the document changed: true for the first capture, false when the
	// stored values already match.
	EXPECT_TRUE(::QuorvelEditorState::CaptureEditorState(Asset));
	EXPECT_FALSE(::QuorvelEditorState::CaptureEditorState(Asset)) << "unchanged";
	Asset->ViewState = TEXT("EXPANDED");
	EXPECT_FALSE(::QuorvelEditorState::CaptureEditorState(Asset)) << "a change of letter case only counts as unchanged";

	const TSharedPtr<FJsonObject>* Entry = nullptr;
	// Entries are keyed by the asset's full object path and hold its class and its fields.
	ASSERT_TRUE(::QuorvelEditorState::GetDocument()->TryGetObjectField(Asset->GetPathName(), Entry));
	const TSharedPtr<FJsonObject>* Fields = nullptr;
	ASSERT_TRUE((*Entry)->TryGetObjectField(TEXT("fields"), Fields));
	TArray<FString> Names;
	(*Fields)->Values.GetKeys(Names);
	// Notes was changed too but isn't listed, while Zoom is, although it was never set.
	EXPECT_EQ(Names, TArray<FString>({TEXT("ViewState"), TEXT("Zoom")}));
	EXPECT_EQ((*Fields)->GetObjectField(TEXT("Zoom"))->GetStringField(TEXT("value")), TEXT("0")) << "a zero value is written too";
	EXPECT_EQ((*Entry)->GetStringField(TEXT("class")), UQuorvelStateTestAsset::StaticClass()->GetPathName());
}

TEST_F(QuorvelEditorStateTest, ChangesOfSubObjectsQueueTheirAssetAndTheDrainWritesTheFile)
{
	::QuorvelEditorState::RestoreWorkspaceState(FQuorvelWorkspaceFixture::PluginName);
	// The asset is the part's outer, which is how a change to the part leads back to the tracked
	// asset.
	UQuorvelStateTestPart* Part = NewObject<UQuorvelStateTestPart>(Asset, TEXT("Part"));
	EXPECT_EQ(::QuorvelEditorState::FindTrackedAsset(Part), Asset);
	::QuorvelEditorState::MarkObjectChanged(Part);
	::QuorvelEditorState::MarkObjectChanged(Asset);
	EXPECT_EQ(::QuorvelEditorState::NumPending(), 1) << "duplicates collapse";
	// Set after the asset was queued: the drain reads the values when it runs, so the file must
	// hold this later one.
	Asset->ViewState = TEXT("Open");
	::QuorvelEditorState::ProcessPendingAssets(0.0f);
	EXPECT_EQ(::QuorvelEditorState::NumPending(), 0);
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *StateFile()));
	// Strings export quoted, as the engine writes them.
	EXPECT_TRUE(Text.Contains(TEXT("\"ViewState\":{\"type\":\"FString\",\"value\":\"\\\"Open\\\"\"}"))) << ToDisplay(Text);
	TArray<FString> Leftovers;
	IFileManager::Get().FindFiles(Leftovers, *(Workspace.Root() / TEXT("Workspace")), TEXT("tmp"));
	EXPECT_EQ(Leftovers.Num(), 0) << "written through a replaced temporary file";
}

// The drain clears the dirty mark of a package that only editor state changed; anything that
// differs from the published record, allowed or not, keeps it so that saving writes or refuses it.
TEST_F(QuorvelEditorStateTest, TheDrainCleansAPackageOnlyEditorStateDirtied)
{
	struct FCase
	{
		const char* Name;
		bool bEditable;
		bool bOverride;
		TFunction<void(UQuorvelStateTestAsset&)> Change;
		// True wherever a difference remains that saving has to deal with, whether it would be
		// written or refused.
		bool bDirtyAfter;
	};
	// Editability doesn't decide the outcome: Authored = 5 keeps the mark in both kinds of asset,
	// and a change to ViewState or Zoom clears it in both. Only the override package stays dirty
	// after a mere ViewState change.
	const FCase Cases[] = {
		{"editor state of a read-only asset", false, false, [](UQuorvelStateTestAsset& A) { A.ViewState = TEXT("Open"); }, false},
		{"editor state of an editable asset", true, false, [](UQuorvelStateTestAsset& A) { A.Zoom = 3; }, false},
		{"a permitted edit of an editable asset", true, false, [](UQuorvelStateTestAsset& A) { A.Authored = 5; }, true},
		{"a refused edit of a read-only asset", false, false, [](UQuorvelStateTestAsset& A) { A.Authored = 5; }, true},
		{"editor state of an override package", false, true, [](UQuorvelStateTestAsset& A) { A.ViewState = TEXT("Open"); }, true},
	};
	UQuorvelContract* Contract = Workspace.MakeContract();
	::QuorvelEditorState::RestoreWorkspaceState(FQuorvelWorkspaceFixture::PluginName);
	ASSERT_TRUE(::QuorvelEditorState::IsActive());
	for (const FCase& Case : Cases)
	{
		// Back to the base values before the snapshot. Otherwise the fourth case would record the
		// 5 left by the third, and setting Authored to 5 again would be no difference at all.
		Asset->ViewState.Reset();
		Asset->Zoom = 0;
		Asset->Authored = 0;
		FQuorvelAssetRule Rule;
		Rule.bPublic = true;
		Rule.bEditable = Case.bEditable;
		FQuorvelAssetInfo& Policy = Contract->AssetPolicies[0];
		Policy = FQuorvelAssetInfo();
		Policy.bPublic = true;
		Policy.bEditable = Case.bEditable;
		// Taken before the change, so that it plays the part of the published record the drain
		// compares with. It also fills in PackagePath, which was cleared just above.
		QuorvelAssetPolicy::Snapshot(Asset, Rule, Policy);
		ASSERT_TRUE(Policy.PackagePath.Equals(TrackedPackage, ESearchCase::IgnoreCase)) << Case.Name;
		GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = Case.bOverride ? TArray<FString>({TrackedPackage}) : TArray<FString>();

		Case.Change(*Asset);
		// Assigning to fields directly doesn't mark the package, so the test does it.
		Asset->MarkPackageDirty();
		::QuorvelEditorState::MarkObjectChanged(Asset);
		::QuorvelEditorState::ProcessPendingAssets(0.0f);
		EXPECT_EQ(::QuorvelEditorState::NumPending(), 0) << Case.Name;
		EXPECT_EQ(Asset->GetOutermost()->IsDirty(), Case.bDirtyAfter) << Case.Name;
	}
	// The settings object is shared by the process, and the last case leaves the override in it.
	GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages.Reset();
}

TEST_F(QuorvelEditorStateTest, RestoreAppliesMatchingFieldsOnlyAndTracksNothingWhileApplying)
{
	const FString Path = Asset->GetPathName();
	const FString ClassPath = UQuorvelStateTestAsset::StaticClass()->GetPathName();
	// Three stored fields, one reason each: ViewState has the right type in other letter case and
	// applies, Notes has the right type but isn't derived state, and Zoom names a type other than
	// its own.
	Workspace.WriteText(StateFile(), FString::Printf(TEXT("{\"%s\": {\"class\": \"%s\", \"fields\": {")
													  TEXT("\"ViewState\": {\"type\": \"fstring\", \"value\": \"\\\"Stored\\\"\"}, ")
													  TEXT("\"Notes\": {\"type\": \"FString\", \"value\": \"\\\"Ignored\\\"\"}, ")
													  TEXT("\"Zoom\": {\"type\": \"float\", \"value\": \"7\"}}}}"),
									   *Path, *ClassPath));
	::QuorvelEditorState::RestoreWorkspaceState(FQuorvelWorkspaceFixture::PluginName);
	EXPECT_EQ(Asset->ViewState, TEXT("Stored")) << "a type that differs in letter case only applies";
	EXPECT_TRUE(Asset->Notes.IsEmpty()) << "not derived state";
	EXPECT_EQ(Asset->Zoom, 0) << "another type";
	// Applying stored values must not count as a change, or each restore would queue a write of
	// what it had just read.
	EXPECT_EQ(::QuorvelEditorState::NumPending(), 0);
}

TEST_F(QuorvelEditorStateTest, KeepsNothingOutsideAModWorkspaceOrForAnOversizedFile)
{
	IFileManager::Get().Delete(*(Workspace.SdkDir() / TEXT(".quorvel-sdk-workspace.json")));
	::QuorvelEditorState::RestoreWorkspaceState(FQuorvelWorkspaceFixture::PluginName);
	EXPECT_FALSE(::QuorvelEditorState::IsActive());
	// The marker file is back, so from here on only the size of the state file decides.
	Workspace.WriteWorkspaceFile(TEXT("{\"mod\": \"hello-arena\"}"));

	for (const int64 Size : {::QuorvelEditorState::MaxFileBytes - 1, ::QuorvelEditorState::MaxFileBytes})
	{
		// {"k": "<padding>"} of exactly Size bytes.
		const FString Padding = FString::ChrN(static_cast<int32>(Size - 9), TEXT('x'));
		// The text around the padding takes nine bytes, seven before it and two after, hence Size
		// - 9. The size check below guards against an encoding that would add bytes.
		Workspace.WriteText(StateFile(), TEXT("{\"k\": \"") + Padding + TEXT("\"}"));
		ASSERT_EQ(IFileManager::Get().FileSize(*StateFile()), Size);
		::QuorvelEditorState::RestoreWorkspaceState(FQuorvelWorkspaceFixture::PluginName);
		// The limit itself is already too large: one byte less loads, exactly MaxFileBytes
		// doesn't. The shut-down after each pass keeps the first document from answering for the
		// second.
		EXPECT_EQ(::QuorvelEditorState::GetDocument()->HasField(TEXT("k")), Size < ::QuorvelEditorState::MaxFileBytes) << Size;
		::QuorvelEditorState::ShutdownEditorState();
	}
}
