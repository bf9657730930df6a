#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

class UObject;
class UQuorvelContract;

// Editor state of SDK assets: editor-only, derived properties that change while an author works
// without being authored content. In a Mod workspace they are kept per asset in
// "../QuorvelEditorState.json" beside the project, applied again when the asset loads, and captured
// when it changes. Process-wide, game thread only.
//
// Document: object path of an asset -> {"class": class path, "fields": {property name: {"type":
// native type text, "value": exported text of element 0}}}. A file of 4 MiB or more is not read.
// The file is written atomically (temporary file, replace, read back), so a crash mid-write never
// loses the previous state.
namespace QuorvelEditorState
{
	inline constexpr const TCHAR* FileName = TEXT("QuorvelEditorState.json");
	inline constexpr int64 MaxFileBytes = 4194304;
	inline constexpr float TickSeconds = 0.03f;
	inline constexpr int32 MaxAssetsPerTick = 4;
	inline constexpr double MaxSecondsPerTick = 0.003;

	// Start-up's restore: once per process, only outside commandlets, for a "QV_" plugin in a Mod
	// workspace with a loadable Contract. Binds the tracking events and the capture ticker.
	void RestoreWorkspaceState(const FString& PluginName);
	// Shut-down: captures what is still pending, writes once when anything changed, forgets all.
	void ShutdownEditorState();

	// The Contract's asset policy packages.
	TArray<FString> CollectContractPackageNames(const UQuorvelContract& Contract);
	// The package's editor state is kept (a Contract asset policy's package, any case).
	bool IsTrackedPackage(const FString& PackageName);
	// The top-level asset holding Object when its package is tracked; else null.
	UObject* FindTrackedAsset(const UObject* Object);
	// Queues the asset of Object for capture (not while stored state is being applied).
	void MarkObjectChanged(UObject* Object);
	// Writes Object's stored fields back into it.
	void ApplyEditorState(UObject* Object);
	// Creates or replaces Object's entry; true when the entry changed.
	bool CaptureEditorState(UObject* Object);
	// Drains up to 4 pending assets (3 ms); writes the document when one changed.
	bool ProcessPendingAssets(float DeltaSeconds);
	// Writes the document to its file.
	void SaveDocument();

	// Inspection (tests).
	bool IsActive();
	TSharedPtr<FJsonObject> GetDocument();
	int32 NumPending();
	const FString& GetFilePath();
}
