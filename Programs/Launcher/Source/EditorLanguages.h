// The languages the installed engine editor offers, and the language keys of its per-user
// "EditorSettings.ini", which the launcher reads and rewrites without touching the rest.
#pragma once

#include <string>
#include <vector>

struct EditorLanguage
{
    std::wstring culture;
    std::wstring displayName;
};

// Never empty; "en" first when present, the rest in code-unit order of the culture.
std::vector<EditorLanguage> ListEditorLanguages(const std::wstring& editorRoot, const std::wstring& engineVersion);
std::wstring LocateEngineRoot(const std::wstring& startDirectory, const std::wstring& engineVersion);
std::wstring GetEditorSettingsPath(const std::wstring& editorRoot, const std::wstring& engineVersion);
std::wstring ReadEditorLanguage(const std::wstring& settingsPath);
std::wstring NormalizeCulture(const std::vector<EditorLanguage>& languages, const std::wstring& requestedCulture);
[[nodiscard]] bool SaveEditorLanguage(const std::wstring& settingsPath, const std::wstring& culture);
