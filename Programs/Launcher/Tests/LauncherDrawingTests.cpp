/*
 * Paints the launcher's controls into memory bitmaps and compares pixels, or counts of pixels,
 * with LauncherColors; table tests cover the plain arithmetic of scaling, colour choice, image fit
 * and text band. Canvas supplies the device context that the drawing routines and the print
 * messages paint into. The window tests create a hidden host and a child control, print the child
 * into a canvas, and destroy the host, which takes the child with it. A font given to a control is
 * deleted only after that.
 */
#include "Controls/LauncherControls.h"
#include "Controls/LauncherDrawing.h"

#include "LauncherTestSupport.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include <string>

namespace
{
// A 32-bit top-down bitmap selected into a memory device context, read back pixel by pixel.
class Canvas
{
public:
    Canvas(int width, int height) : width(width), height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory, so that row y starts at bits[y *
        // width]. Rows of 32-bit pixels need no padding, which keeps that formula exact.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        // The bitmap that came with the device context is kept, because it has to be selected
        // again before ours can be deleted.
        old = SelectObject(dc, bitmap);
    }
    ~Canvas()
    {
        // The order matters: a bitmap still selected into a device context cannot be deleted, so
        // the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // A copy would release the same GDI handles a second time in its destructor.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return dc; }
    // Reads the bitmap memory directly. The coordinates are not checked, so x and y must lie
    // inside the canvas.
    COLORREF At(int x, int y) const
    {
        // GDI may hold drawing calls back in a batch; without the flush the memory could still
        // show the pixels from before them.
        GdiFlush();
        const DWORD pixel = bits[y * width + x];
        // The bitmap stores a pixel as 0x00RRGGBB, while a COLORREF is 0x00BBGGRR, so the bytes
        // are taken apart and reassembled. RGB(40, 10, 20) is 0x00280A14 in memory and 0x00140A28
        // as a COLORREF.
        return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }
    // Only exact matches count, so a blended pixel at a smoothed edge belongs to neither colour.
    // Tests that count text pixels therefore use PlainFont.
    int Count(COLORREF color) const
    {
        int count = 0;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                count += At(x, y) == color ? 1 : 0;
            }
        }
        return count;
    }

private:
    int width;
    int height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // Points into memory owned by the bitmap and is valid only until the bitmap is deleted.
    DWORD* bits = nullptr;
};

// Gives the colour in the order red, green, blue, so RGB(1, 2, 3) becomes "010203" and a failed
// comparison is readable.
std::string Hex(COLORREF color)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

// A font drawn without smoothing, so that text pixels carry exactly the text colour.
HFONT PlainFont(int height)
{
    // A negative height asks for the height of the characters rather than of the whole line cell.
    // The caller owns the font and has to delete it.
    return CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma");
}

// The launcher's own manifest activated for this thread, so that windows created meanwhile are
// the common controls of version 6 that the launcher runs with.
class LauncherControlsContext
{
public:
    // Activation belongs to the calling thread, so the object must be created and destroyed on the
    // thread that creates the windows, and before the first of them.
    LauncherControlsContext()
    {
        const std::wstring program = BuiltProgramPath(L"QuorvelEditor.exe");
        ACTCTXW context{};
        context.cbSize = sizeof(context);
        context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        context.lpSource = program.c_str();
        // Resource number 1 is where a program's manifest is found by convention.
        context.lpResourceName = MAKEINTRESOURCEW(1);
        handle = CreateActCtxW(&context);
        // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, not null, which is why the
        // checks in this class compare with that value.
        if (handle != INVALID_HANDLE_VALUE)
        {
            ActivateActCtx(handle, &cookie);
        }
    }
    ~LauncherControlsContext()
    {
        if (handle != INVALID_HANDLE_VALUE)
        {
            // The cookie from ActivateActCtx names the activation to undo. The context is released
            // only once it is no longer active.
            DeactivateActCtx(0, cookie);
            ReleaseActCtx(handle);
        }
    }
    bool Active() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie = 0;
};

// A parent window that draws its owner-drawn buttons with the launcher's routine.
LRESULT CALLBACK ButtonHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Windows sends WM_DRAWITEM to the parent of an owner-drawn button and not to the button, so
    // the host has to do the drawing.
    if (message == WM_DRAWITEM)
    {
        DrawOwnerButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateHostWindow()
{
    // The static variable runs the registration once per process; registering the same class name
    // again would fail for the second test that needs a host.
    static const ATOM registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ButtonHostProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"LauncherDrawingTestHost";
        return RegisterClassW(&windowClass);
    }();
    EXPECT_NE(registered, 0);
    // Without WS_VISIBLE the host never appears on the screen. The caller checks the result for
    // null and destroys the window.
    return CreateWindowExW(0, L"LauncherDrawingTestHost", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}
} // namespace

