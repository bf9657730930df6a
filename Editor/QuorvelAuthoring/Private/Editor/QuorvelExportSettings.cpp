/*
 * Keeps the active Mod plugin's name on the settings class's default object, so both functions
 * share one in-memory value.
 */
#include "QuorvelExportSettings.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

FString UQuorvelExportSettings::GetActiveModPlugin()
{
	return GetDefault<UQuorvelExportSettings>()->ActiveModPlugin;
}

void UQuorvelExportSettings::SetActiveModPlugin(const FString& PluginName)
{
	GetMutableDefault<UQuorvelExportSettings>()->ActiveModPlugin = PluginName;
}
