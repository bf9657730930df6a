// Runs the real Mod picker on a thread of its own, so that a test can drive it with real messages
// and wait for the moments the picker reports instead of for time to pass.
#pragma once

#include "LauncherState.h"
#include "Picker/PickerWindow.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CreateModForm;

class PickerHarness
{
public:
    PickerHarness();
    ~PickerHarness();
    PickerHarness(const PickerHarness&) = delete;
    PickerHarness& operator=(const PickerHarness&) = delete;

    LauncherState state;

    // Starts the picker and waits until its initial load was applied.
    bool Start();
    // Waits until the picker has applied this many results in all.
    bool WaitForResults(int count);
    int Results();
    // Sends WM_CLOSE and waits for RunPickerWindow to return; returns its exit code.
    int Close();
    // Waits for RunPickerWindow to return by itself.
    int Join();
    HWND Window() const { return state.pickerWindow; }
    HWND Item(int id) const { return GetDlgItem(state.pickerWindow, id); }
    void Click(int id) const;
    void SetText(int id, const std::wstring& text) const;
    std::wstring Text(int id) const;
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }

    // Message boxes the picker showed (text and caption); each is answered with boxAnswer.
    std::vector<std::wstring> BoxTexts();
    int boxAnswer = IDOK;
    // Called on the picker's thread while a box is open, as a message the box's own loop would
    // dispatch.
    void (*whileBoxOpen)(PickerHarness& harness) = nullptr;
    // Answers of the scripted file dialogs, in order; an empty list answers "nothing chosen".
    std::vector<std::wstring> dialogAnswers;
    std::vector<std::wstring> dialogTitles;
    // Called on the picker's thread when the Create-a-Mod form is shown.
    void (*onForm)(CreateModForm& form) = nullptr;

private:
    static void OnEvent(PickerEvent event, LauncherState& state);
    static void OnForm(CreateModForm& form);

    std::mutex lock;
    std::condition_variable changed;
    int results = 0;
    bool ended = false;
    int exitCode = -1;
    std::vector<std::wstring> boxes;
    std::thread thread;
};

// A window's client area with its children, held for reading pixels and saved as a PNG when a
// comparison failed.
class WindowCapture
{
public:
    explicit WindowCapture(HWND window);
    ~WindowCapture();
    WindowCapture(const WindowCapture&) = delete;
    WindowCapture& operator=(const WindowCapture&) = delete;
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    // Number of pixels of exactly this colour in the rectangle.
    int Count(const RECT& rect, COLORREF color) const;
    // Whether two rectangles of the same size hold the same pixels.
    bool Same(const RECT& first, const RECT& second) const;
    void SavePng(const std::wstring& name) const;

private:
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
};

// GDI+ for the test's lifetime.
class GdiplusSession
{
public:
    GdiplusSession();
    ~GdiplusSession();

private:
    ULONG_PTR token = 0;
};

std::string HexColor(COLORREF color);

// Image files made with GDI+: a PNG or a JPEG of one colour.
void WritePng(const std::wstring& path, int width, int height, COLORREF color);
void WriteJpeg(const std::wstring& path, int width, int height);
