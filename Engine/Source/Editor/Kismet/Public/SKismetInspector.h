/*
 * Declares a Slate widget that keeps a details view and one set of show options, both readable
 * from outside, and takes the object to show through one method with two forms.
 */
#pragma once

#include "CoreMinimal.h"
#include "IDetailsView.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

// The details panel of the Blueprint editor: shows the properties of the objects it is given.
class KISMET_API SKismetInspector : public SCompoundWidget
{
public:
	struct FShowDetailsOptions
	{
		FText ForcedTitle;
		bool bForceRefresh = false;
		bool bShowComponents = true;
		bool bHideFilterArea = false;
	};

	SLATE_BEGIN_ARGS(SKismetInspector) {}
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);
	void ShowDetailsForSingleObject(UObject* Object, const FShowDetailsOptions& Options);
	// Default options mean no forced refresh, components shown and the filter area not hidden.
	void ShowDetailsForSingleObject(UObject* Object) { ShowDetailsForSingleObject(Object, FShowDetailsOptions()); }
	TSharedPtr<IDetailsView> GetPropertyView() const { return PropertyView; }
	const FShowDetailsOptions& GetLastOptions() const { return LastOptions; }

private:
	TSharedPtr<IDetailsView> PropertyView;
	FShowDetailsOptions LastOptions;
};
