#pragma once

#include "EditorTestFixture.h"
#include "SlateTestFixture.h"

#include "LevelEditor.h"

// A headless editor with the level editor's modules started afresh: tool menus, the play-world
// commands, the property editor and the level editor. Everything is shut down and reset after.
class FLevelEditorTestFixture : public FEditorTestFixture
{
protected:
	void SetUp() override;
	void TearDown() override;
	static FLevelEditorModule& LevelEditorModule();
};
