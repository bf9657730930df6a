// Subclasses that give the standard controls the launcher's dark look. Installed with
// SetWindowSubclass under id 1 on the thread that owns the windows.
#pragma once

#include <windows.h>

#include <string>

inline constexpr UINT_PTR LauncherSubclassId = 1;

// The DPI an edit uses: its ControlDpi property when set, else its window's DPI.
UINT GetControlDpi(HWND window);
// True when the control has the keyboard focus or carries the PaintFocus property.
bool ShouldPaintFocus(HWND window);
// Left and right margins of 10 pixels at the edit's DPI.
void SetEditMargins(HWND edit);

// A button that erases its background in the colour of the surface it sits on.
LRESULT CALLBACK ButtonBackgroundProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
// An edit with a rounded frame whose single line of text sits vertically centred.
LRESULT CALLBACK StyledEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
// The closed face of a drop-down list combo box; data points to a 32-bit DPI value or is 0.
LRESULT CALLBACK StyledComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

// Hands a message straight to the control's class procedure, past the subclasses in front of it:
// for messages that none of them handles (a list's rows, selection and redraw switch, a text).
// Under Wine every subclass a message passes costs round trips to the window system.
LRESULT CallControlClass(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The control's text, asked of its class procedure in the same way.
std::wstring ControlClassText(HWND window);

// Where an edit's one line of text goes inside the client area the default procedure computed:
// moved in by the frame on both sides, a band as high as the font (never higher than the area),
// centred vertically.
RECT CenterEditClientArea(RECT client, int fontHeight, UINT dpi);
