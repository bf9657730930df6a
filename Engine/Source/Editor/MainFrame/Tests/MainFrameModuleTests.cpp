/*
 * Requests an editor close through the main frame module and checks what is saved, what is queued
 * and whether the engine exits. A close asks the open tabs, then saves dirty packages, then queues
 * a quit command that takes effect when the fixture pumps. Each test first makes one step refuse
 * and then lets it pass.
 */
#include "EditorTestFixture.h"

#include "Framework/Docking/TabManager.h"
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
	// The gate stays in force until it is unbound below; answering false makes the save fail.
	FObjectHookSlots::PackageSaveGate.BindLambda([](UPackage*, bool, FString& OutError)
	{
		OutError = TEXT("refused");
		return false;
	});
	EXPECT_FALSE(IMainFrameModule::Get().RequestCloseEditor());
	EXPECT_TRUE(Package->IsDirty());
	// Without the pump a wrongly queued quit would go unnoticed, since a deferred command does
	// nothing until it is run.
	Pump();
	EXPECT_FALSE(IsEngineExitRequested()) << "a refused save keeps the editor open";

	FObjectHookSlots::PackageSaveGate.Unbind();
	EXPECT_TRUE(IMainFrameModule::Get().RequestCloseEditor());
	EXPECT_FALSE(Package->IsDirty());
	EXPECT_EQ(GEditor->DeferredCommands, (TArray<FString>{TEXT("QUIT_EDITOR")}));
	Pump();
	EXPECT_TRUE(IsEngineExitRequested());
}

// Every open tab is asked before anything is saved; one that says no keeps the editor open.
TEST_F(MainFrame, CloseAsksEveryOpenTabFirst)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Asked"));
	NewObject<UObject>(Package, UObject::StaticClass(), TEXT("Asked"), EObjectFlags(RF_Public | RF_Standalone));
	Package->SetDirtyFlag(true);
	TArray<FName> Asked;
	bool bSecondCloses = false;
	for (const TCHAR* Id : {TEXT("First"), TEXT("Second")})
	{
		const FName TabId(Id);
		// The flag is captured by reference so that the same open tab can change its answer later;
		// the id is copied because it ends with each pass of the loop.
		FGlobalTabmanager::Get()->RegisterNomadTabSpawner(TabId, FOnSpawnTab::CreateLambda([&Asked, &bSecondCloses, TabId](const FSpawnTabArgs&) {
			return SNew(SDockTab).OnCanCloseTab_Lambda([&Asked, &bSecondCloses, TabId]() {
				Asked.Add(TabId);
				return TabId != FName(TEXT("Second")) || bSecondCloses;
			});
		}));
		ASSERT_TRUE(FGlobalTabmanager::Get()->TryInvokeTab(FTabId(TabId)).IsValid());
	}
	EXPECT_FALSE(IMainFrameModule::Get().RequestCloseEditor());
	EXPECT_EQ(Asked, (TArray<FName>{TEXT("First"), TEXT("Second")}));
	EXPECT_TRUE(Package->IsDirty()) << "nothing is saved for a close that does not happen";
	EXPECT_TRUE(GEditor->DeferredCommands.IsEmpty());
	Pump();
	EXPECT_FALSE(IsEngineExitRequested());

	bSecondCloses = true;
	EXPECT_TRUE(IMainFrameModule::Get().RequestCloseEditor());
	EXPECT_FALSE(Package->IsDirty());
	EXPECT_EQ(GEditor->DeferredCommands, (TArray<FString>{TEXT("QUIT_EDITOR")}));
	// The tabs' lambdas refer to locals of this test, so the shared manager is reset before those
	// go out of scope.
	FGlobalTabmanager::Get()->ResetForTests();
}
