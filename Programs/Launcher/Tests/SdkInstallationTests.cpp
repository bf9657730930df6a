/*
 * Checks how an SDK file is found and validated, when a tool path resolves, and how the engine
 * version is read, all against real files in throwaway folders. The table cases each work on files
 * of their own, in a fresh tree or a numbered subfolder, so one case cannot influence the next.
 * "Not found" is an empty string in these functions, which lets the checks compare whole results
 * instead of a separate success flag. Only the choice validation also returns a bool and a
 * message, and its output strings are checked after both success and failure.
 */
#include "SdkInstallation.h"

#include "LauncherJson.h"
#include "LauncherTestSupport.h"
#include "LauncherUiLanguage.h"

#include <gtest/gtest.h>

TEST(SdkInstallation, FindsTheSdkByItsPreferredNames)
{
    TempTree tree;
    const struct
    {
        const char* name;
        std::vector<std::wstring> files;
        const wchar_t* expected;
    } cases[] = {
        {"own name before the common name", {L"G.qvsdk", L"QuorvelSDK.qvsdk", L"Other.qvsdk"}, L"G.qvsdk"},
        {"common name before another", {L"QuorvelSDK.qvsdk", L"Other.qvsdk"}, L"QuorvelSDK.qvsdk"},
        {"the one other file", {L"Other.QVSDK", L"readme.txt"}, L"Other.QVSDK"},
        {"two other files", {L"A.qvsdk", L"B.qvsdk"}, L""},
        {"a folder named like an SDK", {L"Folder.qvsdk\\inner.txt"}, L""},
        {"nothing", {L"readme.txt"}, L""},
    };
    int index = 0;
    for (const auto& testCase : cases)
    {
        // Each case's folder is called G because the first preferred name is the folder's own: in
        // Case1\G the file G.qvsdk wins over QuorvelSDK.qvsdk. The number keeps the cases apart
        // within the one tree.
        const std::wstring game = L"Case" + std::to_wstring(++index) + L"\\G";
        for (const std::wstring& file : testCase.files)
        {
            // WriteFile creates parent folders, so "Folder.qvsdk\inner.txt" leaves a directory
            // with the SDK extension, which must not count as an SDK file.
            tree.WriteFile(game + L"\\" + file, "sdk");
        }
        // An empty expectation has to stay empty. Run through Path it would become the game folder
        // with a trailing backslash and never match "not found".
        const std::wstring expected = *testCase.expected == 0 ? L"" : tree.Path(game + L"\\" + testCase.expected);
        EXPECT_EQ(FindSdkFile(tree.Path(game), L""), expected) << testCase.name;
    }
}

// An explicit path is final: when it is unusable the result is empty, even though G.qvsdk in the
// directory would have been found without it.
TEST(SdkInstallation, ExplicitSdkPathIgnoresTheDirectory)
{
    TempTree tree;
    tree.WriteFile(L"G\\G.qvsdk", "sdk");
    const std::wstring chosen = tree.WriteFile(L"Far\\Away\\Chosen.qvsdk", "sdk");
    tree.WriteFile(L"Far\\notes.txt", "text");
    // The path goes through "G\..", yet the result must equal the plain path that WriteFile
    // returned, so the lookup has to normalise what it was given.
    EXPECT_EQ(FindSdkFile(tree.Path(L"G"), tree.Path(L"G\\..\\Far\\Away\\Chosen.qvsdk")), chosen);
    EXPECT_EQ(FindSdkFile(tree.Path(L"G"), tree.Path(L"Far\\notes.txt")), L"");
    EXPECT_EQ(FindSdkFile(tree.Path(L"G"), tree.Path(L"Far\\Missing.qvsdk")), L"");
    EXPECT_EQ(FindSdkFile(L"", L""), L"");
}

