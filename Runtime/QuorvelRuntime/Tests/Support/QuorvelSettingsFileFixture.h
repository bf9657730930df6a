#pragma once

#include "QuorvelSubsystem.h"

#include "Lifecycle/QuorvelUserSettings.h"

// A player's settings file over a registry of its own, wired as a Mod subsystem wires it: for the
// settings file's own tests, and for tests that read back what a subsystem saved.
struct FQuorvelSettingsFile
{
	FQuorvelSettingsFile() = default;
	FQuorvelSettingsFile(const FQuorvelSettingsFile&) = delete;
	FQuorvelSettingsFile& operator=(const FQuorvelSettingsFile&) = delete;

	FQuorvelModRegistry Registry;
	FQuorvelSessionProfileState SessionProfile;
	FString LastError;
	FQuorvelUserSettings Settings{Registry, SessionProfile, LastError};
};
