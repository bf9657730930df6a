#pragma once

#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "Editor.h"

#include <string>

#include <gtest/gtest.h>

// Readable text of a string for failure messages.
inline std::string Utf8(const FString& Value)
{
	return std::string(TCHAR_TO_UTF8(*Value));
}

class UPackage;

// Discards a package a test made, whole: its objects leave the root set, lose their standalone
// flag and are marked garbage with it, so the next collection frees the names for later tests.
void DiscardTestPackage(UPackage* Package);
// Discards every package whose name starts with Root ("/Name/").
void DiscardTestPackagesUnder(const FString& Root);

// A headless editor for tests: GEditor with an empty editor world, a content folder of the test's
// own as the project's content folder ("/Game/"), and every editor slot, event and exit record cleared afterwards.
class FEditorTestFixture : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	// Advances the engine clock and pumps once (the editor ticks in the pump).
	static void Pump(float DeltaSeconds = 0.0f);
	// The test's content folder on disk ("<folder>/" form).
	const FString& GetContentDir() const { return Content; }

private:
	FString Content;
	FString PreviousContentDir;
	FString PreviousSavedDir;
};
