/*
 * Checks how a GUI export asked for on the editor's command line is recognised, validated and
 * recorded. The fixture builds one acceptable command line, and the refusal tests change one thing
 * in it or in the workspace around it. A request goes through ValidateRequest first, because the
 * validated request carries the nonce and the paths that WriteReceipt puts to use. Output files
 * are authenticated separately, and the entries collected there go into the same receipt.
 */
#include "Editor/QuorvelGuiExport.h"
#include "QuorvelWorkspaceFixture.h"

#include "HAL/FileManager.h"
#include "Misc/CoreMisc.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Misc/FileHelper.h"

#include <gtest/gtest.h>

namespace
{
	// The accepted form is 32 lower-case hex digits. The same digits in upper case are refused,
	// and so are 32 zeros, each with its own text.
	const TCHAR* const Nonce = TEXT("0123456789abcdef0123456789abcdef");

	// An SDK project (no workspace file, no Mod project) with the editor running in this process.
	class QuorvelGuiExportRequest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// With this file gone the folder counts as the SDK project. The Mod workspace test
			// writes the file back to get its refusal.
			IFileManager::Get().Delete(*(Workspace.SdkDir() / TEXT(".quorvel-sdk-workspace.json")));
			Workspace.UseInProcess();
			Out = Workspace.Root() / TEXT("Out/baselines.json");
			Receipt = Workspace.Root() / TEXT("Out/receipt.json");
			IFileManager::Get().MakeDirectory(*(Workspace.Root() / TEXT("Out")), true);
			// GIsEditor is a process-wide global, so TearDown puts it back to false for the tests
			// that follow.
			GIsEditor = true;
		}
		void TearDown() override { GIsEditor = false; }

		// The refusal cases edit this text with Replace, so the quoting and the spelling of the
		// switches here must match what they search for. Extra goes last, after a complete
		// request.
		FString Line(const FString& Extra = FString()) const
		{
			return FString::Printf(TEXT("-quorvelguisdkbaselineexport -QuorvelExportReceipt=\"%s\" -QuorvelExportNonce=%s -Out=\"%s\" %s"), *Receipt, Nonce, *Out,
				*Extra);
		}

		FQuorvelWorkspaceFixture Workspace;
		FString Out;
		FString Receipt;
	};
}

TEST(QuorvelGuiExportKeys, ScanKeepsQuotedRunsAndMarksBareKeys)
{
	// Game.uproject and plain have no leading dash and give no key. -Run=X gives "run" with a
	// value, -Flag gives a bare "flag", and -Out="c d" stays one key although its value holds a
	// space. Keys come back in lower case.
	const TArray<FQuorvelCommandLineKey> Keys = QuorvelGuiExport::ScanKeys(TEXT("Game.uproject -Run=X \"-Quoted=a b\" -Flag -Out=\"c d\" plain"));
	// The quoted run begins with a quote, so it names no key.
	ASSERT_EQ(Keys.Num(), 3);
	EXPECT_EQ(Keys[0].Key, TEXT("run"));
	EXPECT_FALSE(Keys[0].bBare);
	EXPECT_EQ(Keys[1].Key, TEXT("flag"));
	EXPECT_TRUE(Keys[1].bBare);
	EXPECT_EQ(Keys[2].Key, TEXT("out"));
	EXPECT_FALSE(Keys[2].bBare);
	// Recognition is looser than validation: a switch with an unwanted value still counts as an
	// export request, so it can be refused with a reason. Without the dash the same word is no
	// switch at all.
	EXPECT_TRUE(QuorvelGuiExport::IsGuiExportCommandLine(TEXT("-QuorvelGuiContractExport=1")));
	EXPECT_FALSE(QuorvelGuiExport::IsGuiExportCommandLine(TEXT("quorvelguisdkbaselineexport")));
}

TEST_F(QuorvelGuiExportRequest, AcceptsTheDedicatedRequestOnTheSdkProject)
{
	FQuorvelGuiExportRequest Request;
	FString Error;
	ASSERT_TRUE(QuorvelGuiExport::ValidateRequest(Line(), Request, Error)) << ToDisplay(Error);
	EXPECT_EQ(Request.Mode, TEXT("authorPristineBaselines"));
	EXPECT_EQ(Request.Nonce, Nonce);
	EXPECT_EQ(Request.OutputPath, QuorvelGuiExport::NormalizePath(Out));
	EXPECT_EQ(Request.ReceiptPath, QuorvelGuiExport::NormalizePath(Receipt));
	EXPECT_FALSE(Request.bApproveChanges);
}

