#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

// The steps a play-in-editor preflight runs for a Mod: the lifecycle Blueprint check, the SDK's
// offline session and the runtime names, and the undoing of the session. The module holds one set;
// only tests replace them.
struct FQuorvelPlayPreflightSteps
{
	TFunction<bool(const FString& ModProjectFile, FString& OutError)> ValidateLifecycle;
	TFunction<bool(const FString& PluginName, FString& OutError)> BeginSession;
	TFunction<bool(const FString& PluginName, FString& OutError)> BeginNames;
	TFunction<void()> EndSession;
	TFunction<void()> EndNames;

	static FQuorvelPlayPreflightSteps Default();
};

namespace QuorvelPlayPreflight
{
	inline constexpr float RefusalSeconds = 10.0f;
	inline constexpr const TCHAR* LifecycleStep = TEXT("lifecycle");
	inline constexpr const TCHAR* SessionStep = TEXT("SDK session");
	inline constexpr const TCHAR* NamesStep = TEXT("names");
}
