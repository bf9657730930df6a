#include "LauncherUiLanguage.h"

#include "ToolRunner.h"

#include <gtest/gtest.h>

TEST(LauncherUiLanguage, FollowsTheOsUntilACultureIsChosenThenOnlyExactZhHans)
{
    // Each test runs in its own process, so no culture has been chosen yet here.
    EXPECT_EQ(IsChineseUi(), IsOsUiChinese());

    const struct
    {
        const char* name;
        const wchar_t* culture;
        bool chinese;
    } cases[] = {{"zh-Hans", L"zh-Hans", true}, {"zh-hans", L"zh-hans", false}, {"zh-Hans again", L"zh-Hans", true},
                 {"en", L"en", false}, {"zh", L"zh", false}};
    for (const auto& testCase : cases)
    {
        SetUiLanguageFromCulture(testCase.culture);
        EXPECT_EQ(IsChineseUi(), testCase.chinese) << testCase.name;
        // Texts pick their form when they are made.
        EXPECT_EQ(MapToolStage(L"complete"),
                  testCase.chinese ? L"工作区准备完成\u2026" : L"Workspace preparation complete\u2026");
    }
}
