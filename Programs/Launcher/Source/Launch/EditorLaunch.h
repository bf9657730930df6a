// Turns a chosen SDK file and Mod into a running engine editor: the tool prepares the workspaces,
// the launcher starts the editor on them and follows its start-up on the startup window.
#pragma once

#include "EditorLanguages.h"

#include <windows.h>

#include <cstdint>

#include <string>
#include <vector>

struct LauncherState;
struct WorkResult;

// True when the editor was started and its main window appeared (or the watch was skipped); the
// state's editorProcess then holds open handles that the caller closes through
// WaitForStartedEditor. Otherwise false with the text to show and no editor process left.
bool PrepareAndLaunchEditor(LauncherState& state, std::wstring& message);
// The picker's Start editing work item.
WorkResult StartEditingWork(LauncherState& state);
// Waits for the started editor without a time limit, closes its handles and returns its exit code;
// 1 when the wait fails or the code cannot be read (a process that may still run has no exit code).
int WaitForStartedEditor(PROCESS_INFORMATION& editor);

// The three lines the tool writes into the selection file.
struct PreparedSelection
{
    std::wstring modProject;
    std::wstring sdkProject;
    std::wstring modId;
};
// Reads and checks the selection file; false when it does not hold exactly what the launcher needs.
bool ReadPreparedSelection(const std::wstring& path, const std::wstring& expectedModId, PreparedSelection& selection);

struct PrepareCommandFiles
{
    std::wstring selectionFile;
    std::wstring progressFile;
    std::wstring timingReport;
};
std::wstring BuildPrepareArguments(const LauncherState& state, const PrepareCommandFiles& files);

// The culture the editor is given: the run's, else the editor's saved one, else "en", overridden
// by the last "-culture=" or "-language=" pass-through argument, mapped onto the installed ones.
std::wstring ChooseEditorCulture(const LauncherState& state, const std::wstring& settingsCulture,
                                 const std::vector<EditorLanguage>& languages);

struct EditorCommandInputs
{
    std::wstring culture;
    // The launcher's own log file (element 9); empty when a pass-through "-ABSLOG=" names one or
    // the log folder cannot be made.
    std::wstring ownLogFile;
};
// Elements 1 to 10 of the editor's command line.
std::wstring BuildEditorCommandLine(const LauncherState& state, const EditorCommandInputs& inputs);
// The "-ABSLOG=" pass-through argument's full path (the last one wins), or empty.
std::wstring PassThroughLogFile(const LauncherState& state);
// Elements 11 and 12 for a set-up cache folder of this engine version.
void AppendDerivedDataCacheArguments(std::wstring& commandLine, const std::wstring& cacheFolder,
                                     const std::wstring& engineVersion);

namespace EditorLaunchTexts
{
inline constexpr const wchar_t* EditorProgram = L"Engine\\Binaries\\Win64\\UnrealEditor.exe";
inline constexpr std::uint32_t MinSelectionBytes = 21;
inline constexpr std::uint32_t SelectionReadBytes = 4096;
inline constexpr std::uint32_t ReceiptCap = 1024 * 1024;
inline constexpr const wchar_t* EditorMissingEnglish = L"The official Unreal Editor was not found in this Quorvel package.";
inline constexpr const wchar_t* CheckingEnglish = L"Checking the SDK and preparing the Mod workspace\u2026";
inline constexpr const wchar_t* NoSdkEnglish = L"Direct editing requires a matching .qvsdk file.";
inline constexpr const wchar_t* ToolMissingEnglish =
    L"QV4210: QuorvelTool.exe is missing. Repair the complete Mod Editor installation.";
inline constexpr const wchar_t* NoSelectionFileEnglish = L"Could not create a temporary Mod selection file.";
inline constexpr const wchar_t* WorkspaceCheckFailedEnglish =
    L"Mod workspace check failed. This Mod may not publish editable source, or its game/SDK Contract does not match. "
    L"Run QuorvelTool.exe prepare for details.";
inline constexpr const wchar_t* CancelledEnglish = L"Editor launch cancelled.";
inline constexpr const wchar_t* NotStartedEnglish = L"The official Unreal Editor could not be started.";
inline constexpr const wchar_t* StartupFailedEnglish = L"Editor startup failed (exit code ";
inline constexpr const wchar_t* StartupFailedTailEnglish = L"). Check the startup log in Saved/Logs.";
inline constexpr const wchar_t* WaitFailedEnglish = L"Could not wait for the Unreal Editor (Windows error ";
} // namespace EditorLaunchTexts
