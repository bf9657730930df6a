/*
 * Serves the editor's translations from a folder with one subfolder per culture. Listing and
 * loading act only when the load flags include the editor category; other loads get nothing from
 * here. No native culture is reported and single-text queries are declined, so texts get in
 * through the bulk load alone.
 */
#include "EditorTextSource.h"

#include "Internationalization/Culture.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/TextLocalizationResource.h"
#include "Misc/Paths.h"

FEditorTextSource::FEditorTextSource(FString InFolder)
	: Folder(MoveTemp(InFolder))
{
}

FString FEditorTextSource::GetInstalledFolder()
{
	return FPaths::EngineContentDir() / TEXT("Localization/Editor");
}

bool FEditorTextSource::GetNativeCultureName(const ELocalizedTextSourceCategory, FString&)
{
	return false;
}

void FEditorTextSource::GetLocalizedCultureNames(const ELocalizationLoadFlags InLoadFlags, TSet<FString>& OutLocalizedCultureNames)
{
	if (!EnumHasAnyFlags(InLoadFlags, ELocalizationLoadFlags::Editor))
	{
		return;
	}
	TArray<FCultureRef> Cultures;
	FInternationalization::Get().GetCulturesWithAvailableLocalization({Folder}, Cultures, false);
	for (const FCultureRef& Culture : Cultures)
	{
		OutLocalizedCultureNames.Add(Culture->GetName());
	}
}

void FEditorTextSource::LoadLocalizedResources(const ELocalizationLoadFlags InLoadFlags, TArrayView<const FString> InPrioritizedCultures,
	FTextLocalizationResource&, FTextLocalizationResource& InOutLocalizedResource)
{
	if (!EnumHasAnyFlags(InLoadFlags, ELocalizationLoadFlags::Editor))
	{
		return;
	}
	for (const FString& Culture : InPrioritizedCultures)
	{
		// For the list de-AT, de this tries de-AT/Editor.locres, then de/Editor.locres, into one
		// resource and with the same priority 0. The result is not checked, so a culture without a
		// file does not end the loop.
		InOutLocalizedResource.LoadFromFile(Folder / Culture / TEXT("Editor.locres"), 0);
	}
}

EQueryLocalizedResourceResult FEditorTextSource::QueryLocalizedResource(const ELocalizationLoadFlags, TArrayView<const FString>, const FTextId,
	FTextLocalizationResource&, FTextLocalizationResource&)
{
	return EQueryLocalizedResourceResult::NotImplemented;
}
