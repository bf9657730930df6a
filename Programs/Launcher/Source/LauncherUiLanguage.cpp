#include "LauncherUiLanguage.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace
{
// -1: follow the operating system; 0: English; 1: Chinese. Never set back to -1.
std::atomic<int> GUiLanguage{-1};

bool ComputeOsUiChinese()
{
    ULONG count = 0;
    ULONG size = 0;
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0)
    {
        std::vector<wchar_t> names(size);
        if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size) && count > 0 && names[0] != 0)
        {
            const std::wstring first(names.data());
            return _wcsicmp(first.c_str(), L"zh") == 0 || _wcsnicmp(first.c_str(), L"zh-", 3) == 0;
        }
    }
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
}
} // namespace

bool IsOsUiChinese()
{
    static std::once_flag once;
    static bool chinese = false;
    std::call_once(once, [] { chinese = ComputeOsUiChinese(); });
    return chinese;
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
