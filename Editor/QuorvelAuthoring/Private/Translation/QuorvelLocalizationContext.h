#pragma once

#include "CoreMinimal.h"
#include "QuorvelLocalizationExtension.h"

class SQuorvelTranslationWorkbench;

// The workbench's side of the extension interface. It holds its panel weakly, so a provider may keep
// it after the panel closed; each call pins the panel for its duration.
class FQuorvelLocalizationContext final : public IQuorvelLocalizationContext
{
public:
	explicit FQuorvelLocalizationContext(const TWeakPtr<SQuorvelTranslationWorkbench>& InPanel) : Panel(InPanel) {}

	FQuorvelTranslationRequest GetTranslationRequest() const override;
	bool SubmitTranslations(int64 Revision, const FString& Culture, const TArray<FQuorvelTranslationEntry>& Entries, FString& OutError) override;
	bool SaveDraft(FString& OutError) override;
	FSimpleMulticastDelegate& OnTranslationRequestChanged() override { return RequestChanged; }

private:
	TWeakPtr<SQuorvelTranslationWorkbench> Panel;
	FSimpleMulticastDelegate RequestChanged;
};
