// Which of its two text forms (English or Chinese) the launcher shows.
#pragma once

#include <string>

bool IsChineseUi();
bool IsOsUiChinese();

// Follows the culture chosen for the run: Chinese exactly for "zh-Hans" (case-sensitive).
void SetUiLanguageFromCulture(const std::wstring& culture);

// Picks the form of a text that the launcher shows, at the moment it is shown.
inline const wchar_t* UiText(const wchar_t* english, const wchar_t* chinese)
{
    return IsChineseUi() ? chinese : english;
}
