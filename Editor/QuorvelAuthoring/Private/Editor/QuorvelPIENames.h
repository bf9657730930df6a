#pragma once

#include "CoreMinimal.h"

class UObject;
class UQuorvelNameMap;
class UWorld;
enum class EQuorvelNameKind : uint8;

// The runtime names of a play-in-editor session: a transient name map of the Mod's added names,
// registered for the session, and transient runtime copies of the Mod's copyable assets and of the
// SDK assets it overrides, rewired to each other and with their typed names converted. The author's
// packages stay unchanged. While the session runs, the engine's play-object hook, its object
// resolver and the world event convert what the session creates or loads; a failure stops the
// conversion and asks the editor to end play. End undoes everything. Game thread only; at most one
// session at a time.
namespace QuorvelPIENames
{
	inline constexpr const TCHAR* NoModIdentity = TEXT("QV2337: PIE has no valid Mod identity");
	inline constexpr const TCHAR* NoRenderData = TEXT("QV2338: PIE mesh has no render data: ");
	inline constexpr const TCHAR* CopyFailed = TEXT("QV2338: cannot create PIE runtime copy: ");
	inline constexpr const TCHAR* LateCopyFailed = TEXT("QV2338: cannot create late PIE runtime copy: ");
	inline constexpr const TCHAR* AnimBlueprintFailed = TEXT("QV2339: PIE animation Blueprint failed: ");
	inline constexpr const TCHAR* CopyFolder = TEXT("/__QuorvelPIE/");
	inline constexpr int64 MaxProjectBytes = 1048576;

	// The "names" step of the play preflight for the Mod's plugin ("QV_" + 32 hexadecimal digits).
	// False with the reason, leaving no session state.
	bool Begin(const FString& PluginName, FString& OutError);
	// Appends a binding of Name (None adds nothing) with its runtime name for the map's Mod.
	void AddBinding(UQuorvelNameMap* NameMap, UObject* Target, EQuorvelNameKind Kind, const FName& Name);
	// The session's copy of Object, made late when a Data Table or an asset on a copied skeleton
	// needs one; Object itself when it needs none; null once the conversion stopped.
	UObject* FindOrCreateRuntimeCopy(UObject* Object);
	// Points what the session created or loaded at the copies and converts its typed names.
	void ConvertObject(UObject* Object);
	// The play-object hook: a component's owning actor first, then the object.
	void ConvertObjectAndOwner(UObject* Object);
	// The world event: converts a play-in-editor world.
	void ConvertPlayWorld(UWorld* World);
	// Logs the message once, stops all further conversion and asks the editor to end play.
	void StopConversion(const FString& Message);
	// Undoes everything of the session; nothing when none was prepared.
	void End();

	// The session's name map; null without a session.
	UQuorvelNameMap* GetNameMap();
	bool IsConversionStopped();
}
