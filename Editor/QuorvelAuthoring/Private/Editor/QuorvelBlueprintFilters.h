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

	void Install();
	void Remove();
	bool IsInstalled() const { return bInstalled; }

private:
	bool RejectAction(const FBlueprintActionFilter& Filter, FBlueprintActionInfo& Action);

	bool bInstalled = false;
	TSharedPtr<IClassViewerFilter> PreviousClassFilter;
	TSharedPtr<IClassViewerFilter> InstalledClassFilter;
};
