// The picker's Mod list: the Mods of an applied SDK preview, the search filter, the drawing of one
// row, and the list box's own scrolling, scroll thumb and hover text. UI thread only.
#pragma once

#include <windows.h>

#include <string>

struct LauncherState;
struct WorkResult;

// Takes over the preview's texts, icon and Mods, which the worker made from the document
// (TakePreviewRows); the previous Mods go to the result and are freed with it.
void ApplySdkPreview(LauncherState& state, WorkResult& result);
// Rebuilds the rows from the search text, keeping the given source (or the selected one) selected
// while it stays visible.
void ApplyModFilter(LauncherState& state, const std::wstring& sourceToKeep);
// For WM_DRAWITEM of the list: row r shows the Mod at visibleMods[r].
void DrawModRow(LauncherState& state, const DRAWITEMSTRUCT& item);
// One text line of a row: y and h at 96 dpi from the row's top.
RECT ModRowTextRect(const RECT& row, int y, int h, UINT dpi);
// Subclass id 1, reference data the state.
LRESULT CALLBACK ModListSubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
// Sets tooltipText for the row under the mouse (empty: no tip).
void GetModTooltipText(LauncherState& state);

// The list's scrolling rules, apart from the window so that they can be checked alone.
struct ModListGeometry
{
    int rows = 0;
    int rowsPerPage = 1;
    int lastTopRow = 0;
    bool CanScroll() const { return rows > rowsPerPage; }
};
ModListGeometry MeasureModList(int rows, int clientHeight, UINT dpi);
// Three rows per wheel notch (the division truncates towards zero), within 0 and the last top row.
int WheelTopRow(const ModListGeometry& geometry, int topRow, int wheelDelta);
// The top row for the pointer's height while the thumb is dragged.
int DragTopRow(const ModListGeometry& geometry, int pointerY, int clientBottom, UINT dpi);
// The scroll track and thumb for a list that can scroll.
RECT ScrollTrackRect(const RECT& client, UINT dpi);
RECT ScrollThumbRect(const ModListGeometry& geometry, const RECT& client, int topRow, UINT dpi);
