#pragma once

#include "CoreMinimal.h"
#include "Containers/StringConv.h"

#include <string>

#include <gtest/gtest.h>

namespace SlateTest
{
	inline std::string Utf8(const FString& Value)
	{
		return std::string(TCHAR_TO_UTF8(*Value));
	}

	// Closes every window and tab, forgets spawners, notifications and dialog answers. Call it
	// after a test; it fails the test for each dialog that had no scripted answer.
	void ResetSlate();
}

// A test of the headless widget layer; everything the test opened is closed afterwards.
class FSlateTestFixture : public ::testing::Test
{
protected:
	void TearDown() override { SlateTest::ResetSlate(); }
};
