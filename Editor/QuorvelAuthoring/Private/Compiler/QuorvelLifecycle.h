#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

class UBlueprint;

// Every ordinary Mod has exactly one lifecycle Blueprint: one whose parent derives from the
// runtime's entry class. The default one, "BP_ModEntry" in the Mod's "__QuorvelInternal" folder,
// is made with the Mod; an author may replace it by one Blueprint of their own. The gate run before
// every source save, export, play session and catalog write checks that there is exactly one,
// compiled, and that the Mod's descriptors name its class in "entryClass" (repairing them when they
// do not; a failed repair puts back what it already wrote).
namespace QuorvelLifecycle
{
	inline constexpr int64 MaxDescriptorBytes = 1048576;
	inline constexpr const TCHAR* ProjectFileName = TEXT("Mod.qvelproject");

	FString DefaultEntryClassPath(const FString& PluginName);
	// The project file must be "Mod.qvelproject" in a folder named after its "pluginName".
	bool ReadModWorkspace(const FString& ProjectFile, TSharedPtr<FJsonObject>& OutProject, FString& OutPluginName, FString& OutError);
	bool IsAuthorLifecycleBlueprint(const UBlueprint* Blueprint, const FString& ModRoot);
	// True with none or one author lifecycle Blueprint; false listing them all when there are more.
	bool FindLifecycleBlueprint(const FString& PluginName, UBlueprint*& OutBlueprint, FString& OutError);
	// Adds the missing start and stop event nodes, each calling its parent; true when it added any.
	bool EnsureLifecycleEvents(UBlueprint* Blueprint);
	// Finds (or takes the default) lifecycle Blueprint, repairs its events, then runs the gate.
	bool OpenLifecycleBlueprint(const FString& ProjectFile, UBlueprint*& OutBlueprint, FString& OutError);
	bool ValidateLifecycleBlueprints(const FString& ProjectFile, FString& OutError);
	// Always false: "QV3671: " and the text that the Mod already has its lifecycle Blueprint.
	bool RefuseSecondLifecycleBlueprint(const FString& PluginName, FString& OutError);

	// One descriptor rewrite of the gate: the file, its present text and its new text.
	struct FStagedDescriptor
	{
		FString Path;
		FString Previous;
		FString Next;
	};
	// Stages the file's "entryClass" = ClassPath unless it already says so (or, with bOnlyWhenPresent,
	// has no such key). False with the reader's text and the path when it cannot be read again.
	bool QueueEntryClassUpdate(const FString& Path, const FJsonObject& Current, const FString& ClassPath, bool bOnlyWhenPresent,
		TArray<FStagedDescriptor>& InOutStaged, FString& OutError);
}