TEST(SdkInstallation, ValidateSdkChoiceGivesTheFullPairOrTheMessage)
{
    // The failure message is compared with its English text, so the language is fixed before any
    // call that can produce one.
    SetUiLanguageFromCulture(L"en");
    TempTree tree;
    const std::wstring sdk = tree.WriteFile(L"G\\G.qvsdk", "sdk");
    std::wstring game;
    std::wstring file;
    std::wstring message;
    // The folder is passed with a trailing backslash and must come back without it. ASSERT stops
    // here on failure, because the checks below read the outputs of this call.
    ASSERT_TRUE(ValidateSdkChoice(tree.Path(L"G\\"), L"", game, file, message));
    EXPECT_EQ(game, tree.Path(L"G"));
    EXPECT_EQ(file, sdk);
    EXPECT_EQ(message, L"");

    // The output strings still hold the results of the successful call, so the empty game path
    // below shows that a failure clears it rather than leaving the old value.
    EXPECT_FALSE(ValidateSdkChoice(L"", L"", game, file, message));
    EXPECT_EQ(message, SdkNotFoundMessageEnglish);
    EXPECT_EQ(game, L"");
}

TEST(SdkInstallation, ResolvesTheToolOnlyForACompleteInstallation)
{
    // Each case changes at most one file of a complete installation, so a refusal can be traced to
    // that file. The layout over its cap is the valid text followed by 65536 blanks: it would
    // still parse, so its size is the reason to refuse it.
    const struct
    {
        const char* name;
        // Relative to the installation root. Empty means the installation stays as it was made;
        // otherwise the file is deleted or overwritten, depending on the remove flag.
        std::wstring file;
        std::string content;
        bool remove;
        bool resolves;
    } cases[] = {
        {"complete", L"", "", false, true},
        {"modules in another order", L"Engine\\Quorvel\\AuthoringLayout.json",
         R"({"schemaVersion":1,"layout":"builtin","resourceRoot":"Engine/Quorvel","modules":["QuorvelUI","QuorvelRuntime","QuorvelBridge","QuorvelAuthoring"]})",
         false, false},
        {"a fifth module", L"Engine\\Quorvel\\AuthoringLayout.json",
         R"({"schemaVersion":1,"layout":"builtin","resourceRoot":"Engine/Quorvel","modules":["QuorvelRuntime","QuorvelUI","QuorvelBridge","QuorvelAuthoring","X"]})",
         false, false},
        {"layout in other letter case", L"Engine\\Quorvel\\AuthoringLayout.json",
         R"({"schemaVersion":1,"layout":"Builtin","resourceRoot":"Engine/Quorvel","modules":["QuorvelRuntime","QuorvelUI","QuorvelBridge","QuorvelAuthoring"]})",
         false, false},
        {"layout that does not parse", L"Engine\\Quorvel\\AuthoringLayout.json", "{\"schemaVersion\":1,", false, false},
        {"layout over its cap", L"Engine\\Quorvel\\AuthoringLayout.json", std::string(BuiltinLayoutJson) + std::string(65536, ' '),
         false, false},
        {"empty build id", L"Engine\\Binaries\\Win64\\UnrealEditor.modules",
         R"({"BuildId":"","Modules":{"QuorvelRuntime":"UnrealEditor-QuorvelRuntime.dll","QuorvelUI":"UnrealEditor-QuorvelUI.dll","QuorvelBridge":"UnrealEditor-QuorvelBridge.dll","QuorvelAuthoring":"UnrealEditor-QuorvelAuthoring.dll"}})",
         false, false},
        {"module file name with a backslash", L"Engine\\Binaries\\Win64\\UnrealEditor.modules",
         R"({"BuildId":"b","Modules":{"QuorvelRuntime":"UnrealEditor-QuorvelRuntime.dll","QuorvelUI":"sub\\UnrealEditor-QuorvelUI.dll","QuorvelBridge":"UnrealEditor-QuorvelBridge.dll","QuorvelAuthoring":"UnrealEditor-QuorvelAuthoring.dll"}})",
         false, false},
        {"missing module file", L"Engine\\Binaries\\Win64\\UnrealEditor-QuorvelBridge.dll", "", true, false},
        {"missing authoring template", L"Engine\\Quorvel\\Resources\\AuthoringTemplate\\QuorvelSDK.uproject", "", true, false},
    };
    for (const auto& testCase : cases)
    {
        TempTree tree;
        MakeBuiltinInstallation(tree, L"");
        if (testCase.remove)
        {
            DeleteFileW(tree.Path(testCase.file).c_str());
        }
        else if (!testCase.file.empty())
        {
            tree.WriteFile(testCase.file, testCase.content);
        }
        // MakeBuiltinInstallation writes no QuorvelTool.exe, so the complete case shows that the
        // path is returned without the tool itself having to exist.
        const std::wstring expected =
            testCase.resolves ? tree.Path(L"Engine\\Quorvel\\Tools\\QuorvelTool\\QuorvelTool.exe") : L"";
        EXPECT_EQ(ResolveToolPath(tree.Root()), expected) << testCase.name;
    }

    // A tree with no engine files at all gives the plugin path, whereas a damaged installation
    // above gives an empty one. The two situations must stay distinct.
    TempTree development;
    EXPECT_EQ(ResolveToolPath(development.Root()),
              development.Path(L"Plugins\\Quorvel\\Tools\\QuorvelTool\\QuorvelTool.exe"));
}

