#pragma once

#include "CoreMinimal.h"
#include "QuorvelLocalizationExtension.h"

class FQuorvelTranslationDraft;

// The workbench's side of the extension interface. It holds the panel's draft weakly, so a provider
// may keep it after the panel closed; each call pins the draft for its duration.
class FQuorvelLocalizationContext final : public IQuorvelLocalizationContext
{
public:
	explicit FQuorvelLocalizationContext(const TWeakPtr<FQuorvelTranslationDraft>& InDraft) : Draft(InDraft) {}

	FQuorvelTranslationRequest GetTranslationRequest() const override;
	bool SubmitTranslations(int64 Revision, const FString& Culture, const TArray<FQuorvelTranslationEntry>& Entries, FString& OutError) override;
	bool SaveDraft(FString& OutError) override;
	FSimpleMulticastDelegate& OnTranslationRequestChanged() override { return RequestChanged; }
	// Tells the providers that the request changed.
	void BroadcastRequestChanged() { RequestChanged.Broadcast(); }

private:
	TWeakPtr<FQuorvelTranslationDraft> Draft;
	FSimpleMulticastDelegate RequestChanged;
};
