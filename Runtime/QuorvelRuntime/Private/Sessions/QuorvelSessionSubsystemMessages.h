/*
 * Holds the fixed texts that the session code logs, puts in Progress.Message and passes to
 * OnFailed. Refusals and failures start with a QV code, while plain status texts have none.
 * Several texts can share a code, so the code alone does not tell which check failed.
 */
#pragma once

#include "CoreMinimal.h"

// Texts of the session subsystem: preparation, hosting, admission, server Mod changes and
// recovery profiles.
namespace QuorvelSessionSubsystemMessages
{
	// Publish passes the phase as int32, two 64-bit byte counts and the message, in this order, so
	// a change here needs the same change there.
	inline constexpr const TCHAR* ProgressLog = TEXT("Mod session phase=%d bytes=%lld/%lld %s");
	// The configured offset, then the one used.
	inline constexpr const TCHAR* PortOffsetClampedLog = TEXT("ModSyncPortOffset %d is outside 1 to 1024; using %d");
	// StartModSessionServer also falls back to this when reading the sources fails without a text.
	inline constexpr const TCHAR* NoContract = TEXT("QV2031: no host Contract");
	// Given before parsing, for more than 2048 characters or a line break.
	inline constexpr const TCHAR* InvalidUrl = TEXT("QV2030: invalid session URL");
	inline constexpr const TCHAR* NotUnrealUrl = TEXT("QV2030: use an Unreal game server address and port");
	inline constexpr const TCHAR* UnsupportedAddress = TEXT("QV2030: unsupported server address");
	// Can also come from a derived port: 65000 plus an offset of 1024 is 66024, above 65535.
	inline constexpr const TCHAR* InvalidSyncPort = TEXT("QV2030: invalid Mod synchronization port");
	inline constexpr const TCHAR* PreparingServer = TEXT("Preparing immutable signed Mod packages for clients");
	// Shown on each cancel, even when no job was running.
	inline constexpr const TCHAR* Cancelled = TEXT("Mod session operation cancelled; current content retained");
	// Stands in when applying the profile fails without giving its own reason.
	inline constexpr const TCHAR* NotApplied = TEXT("QV2032: verified Mod profile could not be applied");
	inline constexpr const TCHAR* ClientReady = TEXT("Verified server Mod set ready");
	inline constexpr const TCHAR* Hosting = TEXT("Server Mod transfer ready");

	// Admission and server Mod change.
	inline constexpr const TCHAR* NotReadyForAdmission = TEXT("QV2034: server Mod set is not ready for admission");
	inline constexpr const TCHAR* PrepareFirst = TEXT("QV2035: prepare the current server Mod set before joining");
	inline constexpr const TCHAR* ChangingSet = TEXT("QV2040: server is preparing a new Mod session");
	inline constexpr const TCHAR* NeedReadyServer = TEXT("QV2040: a ready server and a configured safe lobby are required");
	// A status text, so it has no code, unlike the QV2040 texts around it that report a refusal or
	// a failure.
	inline constexpr const TCHAR* WaitingForPeers = TEXT("Waiting for peers to leave gameplay before changing Mods");
	inline constexpr const TCHAR* LobbyTravelFailed = TEXT("QV2040: safe lobby travel failed");
	inline constexpr const TCHAR* FinishFirst = TEXT("QV2040: finish Mod operations and safe lobby travel before publishing the new session");
	inline constexpr const TCHAR* NewSetFailed = TEXT("QV2040: new server Mod set could not be prepared");
	inline constexpr const TCHAR* AdmissionAdapter = TEXT("QV2038: host GameMode must integrate the Quorvel session admission adapter");

	// Recovery profiles.
	inline constexpr const TCHAR* RecoveryPending = TEXT("QV2041: session recovery or synchronization is already pending");
	// Shares QV2039 with SeparateProcess; only the wording tells the two apart.
	inline constexpr const TCHAR* NoRecoveryRequest = TEXT("QV2039: no verified session recovery request");
	inline constexpr const TCHAR* SeparateProcess = TEXT("QV2039: end PIE and start a separate game process for a different Mod profile; do not restart the author Editor");
	inline constexpr const TCHAR* WaitingForHost = TEXT("Waiting for host state persistence before session recovery");
	inline constexpr const TCHAR* StaleCallback = TEXT("QV2041: session recovery callback is stale or cancelled");
	// The three QV2036 texts separate a bad request, a bad port and a path that crosses a link.
	inline constexpr const TCHAR* InvalidRecovery = TEXT("QV2036: invalid local session recovery request");
	inline constexpr const TCHAR* InvalidRecoveryPort = TEXT("QV2036: invalid local recovery synchronization port");
	inline constexpr const TCHAR* RecoveryPathLink = TEXT("QV2036: session recovery profile path crosses a filesystem link");
}
