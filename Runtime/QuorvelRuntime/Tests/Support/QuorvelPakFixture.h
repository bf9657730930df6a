#pragma once

#include "CoreMinimal.h"
#include "Misc/ScopedPathOverrides.h"
#include "QuorvelTestSupport.h"

#include "Logging/LogCapture.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class FPakPlatformFile;

// A project of its own (Content and Saved folders in a scratch folder), a "PakFile" layer on top of
// the platform file chain (unless bInstallPakLayer is false) and empty Mod mount registries. At the
// end every mount is undone, the "PakFile" layers of the test (also one the code under test
// created) are taken out again, and the project folders and any layer found at the start are
// restored.
class FQuorvelPakFixture : public ::testing::Test
{
protected:
	explicit FQuorvelPakFixture(bool bInInstallPakLayer = true) : bInstallPakLayer(bInInstallPakLayer) {}

	void SetUp() override;
	void TearDown() override;

	// The "PakFile" layer now in the chain, or null.
	static FPakPlatformFile* PakLayer();
	// Writes a Pak with the mount point and files (name, text) to <scratch>/<RelativePath>.
	FString MakePak(const FString& RelativePath, const FString& MountPoint, std::initializer_list<std::pair<const TCHAR*, std::string>> Files);
	// Mounted Paks, highest priority first, as paths relative to the scratch folder.
	std::vector<std::string> MountedPaks();
	// A file's text through the current platform file; "<missing>" when it cannot be read.
	static std::string ReadText(const FString& Path);

	FScopedTempDir Temp;
	// Expected warnings and errors are kept here instead of being printed.
	FScopedLogCapture Logs;

private:
	bool bInstallPakLayer;
	FPakPlatformFile* PreviousLayer = nullptr;
	FScopedPathOverrides PreviousFolders;
};
