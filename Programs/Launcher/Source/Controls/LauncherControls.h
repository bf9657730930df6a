// Subclasses that give the standard controls the launcher's dark look. Installed with
// SetWindowSubclass under id 1 on the thread that owns the windows.
#pragma once

#include <windows.h>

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

// Where an edit's one line of text goes inside the client area the default procedure computed:
// moved in by the frame on both sides, a band as high as the font (never higher than the area),
// centred vertically.
RECT CenterEditClientArea(RECT client, int fontHeight, UINT dpi);
