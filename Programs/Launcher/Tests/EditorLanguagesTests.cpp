/*
 * Checks the editor's language handling on small folder trees made for each test: which languages
 * count as installed, which folder is taken as the engine root, how a requested culture is matched
 * to an installed one, and how the choice is read from and written to the settings file. The
 * helpers lay out just enough of an engine to be recognised, namely a language folder and a
 * version file. That version matters twice, since it selects among several engines and also names
 * the folder of the settings file. The saving tests compare whole files byte by byte, so encoding,
 * line ends and unrelated lines are covered too.
 */
#include "EditorLanguages.h"

#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Builds a UTF-16 file's bytes: the byte-order mark, then each code unit with its low byte first,
// so "L" (0x004C) becomes 4C 00.
std::string Utf16Le(const std::wstring& text)
{
    std::string bytes = "\xFF\xFE";
    for (const wchar_t c : text)
    {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// The root is relative to the tree. Without the locres file the culture's folder exists but is
// empty, which must not count as an installed language.
void AddLanguage(const TempTree& tree, const std::wstring& root, const std::wstring& culture, bool withLocres = true)
{
    const std::wstring folder = root + L"\\Engine\\Content\\Localization\\Editor\\" + culture;
    if (withLocres)
    {
        tree.WriteFile(folder + L"\\Editor.locres", "locres");
    }
    else
    {
        tree.MakeDirectory(folder);
    }
}

// The version is the minor number as JSON text: "1" makes an engine 5.1. English is added so that
// the root also has a language.
void AddEngine(const TempTree& tree, const std::wstring& root, const char* version)
{
    AddLanguage(tree, root, L"en");
    tree.WriteFile(root + L"\\Engine\\Build\\Build.version",
                   std::string("{\"MajorVersion\": 5, \"MinorVersion\": ") + version + "}");
}
} // namespace

TEST(EditorLanguages, ListsInstalledLanguagesEnglishFirst)
{
    TempTree tree;
    // Created out of order, with English last, so that the order of the list cannot come from the
    // order of creation.
    for (const wchar_t* culture : {L"zh-Hans", L"pt-BR", L"de", L"en"})
    {
        AddLanguage(tree, L"Editor", culture);
    }
    // This folder has its locres file and fails by its name alone; the next is a valid culture
    // that lacks the file.
    AddLanguage(tree, L"Editor", L"not a locale!");
    AddLanguage(tree, L"Editor", L"fr", false);
    const std::vector<EditorLanguage> languages = ListEditorLanguages(tree.Path(L"Editor"), L"");
    std::wstring listed;
    for (const EditorLanguage& language : languages)
    {
        listed += language.culture + L"=" + language.displayName + L";";
    }
    // English comes first and the others follow in order, each named in its own language.
    EXPECT_EQ(listed, L"en=English;de=Deutsch;pt-BR=Portugu\u00EAs (Brasil);zh-Hans=\u7B80\u4F53\u4E2D\u6587;");

    // Without any language folder the list still offers English, so it is not empty.
    const std::vector<EditorLanguage> none = ListEditorLanguages(tree.MakeDirectory(L"Empty"), L"");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].culture, L"en");
    EXPECT_EQ(none[0].displayName, L"English");
}

TEST(EditorLanguages, LocatesTheEngineBesideOrBelowTheLauncher)
{
    TempTree tree;
    AddEngine(tree, L"One\\Launcher\\QuorvelEditor\\5.0", "0");
    EXPECT_EQ(LocateEngineRoot(tree.Path(L"One\\Launcher"), L""), tree.Path(L"One\\Launcher\\QuorvelEditor\\5.0"));
    // With no match, the folder the search started from is returned.
    EXPECT_EQ(LocateEngineRoot(tree.Path(L"One\\Launcher"), L"5.1"), tree.Path(L"One\\Launcher"))
        << "an engine of another version must not be taken";

    // Two candidate engines: neither is guessed, and the walk goes on to the parent.
    AddEngine(tree, L"Two\\Launcher\\QuorvelEditor\\5.0", "0");
    AddEngine(tree, L"Two\\Launcher\\QuorvelEditor\\5.1", "1");
    // At this point the parent has no engine either, so the search ends with the launcher's
    // folder. Once one is added to the parent, the same call finds it.
    EXPECT_EQ(LocateEngineRoot(tree.Path(L"Two\\Launcher"), L""), tree.Path(L"Two\\Launcher"));
    AddEngine(tree, L"Two", "1");
    EXPECT_EQ(LocateEngineRoot(tree.Path(L"Two\\Launcher"), L""), tree.Path(L"Two"));

    // A project file names the version to pick.
    tree.WriteFile(L"Two\\Launcher\\Game.uproject", "{ \"EngineAssociation\" : \"5.1\" }");
    // The version settles which of the two engines below the launcher is meant, and they are
    // reached before the parent's engine.
    EXPECT_EQ(LocateEngineRoot(tree.Path(L"Two\\Launcher"), L""), tree.Path(L"Two\\Launcher\\QuorvelEditor\\5.1"));
}

