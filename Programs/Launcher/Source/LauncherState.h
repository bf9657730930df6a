// The launcher's one state record per run; every part of the launcher works on it by reference.
#pragma once

#include "EditorLanguages.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct LauncherState
{
    std::wstring editorRoot;
    std::wstring sdkArgument;
    std::wstring sdkFile;
    std::wstring modFile;
    std::wstring modId;
    std::wstring modProject;
    std::vector<std::wstring> passThroughArgs;
    std::wstring gameDirectory;
    std::wstring targetProject;
    PROCESS_INFORMATION editorProcess{};
    bool childStarted = false;
    std::uint32_t dpi = 96;
    // The picker's window, where background results are posted, and its busy flag (UI thread only).
    HWND pickerWindow = nullptr;
    bool busy = false;
    bool pickerPreview = false;
    bool pickerPreviewHidden = false;
    std::vector<EditorLanguage> languages;
    std::wstring culture;
    std::atomic<bool> cancelRequested{false};
    std::thread worker;
    std::wstring editorSettingsPath;
    std::wstring pickerFixturePath;
    std::wstring pickerReportPath;
    std::wstring pickerSnapshotPath;
    std::wstring startupReportPath;
    std::uint64_t pickerPreviewMs = 0;
    std::uint64_t startTicks = 0;

    LauncherState() = default;
    LauncherState(const LauncherState&) = delete;
    LauncherState& operator=(const LauncherState&) = delete;
    ~LauncherState()
    {
        // A background operation still running must finish before its state goes away.
        if (worker.joinable())
        {
            worker.join();
        }
    }
};
