#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

// The panel hands the package names it lists as direct references to the save callback.
DECLARE_DELEGATE_OneParam(FOnSavePackagingSelection, const TArray<FString>&);

// The packaging content panel. This build keeps what its tab ties it to (the Mod project file, the
// Mod-action attribute and the save callback); its lists are not part of this build.
class SQuorvelPackagingPanel : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SQuorvelPackagingPanel) : _CanModify(true) {}
		SLATE_ARGUMENT(FString, ModProjectFile)
		SLATE_ATTRIBUTE(bool, CanModify)
		SLATE_EVENT(FOnSavePackagingSelection, OnSaveSelection)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		ModProjectFile = InArgs._ModProjectFile;
		CanModifyAttribute = InArgs._CanModify;
		OnSaveSelection = InArgs._OnSaveSelection;
	}
	const FString& GetModProjectFile() const { return ModProjectFile; }
	bool CanModify() const { return CanModifyAttribute.Get(); }
	const FOnSavePackagingSelection& GetOnSaveSelection() const { return OnSaveSelection; }

private:
	FString ModProjectFile;
	TAttribute<bool> CanModifyAttribute;
	FOnSavePackagingSelection OnSaveSelection;
};