TEST(LauncherDrawing, LengthsScaleWithTheDpi)
{
    const struct
    {
        // The pen stays one pixel wide at 48 dpi, where the other lengths are half of what they
        // are at 96.
        UINT dpi;
        int pen;
        int corner;
        // 12 units at 144 dpi are 12 * 144 / 96 = 18 pixels.
        int twelve;
    } cases[] = {{48, 1, 4, 6}, {96, 1, 8, 12}, {144, 2, 12, 18}, {192, 2, 16, 24}};
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(RoundedFramePenWidth(testCase.dpi), testCase.pen) << testCase.dpi;
        EXPECT_EQ(RoundedFrameCorner(testCase.dpi), testCase.corner) << testCase.dpi;
        EXPECT_EQ(ScaleForDpi(12, testCase.dpi), testCase.twelve) << testCase.dpi;
    }
    EXPECT_EQ(ScaleForDpi(1, 120), 1) << "1.25 rounds to 1";
    EXPECT_EQ(ScaleForDpi(2, 120), 3) << "2.5 rounds up";
}

TEST(LauncherDrawing, RoundedFramesFillBorderAndRoundTheirCorners)
{
    // The border shows on every side and the corners grow with the DPI: a larger corner leaves
    // more of the background showing. (A wider pen is centred on the edge, so straight edges
    // show half of it; its width is the scale table's.)
    const COLORREF background = RGB(1, 2, 3);
    // Below any possible count, so the first DPI passes with whatever it shows.
    int previousCorner = -1;
    for (const UINT dpi : {48u, 96u, 192u})
    {
        Canvas canvas(60, 40);
        FillRoundedRect(canvas.Dc(), RECT{0, 0, 60, 40}, LauncherColors::FieldFill, LauncherColors::FocusBorder, dpi, background);
        EXPECT_EQ(Hex(canvas.At(0, 0)), Hex(background)) << dpi;
        EXPECT_EQ(Hex(canvas.At(30, 20)), Hex(LauncherColors::FieldFill)) << dpi;
        // Walks inwards from the left edge at half height, clear of the corners. The limit of 10
        // ends the walk even if the whole row had the border colour.
        int run = 0;
        while (run < 10 && canvas.At(run, 20) == LauncherColors::FocusBorder)
        {
            ++run;
        }
        EXPECT_GE(run, 1) << dpi;
        int corner = 0;
        // Counts the background pixels that the curve leaves uncovered in the top left 8 by 8
        // pixels. The count has to grow at each step, as RoundedFrameCorner does with 4, 8 and 16.
        for (int y = 0; y < 8; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                corner += canvas.At(x, y) == background ? 1 : 0;
            }
        }
        EXPECT_GT(corner, previousCorner) << dpi;
        previousCorner = corner;
    }
}

// Disabled overrides both primary and pressed for fill and text; the last case sets disabled and
// pressed together to show it. Focus takes the border in all the focused cases, even on a disabled
// button, and leaves the fill alone.
TEST(LauncherDrawing, ButtonColoursFollowTheirState)
{
    using namespace LauncherColors;
    const struct
    {
        const char* name;
        bool primary, focused, disabled, pressed;
        COLORREF fill, border, text;
    } cases[] = {
        {"primary", true, false, false, false, PrimaryFill, PrimaryFill, PrimaryText},
        {"primary focused keeps its fill", true, true, false, false, PrimaryFill, FocusBorder, PrimaryText},
        {"primary disabled", true, false, true, false, DisabledFill, Border, DisabledText},
        {"primary disabled and focused", true, true, true, false, DisabledFill, FocusBorder, DisabledText},
        {"plain", false, false, false, false, ButtonFill, Border, ButtonText},
        {"plain pressed", false, false, false, true, ButtonPressedFill, Border, ButtonText},
        {"plain focused", false, true, false, false, ButtonFill, FocusBorder, ButtonText},
        {"plain disabled", false, false, true, true, DisabledFill, Border, DisabledText},
    };
    for (const auto& testCase : cases)
    {
        const ButtonColors colors = PickButtonColors(testCase.primary, testCase.focused, testCase.disabled, testCase.pressed);
        EXPECT_EQ(Hex(colors.fill), Hex(testCase.fill)) << testCase.name;
        EXPECT_EQ(Hex(colors.border), Hex(testCase.border)) << testCase.name;
        EXPECT_EQ(Hex(colors.text), Hex(testCase.text)) << testCase.name;
    }
}

