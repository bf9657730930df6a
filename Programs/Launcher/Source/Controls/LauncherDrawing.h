// The launcher's one dark style: colours, the DPI rule and the drawing routines its windows share.
// Every length is given in pixels at 96 dpi and scaled to the window's DPI.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace Gdiplus
{
class Bitmap;
}

namespace LauncherColors
{
inline constexpr COLORREF WindowBackground = RGB(11, 21, 36);
inline constexpr COLORREF FieldFill = RGB(20, 32, 48);
inline constexpr COLORREF Border = RGB(35, 56, 73);
inline constexpr COLORREF FocusBorder = RGB(62, 173, 192);
inline constexpr COLORREF PrimaryFill = RGB(93, 224, 204);
inline constexpr COLORREF ButtonFill = RGB(22, 39, 55);
inline constexpr COLORREF ButtonPressedFill = RGB(29, 59, 75);
inline constexpr COLORREF DisabledFill = RGB(17, 29, 43);
inline constexpr COLORREF ButtonText = RGB(204, 223, 236);
inline constexpr COLORREF PrimaryText = RGB(8, 29, 37);
inline constexpr COLORREF DisabledText = RGB(86, 106, 123);
inline constexpr COLORREF EditText = RGB(215, 232, 244);
inline constexpr COLORREF EditCueText = RGB(129, 154, 173);
inline constexpr COLORREF ComboText = RGB(207, 229, 244);
inline constexpr COLORREF ComboArrow = RGB(129, 169, 190);
inline constexpr COLORREF TitleCaption = RGB(11, 21, 36);
inline constexpr COLORREF TitleText = RGB(226, 241, 251);
inline constexpr COLORREF TitleBorder = RGB(25, 43, 58);
} // namespace LauncherColors

// The button drawn as the primary one (the picker's Start editing, the form's Create Mod).
inline constexpr int PrimaryButtonId = 1003;

// Window properties through which a window tells its controls about their surroundings.
namespace LauncherProperties
{
inline constexpr const wchar_t* ControlDpi = L"QuorvelControlDpi";
inline constexpr const wchar_t* SurfaceBackground = L"QuorvelSurfaceBackground";
inline constexpr const wchar_t* PaintFocus = L"QuorvelPaintFocus";
inline constexpr const wchar_t* Centering = L"QuorvelCentering";
inline constexpr const wchar_t* StatusColor = L"QuorvelStatusColor";
} // namespace LauncherProperties

// A length at 96 dpi scaled to the DPI, rounded to nearest.
int ScaleForDpi(int length, UINT dpi);

// The pen width and corner ellipse size of a rounded frame at the DPI.
int RoundedFramePenWidth(UINT dpi);
int RoundedFrameCorner(UINT dpi);

// The surface colour a control sits on: its SurfaceBackground property, else the window background.
COLORREF GetSurfaceBackground(HWND control);

// Brushes of the window background and the field fill, made once per process and kept.
HBRUSH WindowBackgroundBrush();
HBRUSH FieldFillBrush();

// Paints through an off-screen bitmap of the client size, copied to the target in one transfer.
void PaintOffscreen(HWND window, HDC target, const std::function<void(HDC dc, const RECT& client)>& draw);

// A window's whole text.
std::wstring GetWindowTextString(HWND window);

void FillRoundedRect(HDC dc, const RECT& rect, COLORREF fill, COLORREF border, UINT dpi, COLORREF background);
void FillSolidRect(HDC dc, const RECT& rect, COLORREF color);
void DrawTextInRect(HDC dc, HFONT font, std::wstring_view text, RECT rect, COLORREF color, UINT format);

// Where an image of the size goes when scaled to fit the rectangle (small images are enlarged),
// centred; empty when the image has no pixels.
struct ImagePlacement
{
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};
ImagePlacement FitImage(UINT imageWidth, UINT imageHeight, const RECT& rect);
void DrawImageFit(HDC dc, Gdiplus::Bitmap* image, const RECT& rect);

// The fill, border and text colours of an owner-drawn button in the given state.
struct ButtonColors
{
    COLORREF fill;
    COLORREF border;
    COLORREF text;
};
ButtonColors PickButtonColors(bool primary, bool focused, bool disabled, bool pressed);
void DrawOwnerButton(const DRAWITEMSTRUCT& item, HFONT font);

// Asks the desktop window manager for a dark title bar in the launcher's colours; older systems
// keep their own.
void ApplyDarkTitleBar(HWND window);

// The picker's snapshot: every child prints its client area into the device context at its place.
struct SnapshotTarget
{
    HWND parent;
    HDC dc;
};
BOOL CALLBACK PrintChildIntoSnapshot(HWND child, LPARAM target);