TEST(EditorLanguages, ProjectFilesWithLongRunsOfBlanksAreSearchedSafely)
{
    // A project file in a parent folder is read on the way up; long runs must not exhaust the stack.
    const struct
    {
        const char* name;
        std::string project;
        const wchar_t* engine;
    } cases[] = {
        {"20000 blanks after the key", "{\"EngineAssociation\":" + std::string(20000, ' ') + "\"5.1\"}", L"Top\\QuorvelEditor\\5.1"},
        {"blanks and line ends on both sides", "{\"EngineAssociation\"" + std::string(30000, '\n') + ":\r\n\t" + std::string(30000, ' ') + "\"5.0\"}",
         L"Top\\QuorvelEditor\\5.0"},
        {"a version out of range", "{\"EngineAssociation\":" + std::string(20000, ' ') + "\"5.9\"}", L"Top\\Launcher"},
        {"digits instead of a version", "{\"EngineAssociation\": " + std::string(200000, '5') + "}", L"Top\\Launcher"},
    };
    for (const auto& testCase : cases)
    {
        // Both engines are present in each case, so without a usable version in the project file
        // neither can be picked. The last two cases therefore end at the launcher's folder: 5.9 is
        // not installed, and the bare digits are not a quoted version.
        TempTree tree;
        AddEngine(tree, L"Top\\QuorvelEditor\\5.0", "0");
        AddEngine(tree, L"Top\\QuorvelEditor\\5.1", "1");
        tree.WriteFile(L"Top\\Game.uproject", testCase.project);
        tree.MakeDirectory(L"Top\\Launcher");
        EXPECT_EQ(LocateEngineRoot(tree.Path(L"Top\\Launcher"), L""), tree.Path(testCase.engine)) << testCase.name;
    }
}

TEST(EditorLanguages, ReadsTheSavedLanguage)
{
    // Language wins over Culture wherever it stands, and Culture counts when Language is empty.
    // The section's name is matched without regard to case, blanks and quotation marks around a
    // value are dropped, and a line starting with a semicolon is skipped. One invalid UTF-8 byte
    // makes the whole file give no language, even though "es" precedes it.
    const struct
    {
        const char* name;
        std::string content;
        const wchar_t* expected;
    } cases[] = {
        {"culture when language is empty", "[Internationalization]\nLanguage=\nCulture=ja\n", L"ja"},
        {"language wins", "[internationalization]\r\nCulture=ja\r\nLanguage = ko \r\n", L"ko"},
        {"keys outside the section", "[Other]\nLanguage=ko\n[Internationalization]\n", L""},
        {"quoted value", "[Internationalization]\nLanguage=\"zh-Hans\"\n", L"zh-Hans"},
        {"later line wins", "[Internationalization]\nLanguage=ko\n;Language=ja\nLanguage=es\n", L"es"},
        {"utf-8 byte-order mark", "\xEF\xBB\xBF[Internationalization]\nLanguage=es\n", L"es"},
        {"invalid utf-8", "[Internationalization]\nLanguage=es\xFF\n", L""},
    };
    for (const auto& testCase : cases)
    {
        TempTree tree;
        EXPECT_EQ(ReadEditorLanguage(tree.WriteFile(L"EditorSettings.ini", testCase.content)), testCase.expected)
            << testCase.name;
    }
    TempTree tree;
    // The byte-order mark tells the reader that the file is UTF-16.
    EXPECT_EQ(ReadEditorLanguage(tree.WriteFile(L"Wide.ini", Utf16Le(L"[Internationalization]\r\nLanguage=ko\r\n"))), L"ko");
    // A missing file and an empty path both mean that no language has been chosen; neither is an
    // error.
    EXPECT_EQ(ReadEditorLanguage(tree.Path(L"Missing.ini")), L"");
    EXPECT_EQ(ReadEditorLanguage(L""), L"");
}

