/*
 * Forwards a translation provider's calls to the panel's draft, and reports a closed panel or a
 * wrong thread as an error text when submitting or saving.
 */
#include "Translation/QuorvelLocalizationContext.h"

#include "Common/QuorvelEditorTexts.h"
#include "Translation/QuorvelTranslationDraft.h"

#include "Misc/CoreMisc.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::Localization;
	using QuorvelEditorTexts::Make;
}

FQuorvelTranslationRequest FQuorvelLocalizationContext::GetTranslationRequest() const
{
	const TSharedPtr<FQuorvelTranslationDraft> Pinned = Draft.Pin();
	// A closed panel yields a default request, as this call has no error output.
	return Pinned.IsValid() ? Pinned->MakeTranslationRequest() : FQuorvelTranslationRequest();
}

bool FQuorvelLocalizationContext::SubmitTranslations(int64 Revision, const FString& Culture, const TArray<FQuorvelTranslationEntry>& Entries, FString& OutError)
{
	// Tested before pinning, so another thread never holds a reference to the draft.
	if (!IsInGameThread())
	{
		OutError = Make(Texts::ExtensionThread).ToString();
		return false;
	}
	const TSharedPtr<FQuorvelTranslationDraft> Pinned = Draft.Pin();
	if (!Pinned.IsValid())
	{
		OutError = Make(Texts::ClosedContext).ToString();
		return false;
	}
	return Pinned->ApplyProviderTranslations(Revision, Culture, Entries, OutError);
}

bool FQuorvelLocalizationContext::SaveDraft(FString& OutError)
{
	// Off the game thread the pointer stays null and shares the error below.
	const TSharedPtr<FQuorvelTranslationDraft> Pinned = IsInGameThread() ? Draft.Pin() : nullptr;
	if (!Pinned.IsValid() || !Pinned->CanEdit())
	{
		OutError = Make(Texts::CannotSaveExtension).ToString();
		return false;
	}
	Pinned->Save();
	// Success is judged by the dirty flag: a draft still dirty after Save was not fully saved.
	if (Pinned->IsDirty())
	{
		OutError = Pinned->GetStatusText();
		return false;
	}
	return true;
}