TEST_F(QuorvelGuiExportRequest, RefusesEachBrokenRequestWithItsText)
{
	struct FCase
	{
		const char* Name;
		FString CommandLine;
		FString Expected;
	};
	const FString Dedicated = QuorvelGuiExport::DedicatedRequest;
	// A mixed argument is named by its lower-case key without the value, so
	// -run=QuorvelAuthorBaselines ends the text with "run". The output case differs from the
	// receipt path in letter case alone and is still taken as the same file.
	const FCase Cases[] = {
		{"dedicated flag twice", Line(TEXT("-quorvelguisdkbaselineexport")), Dedicated},
		{"dedicated flag with a value", Line().Replace(TEXT("-quorvelguisdkbaselineexport"), TEXT("-quorvelguisdkbaselineexport=1")), Dedicated},
		{"contract export too", Line(TEXT("-QuorvelGuiContractExport")), Dedicated},
		{"zero nonce", Line().Replace(Nonce, TEXT("00000000000000000000000000000000")), Dedicated},
		{"upper-case nonce", Line().Replace(Nonce, TEXT("0123456789ABCDEF0123456789ABCDEF")), QuorvelGuiExport::NonceFormat},
		{"game switch", Line(TEXT("-game")), FString(QuorvelGuiExport::MixedArguments) + TEXT("game")},
		{"commandlet switch", Line(TEXT("-run=QuorvelAuthorBaselines")), FString(QuorvelGuiExport::MixedArguments) + TEXT("run")},
		{"approve changes", Line(TEXT("-ApproveChanges")), QuorvelGuiExport::ApproveChanges},
		{"relative receipt", Line().Replace(*Receipt, TEXT("receipt.json")), Dedicated},
		{"receipt in Config", Line().Replace(*Receipt, *(Workspace.SdkDir() / TEXT("Config/receipt.json"))), Dedicated},
		{"receipt not JSON", Line().Replace(*Receipt, *(Workspace.Root() / TEXT("Out/receipt.txt"))), Dedicated},
		{"output equals receipt", Line().Replace(*Out, *Receipt.Replace(TEXT("receipt.json"), TEXT("RECEIPT.json"))), QuorvelGuiExport::OutputNotIndependent},
		{"no output", Line().Replace(*FString::Printf(TEXT("-Out=\"%s\""), *Out), TEXT("")), QuorvelGuiExport::OutputMissing},
	};
	for (const FCase& Case : Cases)
	{
		// Request and Error are new for each case, so a text left by an earlier refusal cannot
		// satisfy a later one.
		FQuorvelGuiExportRequest Request;
		FString Error;
		EXPECT_FALSE(QuorvelGuiExport::ValidateRequest(Case.CommandLine, Request, Error)) << Case.Name;
		EXPECT_EQ(ToDisplay(Error), ToDisplay(Case.Expected)) << Case.Name;
	}
}

TEST_F(QuorvelGuiExportRequest, RefusesAModWorkspaceAndAnotherProject)
{
	// This file is the one difference from the accepted request: the command line is unchanged,
	// and the workspace alone causes the refusal.
	Workspace.WriteWorkspaceFile(TEXT("{\"mod\": \"hello-arena\"}"));
	FQuorvelGuiExportRequest Request;
	FString Error;
	EXPECT_FALSE(QuorvelGuiExport::ValidateRequest(Line(), Request, Error));
	EXPECT_EQ(ToDisplay(Error), ToDisplay(QuorvelGuiExport::UnsafeProject));
}

