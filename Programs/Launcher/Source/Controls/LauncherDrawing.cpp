/*
 * Provides the drawing that the launcher's windows and controls share: DPI scaling, rounded
 * frames, text, fitted images, owner-drawn buttons, the title bar colours and snapshots of child
 * windows. Colours come from LauncherColors, except the surface behind a control, which a window
 * property can override. Objects selected into a device context are swapped out again before they
 * are deleted, since GDI does not delete a selected pen, brush or bitmap properly. The two cached
 * brushes are the exception to creating and deleting objects on each call.
 */
#include "LauncherDrawing.h"

#include <objidl.h>

#include <dwmapi.h>
#include <gdiplus.h>

#include <algorithm>
#include <array>
#include <cstdint>

int ScaleForDpi(int length, UINT dpi)
{
    // Lengths are given for 96 DPI and rounded to the nearest pixel: 8 at 120 DPI gives 10, and 1
    // at 144 DPI gives 2.
    return MulDiv(length, static_cast<int>(dpi), 96);
}

int RoundedFramePenWidth(UINT dpi)
{
    // Below 48 DPI the scaled width rounds to 0, and the lower bound keeps it at 1.
    return std::max(1, ScaleForDpi(1, dpi));
}

int RoundedFrameCorner(UINT dpi)
{
    return std::max(4, ScaleForDpi(8, dpi));
}

COLORREF GetSurfaceBackground(HWND control)
{
    // A missing property reads as 0, so a stored 0 (black) also gives the window background.
    const auto value = reinterpret_cast<std::uintptr_t>(GetPropW(control, LauncherProperties::SurfaceBackground));
    return value != 0 ? static_cast<COLORREF>(value) : LauncherColors::WindowBackground;
}

HBRUSH WindowBackgroundBrush()
{
    // Made on the first call and shared by all later ones, so callers must not delete it.
    static const HBRUSH brush = CreateSolidBrush(LauncherColors::WindowBackground);
    return brush;
}

HBRUSH FieldFillBrush()
{
    static const HBRUSH brush = CreateSolidBrush(LauncherColors::FieldFill);
    return brush;
}

