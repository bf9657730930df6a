/*
 * Shows the Mods of a loaded SDK preview as a filtered, owner-drawn list with its own scroll bar.
 * ApplySdkPreview moves a worker's result into the state and calls ApplyModFilter, which rebuilds
 * visibleMods, the map from list rows to Mods that drawing and the tooltip look up. The subclass
 * procedure turns wheel and drag input into a top row, and paints the bar or the empty-list text
 * over the list's own output. Scroll geometry is not kept in the state but measured afresh from
 * the list box.
 */
#include "Picker/ModList.h"

#include "Controls/LauncherControls.h"
#include "Controls/LauncherDrawing.h"
#include "LauncherPaths.h"
#include "LauncherState.h"
#include "LauncherUiLanguage.h"
#include "Picker/PickerStyle.h"
#include "Picker/PickerWindow.h"
#include "Work/WorkResult.h"

#include <commctrl.h>

#include <algorithm>

namespace
{
std::wstring LowerAscii(std::wstring text)
{
    for (wchar_t& c : text)
    {
        c = ToLowerAscii(c);
    }
    return text;
}

int Scaled(const LauncherState& state, int length)
{
    return ScaleForDpi(length, state.dpi);
}

int RowCount(HWND list)
{
    return static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
}

// The row under a point of the list's client area, or -1.
int RowAt(HWND list, POINT point)
{
    const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    const int row = LOWORD(hit);
    // The message names the nearest row and sets the high word when the point lies outside the
    // client area. The count test also covers an empty list, where there is no row to name.
    if (HIWORD(hit) != 0 || row >= RowCount(list))
    {
        return -1;
    }
    return row;
}

ModListGeometry Geometry(const LauncherState& state, HWND list)
{
    RECT client{};
    GetClientRect(list, &client);
    return MeasureModList(RowCount(list), client.bottom, state.dpi);
}

void SetTopRow(HWND list, int row)
{
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(row), 0);
    // The scroll thumb is painted over the rows, so the whole list is repainted and not just the
    // rows that scrolled into view.
    InvalidateRect(list, nullptr, FALSE);
}

void DragTo(LauncherState& state, HWND list, int pointerY)
{
    RECT client{};
    GetClientRect(list, &client);
    SetTopRow(list, DragTopRow(Geometry(state, list), pointerY, client.bottom, state.dpi));
}

