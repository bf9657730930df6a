/*
 * Paints and lays out buttons, edits and combo boxes through window subclass procedures that
 * answer a few messages and pass the rest to DefSubclassProc. An edit's client area is cut down to
 * one centred band of text, so its rounded frame is painted as non-client area around that band,
 * while a combo box is painted whole inside its client area. Per-control state travels in window
 * properties and, for the combo box, in the subclass's reference data. Each procedure removes its
 * own subclass on WM_NCDESTROY.
 */
#include "LauncherControls.h"

#include "LauncherDrawing.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{
HFONT WindowFont(HWND window)
{
    return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
}

// Height of the control's font, ascent plus descent, measured on the screen's device context.
// StyledEditProc uses it as the height of the text band.
int FontHeight(HWND window)
{
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(screen, WindowFont(window));
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return metrics.tmHeight;
}

// The window's area outside its client rectangle, in window coordinates.
void ClientRectInWindow(HWND window, RECT& windowRect, RECT& clientRect)
{
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &clientRect);
    // Maps the two corners to screen coordinates; taking off the window's origin then makes them
    // relative to the window. With the window at (100, 50), a client corner at screen (102, 58)
    // becomes (2, 8). The window rectangle is moved last because the client offset still needs its
    // screen position.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&clientRect), 2);
    OffsetRect(&clientRect, -windowRect.left, -windowRect.top);
    OffsetRect(&windowRect, -windowRect.left, -windowRect.top);
}

// With excludeClient the client area is clipped out, so that repainting the frame leaves the text
// alone. PrintEdit passes false because it draws the text itself afterwards. The saved state
// brings the caller's clip region back.
void PaintEditFrame(HWND window, HDC dc, bool excludeClient)
{
    RECT windowRect{};
    RECT clientRect{};
    ClientRectInWindow(window, windowRect, clientRect);
    const int saved = SaveDC(dc);
    if (excludeClient)
    {
        ExcludeClipRect(dc, clientRect.left, clientRect.top, clientRect.right, clientRect.bottom);
    }
    FillRoundedRect(dc, windowRect, LauncherColors::FieldFill, ShouldPaintFocus(window) ? LauncherColors::FocusBorder : LauncherColors::Border,
                    GetControlDpi(window), GetSurfaceBackground(window));
    RestoreDC(dc, saved);
}

