#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Features/IModularFeature.h"
#include "QuorvelLocalization.h"
#include "QuorvelTranslationRequest.h"

class SWidget;

// The six places of the translation workbench where providers add widgets, in layout order.
enum class EQuorvelLocalizationSlot : uint8
{
	Toolbar = 0,
	Languages = 1,
	Texts = 2,
	Editor = 3,
	BelowEditor = 4,
	RowActions = 5,
};

// What the translation workbench offers a provider: its current request, translations submitted
// for that request, a save of the draft, and an event when the request changes. Every call is for
// the game thread. A context may outlive its panel; it then answers with the empty request and
// refuses submissions and saves.
class IQuorvelLocalizationContext
{
public:
	virtual ~IQuorvelLocalizationContext() = default;
	virtual FQuorvelTranslationRequest GetTranslationRequest() const = 0;
	// Entries name a text by namespace and key, carry the row's source hash as Source and the new
	// translation. Applied all or nothing, and only for the current revision and target culture.
	virtual bool SubmitTranslations(int64 Revision, const FString& Culture, const TArray<FQuorvelTranslationEntry>& Entries, FString& OutError) = 0;
	virtual bool SaveDraft(FString& OutError) = 0;
	virtual FSimpleMulticastDelegate& OnTranslationRequestChanged() = 0;
};

// An editor plug-in's translation provider, registered as the modular feature
// "Quorvel.Localization.Extension". Providers are asked by priority (higher first), then by name.
class IQuorvelLocalizationExtension : public IModularFeature
{
public:
	static FName GetModularFeatureName() { return FName(TEXT("Quorvel.Localization.Extension")); }

	virtual ~IQuorvelLocalizationExtension() = default;
	// Only version 1 is used.
	virtual int32 GetApiVersion() const = 0;
	// Not empty, and unique among the providers.
	virtual FName GetProviderName() const = 0;
	virtual int32 GetPriority() const = 0;
	// A widget for the slot, or none.
	virtual TSharedPtr<SWidget> CreateWidget(EQuorvelLocalizationSlot Slot, const TSharedRef<IQuorvelLocalizationContext>& Context) = 0;
	// Asked for the Editor slot only: the widget takes the built-in translation editor's place.
	virtual bool ReplacesTranslationEditor() const = 0;
};
