#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

// The translation workbench panel. This build keeps what its tab ties it to (the Mod project file
// and the Mod-action attribute); its catalogs and tool runs are not part of this build, so it runs
// no task of its own and never holds unsaved translations.
class SQuorvelTranslationWorkbench : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SQuorvelTranslationWorkbench) : _IsEditingAllowed(true) {}
		SLATE_ARGUMENT(FString, ModProjectFile)
		SLATE_ATTRIBUTE(bool, IsEditingAllowed)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		ModProjectFile = InArgs._ModProjectFile;
		IsEditingAllowed = InArgs._IsEditingAllowed;
	}
	bool CanCloseTab() const { return true; }
	// A tool run of the panel's own is in progress.
	bool IsRunningTask() const { return false; }
	const FString& GetModProjectFile() const { return ModProjectFile; }
	bool CanEdit() const { return IsEditingAllowed.Get(); }

private:
	FString ModProjectFile;
	TAttribute<bool> IsEditingAllowed;
};
