// Runs the built QuorvelEditor.exe as its callers do and checks its silent modes.
#include "LauncherMain.h"
#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

namespace
{
std::wstring LauncherCommand(const std::wstring& arguments)
{
    return L"\"" + BuiltProgramPath(L"QuorvelEditor.exe") + L"\" " + arguments;
}

struct HeldEvent
{
    HANDLE value;
    explicit HeldEvent(const wchar_t* name) : value(CreateEventW(nullptr, TRUE, FALSE, name)) {}
    ~HeldEvent() { CloseHandle(value); }
};

// A launcher that showed a box would never end on its own; 20 s is far beyond a silent run.
constexpr DWORD SilentRunLimitMs = 20000;
} // namespace

TEST(LauncherProgram, InstanceCheckPassesAndReleasesItsEventAtOnce)
{
    EXPECT_EQ(RunProgram(LauncherCommand(L"-QuorvelInstanceCheck"), SilentRunLimitMs), 0);
    const HANDLE left = OpenEventW(SYNCHRONIZE, FALSE, LauncherEventName);
    EXPECT_EQ(left, nullptr) << "the instance check kept its event";
    if (left != nullptr)
    {
        CloseHandle(left);
    }
    // A second check right after the first passes as well.
    EXPECT_EQ(RunProgram(LauncherCommand(L"-QuorvelInstanceCheck"), SilentRunLimitMs), 0);
}

TEST(LauncherProgram, InstanceCheckRefusesSilentlyWhileAnEventIsHeld)
{
    for (const wchar_t* name : {LauncherEventName, EditorEventName})
    {
        HeldEvent held(name);
        ASSERT_NE(held.value, nullptr);
        EXPECT_EQ(RunProgram(LauncherCommand(L"-QuorvelInstanceCheck"), SilentRunLimitMs), 9)
            << "while holding " << std::string(name, name + wcslen(name));
    }
}

TEST(LauncherProgram, EmptyHostContextReportIsExact)
{
    TempTree tree;
    const std::wstring report = tree.Path(L"report.json");
    tree.WriteFile(L"report.json", "old content that must disappear");
    EXPECT_EQ(RunProgram(LauncherCommand(L"-QuorvelEmptyHost -sdk=C:\\Games\\G\\G.qvsdk -QuorvelResolveHostContext "
                                         L"\"-QuorvelHostContextReport=" + report + L"\""),
                         SilentRunLimitMs),
              0);
    EXPECT_EQ(ReadWholeFile(report), R"({"game":"","sdk":"","environment":""})");
}

TEST(LauncherProgram, HostContextReportWithoutWritablePathEndsWithThree)
{
    TempTree tree;
    const struct
    {
        const char* name;
        std::wstring arguments;
    } cases[] = {
        {"no report path", L"-QuorvelEmptyHost -QuorvelResolveHostContext"},
        {"missing folder", L"-QuorvelEmptyHost -QuorvelResolveHostContext \"-QuorvelHostContextReport=" +
                               tree.Path(L"missing\\report.json") + L"\""},
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(RunProgram(LauncherCommand(testCase.arguments), SilentRunLimitMs), 3) << testCase.name;
    }
}

TEST(LauncherProgram, HostileVersionFileDoesNotEndTheInstanceCheck)
{
    // The engine version is read before the command line; a long run of blanks in the version
    // file must neither crash the launcher nor let the check pass while another launcher runs.
    TempTree tree;
    const std::wstring launcher = tree.Path(L"Editor\\QuorvelEditor.exe");
    tree.MakeDirectory(L"Editor");
    ASSERT_TRUE(CopyFileW(BuiltProgramPath(L"QuorvelEditor.exe").c_str(), launcher.c_str(), FALSE));
    tree.WriteFile(L"Editor\\Engine\\Content\\Localization\\Editor\\en\\Editor.locres", "locres");
    tree.WriteFile(L"Editor\\Engine\\Build\\Build.version", "{\"MajorVersion\":" + std::string(7000, ' ') + "5,\"MinorVersion\":0}");

    HeldEvent held(LauncherEventName);
    ASSERT_NE(held.value, nullptr);
    EXPECT_EQ(RunProgram(L"\"" + launcher + L"\" -QuorvelInstanceCheck", SilentRunLimitMs), 9);
}

TEST(LauncherProgram, StartupPreviewShowsTheWindowAndReportsIt)
{
    // How far the window got in the preview's time depends on the machine; what it reports of its
    // size, language and texts does not.
    TempTree tree;
    const struct
    {
        const char* name;
        std::wstring switches;
        const char* expected;
    } cases[] = {
        {"192 dpi", L"-QuorvelStartupPreviewDpi=192", "\"dpi\":192,\"language\":\"en\",\"editorCulture\":\"\",\"width\":1440,\"height\":740,"},
        {"no background, a DPI out of range", L"-QuorvelStartupPreviewNoBackground -QuorvelStartupPreviewDpi=120",
         "\"dpi\":96,\"language\":\"en\",\"editorCulture\":\"\",\"width\":720,\"height\":370,\"backgroundLoaded\":false,"},
    };
    for (const auto& testCase : cases)
    {
        const std::wstring report = tree.Path(L"startup.json");
        EXPECT_EQ(RunProgram(LauncherCommand(L"-QuorvelStartupPreview -QuorvelStartupPreviewMs=250 -QuorvelStartupPhase=Loading " +
                                             testCase.switches + L" \"-QuorvelStartupReport=" + report + L"\""),
                             SilentRunLimitMs),
                  0)
            << testCase.name;
        const std::string text = ReadWholeFile(report);
        EXPECT_NE(text.find(testCase.expected), std::string::npos) << testCase.name << ": " << text;
        EXPECT_NE(text.find("\"phase\":\"Loading\",\"observedPhases\":[\"Loading\"],\"cacheStatus\":\"\",\"cacheHit\":null,"
                            "\"cacheVerified\":false}"),
                  std::string::npos)
            << testCase.name << ": " << text;
    }
}
