/*
 * Runs the editor module inside the test process on top of the level editor fixture. SetUp
 * prepares the command line, the global editor flags and the needed modules, but the module itself
 * starts only when a test calls Start. TearDown undoes this in roughly the opposite order, with
 * the base fixture last.
 */
#include "QuorvelEditorUiFixture.h"
#include "Common/QuorvelEditorTextTable.h"
#include "Workspace/QuorvelModTool.h"
#include "Editor/QuorvelModTaskRunner.h"

#include "QuorvelExportSettings.h"

#include "ContentBrowserModule.h"
#include "HAL/PlatformMisc.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Misc/TestPump.h"
#include "Modules/ModuleManager.h"

#include <gtest/gtest.h>

void FQuorvelEditorUiFixture::SetUp()
{
	FLevelEditorTestFixture::SetUp();
	Workspace.UseInProcess();
	FCommandLine::Set(*Workspace.LauncherArguments());
	GIsEditor = true;
	FApp::SetUnattended(true);
	FModuleManager::Get().LoadModule(TEXT("ContentBrowser"));
	FModuleManager::Get().LoadModule(TEXT("PlacementMode"));
	QuorvelEditorTextTable::Register();
}

void FQuorvelEditorUiFixture::TearDown()
{
	if (bStarted)
	{
		Module.ShutdownModule();
	}
	UQuorvelExportSettings::SetActiveModPlugin(FString());
	FModuleManager::GetModulePtr<FContentBrowserModule>(TEXT("ContentBrowser"))->Get().ResetForTests();
	FApp::SetUnattended(false);
	FLevelEditorTestFixture::TearDown();
}

void FQuorvelEditorUiFixture::Start()
{
	Module.StartupModule();
	// Set before the assertion, so TearDown still shuts the module down when start-up asked to
	// exit.
	bStarted = true;
	ASSERT_FALSE(FPlatformMisc::GetExitRequest().bRequested);
	FTestPump::Pump();
}

bool FQuorvelEditorUiFixture::WaitForTask()
{
	// Waits only for the runner to stop; whether the task succeeded is for the test to check.
	return FTestPump::PumpUntil([this]() { return !Module.GetModTaskRunner().IsRunning(); }, 50000000, 0.0f);
}
