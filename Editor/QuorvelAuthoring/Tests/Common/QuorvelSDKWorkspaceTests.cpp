/*
 * Checks that the editor accepts an SDK workspace whose contract, receipt and settings agree, and
 * from where the game directory is taken. Each test runs in the fixture's workspace, breaks or
 * replaces one source at a time and asks again. The steps build on each other, so their order
 * matters.
 */
#include "Common/QuorvelSDKWorkspace.h"
#include "EditorTestFixture.h"
#include "QuorvelWorkspaceFixture.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"
#include "UObject/UObjectGlobals.h"

#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"

namespace
{
	class QuorvelSDKWorkspaceTest : public FEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			FEditorTestFixture::SetUp();
			Workspace.UseInProcess();
		}
		void TearDown() override
		{
			// The setting lives in the process-wide config and outranks the workspace's gameRoot,
			// so a value left here would answer for the next test.
			GConfig->SetString(QuorvelSDKWorkspace::AuthoringSection, QuorvelSDKWorkspace::GameDirectoryKey, TEXT(""), GEditorPerProjectIni);
			FEditorTestFixture::TearDown();
		}

		// Folds the result and the error into one text, so a single comparison shows either "ok"
		// or the reason.
		FString Binding()
		{
			FString Error;
			return QuorvelSDKCompatibility::CheckEditorBinding(Error) ? FString(TEXT("ok")) : Error;
		}

		FQuorvelWorkspaceFixture Workspace;
	};
}

TEST_F(QuorvelSDKWorkspaceTest, TheEditorBindingHoldsForTheFixtureAndNamesEachMismatch)
{
	EXPECT_EQ(Binding(), TEXT("ok"));

	UQuorvelContract* Contract = Workspace.MakeContract();
	// The contract object and api.json both move to 5.1.0, so they still agree with each other and
	// the mismatch comes from the receipt's 5.0.
	Contract->EngineVersion = TEXT("5.1.0");
	Workspace.WriteText(Workspace.SdkDir() / TEXT("Saved/Quorvel/Contract/api.json"),
		TEXT("{\"gameId\": \"arena\", \"contractId\": \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\", \"engineVersion\": \"5.1.0\", ")
		TEXT("\"gameVersion\": \"1.0.0\"}"));
	EXPECT_EQ(Binding(), QuorvelSDKCompatibility::ContractMismatch) << "another minor engine version";

	Contract->EngineVersion = TEXT("5.0.2");
	Workspace.WriteText(Workspace.SdkDir() / TEXT("Saved/Quorvel/Contract/api.json"),
		TEXT("{\"gameId\": \"ARENA\", \"contractId\": \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\", \"engineVersion\": \"5.0.2\", ")
		TEXT("\"gameVersion\": \"1.0.0\"}"));
	EXPECT_EQ(Binding(), TEXT("ok")) << "the receipt's series 5.0 accepts 5.0.2; ids compare without case";

	GetMutableDefault<UQuorvelSettings>()->GameVersion = TEXT("2.0.0");
	EXPECT_EQ(Binding(), QuorvelSDKCompatibility::ContractMismatch) << "another game version";

	// The game version still differs at this point, so the missing file is reported ahead of the
	// mismatch.
	IFileManager::Get().Delete(*(Workspace.SdkDir() / TEXT("Saved/Quorvel/Contract/api.json")));
	EXPECT_EQ(Binding(), QuorvelSDKCompatibility::MetadataMissing);
}

TEST_F(QuorvelSDKWorkspaceTest, TheGameDirectoryComesFromTheSwitchTheSettingOrTheWorkspace)
{
	EXPECT_EQ(QuorvelSDKWorkspace::GetGameDirectory(), Workspace.GameDir()) << "the workspace's gameRoot";
	// The workspace's gameRoot stays in place, which shows that the setting wins over it; the
	// switch below is then tried against both.
	GConfig->SetString(QuorvelSDKWorkspace::AuthoringSection, QuorvelSDKWorkspace::GameDirectoryKey, *(Workspace.Root() / TEXT("Chosen")), GEditorPerProjectIni);
	EXPECT_EQ(QuorvelSDKWorkspace::GetGameDirectory(), Workspace.Root() / TEXT("Chosen"));
	FCommandLine::Set(*FString::Printf(TEXT("-QuorvelGameDir=\"%s\""), *(Workspace.Root() / TEXT("Switch Dir"))));
	EXPECT_EQ(QuorvelSDKWorkspace::GetGameDirectory(), Workspace.Root() / TEXT("Switch Dir"));
	// The switch and the setting must both go first, or they would answer before the workspace
	// file that has no gameRoot.
	FCommandLine::Set(TEXT(""));
	GConfig->SetString(QuorvelSDKWorkspace::AuthoringSection, QuorvelSDKWorkspace::GameDirectoryKey, TEXT(""), GEditorPerProjectIni);
	Workspace.WriteWorkspaceFile(TEXT("{\"mod\": \"hello-arena\"}"));
	EXPECT_TRUE(QuorvelSDKWorkspace::GetGameDirectory().IsEmpty());
}
