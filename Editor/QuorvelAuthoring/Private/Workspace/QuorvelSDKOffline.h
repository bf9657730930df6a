#pragma once

#include "CoreMinimal.h"
#include "Compiler/QuorvelOfflineSession.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Dom/JsonObject.h"
#include "Templates/UniquePtr.h"

struct FQuorvelDependencyPolicyRecord;
struct FQuorvelManifest;

// The SDK's offline support in the editor: the registration of its automatic read-only dependency
// policies and the SDK session of a play-in-editor run with one of its offline test profiles.
namespace QuorvelSDKOffline
{
	inline constexpr const TCHAR* OfflineWorldMissing = TEXT("QV4310: offline world or Contract missing");
	inline constexpr const TCHAR* MapNotPermitted = TEXT("QV4312: current map is not permitted for offline running: ");
	inline constexpr const TCHAR* ProfileMissing = TEXT("QV4309: selected offline test profile is missing");
	inline constexpr const TCHAR* GameInstanceCannotLoad = TEXT("QV4311: offline GameInstance cannot load");
	inline constexpr const TCHAR* GameModeCannotLoad = TEXT("QV4311: offline GameMode cannot load");
	inline constexpr const TCHAR* ContractCannotLoad = TEXT("QV4305: SDK Contract cannot load");
	inline constexpr const TCHAR* DependencyCannotLoad = TEXT("QV4311: SDK runtime dependency cannot load: ");
	inline constexpr const TCHAR* DependencySnapshotFailed = TEXT("QV4311: SDK runtime dependency snapshot failed: ");
	inline constexpr int32 MaxPlanBytes = 16 * 1024 * 1024;

	// Resets the registry (marked as being replaced), applies the SDK's editor baselines to the
	// Contract, then registers the SDK's dependencies: from its verified policy index without
	// loading anything, or, for an SDK without one, as loaded and captured Contract policies. The
	// mark is cleared only on success. Without "sdk.json" nothing is registered.
	[[nodiscard]] bool RegisterAutomaticReadOnlyPolicies(FString& OutError);
	// Empties the registry and sets its unavailable mark to bReplacing. Game thread only. With
	// OutReleased, the registry's records move there, for the caller to free on any thread.
	void ResetReadOnlyPolicies(bool bReplacing, TMap<FName, TUniquePtr<FQuorvelDependencyPolicyRecord>>* OutReleased = nullptr);
	inline constexpr const TCHAR* TestProfileSection = TEXT("Quorvel.SDK");
	inline constexpr const TCHAR* TestProfileKey = TEXT("TestProfile");

	// The SDK's offline test profiles ("testProfiles" of "sdk.json", objects only, in file order),
	// read once and cached until ResetReadOnlyPolicies. An unreadable, oversized or malformed file
	// gives none, silently.
	TArray<TSharedPtr<FJsonObject>> GetTestProfiles();
	// At least one profile, and "offlineRuntimeSupported" is not false (absent counts as true).
	bool HasOfflineRuntime();
	// The author's choice ("TestProfile" of "Quorvel.SDK" in the per-project settings), else the
	// SDK's "defaultTestProfile"; not checked against the profiles.
	FString GetSelectedTestProfile();
	// Stores the choice and flushes the settings; ignored while an offline play session runs.
	void SetSelectedTestProfile(const FString& ProfileId);
	// The first profile whose "id" equals the selected one, letter case aside; null when none does.
	TSharedPtr<FJsonObject> FindSelectedTestProfile();
	// The SDK session step of the play-in-editor preflight: on a permitted map, applies the
	// selected profile's GameInstance class and, when the map names no GameMode, its GameMode as
	// the global default. An SDK without "sdk.json" needs no session.
	bool BeginPIESession(const FString& PluginName, FString& OutError);
	// Restores what the session step changed and releases the transient function patches of the
	// offline play source.
	void EndPIESession();
	// The editor's source Mod as the runtime loads it during play: each overridden SDK Blueprint of
	// the Mod project becomes a transient function patch listed in Manifest (format 11). False with
	// the reason; an override entry that is not a package name is skipped with a warning.
	bool PrepareOfflinePlaySource(FQuorvelManifest& Manifest, FString& OutError);
	inline constexpr const TCHAR* OfflineSourceFolder = TEXT("/__QuorvelOfflinePIE/");
	inline constexpr int32 OfflineManifestFormat = 11;
	inline constexpr int64 MaxProjectBytes = 1048576;
}
