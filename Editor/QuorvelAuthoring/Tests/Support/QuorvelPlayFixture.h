#pragma once

#include "QuorvelProtectionFixture.h"

#include "UObject/SoftObjectPath.h"

// The protection fixture for scenarios that press Play in this process: the launcher's command line,
// the project's game instance set to the engine's own, no test profile selected; the end of the
// test puts the game settings and the profile choice back as they were.
class FQuorvelPlayFixture : public FQuorvelProtectionFixture
{
protected:
	void SetUp() override;
	void TearDown() override;

	// The SDK's "sdk.json" offers the single test profile "Arena" (the runtime's game instance and
	// the engine's game mode), its default.
	void WriteArenaTestProfile() const;

	static void OpenMap(const FString& PackageName);
	// Presses Play; true when a play world exists afterwards.
	static bool Play();
	// Ends the play run, when one is running.
	static void EndPlay();
	// The project's game instance and default game mode, as one line.
	static FString GameSettings();

private:
	FSoftClassPath PreviousGameInstance;
	FSoftClassPath PreviousGameMode;
};
