/*
 * Drives the real picker window from a test's thread while RunPickerWindow runs on a second one.
 * The constructor puts handlers in place of message boxes, file dialogs and picker events; they
 * record what the picker did under one mutex, and events wake the waiting test through a condition
 * variable. A test sets the state and the scripted answers, calls Start, acts through the control
 * helpers, waits for result counts and ends with Close or Join. The remaining code reads a
 * window's pixels for comparison and writes small image files through GDI+.
 */
#include "PickerHarness.h"

#include "Create/CreateModForm.h"
#include "LauncherModes.h"
#include "LauncherSeams.h"
#include "LauncherTestSupport.h"

#include <objidl.h>

#include <gdiplus.h>

#include <chrono>
#include <cstdio>

namespace
{
// The event and form hooks are static functions that receive no harness, so they find it here.
// Only one harness can be in use at a time.
PickerHarness* GCurrent = nullptr;
}

PickerHarness::PickerHarness()
{
    GCurrent = this;
    SetPickerEventHookForTests(&OnEvent);
    SetCreateFormShownHookForTests(&OnForm);
    SetMessageBoxHandlerForTests([this](const std::wstring& text, const std::wstring& caption, UINT) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            boxes.push_back(caption + L": " + text);
        }
        // The lock is released by now: the callback may call BoxTexts or Results, which take the
        // same non-recursive mutex and would otherwise deadlock.
        if (whileBoxOpen != nullptr)
        {
            whileBoxOpen(*this);
        }
        return boxAnswer;
    });
    SetFileDialogHandlerForTests([this](const FileDialogRequest& request) {
        const std::lock_guard<std::mutex> guard(lock);
        dialogTitles.push_back(request.title);
        if (dialogAnswers.empty())
        {
            return std::wstring();
        }
        std::wstring answer = dialogAnswers.front();
        dialogAnswers.erase(dialogAnswers.begin());
        return answer;
    });
    state.languages = {{L"en", L"English"}, {L"zh-Hans", L"\u7B80\u4F53\u4E2D\u6587"}};
    state.culture = L"en";
}

PickerHarness::~PickerHarness()
{
    // A test that stopped early leaves the picker running. Its thread must end before the hooks
    // and GCurrent are cleared, since OnEvent dereferences GCurrent, and destroying a joinable
    // std::thread would terminate the process.
    if (thread.joinable())
    {
        if (state.pickerWindow != nullptr && IsWindow(state.pickerWindow))
        {
            PostMessageW(state.pickerWindow, WM_CLOSE, 0, 0);
        }
        thread.join();
    }
    SetPickerEventHookForTests(nullptr);
    SetCreateFormShownHookForTests(nullptr);
    SetMessageBoxHandlerForTests(nullptr);
    SetFileDialogHandlerForTests(nullptr);
    GCurrent = nullptr;
}

void PickerHarness::OnEvent(PickerEvent event, LauncherState&)
{
    PickerHarness& harness = *GCurrent;
    {
        const std::lock_guard<std::mutex> guard(harness.lock);
        if (event == PickerEvent::ResultApplied)
        {
            ++harness.results;
        }
    }
    // Each event wakes the waiters, though only ResultApplied raises the count; the waits check
    // their own condition again.
    harness.changed.notify_all();
}

void PickerHarness::OnForm(CreateModForm& form)
{
    if (GCurrent->onForm != nullptr)
    {
        GCurrent->onForm(form);
    }
}

bool PickerHarness::Start()
{
    thread = std::thread([this] {
        const int code = RunPickerWindow(state);
        {
            const std::lock_guard<std::mutex> guard(lock);
            exitCode = code;
            ended = true;
        }
        changed.notify_all();
    });
    return WaitForResults(1);
}

bool PickerHarness::WaitForResults(int count)
{
    std::unique_lock<std::mutex> guard(lock);
    // A picker that ends early also stops the wait, so the count is tested again: waiting for 2
    // when it ended after 1 returns false at once, not after the 20-second limit.
    return changed.wait_for(guard, std::chrono::milliseconds(HelperStateLimitMs), [this, count] { return results >= count || ended; }) &&
           results >= count;
}

int PickerHarness::Results()
{
    const std::lock_guard<std::mutex> guard(lock);
    return results;
}

int PickerHarness::Close()
{
    PostMessageW(state.pickerWindow, WM_CLOSE, 0, 0);
    return Join();
}

int PickerHarness::Join()
{
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, std::chrono::milliseconds(HelperStateLimitMs), [this] { return ended; }))
        {
            return -1;
        }
    }
    thread.join();
    return exitCode;
}

void PickerHarness::Click(int id) const
{
    // SendMessageW returns only once the picker's thread has handled the click, so the next line
    // of the test can check its direct effects.
    SendMessageW(state.pickerWindow, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
}

void PickerHarness::SetText(int id, const std::wstring& text) const
{
    SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::wstring PickerHarness::Text(int id) const
{
    wchar_t text[1024] = {};
    SendMessageW(Item(id), WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<std::wstring> PickerHarness::BoxTexts()
{
    const std::lock_guard<std::mutex> guard(lock);
    return boxes;
}

WindowCapture::WindowCapture(HWND window)
{
    bitmap = CapturePickerClient(window);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
}

WindowCapture::~WindowCapture()
{
    // GDI does not delete a bitmap that is still selected into a DC, so the previous object goes
    // back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

int WindowCapture::Count(const RECT& rect, COLORREF color) const
{
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
    {
        for (int x = rect.left; x < rect.right; ++x)
        {
            count += GetPixel(dc, x, y) == color ? 1 : 0;
        }
    }
    return count;
}

bool WindowCapture::Same(const RECT& first, const RECT& second) const
{
    for (int y = 0; y < first.bottom - first.top; ++y)
    {
        for (int x = 0; x < first.right - first.left; ++x)
        {
            if (GetPixel(dc, first.left + x, first.top + y) != GetPixel(dc, second.left + x, second.top + y))
            {
                return false;
            }
        }
    }
    return true;
}

void WindowCapture::SavePng(const std::wstring& name) const
{
    // The bitmap leaves the DC for the save, because GDI+ and GetDIBits need a bitmap that is not
    // selected into one. It goes back afterwards so that At, Count and Same can read it again.
    SelectObject(dc, old);
    SaveBitmapAsPng(bitmap, name + L".png");
    SelectObject(dc, bitmap);
}

GdiplusSession::GdiplusSession()
{
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
}

GdiplusSession::~GdiplusSession()
{
    Gdiplus::GdiplusShutdown(token);
}

std::string HexColor(COLORREF color)
{
    char text[16];
    // COLORREF keeps red in its lowest byte, so the parts are taken out one by one: RGB(200, 40,
    // 40) gives "C82828".
    std::snprintf(text, sizeof(text), "%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

namespace
{
void WriteImage(const std::wstring& path, int width, int height, COLORREF color, const CLSID& encoder)
{
    Gdiplus::Bitmap image(width, height, PixelFormat24bppRGB);
    {
        Gdiplus::Graphics graphics(&image);
        graphics.Clear(Gdiplus::Color(255, GetRValue(color), GetGValue(color), GetBValue(color)));
    }
    image.Save(path.c_str(), &encoder, nullptr);
}
} // namespace

void WritePng(const std::wstring& path, int width, int height, COLORREF color)
{
    static const CLSID Png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    WriteImage(path, width, height, color, Png);
}

void WriteJpeg(const std::wstring& path, int width, int height)
{
    static const CLSID Jpeg = {0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    WriteImage(path, width, height, RGB(200, 40, 40), Jpeg);
}
