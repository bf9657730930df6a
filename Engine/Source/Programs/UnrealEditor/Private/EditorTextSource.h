#pragma once

#include "CoreMinimal.h"
#include "Internationalization/ILocalizedTextSource.h"

// The editor's own texts: "<Folder>/<culture>/Editor.locres" of the installed engine, where Folder
// is its content's "Localization/Editor". They load with the editor category, for the current
// language and its parents, most specific first.
class FEditorTextSource : public ILocalizedTextSource
{
public:
	explicit FEditorTextSource(FString InFolder);

	// The engine's own folder of editor texts.
	static FString GetInstalledFolder();

	bool GetNativeCultureName(const ELocalizedTextSourceCategory InCategory, FString& OutNativeCultureName) override;
	void GetLocalizedCultureNames(const ELocalizationLoadFlags InLoadFlags, TSet<FString>& OutLocalizedCultureNames) override;
	void LoadLocalizedResources(const ELocalizationLoadFlags InLoadFlags, TArrayView<const FString> InPrioritizedCultures,
		FTextLocalizationResource& InOutNativeResource, FTextLocalizationResource& InOutLocalizedResource) override;
	EQueryLocalizedResourceResult QueryLocalizedResource(const ELocalizationLoadFlags InLoadFlags, TArrayView<const FString> InPrioritizedCultures,
		const FTextId InTextId, FTextLocalizationResource& InOutNativeResource, FTextLocalizationResource& InOutLocalizedResource) override;

private:
	FString Folder;
};
