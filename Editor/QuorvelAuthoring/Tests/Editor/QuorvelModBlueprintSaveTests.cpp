/*
 * Checks that saving and exporting treat the same flawed Blueprints differently. One Blueprint
 * calls a denied system function and the other does not compile; both are changed in memory, saved
 * through the package save gate and compared on disk. They are then named in an export template,
 * where the run must fail, report both findings and write nothing.
 */
#include "Editor/QuorvelPackageChecks.h"
#include "QuorvelCatalogWriterFixture.h"
#include "QuorvelTestSupport.h"

#include "Compiler/QuorvelModBlueprints.h"

#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "UObject/ObjectHookSlots.h"

#include <gtest/gtest.h>

namespace
{
	// The catalog writer's Mod, saved through the editor's package save gate.
	class QuorvelModBlueprintSave : public FQuorvelCatalogWriterFixture
	{
	};
}

// The author's own Blueprints save through the save gate whatever they hold; the export gate
// refuses the same Blueprints with every finding.
TEST_F(QuorvelModBlueprintSave, AModBlueprintWithFindingsSavesAndTheExportRefusesIt)
{
	// The gate is a global slot that SavePackage consults, with ModPlugin bound as an extra
	// argument. It is unbound after the saves so that it does not reach later tests.
	FObjectHookSlots::PackageSaveGate.BindStatic(&QuorvelPackageChecks::CheckPackageSave, ModPlugin);
	UBlueprint* Console = SaveBlueprint(TEXT("/QV_Writer/Things/BP_Console"), AActor::StaticClass());
	UK2Node_CallFunction* Call = AddGraphNode<UK2Node_CallFunction>(Console->UbergraphPages[0], [](UK2Node_CallFunction& Node) {
		Node.FunctionReference.SetExternalMember(FName(TEXT("ExecuteConsoleCommand")), UKismetSystemLibrary::StaticClass());
	});
	UBlueprint* Broken = SaveBlueprint(TEXT("/QV_Writer/Things/BP_Broken"), AActor::StaticClass());
	AddGraphNode<UK2Node_Event>(Broken->UbergraphPages[0], [](UK2Node_Event& Node) {
		// AActor has no event of this name, so an override of it cannot be resolved and the
		// compile below fails.
		Node.EventReference.SetExternalMember(FName(TEXT("NoSuchEvent")), AActor::StaticClass());
		Node.bOverrideFunction = true;
	});
	FKismetEditorUtilities::CompileBlueprint(Broken);
	// The export's compile finding depends on this status, so the test stops here if the Blueprint
	// compiled after all.
	ASSERT_EQ(Broken->Status, BS_Error);
	for (UBlueprint* Blueprint : {Console, Broken})
	{
		const FString File = FPackageName::LongPackageNameToFilename(Blueprint->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
		FString Before;
		// SaveBlueprint wrote this file before the graph node was added. The text is used for
		// comparison alone and is never parsed.
		ASSERT_TRUE(FFileHelper::LoadFileToString(Before, *File));
		// Marked dirty so that the clean flag after the save shows that the save went through.
		Blueprint->MarkPackageDirty();
		FLogCaptureDevice Errors;
		EXPECT_TRUE(UPackage::SavePackage(Blueprint->GetOutermost(), Blueprint, RF_Public | RF_Standalone, *File, &Errors)) << ToDisplay(Blueprint->GetName());
		EXPECT_TRUE(Errors.GetMessages().IsEmpty());
		EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
		FString After;
		ASSERT_TRUE(FFileHelper::LoadFileToString(After, *File));
		EXPECT_NE(After, Before) << "the author's change is on disk: " << ToDisplay(Blueprint->GetName());
	}
	FObjectHookSlots::PackageSaveGate.Unbind();

	// Both Blueprints are listed as additional assets and no map is published, so the export
	// reaches them through this list.
	WriteTemplate(TEXT(R"("additionalAssets": ["/QV_Writer/Things/BP_Console", "/QV_Writer/Things/BP_Broken"], "publishedMaps": [])"));
	EXPECT_FALSE(Run());
	TArray<FString> Expected;
	// The expected lines are built with the compiler's own helper, so they follow its format. The
	// denied call names its node and the function's path; the compile error concerns the whole
	// Blueprint and has no node.
	QuorvelCompiler::AddBlueprintError(Expected, Console, Call, QuorvelCompiler::SystemCapabilityDenied + Call->GetTargetFunction()->GetPathName());
	QuorvelCompiler::AddBlueprintError(Expected, Broken, nullptr, QuorvelCompiler::CompileError);
	TArray<FString> Lines;
	// Error holds one finding per line. Looking each line up leaves their order free and tolerates
	// further findings.
	Error.ParseIntoArray(Lines, TEXT("\n"));
	for (const FString& Line : Expected)
	{
		EXPECT_TRUE(Lines.Contains(Line)) << ToDisplay(Line) << " in " << ToDisplay(Error);
	}
	EXPECT_TRUE(WroteNothing());
}
