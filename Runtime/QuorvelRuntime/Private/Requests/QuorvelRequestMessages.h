#pragma once

#include "CoreMinimal.h"

// Texts of the player's Mod requests: enabling, disabling, variants and import.
namespace QuorvelRequestMessages
{
	inline constexpr const TCHAR* ServerControls = TEXT("QV2021: server controls the effective Mod set");
	inline constexpr const TCHAR* Refused = TEXT("QV1510: change Mods in the configured safe menu; the Mod must be installed and no request may be running");
	inline constexpr const TCHAR* LeftSafeMenu = TEXT("QV1510: left the safe menu before the request completed");
	// Followed by the Mod id.
	inline constexpr const TCHAR* MissingDependency = TEXT("QV1501: missing dependency: ");
	inline constexpr const TCHAR* IncompatibleDependency = TEXT("QV1501: missing or incompatible dependency: ");
	inline constexpr const TCHAR* VariantUnavailable = TEXT("QV1507: requested Mod variant is unavailable");
}

// Texts of importing a Mod package into the Mods folder.
namespace QuorvelImportMessages
{
	inline constexpr const TCHAR* SessionActive = TEXT("QV2021: leave the Mod session before changing installed variants");
	inline constexpr const TCHAR* Unsupported = TEXT("QV3476: Contract unavailable or unsupported Mod file");
	inline constexpr const TCHAR* UnsafeRoot = TEXT("QV3470: unsafe or unavailable Mod root");
	inline constexpr const TCHAR* Locked = TEXT("QV3484: another Mod operation is in progress");
	inline constexpr const TCHAR* ArchiveIsLink = TEXT("QV3470: Mod archive is a link");
	inline constexpr const TCHAR* NoStaging = TEXT("QV3477: cannot create staging directory");
	inline constexpr const TCHAR* PendingRemoval = TEXT("QV3480: Mod is pending removal; restart before reinstalling");
	inline constexpr const TCHAR* AlreadyInstalled = TEXT("QV3480: this Mod variant is already installed");
	inline constexpr const TCHAR* CannotStage = TEXT("QV3481: cannot stage Mod archive");
	inline constexpr const TCHAR* CannotCommit = TEXT("QV3481: cannot commit Mod archive");
	inline constexpr const TCHAR* LockFileName = TEXT(".install.lock");
}

// The file name an imported package gets from its Mod's display name: characters that paths
// reserve, control characters and a leading "." become "_"; an empty name, "." or "..", and a
// name that Windows reserves for a device (CON, NUL, COM1, ...) become "Mod".
namespace QuorvelImportNames
{
	FString SafeFileBaseName(const FString& DisplayName);
}
