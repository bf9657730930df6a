// The launcher's entry: command line, host context, the wait for a closing editor, the
// single-instance rule and the one mode a run performs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct LauncherState;

inline constexpr const wchar_t* LauncherEventName = L"Local\\Quorvel.AuthorLauncher.Interactive";
inline constexpr const wchar_t* EditorEventName = L"Local\\Quorvel.AuthorEditor.Interactive";

namespace LauncherExitCodes
{
inline constexpr int Success = 0;
inline constexpr int CommandLine = 1;
inline constexpr int EditorMissing = 2;
inline constexpr int HostOrChoice = 3;
inline constexpr int SdkCheckFailed = 4;
inline constexpr int DirectLaunchFailed = 6;
inline constexpr int NonAsciiInstallPath = 8;
inline constexpr int AlreadyRunning = 9;
} // namespace LauncherExitCodes

namespace LauncherTexts
{
inline constexpr const wchar_t* ErrorTitleEnglish = L"Quorvel launch error";
inline constexpr const wchar_t* ProjectRefusedEnglish =
    L"QV4300: Select a .qvsdk file. UE project SDK loading has been removed.";
inline constexpr const wchar_t* ProjectRefusedChinese = L"QV4300: 请选择 .qvsdk 文件。已不再支持从 UE 工程加载 SDK。";
inline constexpr const wchar_t* ErrorTitleChinese = L"Quorvel 启动错误";
inline constexpr const wchar_t* InvalidHostConfig = L"Invalid local QuorvelUpdate.config.json";
inline constexpr const wchar_t* StillClosingEnglish =
    L"The previous editing session is still closing. Finish saving and close it before retrying.";
inline constexpr const wchar_t* AlreadyOpenEnglish =
    L"QV1830: A Mod editor is already open. Close it before opening another.";
inline constexpr const wchar_t* EditorMissingEnglish = L"The official Unreal Editor was not found in this Quorvel package.";
inline constexpr const wchar_t* NonAsciiPathEnglish = L"Install the Quorvel Editor in a path that uses ASCII characters only.";
} // namespace LauncherTexts

// Options that the entry keeps for itself rather than in the state record.
struct LauncherOptions
{
    std::wstring gameDirectoryArgument;
    bool emptyHost = false;
    bool resolveHostContext = false;
    bool silent = false;
    bool instanceCheck = false;
    bool startupPreview = false;
    bool startupPreviewNoBackground = false;
    bool startupPreviewChinese = false;
    std::uint32_t startupPreviewDpi = 96;
    std::uint64_t startupPreviewMs = 3000;
    std::wstring hostContextReportPath;
    std::wstring startupReportPath;
    std::wstring startupPhase;
    DWORD waitForEditorPid = 0;
};

// Applies the switch table to the arguments after the program name. Returns false when an engine
// project argument ended the run (exit code 3).
bool ParseLauncherArguments(const std::vector<std::wstring>& arguments, LauncherState& state, LauncherOptions& options);

// The whole run for a given command line and editor root; returns the exit code.
int RunLauncher(const std::wstring& commandLine, const std::wstring& editorRoot);
// The program's entry: reads its own command line and the directory of its program file.
int LauncherMain();

int ShowLaunchError(const std::wstring& message, bool silent, int code);
DWORD FindParentEditor(const std::wstring& editorRoot);
std::wstring GetModuleDirectory();
