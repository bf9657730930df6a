#include "EditorTestFixture.h"

#include "Interfaces/IMainFrameModule.h"
#include "Misc/CoreMisc.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

using MainFrame = FEditorTestFixture;

TEST_F(MainFrame, CloseSavesDirtyPackagesThenQueuesQuit)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Closing"));
	NewObject<UObject>(Package, UObject::StaticClass(), TEXT("Closing"), EObjectFlags(RF_Public | RF_Standalone));
	Package->SetDirtyFlag(true);
	FObjectHookSlots::PackageSaveGate.BindLambda([](UPackage*, bool, FString& OutError)
	{
		OutError = TEXT("refused");
		return false;
	});
	EXPECT_FALSE(IMainFrameModule::Get().RequestCloseEditor());
	EXPECT_TRUE(Package->IsDirty());
	Pump();
	EXPECT_FALSE(IsEngineExitRequested()) << "a refused save keeps the editor open";

	FObjectHookSlots::PackageSaveGate.Unbind();
	EXPECT_TRUE(IMainFrameModule::Get().RequestCloseEditor());
	EXPECT_FALSE(Package->IsDirty());
	EXPECT_EQ(GEditor->DeferredCommands, (TArray<FString>{TEXT("QUIT_EDITOR")}));
	Pump();
	EXPECT_TRUE(IsEngineExitRequested());
}