// The frame and the text (or the cue banner of an empty edit) drawn without the default procedure.
void PrintEdit(HWND window, HDC dc)
{
    PaintEditFrame(window, dc, false);
    RECT windowRect{};
    RECT clientRect{};
    ClientRectInWindow(window, windowRect, clientRect);
    // The low word holds the left margin and the high word the right one; both come off so that
    // the printed text keeps the edit's own insets.
    const DWORD margins = static_cast<DWORD>(SendMessageW(window, EM_GETMARGINS, 0, 0));
    clientRect.left += LOWORD(margins);
    clientRect.right -= HIWORD(margins);
    std::wstring text = GetWindowTextString(window);
    COLORREF color = LauncherColors::EditText;
    if (text.empty())
    {
        // Starts zeroed, so the text stays empty if no cue is written.
        wchar_t cue[512] = {};
        SendMessageW(window, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 512);
        text = cue;
        color = LauncherColors::EditCueText;
    }
    DrawTextInRect(dc, WindowFont(window), text, clientRect, color, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// The DPI is read through the pointer at every paint, so its owner can change it without
// installing the subclass again, and the value must outlive the subclass. A null pointer means the
// window's own DPI, and a DPI of 0 becomes 96.
void PaintCombo(HWND window, HDC dc, const UINT* dpiValue)
{
    UINT dpi = dpiValue != nullptr ? *dpiValue : GetDpiForWindow(window);
    if (dpi == 0)
    {
        dpi = 96;
    }
    const int pad = ScaleForDpi(12, dpi);
    const int arrowZone = ScaleForDpi(24, dpi);
    RECT client{};
    GetClientRect(window, &client);
    const bool focused = GetFocus() == window || GetPropW(window, LauncherProperties::PaintFocus) != nullptr ||
                         SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0) != 0;
    FillRoundedRect(dc, client, LauncherColors::FieldFill, focused ? LauncherColors::FocusBorder : LauncherColors::Border, dpi,
                    GetSurfaceBackground(window));

    const LRESULT selected = SendMessageW(window, CB_GETCURSEL, 0, 0);
    if (selected != CB_ERR)
    {
        const LRESULT length = SendMessageW(window, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
        // CB_ERR is -1 and would pass the upper bound, so it is tested separately. An item of 1024
        // characters or more is left undrawn.
        if (length != CB_ERR && length < 1024)
        {
            // The extra character is room for the terminating null that CB_GETLBTEXT writes; the
            // resize below drops it again.
            std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
            SendMessageW(window, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<std::size_t>(length));
            RECT textRect = client;
            textRect.left += pad;
            textRect.right -= arrowZone;
            DrawTextInRect(dc, WindowFont(window), text, textRect, LauncherColors::ComboText,
                           DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        }
    }

    const int cx = client.right - arrowZone / 2;
    const int cy = client.bottom / 2;
    // Half the arrow's width. At 96 DPI the pad is 12, so this is 24 / 5 = 4: the triangle spans 8
    // pixels, from 2 above the middle to 3 below it, centred in the 24 pixels that the text leaves
    // free.
    const int w = std::max(2, (2 * pad) / 5);
    const POINT arrow[] = {{cx - w, cy - w / 2}, {cx + w, cy - w / 2}, {cx, cy + w / 2 + 1}};
    const HBRUSH brush = CreateSolidBrush(LauncherColors::ComboArrow);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    // Without the null pen, Polygon would also outline the arrow with the current pen.
    const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, arrow, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}
} // namespace

UINT GetControlDpi(HWND window)
{
    const auto value = reinterpret_cast<std::uintptr_t>(GetPropW(window, LauncherProperties::ControlDpi));
    return value != 0 ? static_cast<UINT>(value) : GetDpiForWindow(window);
}

bool ShouldPaintFocus(HWND window)
{
    return GetFocus() == window || GetPropW(window, LauncherProperties::PaintFocus) != nullptr;
}

void SetEditMargins(HWND edit)
{
    const int margin = ScaleForDpi(10, GetControlDpi(edit));
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
}

// At 96 DPI with a 16 pixel font, an area of 200 by 32 becomes left 2, right 198, top 8, bottom
// 24. An area too narrow for both frame insets collapses to zero width instead of turning inside
// out.
RECT CenterEditClientArea(RECT client, int fontHeight, UINT dpi)
{
    const int frame = std::max(1, ScaleForDpi(2, dpi));
    client.left = std::min(client.left + frame, client.right);
    client.right = std::max(client.right - frame, client.left);
    const int available = client.bottom - client.top;
    const int band = std::min(std::max(fontHeight, 0), available);
    client.top += (available - band) / 2;
    client.bottom = client.top + band;
    return client;
}

// The procedure is read from the window class, since subclassing replaces only the one stored in
// the window.
LRESULT CallControlClass(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(reinterpret_cast<WNDPROC>(GetClassLongPtrW(window, GCLP_WNDPROC)), window, message, wParam, lParam);
}

std::wstring ControlClassText(HWND window)
{
    // Negative replies are clamped to 0 before the cast, which would otherwise turn them into huge
    // sizes. A text of 5 characters gets a buffer of 6, and the result is cut to the smaller of
    // the measured and the copied length.
    const auto length = static_cast<std::size_t>(std::max<LRESULT>(0, CallControlClass(window, WM_GETTEXTLENGTH, 0, 0)));
    std::wstring text(length + 1, L'\0');
    const LRESULT copied = CallControlClass(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::min(length, static_cast<std::size_t>(std::max<LRESULT>(0, copied))));
    return text;
}

LRESULT CALLBACK ButtonBackgroundProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    switch (message)
    {
    case WM_ERASEBKGND:
    {
        RECT client{};
        GetClientRect(window, &client);
        FillSolidRect(reinterpret_cast<HDC>(wParam), client, GetSurfaceBackground(window));
        // Nonzero reports the background as erased, so the default erasing does not paint over it.
        return 1;
    }
    case WM_NCDESTROY:
        // Has to happen before the window is gone; the break still hands the message on to the
        // next procedure.
        RemoveWindowSubclass(window, ButtonBackgroundProc, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK StyledEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    switch (message)
    {
    case WM_NCCALCSIZE:
    {
        // The default procedure goes first, because its client rectangle is the one to narrow.
        // When wParam is nonzero, lParam points to NCCALCSIZE_PARAMS, whose first rectangle is
        // that result; otherwise it points to a bare RECT.
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        RECT& client = wParam != 0 ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : *reinterpret_cast<RECT*>(lParam);
        client = CenterEditClientArea(client, FontHeight(window), GetControlDpi(window));
        return result;
    }
    case WM_NCPAINT:
    {
        // A window DC reaches the area outside the client rectangle, which the DC of BeginPaint
        // does not. Returning 0 without the default procedure keeps the standard border from being
        // drawn.
        const HDC dc = GetWindowDC(window);
        PaintEditFrame(window, dc, true);
        ReleaseDC(window, dc);
        return 0;
    }
    case WM_PRINT:
        if ((lParam & PRF_NONCLIENT) != 0)
        {
            PrintEdit(window, reinterpret_cast<HDC>(wParam));
            return 0;
        }
        break;
    case WM_SETFONT:
    case WM_SIZE:
    {
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        // SWP_FRAMECHANGED forces a new WM_NCCALCSIZE, so the band follows the new font or size.
        // That can change the client area and send WM_SIZE back into this case; the Centering
        // property marks the outer call and stops the recursion.
        if (GetPropW(window, LauncherProperties::Centering) == nullptr)
        {
            SetPropW(window, LauncherProperties::Centering, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(1)));
            SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            RemovePropW(window, LauncherProperties::Centering);
            SetEditMargins(window);
        }
        return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    {
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        // RDW_FRAME is needed because the focus colour sits in the non-client frame, which
        // invalidating the client area alone would not repaint.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
        return result;
    }
    case WM_NCDESTROY:
        RemovePropW(window, LauncherProperties::ControlDpi);
        RemoveWindowSubclass(window, StyledEditProc, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK StyledComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data)
{
    switch (message)
    {
    case WM_ERASEBKGND:
        // PaintCombo fills the whole client rectangle, so erasing it first would only add flicker.
        return 1;
    case WM_NCPAINT:
        return 0;
    case WM_PAINT:
    {
        PAINTSTRUCT paint{};
        const HDC dc = BeginPaint(window, &paint);
        PaintCombo(window, dc, reinterpret_cast<const UINT*>(data));
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        // The caller supplies the DC here, so there is no BeginPaint; PrintChildIntoSnapshot sends
        // this message.
        PaintCombo(window, reinterpret_cast<HDC>(wParam), reinterpret_cast<const UINT*>(data));
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    {
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        // Enough for a combo box, whose border is part of its client area.
        InvalidateRect(window, nullptr, TRUE);
        return result;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, StyledComboProc, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}
