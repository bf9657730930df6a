#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class FQuorvelEditorModule;

// The steps a play-in-editor preflight runs for a Mod: the lifecycle Blueprint check, the SDK's
// offline session and the runtime names, and the undoing of the session.
struct FQuorvelPlayPreflightSteps
{
	TFunction<bool(const FString& ModProjectFile, FString& OutError)> ValidateLifecycle;
	TFunction<bool(const FString& PluginName, FString& OutError)> BeginSession;
	TFunction<bool(const FString& PluginName, FString& OutError)> BeginNames;
	TFunction<void()> EndSession;
	TFunction<void()> EndNames;

	static FQuorvelPlayPreflightSteps Default();
};

// The play-in-editor preflight of the open Mod and the end of its play session. Without an active
// Mod plugin a play session starts as usual. A refusal is logged and shown; the SDK session begun
// for it is ended again.
class FQuorvelPlayPreflight
{
public:
	explicit FQuorvelPlayPreflight(FQuorvelEditorModule& InModule, FQuorvelPlayPreflightSteps InSteps = FQuorvelPlayPreflightSteps::Default());

	// True lets a play session of the Mod start.
	bool Run();
	// Releases the runtime names, then the SDK session.
	void End();

	const FQuorvelPlayPreflightSteps& GetSteps() const { return Steps; }
	void SetStepsForTests(FQuorvelPlayPreflightSteps InSteps) { Steps = MoveTemp(InSteps); }

private:
	FQuorvelEditorModule& Module;
	FQuorvelPlayPreflightSteps Steps;
};

namespace QuorvelPlayPreflight
{
	inline constexpr float RefusalSeconds = 10.0f;
	inline constexpr const TCHAR* LifecycleStep = TEXT("lifecycle");
	inline constexpr const TCHAR* SessionStep = TEXT("SDK session");
	inline constexpr const TCHAR* NamesStep = TEXT("names");
}
