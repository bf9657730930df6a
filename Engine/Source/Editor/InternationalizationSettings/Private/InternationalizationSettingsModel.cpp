/*
 * Stores the editor's language settings through four small helpers that share one section and the
 * per-user settings file. The accessors differ in key and default alone, and a getter and its
 * setter must use the same key. Without a configuration, getters give an empty string or the
 * default and setters do nothing.
 */
#include "InternationalizationSettingsModel.h"

#include "Misc/ConfigCacheIni.h"
#include "Modules/ModuleManager.h"

namespace
{
	const TCHAR* const Section = TEXT("Internationalization");

	FString ReadString(const TCHAR* Key)
	{
		FString Value;
		// A missing key and a stored empty value both come back as an empty string, so callers
		// cannot tell them apart.
		return GConfig && GConfig->GetString(Section, Key, Value, GEditorSettingsIni) ? Value : FString();
	}
	void WriteString(const TCHAR* Key, const FString& Value)
	{
		if (GConfig)
		{
			GConfig->SetString(Section, Key, *Value, GEditorSettingsIni);
			// False keeps the file's values cached after the write, so later reads still find
			// them.
			GConfig->Flush(false, GEditorSettingsIni);
		}
	}
	bool ReadBool(const TCHAR* Key, bool bDefault)
	{
		bool bValue = bDefault;
		// The value read counts only when GetBool reports success; a missing key or absent
		// configuration gives bDefault.
		return GConfig && GConfig->GetBool(Section, Key, bValue, GEditorSettingsIni) ? bValue : bDefault;
	}
	void WriteBool(const TCHAR* Key, bool bValue)
	{
		if (GConfig)
		{
			GConfig->SetBool(Section, Key, bValue, GEditorSettingsIni);
			GConfig->Flush(false, GEditorSettingsIni);
		}
	}
}

FString UInternationalizationSettingsModel::GetEditorLanguage() const
{
	return ReadString(TEXT("Language"));
}

void UInternationalizationSettingsModel::SetEditorLanguage(const FString& CultureName)
{
	WriteString(TEXT("Language"), CultureName);
}

FString UInternationalizationSettingsModel::GetEditorLocale() const
{
	return ReadString(TEXT("Locale"));
}

void UInternationalizationSettingsModel::SetEditorLocale(const FString& CultureName)
{
	WriteString(TEXT("Locale"), CultureName);
}

FString UInternationalizationSettingsModel::GetPreviewGameLanguage() const
{
	// Empty when nothing was stored, which reads the same as choosing the game's default language.
	return ReadString(TEXT("PreviewGameLanguage"));
}

void UInternationalizationSettingsModel::SetPreviewGameLanguage(const FString& CultureName)
{
	WriteString(TEXT("PreviewGameLanguage"), CultureName);
}

bool UInternationalizationSettingsModel::ShouldUseLocalizedNumericInput() const
{
	// On until someone stores false: with no key in the file this answers true. The other two
	// switches have the same default, so a new user starts with all three on.
	return ReadBool(TEXT("ShouldUseLocalizedNumericInput"), true);
}

void UInternationalizationSettingsModel::SetShouldUseLocalizedNumericInput(bool bValue)
{
	WriteBool(TEXT("ShouldUseLocalizedNumericInput"), bValue);
}

bool UInternationalizationSettingsModel::ShouldLoadLocalizedPropertyNames() const
{
	return ReadBool(TEXT("ShouldLoadLocalizedPropertyNames"), true);
}

void UInternationalizationSettingsModel::SetShouldLoadLocalizedPropertyNames(bool bValue)
{
	WriteBool(TEXT("ShouldLoadLocalizedPropertyNames"), bValue);
}

bool UInternationalizationSettingsModel::ShouldUseLocalizedNodeAndPinNames() const
{
	return ReadBool(TEXT("ShouldUseLocalizedNodeAndPinNames"), true);
}

void UInternationalizationSettingsModel::SetShouldUseLocalizedNodeAndPinNames(bool bValue)
{
	WriteBool(TEXT("ShouldUseLocalizedNodeAndPinNames"), bValue);
}

// The default module implementation is enough, since the settings are read on demand and need no
// work at startup.
IMPLEMENT_MODULE(FDefaultModuleImpl, InternationalizationSettings)
