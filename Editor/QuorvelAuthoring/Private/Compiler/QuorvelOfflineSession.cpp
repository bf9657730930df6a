/*
 * Holds one process-wide flag for the offline play session and combines it with how the process
 * was started. The flag alone does not admit editor resources, because the path check first asks
 * for the full session condition.
 */
#include "Compiler/QuorvelOfflineSession.h"

#include "Misc/CommandLine.h"
#include "Misc/CoreMisc.h"
#include "Misc/Parse.h"

namespace
{
	// Survives a reset of the SDK's registrations: only the session's end clears it.
	bool GOfflinePlaySessionActive = false;
}

void QuorvelSDKOffline::SetOfflinePlaySessionActive(bool bActive)
{
	GOfflinePlaySessionActive = bActive;
}

bool QuorvelSDKOffline::IsOfflinePlaySessionActive()
{
	return GOfflinePlaySessionActive;
}

bool QuorvelSDKOffline::IsOfflinePlaySession()
{
	return GOfflinePlaySessionActive && !IsRunningCommandlet() && FParse::Param(FCommandLine::Get(), TEXT("QuorvelSDKOffline"));
}

bool QuorvelSDKOffline::IsOfflineEditorResource(const FString& PackagePath)
{
	if (!IsOfflinePlaySession())
	{
		return false;
	}
	for (const TCHAR* Prefix : {TEXT("/Engine/EditorMeshes/"), TEXT("/Engine/EditorMaterials/"), TEXT("/Engine/EditorResources/")})
	{
		// The prefixes end in a slash, so "/Engine/EditorMeshesExtra/A" does not match.
		if (PackagePath.StartsWith(Prefix, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}