TEST(EditorLanguages, NormalisesRequestedCultures)
{
    const std::vector<EditorLanguage> withChinese = {{L"en", L""}, {L"pt-BR", L""}, {L"zh-Hans", L""}};
    const std::vector<EditorLanguage> withFrench = {{L"en", L""}, {L"fr", L""}, {L"zh", L""}};
    // Underscores count as hyphens and case is ignored, but the installed spelling is returned:
    // "pt_br" gives "pt-BR". Where zh-Hans is installed, zh, zh-CN and zh-SG lead to it, while
    // zh-TW and zh-Hant fall back to English and not to the other script. Where plain zh is
    // installed, zh-TW and zh-CN lose their region and match it.
    const struct
    {
        const std::vector<EditorLanguage>* list;
        const wchar_t* requested;
        const wchar_t* expected;
    } cases[] = {
        {&withChinese, L"zh_CN", L"zh-Hans"},   {&withChinese, L"zh-SG", L"zh-Hans"},
        {&withChinese, L"zh-Hans-CN", L"zh-Hans"}, {&withChinese, L"ZH", L"zh-Hans"},
        {&withChinese, L"zh-TW", L"en"},        {&withChinese, L"zh-Hant", L"en"},
        {&withChinese, L"zh-hans", L"zh-Hans"}, {&withChinese, L"pt_br", L"pt-BR"},
        {&withChinese, L"", L"en"},             {&withFrench, L"fr-FR", L"fr"},
        {&withFrench, L"zh-TW", L"zh"},         {&withFrench, L"zh-CN", L"zh"},
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(NormalizeCulture(*testCase.list, testCase.requested), testCase.expected)
            << Utf16ToUtf8(testCase.requested);
    }
}

TEST(EditorLanguages, RewritesOnlyTheLanguageKeys)
{
    // Line ends become CRLF throughout, and a missing one at the end is added. In the first case
    // Culture comes first, so its line becomes Language=ko followed by an empty Culture, and the
    // old Language line further down is removed. A section that lacks the keys gets them after its
    // last line, and a missing section is appended after a blank line.
    const struct
    {
        const char* name;
        std::string before;
        const char* culture;
        std::string after;
    } cases[] = {
        {"first key replaced, second removed, bom dropped",
         "\xEF\xBB\xBF[A]\nx=1\n[Internationalization]\r\nCulture=ja\r\nFoo=bar\r\nLanguage=en\r\n\r\n; note\r\n[B]\r\ny=2",
         "ko", "[A]\r\nx=1\r\n[Internationalization]\r\nLanguage=ko\r\nCulture=\r\nFoo=bar\r\n\r\n; note\r\n[B]\r\ny=2\r\n"},
        {"section without keys at the end", "[Internationalization]\r\nOther=1\r\n", "ko",
         "[Internationalization]\r\nOther=1\r\nLanguage=ko\r\nCulture=\r\n"},
        {"section without keys before another", "[Internationalization]\nOther=1\n[B]\n", "ko",
         "[Internationalization]\r\nOther=1\r\nLanguage=ko\r\nCulture=\r\n[B]\r\n"},
        {"blanks inside the brackets name another section", "[ Internationalization ]\nLanguage=en\n", "ko",
         "[ Internationalization ]\r\nLanguage=en\r\n\r\n[Internationalization]\r\nLanguage=ko\r\nCulture=\r\n"},
        {"no section", "[A]\r\nx=1", "zh-Hans", "[A]\r\nx=1\r\n\r\n[Internationalization]\r\nLanguage=zh-Hans\r\nCulture=\r\n"},
        {"empty culture clears the choice", "[Internationalization]\nLanguage=ko\n", "", "[Internationalization]\r\nLanguage=\r\nCulture=\r\n"},
    };
    for (const auto& testCase : cases)
    {
        TempTree tree;
        const std::wstring path = tree.WriteFile(L"EditorSettings.ini", testCase.before);
        ASSERT_TRUE(SaveEditorLanguage(path, Utf8ToUtf16(testCase.culture))) << testCase.name;
        EXPECT_EQ(ReadWholeFile(path), testCase.after) << testCase.name;
        // The temporary file, named with the process id, must not remain beside the settings after
        // a save.
        EXPECT_FALSE(IsExistingFile(path + L".quorvel-" + std::to_wstring(GetCurrentProcessId()) + L".tmp"));
    }
}

