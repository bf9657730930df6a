#pragma once

#include "CoreMinimal.h"
#include "Editor/EditorHookSlots.h"

class UBlueprint;
class UFunction;

// The authenticated compiler inventory of an SDK (filled by QuorvelSDKOffline::AuthenticateCompilerFiles)
// and, once bound, the function-override hook's handler for the span of the caller's loading work.
// The bound handler refers to the scope by address, so the scope is neither copied nor moved; the
// caller keeps it as a local object and its end restores the hook.
class FQuorvelSDKCompilerLoadScope
{
public:
	FQuorvelSDKCompilerLoadScope() = default;
	~FQuorvelSDKCompilerLoadScope();
	FQuorvelSDKCompilerLoadScope(const FQuorvelSDKCompilerLoadScope&) = delete;
	FQuorvelSDKCompilerLoadScope& operator=(const FQuorvelSDKCompilerLoadScope&) = delete;
	FQuorvelSDKCompilerLoadScope(FQuorvelSDKCompilerLoadScope&&) = delete;
	FQuorvelSDKCompilerLoadScope& operator=(FQuorvelSDKCompilerLoadScope&&) = delete;

	// Absolute, forward slashes, no trailing slash.
	FString SdkRoot;
	// Absolute normalized path of every authenticated file (case ignored) to its lower-case digest.
	TMap<FString, FString> Files;
	// Every authenticated compiler package to the absolute path of its header file.
	TMap<FName, FString> Packages;
	// The hook's binding when the scope bound itself; restored when the scope ends.
	FEditorHookSlots::FFunctionOverride PreviousHook;
	bool bHookBound = false;

	// Saves the hook's binding and binds this scope's handler. Only once per scope.
	void BindOverrideHook();
	// The bound handler: this scope's own answer, else the previous handler's, else no.
	bool HandleOverrideQuery(const UBlueprint* Blueprint, const UFunction* Function) const;
	// Yes only for a Blueprint regenerated on load from the very header file recorded for its package.
	bool AllowsRegeneration(const UBlueprint* Blueprint, const UFunction* Function) const;
};
