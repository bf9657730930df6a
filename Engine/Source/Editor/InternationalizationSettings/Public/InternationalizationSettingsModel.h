#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "InternationalizationSettingsModel.generated.h"

// How times are shown.
UENUM()
enum class ETimezoneSetting : uint8
{
	Local,
	UTC
};

// The editor's language choices, kept in section "Internationalization" of the per-user editor
// settings file (GEditorSettingsIni): "Language", "Locale", "PreviewGameLanguage" and the three
// switches. Each setter writes its key and flushes the file at once; getters read the configuration,
// so a value another process wrote shows after the file is reloaded. An empty preview language means
// the game's default language.
UCLASS(Config = EditorSettings)
class INTERNATIONALIZATIONSETTINGS_API UInternationalizationSettingsModel : public UObject
{
	GENERATED_BODY()

public:
	FString GetEditorLanguage() const;
	void SetEditorLanguage(const FString& CultureName);
	FString GetEditorLocale() const;
	void SetEditorLocale(const FString& CultureName);
	FString GetPreviewGameLanguage() const;
	void SetPreviewGameLanguage(const FString& CultureName);

	bool ShouldUseLocalizedNumericInput() const;
	void SetShouldUseLocalizedNumericInput(bool bValue);
	bool ShouldLoadLocalizedPropertyNames() const;
	void SetShouldLoadLocalizedPropertyNames(bool bValue);
	bool ShouldUseLocalizedNodeAndPinNames() const;
	void SetShouldUseLocalizedNodeAndPinNames(bool bValue);

	UPROPERTY(Config, EditAnywhere, Category = "Time")
	ETimezoneSetting DisplayTimezone = ETimezoneSetting::Local;
};