TEST(EditorLanguages, KeepsUtf16AndCreatesMissingFiles)
{
    TempTree tree;
    const std::wstring wide = tree.WriteFile(L"Wide.ini", Utf16Le(L"[Internationalization]\r\nLanguage=en\r\n"));
    ASSERT_TRUE(SaveEditorLanguage(wide, L"ja"));
    // The file keeps its encoding and byte-order mark; a change to UTF-8 would show in the
    // comparison.
    EXPECT_EQ(ReadWholeFile(wide), Utf16Le(L"[Internationalization]\r\nLanguage=ja\r\nCulture=\r\n"));
    EXPECT_EQ(ReadEditorLanguage(wide), L"ja");

    // None of these folders exist yet, so saving has to create them all.
    const std::wstring created = tree.Path(L"New\\Saved\\Config\\WindowsEditor\\EditorSettings.ini");
    ASSERT_TRUE(SaveEditorLanguage(created, L"ko"));
    // The leading blank line is the one that goes before any appended section, here with nothing
    // above it.
    EXPECT_EQ(ReadWholeFile(created), "\r\n[Internationalization]\r\nLanguage=ko\r\nCulture=\r\n");
}

TEST(EditorLanguages, RefusesToSaveWhatItCannotRewriteSafely)
{
    // In each case the save must fail and leave the file exactly as it was. An existing empty file
    // is refused, although a missing one is created. The large file is one byte over 2 * 1024 *
    // 1024 and consists of a single comment line, so nothing but its size stands in the way.
    const struct
    {
        const char* name;
        std::string before;
        const wchar_t* culture;
    } cases[] = {
        {"invalid culture", "[Internationalization]\nLanguage=en\n", L"not a culture"},
        {"existing empty file", "", L"ko"},
        {"invalid utf-8", "[Internationalization]\nLanguage=\xFF\n", L"ko"},
        {"only a byte-order mark", "\xEF\xBB\xBF", L"ko"},
        {"over two megabytes", std::string(2 * 1024 * 1024 + 1, ';'), L"ko"},
        // A UTF-16 file must be whole code units; its last byte would otherwise be lost.
        {"utf-16 of odd length", Utf16Le(L"[Internationalization]\r\nLanguage=en\r\n; note") + "x", L"ko"},
        {"utf-16 byte-order mark and one byte", "\xFF\xFE" "a", L"ko"},
    };
    for (const auto& testCase : cases)
    {
        TempTree tree;
        const std::wstring path = tree.WriteFile(L"EditorSettings.ini", testCase.before);
        EXPECT_FALSE(SaveEditorLanguage(path, testCase.culture)) << testCase.name;
        EXPECT_EQ(ReadWholeFile(path), testCase.before) << testCase.name;
    }
    EXPECT_FALSE(SaveEditorLanguage(L"", L"ko"));
}

TEST(EditorLanguages, SettingsPathFollowsTheInstalledEngineVersion)
{
    TempTree tree;
    AddEngine(tree, L"Editor", "0");
    // Major 5 and minor 0 from the version file give the folder "5.0".
    EXPECT_EQ(GetEditorSettingsPath(tree.Path(L"Editor"), L""),
              GetLocalAppDataFolder() + L"\\UnrealEngine\\5.0\\Saved\\Config\\WindowsEditor\\EditorSettings.ini");
    // No path is given when the engine found is not the version asked for, or when there is no
    // engine, so the settings of another version are not touched.
    EXPECT_EQ(GetEditorSettingsPath(tree.Path(L"Editor"), L"5.9"), L"");
    EXPECT_EQ(GetEditorSettingsPath(tree.MakeDirectory(L"NoEngine"), L""), L"");
}
