#pragma once

#include "CoreMinimal.h"
#include "Editor/EditorEngine.h"
#include "Framework/Commands/UIAction.h"
#include "Misc/Attribute.h"

class FQuorvelEditorModule;
class FUICommandInfo;

// What the module puts in front of the editor's own play and asset-picker behaviour, and gives
// back at shut-down:
// - the Play guard: the four play-world commands that start a play session or a simulation may run
//   only while Mod actions may run, the SDK's dependency policy is available and the SDK has a test
//   environment, besides the engine's own test; the Play button's tooltip says why it is disabled;
// - the asset reference filter factory: every picker gets the module's filter behind the one that
//   was installed before, whose refusals stand.
// Each half installs once; calling again changes nothing.
class FQuorvelPlayGuard
{
public:
	explicit FQuorvelPlayGuard(const FQuorvelEditorModule& InModule) : Module(InModule) {}

	void GuardPlayToolbar();
	// Maps the saved actions back onto their commands and gives the Play entry its tooltip back.
	void RestorePlayToolbar();

	void InstallAssetReferenceFilter();
	TSharedPtr<IAssetReferenceFilter> MakeAssetReferenceFilter(const FAssetReferenceFilterContext& Context) const;
	// Gives the editor its previous factory back, unless another one replaced the module's since.
	void RestoreAssetReferenceFilter();

	// The Play tooltip as the module shows it.
	FText GetPlayToolTip() const;

	int32 NumSavedPlayActions() const { return SavedPlayActions.Num(); }
	bool IsPlayTooltipReplaced() const { return bPlayTooltipReplaced; }
	bool IsAssetReferenceFilterBound() const { return bAssetReferenceFilterBound; }

private:
	struct FSavedPlayAction
	{
		TSharedPtr<const FUICommandInfo> Command;
		FUIAction Action;
	};

	const FQuorvelEditorModule& Module;
	TArray<FSavedPlayAction> SavedPlayActions;
	TAttribute<FText> SavedPlayTooltip;
	bool bPlayTooltipReplaced = false;
	UEditorEngine::FOnMakeAssetReferenceFilter PreviousAssetReferenceFilter;
	bool bAssetReferenceFilterBound = false;
};