// Draws the whole client area into a bitmap and copies it over in one step, so no half-drawn state
// shows on the target. The callback must paint every pixel, because the bitmap's initial content
// is undefined.
void PaintOffscreen(HWND window, HDC target, const std::function<void(HDC dc, const RECT& client)>& draw)
{
    RECT client{};
    GetClientRect(window, &client);
    const HDC memory = CreateCompatibleDC(target);
    // Made from the target, not from the memory DC, which starts with a monochrome bitmap and
    // would give another one. The minimum of 1 keeps the size valid for an empty client area.
    const HBITMAP bitmap = CreateCompatibleBitmap(target, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
    const HGDIOBJ old = SelectObject(memory, bitmap);
    draw(memory, client);
    BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

std::wstring GetWindowTextString(HWND window)
{
    // A text that fits the buffer takes one message; a longer one is measured first.
    std::array<wchar_t, 256> buffer{};
    const int copied = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    // A cut-off text fills the buffer with 255 characters and a null, which looks the same as a
    // text of exactly 255. Only up to 254 characters are therefore taken as complete.
    if (copied >= 0 && copied + 1 < static_cast<int>(buffer.size()))
    {
        return std::wstring(buffer.data(), static_cast<std::size_t>(copied));
    }
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // The measured length can be larger than the text, so the count really copied sets the final
    // size.
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

void FillSolidRect(HDC dc, const RECT& rect, COLORREF color)
{
    const HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void FillRoundedRect(HDC dc, const RECT& rect, COLORREF fill, COLORREF border, UINT dpi, COLORREF background)
{
    // RoundRect leaves the corners outside its curve untouched, so they get the surface colour
    // first.
    FillSolidRect(dc, rect, background);
    const HPEN pen = CreatePen(PS_SOLID, RoundedFramePenWidth(dpi), border);
    const HBRUSH brush = CreateSolidBrush(fill);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    const int corner = RoundedFrameCorner(dpi);
    // The corner value is the full width and height of the rounding ellipse: 8 at 96 DPI means a
    // radius of 4.
    RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, corner, corner);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// The length is passed explicitly, so the view needs no terminating null. Only the font is put
// back; the text colour and transparent mode stay set on the device context.
void DrawTextInRect(HDC dc, HFONT font, std::wstring_view text, RECT rect, COLORREF color, UINT format)
{
    const HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format);
    SelectObject(dc, oldFont);
}

ImagePlacement FitImage(UINT imageWidth, UINT imageHeight, const RECT& rect)
{
    if (imageWidth == 0 || imageHeight == 0)
    {
        return {};
    }
    const float rectWidth = static_cast<float>(rect.right - rect.left);
    const float rectHeight = static_cast<float>(rect.bottom - rect.top);
    // The smaller ratio makes the whole image fit, and small images are enlarged too. An image of
    // 200 by 100 in a 100 by 100 rectangle scales by 0.5 to 100 by 50, with 25 pixels free above
    // and below. The zero check above protects these divisions.
    const float scale = std::min(rectHeight / static_cast<float>(imageHeight), rectWidth / static_cast<float>(imageWidth));
    ImagePlacement placement;
    placement.width = static_cast<float>(imageWidth) * scale;
    placement.height = static_cast<float>(imageHeight) * scale;
    placement.left = static_cast<float>(rect.left) + (rectWidth - placement.width) / 2;
    placement.top = static_cast<float>(rect.top) + (rectHeight - placement.height) / 2;
    return placement;
}

void DrawImageFit(HDC dc, Gdiplus::Bitmap* image, const RECT& rect)
{
    if (image == nullptr)
    {
        return;
    }
    const ImagePlacement placement = FitImage(image->GetWidth(), image->GetHeight(), rect);
    // A rectangle without width or height gives a scale of 0 and ends here.
    if (placement.width <= 0 || placement.height <= 0)
    {
        return;
    }
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.DrawImage(image, Gdiplus::RectF(placement.left, placement.top, placement.width, placement.height));
}

ButtonColors PickButtonColors(bool primary, bool focused, bool disabled, bool pressed)
{
    // An enabled primary button without focus uses its fill as its border, so no frame shows. With
    // focus it falls through to get the focus border. The pressed state changes only the fill of
    // an enabled ordinary button.
    if (primary && !disabled && !focused)
    {
        return {LauncherColors::PrimaryFill, LauncherColors::PrimaryFill, LauncherColors::PrimaryText};
    }
    ButtonColors colors;
    colors.border = focused ? LauncherColors::FocusBorder : LauncherColors::Border;
    if (disabled)
    {
        colors.fill = LauncherColors::DisabledFill;
    }
    else if (primary)
    {
        colors.fill = LauncherColors::PrimaryFill;
    }
    else
    {
        colors.fill = pressed ? LauncherColors::ButtonPressedFill : LauncherColors::ButtonFill;
    }
    colors.text = disabled ? LauncherColors::DisabledText : primary ? LauncherColors::PrimaryText : LauncherColors::ButtonText;
    return colors;
}

void DrawOwnerButton(const DRAWITEMSTRUCT& item, HFONT font)
{
    // For a button, ODS_SELECTED means that it is being held down.
    const ButtonColors colors =
        PickButtonColors(item.CtlID == PrimaryButtonId, (item.itemState & ODS_FOCUS) != 0, (item.itemState & ODS_DISABLED) != 0,
                         (item.itemState & ODS_SELECTED) != 0);
    FillRoundedRect(item.hDC, item.rcItem, colors.fill, colors.border, GetDpiForWindow(item.hwndItem), GetSurfaceBackground(item.hwndItem));
    DrawTextInRect(item.hDC, font, GetWindowTextString(item.hwndItem), item.rcItem, colors.text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void ApplyDarkTitleBar(HWND window)
{
    constexpr DWORD ImmersiveDarkMode = 20;
    constexpr DWORD ImmersiveDarkModeBefore20H1 = 19;
    constexpr DWORD BorderColor = 34;
    constexpr DWORD CaptionColor = 35;
    constexpr DWORD TextColor = 36;
    const BOOL dark = TRUE;
    // Systems that reject attribute 20 are tried with 19. The colour results below are ignored, so
    // a system without those attributes keeps its own colours.
    if (FAILED(DwmSetWindowAttribute(window, ImmersiveDarkMode, &dark, sizeof(dark))))
    {
        DwmSetWindowAttribute(window, ImmersiveDarkModeBefore20H1, &dark, sizeof(dark));
    }
    const COLORREF caption = LauncherColors::TitleCaption;
    const COLORREF text = LauncherColors::TitleText;
    const COLORREF border = LauncherColors::TitleBorder;
    DwmSetWindowAttribute(window, CaptionColor, &caption, sizeof(caption));
    DwmSetWindowAttribute(window, TextColor, &text, sizeof(text));
    DwmSetWindowAttribute(window, BorderColor, &border, sizeof(border));
}

// An enumeration callback: returning TRUE goes on to the next child, so a hidden or empty one is
// skipped without ending the snapshot. The target must stay valid until the enumeration ends.
BOOL CALLBACK PrintChildIntoSnapshot(HWND child, LPARAM target)
{
    const auto& snapshot = *reinterpret_cast<const SnapshotTarget*>(target);
    if (!IsWindowVisible(child))
    {
        return TRUE;
    }
    RECT rect{};
    GetClientRect(child, &rect);
    // Maps both corners into the parent's client coordinates, which are also the coordinates of
    // the snapshot's DC.
    MapWindowPoints(child, snapshot.parent, reinterpret_cast<POINT*>(&rect), 2);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
    {
        return TRUE;
    }
    // The child prints at its own origin into a bitmap of its size, which is then copied to its
    // place: controls that clip to their client rectangle in device units (as some list boxes and
    // buttons do) would otherwise draw nothing under a moved viewport origin.
    const HDC memory = CreateCompatibleDC(snapshot.dc);
    const HBITMAP bitmap = CreateCompatibleBitmap(snapshot.dc, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageW(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    BitBlt(snapshot.dc, rect.left, rect.top, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return TRUE;
}
