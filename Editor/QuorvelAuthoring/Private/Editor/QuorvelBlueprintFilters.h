#pragma once

#include "CoreMinimal.h"

class FBlueprintActionFilter;
class IClassViewerFilter;
struct FBlueprintActionInfo;

// What the module adds to the engine's Blueprint authoring: the action menu's rejection test
// (members and events the Mod may not use are not offered) and the class viewer's global filter
// (parent pickers offer permitted bases only, never a second lifecycle class). Installed once the
// active Mod is known; removal takes back exactly what was added and puts the class viewer's
// previous filter back.
class FQuorvelBlueprintFilters
{
public:
	~FQuorvelBlueprintFilters();

	// The class viewer's global filter, then the action menu's rejection test; each once.
	void InstallClassViewerFilter();
	void InstallActionMenuTest();
	void Remove();
	bool IsInstalled() const { return InstalledClassFilter.IsValid() && bActionTestInstalled; }

private:
	bool RejectAction(const FBlueprintActionFilter& Filter, FBlueprintActionInfo& Action);

	bool bActionTestInstalled = false;
	TSharedPtr<IClassViewerFilter> PreviousClassFilter;
	TSharedPtr<IClassViewerFilter> InstalledClassFilter;
};
