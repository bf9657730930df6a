/*
 * Decides between English and Chinese texts: a culture chosen for the run wins, and until one is
 * set the operating system's answer counts, fetched on first need and cached for later calls.
 */
#include "LauncherUiLanguage.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace
{
// -1: follow the operating system; 0: English; 1: Chinese. Never set back to -1 outside tests.
std::atomic<int> GUiLanguage{-1};

// The operating system's answer, asked once: -1 not yet known, else 0 or 1.
std::atomic<int> GOsUiChinese{-1};
std::mutex GOsUiChineseLock;
} // namespace

bool IsChineseOsUiLanguage(const OsUiLanguages& languages)
{
    if (!languages.preferredNames.empty())
    {
        const std::wstring& first = languages.preferredNames.front();
        // Only the first name counts: "en-US" before "zh-CN" gives English. The hyphen in the
        // prefix keeps out longer codes that merely begin with "zh".
        return _wcsicmp(first.c_str(), L"zh") == 0 || _wcsnicmp(first.c_str(), L"zh-", 3) == 0;
    }
    return PRIMARYLANGID(languages.defaultUiLanguage) == LANG_CHINESE;
}

bool IsOsUiChinese()
{
    int known = GOsUiChinese.load();
    if (known == -1)
    {
        const std::lock_guard<std::mutex> lock(GOsUiChineseLock);
        // Another thread may have stored the answer while this one waited for the lock.
        known = GOsUiChinese.load();
        if (known == -1)
        {
            known = IsChineseOsUiLanguage(QueryOsUiLanguages()) ? 1 : 0;
            GOsUiChinese.store(known);
        }
    }
    return known == 1;
}

bool IsChineseUi()
{
    const int value = GUiLanguage.load();
    return value == -1 ? IsOsUiChinese() : value == 1;
}

void SetUiLanguageFromCulture(const std::wstring& culture)
{
    GUiLanguage.exchange(culture == L"zh-Hans" ? 1 : 0);
}

void ResetUiLanguageForTests()
{
    const std::lock_guard<std::mutex> lock(GOsUiChineseLock);
    GOsUiChinese.store(-1);
    GUiLanguage.store(-1);
}