TEST(SdkInstallation, ReadsTheEngineVersionFromTheFirstCompleteFile)
{
    // Both numbers must come from the same file: a first file with only a major 5 is dropped, and
    // the second file's 5 and 1 give "5.1". Digits are kept as text, so "05" and "01" give "05.01"
    // and 50000 digits cannot overflow. The file with a megabyte of blanks before the colon is
    // 1048576 - 64 + 38 = 1048550 bytes, just under 1 MiB, and must still be read.
    const struct
    {
        const char* name;
        // An empty text here or in the next field means that the file is not written at all.
        std::string editorVersion;
        std::string buildVersion;
        std::wstring expected;
    } cases[] = {
        {"editor version file", "{\"MajorVersion\": 5, \"MinorVersion\" :\t0, \"PatchVersion\": 3}", "", L"5.0"},
        {"leading zeros kept", "{\"MajorVersion\":05,\"MinorVersion\":01}", "", L"05.01"},
        {"minor missing falls back", "{\"MajorVersion\": 5}", "{\"MajorVersion\": 5, \"MinorVersion\": 1}", L"5.1"},
        {"oversized file skipped", "{\"MajorVersion\": 5, \"MinorVersion\": 2}" + std::string(1024 * 1024, ' '),
         "{\"MajorVersion\": 5, \"MinorVersion\": 0}", L"5.0"},
        {"no numbers anywhere", "{\"MajorVersion\": \"5\"}", "garbage", L""},
        // Long runs must not exhaust the stack (the file may hold up to 1 MiB).
        {"7000 blanks after the key", "{\"MajorVersion\":" + std::string(7000, ' ') + "5,\"MinorVersion\":\r\n\t" +
                                          std::string(7000, '\n') + "0}", "", L"5.0"},
        {"a megabyte of blanks before the colon", "{\"MajorVersion\"" + std::string(1024 * 1024 - 64, ' ') + ": 5, \"MinorVersion\": 0}",
         "", L"5.0"},
        {"50000 digits", "{\"MajorVersion\":" + std::string(50000, '7') + ",\"MinorVersion\":0}", "",
         std::wstring(50000, L'7') + L".0"},
        {"blanks that lead to no value fall back", "{\"MajorVersion\":" + std::string(20000, ' ') + "x,\"MinorVersion\":1}",
         "{\"MajorVersion\": 5, \"MinorVersion\": 3}", L"5.3"},
        {"a later key with a value counts", "\"MajorVersion\" x \"MajorVersion\":\f\v4 \"MinorVersion\"\t:\t27", "", L"4.27"},
    };
    for (const auto& testCase : cases)
    {
        TempTree tree;
        if (!testCase.editorVersion.empty())
        {
            tree.WriteFile(L"Engine\\Binaries\\Win64\\UnrealEditor.version", testCase.editorVersion);
        }
        if (!testCase.buildVersion.empty())
        {
            tree.WriteFile(L"Engine\\Build\\Build.version", testCase.buildVersion);
        }
        // A plain bool check keeps a failure from printing both strings, one of which is over
        // 50000 characters long.
        EXPECT_TRUE(ReadEngineVersion(tree.Root()) == testCase.expected) << testCase.name;
    }
}