TEST_F(QuorvelGuiExportRequest, AuthenticatesOnlyNonEmptyFilesAndWritesTheReceiptInOrder)
{
	TArray<TSharedPtr<FJsonValue>> Outputs;
	FString Error;
	// The file exists but has no bytes, which is refused just like a failed authentication. The
	// same path passes once it holds the two characters "{}".
	Workspace.WriteText(Out, TEXT(""));
	EXPECT_FALSE(QuorvelGuiExport::AuthenticateOutput(Out, Outputs, Error));
	EXPECT_TRUE(Error.StartsWith(QuorvelGuiExport::CannotAuthenticate)) << ToDisplay(Error);
	Workspace.WriteText(Out, TEXT("{}"));
	ASSERT_TRUE(QuorvelGuiExport::AuthenticateOutput(Out, Outputs, Error)) << ToDisplay(Error);

	FQuorvelGuiExportRequest Request;
	// Out is on disk by now, so the request names another output that has not been written. The
	// receipt still lists the entry authenticated for Out.
	ASSERT_TRUE(QuorvelGuiExport::ValidateRequest(Line().Replace(*Out, *(Workspace.Root() / TEXT("Out/other.json"))), Request, Error)) << ToDisplay(Error);
	// bOk goes in as the run's result so far, and WriteReceipt may turn it to false. Here nothing
	// is wrong, so it must stay true.
	bool bOk = true;
	FString Message;
	ASSERT_TRUE(QuorvelGuiExport::WriteReceipt(Request, bOk, Message, QuorvelGuiExport::StagePreflight, Outputs, Error)) << ToDisplay(Error);
	EXPECT_TRUE(bOk);
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *Receipt));
	TSharedPtr<FJsonObject> Written;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Written));
	TArray<FString> Keys;
	// The map gives its keys in the order they were added, and the array comparison below is
	// order-sensitive. Moving, adding or dropping a receipt field therefore fails the test.
	Written->Values.GetKeys(Keys);
	const TArray<FString> Expected = {TEXT("schema"), TEXT("schemaVersion"), TEXT("operation"), TEXT("requestNonce"), TEXT("ok"), TEXT("report"),
		TEXT("commandlet"), TEXT("GIsEditor"), TEXT("GameThread"), TEXT("initStage"), TEXT("processId"), TEXT("executable"), TEXT("project"),
		TEXT("gameId"), TEXT("contractId"), TEXT("outputs"), TEXT("approveChanges"), TEXT("exitMode"), TEXT("intendedExitCode")};
	EXPECT_EQ(Keys, Expected);
	EXPECT_EQ(Written->GetStringField(TEXT("requestNonce")), Nonce);
	EXPECT_EQ(Written->GetStringField(TEXT("contractId")), FQuorvelWorkspaceFixture::ContractId);
	// One entry, from the second call: the refused attempt on the empty file added nothing to
	// Outputs.
	EXPECT_EQ(Written->GetArrayField(TEXT("outputs")).Num(), 1);

	// A receipt path that already exists is refused: nothing is written over it.
	EXPECT_FALSE(QuorvelGuiExport::WriteReceipt(Request, bOk, Message, QuorvelGuiExport::StagePreflight, Outputs, Error));
	EXPECT_TRUE(Error.StartsWith(QuorvelGuiExport::FreshOutput)) << ToDisplay(Error);
}

TEST_F(QuorvelGuiExportRequest, AnUpperCaseContractIdFailsTheRun)
{
	// The contract id is the fixture's own and differs in letter case alone, so the comparison has
	// to be case-sensitive to notice it.
	Workspace.WriteText(Workspace.SdkDir() / TEXT("Saved/Quorvel/Contract/api.json"),
		FString::Printf(TEXT("{\"gameId\": \"arena\", \"contractId\": \"%s\"}"), *FString(FQuorvelWorkspaceFixture::ContractId).ToUpper()));
	FQuorvelGuiExportRequest Request;
	FString Error;
	// Validation still passes here; the contract's identity is judged later, when the receipt is
	// written.
	ASSERT_TRUE(QuorvelGuiExport::ValidateRequest(Line(), Request, Error)) << ToDisplay(Error);
	bool bOk = true;
	FString Message;
	// The return value says whether the receipt was written, and bOk says whether the run
	// succeeded. A bad contract id therefore gives true here, with bOk false and the reason in
	// Message.
	ASSERT_TRUE(QuorvelGuiExport::WriteReceipt(Request, bOk, Message, QuorvelGuiExport::StagePostEngineInit, {}, Error));
	EXPECT_FALSE(bOk);
	EXPECT_TRUE(Message.StartsWith(QuorvelGuiExport::ContractIdentity)) << ToDisplay(Message);
}
