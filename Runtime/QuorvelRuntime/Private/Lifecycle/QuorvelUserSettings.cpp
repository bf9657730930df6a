#include "Lifecycle/QuorvelUserSettings.h"

#include "QuorvelLog.h"
#include "QuorvelSubsystem.h"

#include "Misc/Paths.h"

namespace
{
	// The player's Mod choices, one file per project under the saved folder.
	const TCHAR* const SettingsRelativePath = TEXT("Quorvel/UserSettings.json");
}

FString FQuorvelUserSettings::Path()
{
	return FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir()) / SettingsRelativePath;
}

bool FQuorvelUserSettings::Load()
{
	return Registry.LoadSettings(FPaths::ProjectSavedDir() / SettingsRelativePath, LastError);
}

bool FQuorvelUserSettings::Save()
{
	// Choices made for a server's Mod set are not the player's own.
	if (SessionProfile.bSessionProfileActive)
	{
		LastError = QuorvelUserSettingsMessages::SessionChoices;
		return false;
	}
	const FString File = Path();
	FString Error;
	if (!Registry.SaveSettings(File, Error))
	{
		LastError = Error;
		UE_LOG(LogQuorvel, Error, TEXT("Failed to save user settings: %s"), *LastError);
		return false;
	}
	UE_LOG(LogQuorvel, Log, TEXT("Saved user settings: %s"), *File);
	return true;
}

void FQuorvelUserSettings::ProcessPendingRemovals()
{
	if (Registry.PendingRemovalModIds.IsEmpty())
	{
		return;
	}
	Registry.PendingRemovalModIds.Empty();
	Save();
}
