// The launcher's one state record per run; every part of the launcher works on it by reference.
#pragma once

#include "EditorLanguages.h"
#include "Picker/ModEntry.h"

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
    // The picker's controls and what it shows; only its UI thread touches them.
    HWND gameFolderEdit = nullptr;
    HWND statusLabel = nullptr;
    HWND startButton = nullptr;
    HWND sdkFileEdit = nullptr;
    HWND searchEdit = nullptr;
    HWND modList = nullptr;
    HWND languageCombo = nullptr;
    HWND tooltip = nullptr;
    std::vector<HWND> actionButtons;
    // The text last given to the Cancel/Close button, so that a refresh need not read it back.
    std::wstring cancelCloseLabel;
    HFONT titleFont = nullptr;
    HFONT bodyFont = nullptr;
    bool closePending = false;
    std::wstring tooltipText;
    std::int32_t hoverRow = -1;
    bool loaded = false;
    bool buildOk = true;
    bool launching = false;
    std::wstring gameDisplayName;
    std::wstring gameVersion;
    std::wstring engineVersion;
    std::wstring statusText;
    // The colour last given to the status line (CLR_INVALID before the first).
    COLORREF statusColor = CLR_INVALID;
    std::uint64_t firstPaintMs = 0;
    std::uint32_t paintCount = 0;
    OwnedBitmap gameIcon;
    ModEntries mods;
    std::vector<std::size_t> visibleMods;
    bool scrollDragging = false;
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
