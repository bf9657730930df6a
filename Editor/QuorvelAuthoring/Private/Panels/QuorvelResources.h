#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

namespace QuorvelResources
{
	// The documentation address of a service address: trimmed, "http://" or "https://" only, cut at
	// its query and fragment, trailing "/" removed, then "/docs". Empty for anything else.
	FString MakeDocumentationUrl(const FString& ServiceAddress);
	// From the settings' service address, else from the enabled official resource source; empty
	// when neither is configured.
	FString GetDocumentationUrl();
}

// The resource center panel. This build keeps its construction arguments only; its online
// resources are not part of this build.
class SQuorvelResourceCenter : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SQuorvelResourceCenter) : _NotifyOnAvailableUpdates(false) {}
	SLATE_ARGUMENT(bool, NotifyOnAvailableUpdates)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs) { bNotifyOnAvailableUpdates = InArgs._NotifyOnAvailableUpdates; }
	bool NotifiesOnAvailableUpdates() const { return bNotifyOnAvailableUpdates; }

private:
	bool bNotifyOnAvailableUpdates = false;
};
