/*
 * Loads the level editor module on top of the base editor fixture and undoes it in reverse: module
 * first, then tool menus and Slate, the base fixture last.
 */
#include "LevelEditorTestFixture.h"

#include "Misc/TestPump.h"
#include "Modules/ModuleManager.h"
#include "ToolMenus.h"

void FLevelEditorTestFixture::SetUp()
{
	FEditorTestFixture::SetUp();
	FModuleManager::Get().LoadModule(TEXT("LevelEditor"));
	FTestPump::Pump();
}

void FLevelEditorTestFixture::TearDown()
{
	FModuleManager::Get().UnloadModule(TEXT("LevelEditor"));
	UToolMenus::ResetForTests();
	SlateTest::ResetSlate();
	FEditorTestFixture::TearDown();
}

FLevelEditorModule& FLevelEditorTestFixture::LevelEditorModule()
{
	return FModuleManager::LoadModuleChecked<FLevelEditorModule>(TEXT("LevelEditor"));
}
