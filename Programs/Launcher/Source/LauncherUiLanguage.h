// Which of its two text forms (English or Chinese) the launcher shows.
#pragma once

#include <string>

#include "LauncherSeams.h"

bool IsChineseUi();
// Whether the user's operating-system UI language is Chinese; asked once per process.
bool IsOsUiChinese();
// The rule behind it: the first preferred language name is "zh" or begins with "zh-" (any case);
// without names, the default UI language's primary language decides.
bool IsChineseOsUiLanguage(const OsUiLanguages& languages);

// Follows the culture chosen for the run: Chinese exactly for "zh-Hans" (case-sensitive).
void SetUiLanguageFromCulture(const std::wstring& culture);
// Back to following the operating system with nothing cached; only the test seam calls it.
void ResetUiLanguageForTests();

// Picks the form of a text that the launcher shows, at the moment it is shown.
inline const wchar_t* UiText(const wchar_t* english, const wchar_t* chinese)
{
    return IsChineseUi() ? chinese : english;
}
