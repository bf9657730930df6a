#pragma once

#include "Editor/QuorvelEditorModule.h"
#include "LevelEditorTestFixture.h"
#include "QuorvelWorkspaceFixture.h"

// The module started in this process as the launcher starts the editor (unattended, so the
// single-interactive-editor gate is skipped), with the level editor's menus and play toolbar and
// the tool menus made ready by the first tick. Shut down after each test when it was started.
class FQuorvelEditorUiFixture : public FLevelEditorTestFixture
{
protected:
	void SetUp() override;
	void TearDown() override;

	// Starts the module and pumps once; fails the test when the start-up asked to exit.
	void Start();
	// Pumps until the module's Mod task has ended.
	bool WaitForTask();

	FQuorvelWorkspaceFixture Workspace;
	FQuorvelEditorModule Module;
	bool bStarted = false;
};
