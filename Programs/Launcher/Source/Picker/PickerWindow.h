// The Mod picker: one top-level window on the launcher's main thread in which the author chooses
// the SDK and a Mod, creates, imports or deletes Mod sources, picks the editor language and starts
// editing. Long steps run as background operations; this window applies their results.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

struct LauncherState;

LRESULT CALLBACK PickerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void LayoutPickerWindow(LauncherState& state);
void BuildPickerFonts(LauncherState& state);
void ApplyPickerTexts(LauncherState& state);
void RefreshPickerControls(LauncherState& state);
// The same for a selection the caller knows (a valid row is selected and the list is loaded),
// without asking the list.
void RefreshPickerControlsForSelection(LauncherState& state, bool rowSelected);
void SetPickerStatus(LauncherState& state, const std::wstring& text, COLORREF color);
// Repaints the left panel, the only part of the window's own drawing that shows the loaded game;
// the list and the search draw nothing there.
void RepaintPickerPanel(LauncherState& state);
void LoadPickerSdk(LauncherState& state);
// Writes the preview report (and in preview mode the snapshot) when a report path was given.
void WritePickerReport(LauncherState& state);
// The report's text.
std::string BuildPickerReport(LauncherState& state, bool snapshotSaved);
// The client area with every child printed at its place, as the snapshot shows it; the caller
// deletes the bitmap.
HBITMAP CapturePickerClient(HWND window);
bool SaveBitmapAsPng(HBITMAP bitmap, const std::wstring& path);
// The left panel's rows and controls at 96 dpi for a client height (at 96 dpi). The SDK rows
// hang from the top and the game-folder rows from the bottom; where the window is too short for
// both, the cover gives up the difference (at the least it is left out, an empty rectangle), so
// that no two of them overlap down to a client height of 450.
struct PickerPanelLayout
{
    RECT heading;
    RECT cover;
    RECT gameTitle;
    RECT gameVersion;
    RECT engineVersion;
    RECT separator;
    RECT sdkLabel;
    RECT sdkFile;
    RECT chooseSdkFile;
    RECT gameFolderLabel;
    RECT gameFolder;
    RECT chooseGameFolder;
};
PickerPanelLayout MeasurePickerPanel(int clientHeight96);
// "<n> Mods" in the current UI language.
std::wstring ModCountText(std::size_t count);
// The selected row's Mod source, or empty.
std::wstring SelectedModSource(const LauncherState& state);

// The picker's observable moments, for tests that drive the real window from another thread.
enum class PickerEvent
{
    Created,
    ResultApplied,
    Destroyed,
};
void SetPickerEventHookForTests(void (*hook)(PickerEvent event, LauncherState& state));