// The smaller of the two ratios decides the scale, and the spare room is split evenly. For 64 by
// 64 in 72 by 104 that is 72 / 64 = 1.125, so 72 by 72 is drawn with (104 - 72) / 2 = 16 above it.
TEST(LauncherDrawing, ImagesScaleToFitAndCentre)
{
    const struct
    {
        const char* name;
        UINT width, height;
        RECT rect;
        // The position includes the box's own offset: 10 by 20 in a box from 100 to 140 keeps its
        // size and starts at 100 + (40 - 10) / 2 = 115. An image without width gives zeros
        // throughout.
        float left, top, drawnWidth, drawnHeight;
    } cases[] = {
        {"small cover enlarged", 64, 64, {0, 0, 72, 104}, 0, 16, 72, 72},
        {"wide image in a square", 200, 100, {10, 10, 110, 110}, 10, 35, 100, 50},
        {"offset box", 10, 20, {100, 50, 140, 70}, 115, 50, 10, 20},
        {"no pixels", 0, 64, {0, 0, 72, 104}, 0, 0, 0, 0},
    };
    for (const auto& testCase : cases)
    {
        const ImagePlacement placement = FitImage(testCase.width, testCase.height, testCase.rect);
        EXPECT_FLOAT_EQ(placement.left, testCase.left) << testCase.name;
        EXPECT_FLOAT_EQ(placement.top, testCase.top) << testCase.name;
        EXPECT_FLOAT_EQ(placement.width, testCase.drawnWidth) << testCase.name;
        EXPECT_FLOAT_EQ(placement.height, testCase.drawnHeight) << testCase.name;
    }
}

// With a 16 pixel font in 40 pixels the band starts at (40 - 16) / 2 = 12 and ends at 28. In a
// client of only 10 pixels it takes the full height instead of starting above the top.
TEST(LauncherDrawing, EditTextBandIsCentredAndNeverTallerThanTheEdit)
{
    const struct
    {
        const char* name;
        RECT client;
        int fontHeight;
        UINT dpi;
        // The sides are set in by 2 pixels at 96 dpi and 4 at 192. For a width of 3 the right side
        // would land at 1, left of the left side, so it is held at 2 and the band is empty.
        RECT expected;
    } cases[] = {
        {"taller than its font", {0, 0, 100, 40}, 16, 96, {2, 12, 98, 28}},
        {"shorter than its font", {0, 0, 100, 10}, 16, 96, {2, 0, 98, 10}},
        {"frame at 192 dpi", {0, 0, 100, 40}, 20, 192, {4, 10, 96, 30}},
        {"narrower than the frame", {0, 0, 3, 40}, 16, 96, {2, 12, 2, 28}},
    };
    for (const auto& testCase : cases)
    {
        const RECT band = CenterEditClientArea(testCase.client, testCase.fontHeight, testCase.dpi);
        EXPECT_TRUE(EqualRect(&band, &testCase.expected))
            << testCase.name << ": " << band.left << "," << band.top << "," << band.right << "," << band.bottom;
    }
}

TEST(LauncherDrawing, DisabledStartEditingIsDrawnDisabled)
{
    const HWND host = CreateHostWindow();
    ASSERT_NE(host, nullptr);
    // For a child window the menu parameter carries the control's id. The button gets
    // PrimaryButtonId because the test expects the primary colours.
    const HWND button = CreateWindowExW(0, L"BUTTON", L"Start editing", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 120, 36, host,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(PrimaryButtonId)), GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(button, nullptr);
    for (const bool enabled : {true, false})
    {
        EnableWindow(button, enabled ? TRUE : FALSE);
        Canvas canvas(120, 36);
        // Printing makes the button ask its parent for the drawing with the canvas as target, so
        // the real path through ButtonHostProc is tested without showing a window.
        SendMessageW(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT);
        // The point (6, 18) lies in the fill, left of the caption; (0, 0) lies outside the rounded
        // corner, where the window background must show.
        EXPECT_EQ(Hex(canvas.At(6, 18)), Hex(enabled ? LauncherColors::PrimaryFill : LauncherColors::DisabledFill)) << enabled;
        EXPECT_EQ(Hex(canvas.At(0, 0)), Hex(LauncherColors::WindowBackground)) << enabled;
    }
    DestroyWindow(host);
}

