#pragma once

#include "CoreMinimal.h"

struct FQuorvelModRegistry;
struct FQuorvelSessionProfileState;

// Texts and limits of the player's settings file ("Quorvel/UserSettings.json" under the saved folder).
//
// Choices fixed here:
// - A save that would write a file the reader refuses (a list above MaxIdsPerList or a file above
//   MaxFileBytes) is refused with TooManyChoices and the previous file stays.
// - A file the reader refused is moved aside to "UserSettings.refused.json" (or
//   "UserSettings.refused-<n>.json" when that name is taken) before the first save replaces it, so
//   the player's choices in it can always be recovered.
namespace QuorvelUserSettingsMessages
{
	inline constexpr const TCHAR* Invalid = TEXT("QV1401: invalid user settings");
	inline constexpr const TCHAR* InvalidEnabled = TEXT("QV1401: invalid enabled preferences");
	inline constexpr const TCHAR* InvalidOrder = TEXT("QV1401: invalid Mod order");
	inline constexpr const TCHAR* InvalidRemovals = TEXT("QV1401: invalid pending removals");
	inline constexpr const TCHAR* SessionChoices = TEXT("QV2021: session Mod choices cannot be persisted as single-player preferences");
	inline constexpr const TCHAR* TooManyChoices = TEXT("QV1401: too many Mod choices to save; the previous user settings are kept");
	// Followed by the path of the refused file.
	inline constexpr const TCHAR* CannotKeepRefused = TEXT("QV1004: failed to keep the refused user settings aside: ");
}

namespace QuorvelUserSettingsLimits
{
	inline constexpr int64 MaxFileBytes = 65536;
	inline constexpr int32 MaxIdsPerList = 512;
}

// The settings file of one Mod subsystem's player choices: the registry's choices are read from it
// at start and written back after each change the player makes, never while a server's session
// profile is in effect. A failure's text goes to the subsystem's last error. Game thread only.
class FQuorvelUserSettings
{
public:
	FQuorvelUserSettings(FQuorvelModRegistry& InRegistry, const FQuorvelSessionProfileState& InSessionProfile, FString& InLastError)
		: Registry(InRegistry)
		, SessionProfile(InSessionProfile)
		, LastError(InLastError)
	{
	}

	// The file under the project's saved folder.
	static FString Path();

	// Adds the file's choices to the registry; false with the reader's text when it refused the file.
	bool Load();
	// Writes the registry's choices; false with the text when refused or the write failed.
	bool Save();
	// The removals the player asked for took effect with this start: the list is emptied and saved.
	void ProcessPendingRemovals();

private:
	FQuorvelModRegistry& Registry;
	const FQuorvelSessionProfileState& SessionProfile;
	FString& LastError;
};