// What the list draws over its own painting: the empty-list text, or the scroll bar.
void PaintOverlay(LauncherState& state, HWND list, HDC dc)
{
    RECT client{};
    GetClientRect(list, &client);
    const ModListGeometry geometry = Geometry(state, list);
    if (geometry.rows == 0)
    {
        FillSolidRect(dc, client, PickerColors::FieldFill);
        RECT text = client;
        InflateRect(&text, -Scaled(state, 24), -Scaled(state, 24));
        const std::wstring message = UiText(PickerTexts::NoModsEnglish, L"没有可编辑的 Mod\n请先加载 SDK，然后新建或导入 .umod。");
        // Word-wrapped text is centred vertically by measuring it first.
        RECT measured = text;
        // DT_CALCRECT measures with the font selected in the DC, so the body font must be in place
        // first; the old one goes back because the DC belongs to the caller.
        const HGDIOBJ old = SelectObject(dc, state.bodyFont);
        DrawTextW(dc, message.c_str(), static_cast<int>(message.size()), &measured, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
        SelectObject(dc, old);
        const int height = measured.bottom - measured.top;
        // A message taller than the rectangle starts at its top instead of above it.
        text.top += std::max(0L, ((text.bottom - text.top) - height) / 2);
        DrawTextInRect(dc, state.bodyFont, message, text, PickerColors::Information, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        return;
    }
    if (!geometry.CanScroll())
    {
        return;
    }
    const int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    // Filling the track first wipes the thumb from its former place.
    FillSolidRect(dc, ScrollTrackRect(client, state.dpi), PickerColors::FieldFill);
    FillSolidRect(dc, ScrollThumbRect(geometry, client, top, state.dpi), PickerColors::ScrollThumb);
}
} // namespace

// Only whole rows count towards a page: with rows 100 pixels high and a client height of 450, a
// page is 4 rows, and 10 rows give a last top row of 6. The lower limits avoid a division by zero
// and keep a page at one row or more.
ModListGeometry MeasureModList(int rows, int clientHeight, UINT dpi)
{
    ModListGeometry geometry;
    geometry.rows = rows;
    geometry.rowsPerPage = std::max(1, clientHeight / std::max(1, ScaleForDpi(ModRowHeight, dpi)));
    geometry.lastTopRow = std::max(0, rows - geometry.rowsPerPage);
    return geometry;
}

// Each full notch of 120 moves three rows, and a positive delta moves up. From top row 5, a delta
// of -240 asks for row 11, which a last top row of 8 limits to 8. The division drops any part of a
// notch.
int WheelTopRow(const ModListGeometry& geometry, int topRow, int wheelDelta)
{
    return std::max(0, std::min(topRow - (wheelDelta / WHEEL_DELTA) * 3, geometry.lastTopRow));
}

// Maps the pointer's height straight to a row: on a track of 400 pixels with a last top row of 20,
// y = 100 gives row 5. The clamp matters because a captured pointer can be above or below the
// list.
int DragTopRow(const ModListGeometry& geometry, int pointerY, int clientBottom, UINT dpi)
{
    const int track = std::max(1, clientBottom - ScaleForDpi(ModListScrollZone, dpi));
    return std::max(0, std::min(MulDiv(pointerY, geometry.lastTopRow, track), geometry.lastTopRow));
}

RECT ScrollTrackRect(const RECT& client, UINT dpi)
{
    const int margin = ScaleForDpi(6, dpi);
    return {client.right - ScaleForDpi(8, dpi), margin, client.right - ScaleForDpi(3, dpi), client.bottom - margin};
}

// The thumb's length is the visible share of the rows, but at least 24 scaled units, and its top
// divides the remaining travel by the top row. Unscaled, a height of 412 leaves 400 between the
// margins; 5 of 20 rows visible give a length of 100, and top row 6 of 15 puts the thumb at 6 +
// 300 * 6 / 15 = 126.
RECT ScrollThumbRect(const ModListGeometry& geometry, const RECT& client, int topRow, UINT dpi)
{
    const RECT track = ScrollTrackRect(client, dpi);
    const int margin = ScaleForDpi(6, dpi);
    const int height = client.bottom - client.top;
    const int length = std::max(ScaleForDpi(24, dpi), MulDiv(height - 2 * margin, geometry.rowsPerPage, std::max(1, geometry.rows)));
    const int top = margin + MulDiv(height - 2 * margin - length, std::min(topRow, geometry.lastTopRow), std::max(1, geometry.lastTopRow));
    return {track.left, top, track.right, top + length};
}

void ApplySdkPreview(LauncherState& state, WorkResult& result)
{
    // Set before the filter runs, since ApplyModFilter reads it when it refreshes the controls for
    // the selection.
    state.loaded = true;
    state.buildOk = result.buildOk;
    state.gameDisplayName = std::move(result.gameDisplayName);
    state.gameVersion = std::move(result.gameVersion);
    state.engineVersion = std::move(result.engineVersion);
    state.gameIcon = std::move(result.icon);
    // The worker has made the entries (TakePreviewRows): they change owner here, and the previous
    // entries go with the spent result.
    state.mods.swap(result.mods);
    ApplyModFilter(state, result.selectSource);
    RepaintPickerPanel(state);
    if (state.buildOk)
    {
        SetPickerStatus(state, ModCountText(state.mods.size()), PickerColors::Information);
    }
    else
    {
        SetPickerStatus(state,
                        UiText(PickerTexts::BuildsDifferEnglish, L"SDK 与已安装编辑器的版本不一致。请让游戏开发者使用此编辑器重新导出 SDK。"),
                        PickerColors::Error);
    }
}

// Rebuilds the visible rows from the search text and keeps the selection by source package,
// because row numbers change with the filter. If Mods 0 and 2 of three match, visibleMods is {0,
// 2}, and keeping Mod 2 selects row 1. An empty sourceToKeep means the current selection is kept.
void ApplyModFilter(LauncherState& state, const std::wstring& sourceToKeep)
{
    std::wstring keep = sourceToKeep;
    const int selected = static_cast<int>(CallControlClass(state.modList, LB_GETCURSEL, 0, 0));
    // After a new preview the rows still name indexes into the Mods before it, which may now be fewer.
    if (keep.empty() && selected >= 0 && static_cast<std::size_t>(selected) < state.visibleMods.size() &&
        state.visibleMods[static_cast<std::size_t>(selected)] < state.mods.size())
    {
        keep = state.mods[state.visibleMods[static_cast<std::size_t>(selected)]].modProject;
    }
    const std::wstring query = LowerAscii(ControlClassText(state.searchEdit));

    // Row numbers are about to change meaning, so the tooltip goes and the next mouse move over a
    // row counts as entering a new one.
    SendMessageW(state.tooltip, TTM_POP, 0, 0);
    state.hoverRow = -1;
    state.visibleMods.clear();
    int rowToSelect = -1;
    for (std::size_t index = 0; index < state.mods.size(); ++index)
    {
        const ModEntry& entry = state.mods[index];
        // The fields are searched as one text, so "tree bob" finds "Big Tree" by "Bob". Only ASCII
        // letters ignore case, and an empty query lets every Mod through.
        if (!query.empty() && LowerAscii(Joined({entry.name, L" ", entry.authorName, L" ", entry.id})).find(query) == std::wstring::npos)
        {
            continue;
        }
        // Should several visible Mods share this source, the last of them is selected.
        if (!keep.empty() && entry.modProject == keep)
        {
            rowToSelect = static_cast<int>(state.visibleMods.size());
        }
        state.visibleMods.push_back(index);
    }
    // The kept Mod is filtered out or was never named, so the first visible row is selected
    // instead.
    if (rowToSelect < 0 && !state.visibleMods.empty())
    {
        rowToSelect = 0;
    }
    // The list holds no data of its own: row r draws the Mod at visibleMods[r], so thousands of
    // Mods cost one message instead of one per row.
    CallControlClass(state.modList, WM_SETREDRAW, FALSE, 0);
    CallControlClass(state.modList, LB_RESETCONTENT, 0, 0);
    // The emptied list already has no rows and no selection.
    if (!state.visibleMods.empty())
    {
        // The count comes before the selection, as a row must exist before it can be selected.
        CallControlClass(state.modList, LB_SETCOUNT, state.visibleMods.size(), 0);
        CallControlClass(state.modList, LB_SETCURSEL, static_cast<WPARAM>(rowToSelect), 0);
    }
    CallControlClass(state.modList, WM_SETREDRAW, TRUE, 0);
    // Switching redraw back on does not itself repaint what changed while it was off.
    InvalidateRect(state.modList, nullptr, FALSE);
    RefreshPickerControlsForSelection(state, state.loaded && rowToSelect >= 0);
}

// Takes y and h in unscaled units below the row's top. The left offset of 96 clears the thumbnail,
// which ends at 82.
RECT ModRowTextRect(const RECT& row, int y, int h, UINT dpi)
{
    return {row.left + ScaleForDpi(96, dpi), row.top + ScaleForDpi(y, dpi), row.right - ScaleForDpi(10, dpi),
            row.top + ScaleForDpi(y + h, dpi)};
}

void DrawModRow(LauncherState& state, const DRAWITEMSTRUCT& item)
{
    // This also stops the item number -1 that Windows sends for an empty list, which is the
    // largest value once unsigned.
    if (item.itemID >= state.visibleMods.size())
    {
        return;
    }
    const ModEntry& entry = state.mods[state.visibleMods[item.itemID]];
    const HDC dc = item.hDC;
    const UINT dpi = state.dpi;
    // The background covers the full item, because the gap below the row and the rounded corners
    // leave it showing.
    FillSolidRect(dc, item.rcItem, PickerColors::Background);
    RECT row = item.rcItem;
    row.bottom -= Scaled(state, ModRowGap);
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRoundedRect(dc, row, selected ? PickerColors::SelectedFill : PickerColors::FieldFill,
                    selected ? PickerColors::SelectedBorder : PickerColors::PanelBorder, dpi, PickerColors::Background);

    const RECT thumbnail{row.left + Scaled(state, 10), row.top + Scaled(state, 10), row.left + Scaled(state, 82), row.bottom - Scaled(state, 10)};
    FillSolidRect(dc, thumbnail, PickerColors::ThumbnailFill);
    if (entry.cover != nullptr)
    {
        DrawImageFit(dc, entry.cover.get(), thumbnail);
    }
    else
    {
        DrawTextInRect(dc, state.titleFont, L"M", thumbnail, RGB(86, 213, 212), DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

    // Names and ids are shown as written: an "&" is a character, not a mnemonic.
    const UINT line = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    DrawTextInRect(dc, state.bodyFont, entry.name, ModRowTextRect(row, 8, 25, dpi), RGB(232, 244, 255), line);
    DrawTextInRect(dc, state.bodyFont, Joined({entry.authorName, L"  \u00B7  ", entry.id}), ModRowTextRect(row, 34, 21, dpi), RGB(165, 185, 203),
                   line);
    DrawTextInRect(dc, state.bodyFont, Joined({UiText(L"Game versions: ", L"游戏版本："), entry.supportedGameVersions}),
                   ModRowTextRect(row, 59, 22, dpi), RGB(105, 219, 201), line);
    DrawTextInRect(dc, state.bodyFont, Joined({UiText(PickerTexts::SourceLabelEnglish, L"源文件："), entry.modProject}),
                   ModRowTextRect(row, 84, 20, dpi), RGB(148, 177, 193), DT_SINGLELINE | DT_VCENTER | DT_PATH_ELLIPSIS | DT_NOPREFIX);
}

// Handles the list's input and painting ahead of the list box. Returning 0 keeps a message from
// it, while break passes the message on. The data is a pointer to the launcher state, which must
// outlive the subclass.
LRESULT CALLBACK ModListSubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data)
{
    LauncherState& state = *reinterpret_cast<LauncherState*>(data);
    switch (message)
    {
    case WM_MOUSEMOVE:
    {
        // The coordinates are signed: during a drag the pointer can leave the list, and 0xFFFB
        // must read as -5, not 65531.
        const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        const int row = RowAt(list, point);
        if (row != state.hoverRow)
        {
            SendMessageW(state.tooltip, TTM_POP, 0, 0);
            state.hoverRow = row;
        }
        if (state.scrollDragging)
        {
            DragTo(state, list, point.y);
            return 0;
        }
        break;
    }
    case WM_MOUSEWHEEL:
    {
        const ModListGeometry geometry = Geometry(state, list);
        if (geometry.CanScroll())
        {
            const int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
            SetTopRow(list, WheelTopRow(geometry, top, GET_WHEEL_DELTA_WPARAM(wParam)));
        }
        // The wheel message stops here even when nothing can scroll, so the list box does no wheel
        // scrolling of its own.
        return 0;
    }
    case WM_LBUTTONDOWN:
    {
        RECT client{};
        GetClientRect(list, &client);
        const int x = static_cast<short>(LOWORD(lParam));
        if (x >= client.right - Scaled(state, ModListScrollZone) && Geometry(state, list).CanScroll())
        {
            state.scrollDragging = true;
            SetCapture(list);
            DragTo(state, list, static_cast<short>(HIWORD(lParam)));
            // The list box does not see a press on the scroll zone, so starting a drag leaves the
            // selection alone.
            return 0;
        }
        break;
    }
    case WM_LBUTTONUP:
        if (state.scrollDragging)
        {
            // Cleared before the release, which itself sends WM_CAPTURECHANGED to the list.
            state.scrollDragging = false;
            ReleaseCapture();
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        // A drag also ends when another window takes the capture and no button-up arrives here.
        state.scrollDragging = false;
        break;
    case WM_PAINT:
    {
        // The list box paints its rows first, or they would cover the overlay. The overlay then
        // needs a DC of its own, as the default handling has already finished its paint cycle.
        const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
        const HDC dc = GetDC(list);
        PaintOverlay(state, list, dc);
        ReleaseDC(list, dc);
        return result;
    }
    case WM_PRINTCLIENT:
    {
        const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
        // Here the DC comes from the sender, so it is drawn on but not released.
        PaintOverlay(state, list, reinterpret_cast<HDC>(wParam));
        return result;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(list, ModListSubclassProc, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

void GetModTooltipText(LauncherState& state)
{
    // Cleared first, so that each early return leaves no text from an earlier row.
    state.tooltipText.clear();
    POINT point{};
    GetCursorPos(&point);
    ScreenToClient(state.modList, &point);
    const int row = RowAt(state.modList, point);
    if (row < 0 || static_cast<std::size_t>(row) >= state.visibleMods.size())
    {
        return;
    }
    RECT rect{};
    SendMessageW(state.modList, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
    // Below the last row the hit test still names that row as the nearest, so the row's real
    // rectangle decides.
    if (!PtInRect(&rect, point))
    {
        return;
    }
    state.tooltipText =
        Joined({UiText(PickerTexts::TooltipEnglish, L"Mod 源文件包\n"), state.mods[state.visibleMods[static_cast<std::size_t>(row)]].modProject});
}