TEST(LauncherDrawing, StyledEditPrintsItsFrameTextAndCueBanner)
{
    // Declared before the windows so that it outlives their creation: EM_SETCUEBANNER works only
    // with version 6 of the common controls.
    const LauncherControlsContext controls;
    ASSERT_TRUE(controls.Active());
    const HWND host = CreateHostWindow();
    ASSERT_NE(host, nullptr);
    const HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200, 40, host, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    const COLORREF surface = RGB(40, 10, 20);
    // The colour itself is stored as the handle value, so there is nothing to free. It is expected
    // later in the corner outside the frame.
    SetPropW(edit, LauncherProperties::SurfaceBackground, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(surface)));
    // Installed before the font is set, so that WM_SETFONT already passes through StyledEditProc.
    ASSERT_TRUE(SetWindowSubclass(edit, StyledEditProc, LauncherSubclassId, 0));
    const HFONT font = PlainFont(14);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);

    // The text band is centred: the client area is as high as one line of the font.
    RECT client{};
    GetClientRect(edit, &client);
    EXPECT_LT(client.bottom, 30);
    // The low word holds the left margin in pixels.
    EXPECT_EQ(LOWORD(SendMessageW(edit, EM_GETMARGINS, 0, 0)), 10);

    ASSERT_NE(SendMessageW(edit, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(L"Search Mods")), 0);
    {
        Canvas canvas(200, 40);
        // The frame lies outside the client area, so PRF_NONCLIENT is needed as well. Coordinates
        // on the canvas count from the window's corner: x = 0 at half height is the border and x =
        // 4 the fill behind it.
        SendMessageW(edit, WM_PRINT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_NONCLIENT | PRF_CLIENT);
        EXPECT_EQ(Hex(canvas.At(0, 0)), Hex(surface));
        EXPECT_EQ(Hex(canvas.At(0, 20)), Hex(LauncherColors::Border));
        EXPECT_EQ(Hex(canvas.At(4, 20)), Hex(LauncherColors::FieldFill));
        // Text and cue have different colours, so the counts tell which of the two was drawn; the
        // same pair is checked the other way round once the edit has text.
        EXPECT_EQ(canvas.Count(LauncherColors::EditText), 0);
        EXPECT_GT(canvas.Count(LauncherColors::EditCueText), 0) << "the cue banner of an empty edit";
    }
    SetWindowTextW(edit, L"My Mod");
    {
        Canvas canvas(200, 40);
        SendMessageW(edit, WM_PRINT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_NONCLIENT | PRF_CLIENT);
        EXPECT_GT(canvas.Count(LauncherColors::EditText), 0);
        EXPECT_EQ(canvas.Count(LauncherColors::EditCueText), 0);
    }
    // Painted with the focus border while it carries the property.
    SetPropW(edit, LauncherProperties::PaintFocus, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(1)));
    {
        Canvas canvas(200, 40);
        SendMessageW(edit, WM_PRINT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_NONCLIENT | PRF_CLIENT);
        EXPECT_EQ(Hex(canvas.At(0, 20)), Hex(LauncherColors::FocusBorder));
    }
    DestroyWindow(host);
    // WM_SETFONT does not hand the font over to the control, so the test deletes it, after the
    // window that used it.
    DeleteObject(font);
}

TEST(LauncherDrawing, StyledComboPaintsItsClosedFace)
{
    const HWND host = CreateHostWindow();
    ASSERT_NE(host, nullptr);
    // The height of 200 includes the dropped list; the closed face is smaller and is measured with
    // GetClientRect below.
    const HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 200, 200, host, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(combo, nullptr);
    const HFONT font = PlainFont(14);
    SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"English"));
    // The subclass receives the address and not the number, so the variable has to live as long as
    // the combo does.
    static const UINT dpi = 96;
    ASSERT_TRUE(SetWindowSubclass(combo, StyledComboProc, LauncherSubclassId, reinterpret_cast<DWORD_PTR>(&dpi)));
    RECT client{};
    GetClientRect(combo, &client);

    for (const bool selected : {false, true})
    {
        // An index of -1 clears the selection, which leaves the face without text.
        SendMessageW(combo, CB_SETCURSEL, selected ? 0 : static_cast<WPARAM>(-1), 0);
        Canvas canvas(client.right, client.bottom);
        SendMessageW(combo, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT);
        EXPECT_EQ(Hex(canvas.At(0, client.bottom / 2)), Hex(LauncherColors::Border)) << selected;
        EXPECT_EQ(Hex(canvas.At(client.right - 12, client.bottom / 2)), Hex(LauncherColors::ComboArrow)) << selected;
        // Text pixels must be present exactly when an item is selected, so one comparison covers
        // both rounds. Border and arrow are expected in either.
        EXPECT_EQ(canvas.Count(LauncherColors::ComboText) > 0, selected) << selected;
    }
    DestroyWindow(host);
    DeleteObject(font);
}
