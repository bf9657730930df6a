#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "QuorvelExportSettings.generated.h"

// The editor session's record of the Mod being authored. Only the class default object is used, as
// a process-wide holder: start-up and the deferred start-up write the plugin name of the Mod
// project into it, and the hooks, guards and filters read it on every call. Never saved.
UCLASS(Transient)
class QUORVELAUTHORING_API UQuorvelExportSettings : public UObject
{
	GENERATED_BODY()

public:
	// The plugin name (namespace) of the Mod opened in this editor; empty when none is.
	UPROPERTY(Transient)
	FString ActiveModPlugin;

	// The class default object's ActiveModPlugin.
	static FString GetActiveModPlugin();
	static void SetActiveModPlugin(const FString& PluginName);
};
