#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

// The editor settings panel. This build keeps which of its five pages is shown (0 is language and
// region); the pages themselves are not part of this build.
class SQuorvelEditorSettings : public SCompoundWidget
{
public:
	static constexpr int32 PageCount = 5;

	SLATE_BEGIN_ARGS(SQuorvelEditorSettings) {}
	SLATE_END_ARGS()

	void Construct(const FArguments&) {}
	// Clamps the index to the pages there are and shows that page.
	void SetActivePage(int32 Page) { ActivePage = FMath::Clamp(Page, 0, PageCount - 1); }
	int32 GetActivePage() const { return ActivePage; }

private:
	int32 ActivePage = 0;
};
