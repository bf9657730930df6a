#pragma once

#include "CoreMinimal.h"

// Whether a play-in-editor run plays with the SDK's offline test profile, and the engine's editor
// resources that such a run may reach although no game has them. The run's SDK session sets the
// state; the dependency walks of the catalog writer and of the source check read it.
namespace QuorvelSDKOffline
{
	// Set when a play-in-editor run applies a test profile, cleared when the run ends. Game thread.
	void SetOfflinePlaySessionActive(bool bActive);
	bool IsOfflinePlaySessionActive();
	// True while a play-in-editor run uses the SDK's offline test profile, outside commandlets, in
	// an editor started with "-QuorvelSDKOffline".
	bool IsOfflinePlaySession();
	// A package below "/Engine/EditorMeshes/", "/Engine/EditorMaterials/" or
	// "/Engine/EditorResources/" (letter case aside), only during such a session.
	bool IsOfflineEditorResource(const FString& PackagePath);
}
