/*
 * Checks how the launcher settles on Chinese or English texts: first the pure decision over a set
 * of OS language answers, then the process-wide setting that MapToolStage goes by. The second test
 * injects its own OS answers through SetOsUiLanguagesForTests, and its fixture removes them
 * afterwards. Once a culture is set, the injected answer no longer counts.
 */
#include "LauncherUiLanguage.h"

#include "LauncherSeams.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

namespace
{
// The first name and the default disagree, here and in EnglishUser, so reading the default in
// place of the first name would flip the expected result.
OsUiLanguages ChineseUser()
{
    return {{L"zh-CN", L"en-US"}, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)};
}

OsUiLanguages EnglishUser()
{
    return {{L"en-GB", L"zh-CN"}, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)};
}

// The operating system's answer is the seam's for one test and Windows' own again afterwards.
class LauncherUiLanguageTest : public ::testing::Test
{
protected:
    void TearDown() override { SetOsUiLanguagesForTests(nullptr); }
};
} // namespace

TEST(LauncherUiLanguage, OsLanguageIsChineseByTheFirstPreferredNameOrElseTheDefault)
{
    const struct
    {
        const char* name;
        OsUiLanguages languages;
        bool chinese;
    } cases[] = {
        {"zh-CN first", {{L"zh-CN", L"en-US"}, 0}, true},
        {"zh alone in capitals", {{L"ZH"}, 0}, true},
        {"zh-Hant-TW", {{L"zh-Hant-TW"}, 0}, true},
        {"Chinese second", {{L"en-US", L"zh-CN"}, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)}, false},
        {"zhx is another language", {{L"zhx"}, 0}, false},
        {"no names, Chinese default", {{}, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL)}, true},
        {"no names, English default", {{}, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, false},
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(IsChineseOsUiLanguage(testCase.languages), testCase.chinese) << testCase.name;
    }
}

TEST_F(LauncherUiLanguageTest, FollowsTheOsUntilACultureIsChosenThenOnlyExactZhHans)
{
    SetOsUiLanguagesForTests(EnglishUser);
    EXPECT_FALSE(IsChineseUi());
    SetOsUiLanguagesForTests(ChineseUser);
    EXPECT_TRUE(IsChineseUi());
    EXPECT_EQ(MapToolStage(L"complete"), L"工作区准备完成\u2026");

    // ChineseUser is still the injected answer, so each false row shows that the culture has
    // replaced it. The match is exact: zh-hans fails by case alone, and zh fails although
    // IsChineseOsUiLanguage accepts ZH from the OS.
    const struct
    {
        const char* name;
        const wchar_t* culture;
        bool chinese;
    } cases[] = {{"zh-hans", L"zh-hans", false}, {"zh-Hans", L"zh-Hans", true}, {"en", L"en", false},
                 {"zh", L"zh", false}, {"zh-Hans again", L"zh-Hans", true}};
    for (const auto& testCase : cases)
    {
        SetUiLanguageFromCulture(testCase.culture);
        EXPECT_EQ(IsChineseUi(), testCase.chinese) << testCase.name;
        // Texts pick their form when they are made.
        EXPECT_EQ(MapToolStage(L"complete"),
                  testCase.chinese ? L"工作区准备完成\u2026" : L"Workspace preparation complete\u2026");
    }
}
