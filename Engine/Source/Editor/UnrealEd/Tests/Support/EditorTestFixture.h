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
