#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

// The panel calls it with the information file it wrote and a completion called once with success.
DECLARE_DELEGATE_TwoParams(FOnSaveModInfo, const FString&, TFunction<void(bool)>);

// The Mod information panel. This build keeps what its tab ties it to (the Mod project file, the
// Mod-action attribute and the save callback); its fields are not part of this build, so it never
// holds unsaved changes.
class SQuorvelModInfo : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SQuorvelModInfo) : _IsEditingAllowed(true) {}
		SLATE_ARGUMENT(FString, ModProjectFile)
		SLATE_ATTRIBUTE(bool, IsEditingAllowed)
		SLATE_EVENT(FOnSaveModInfo, OnSaveModInfo)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		ModProjectFile = InArgs._ModProjectFile;
		IsEditingAllowed = InArgs._IsEditingAllowed;
		OnSaveModInfo = InArgs._OnSaveModInfo;
	}
	// The tab may close: nothing is left unsaved.
	bool CanCloseTab() const { return true; }
	const FString& GetModProjectFile() const { return ModProjectFile; }
	bool CanEdit() const { return IsEditingAllowed.Get(); }
	const FOnSaveModInfo& GetOnSaveModInfo() const { return OnSaveModInfo; }

private:
	FString ModProjectFile;
	TAttribute<bool> IsEditingAllowed;
	FOnSaveModInfo OnSaveModInfo;
};
