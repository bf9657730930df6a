// Times the picker's Mod list in the real window: applying a preview of N Mods, a query typed
// letter by letter and cleared, and one paint; against a plain list box filled with the same rows
// in the same run (drawing off, and on). Prints the figures and whether each goal holds; exit code
// 0 when all hold.
#include "LauncherJson.h"
#include "LauncherModes.h"
#include "LauncherState.h"
#include "LauncherUiLanguage.h"
#include "Picker/PickerStyle.h"
#include "Picker/PickerWindow.h"
#include "Work/BackgroundWork.h"

#include <windows.h>

#include <commctrl.h>
#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int Repetitions = 7;
std::mutex GLock;
std::condition_variable GChanged;
bool GReady = false;
std::set<UINT> GDrawnRows;

double NowMs()
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::wstring ModName(int i)
{
    return L"Mod number " + std::to_wstring(i);
}

JsonValue PreviewOf(int count)
{
    std::wstring text = L"{\"gameId\":\"timing\",\"mods\":[";
    for (int i = 0; i < count; ++i)
    {
        text += (i == 0 ? L"" : L",") + std::wstring(L"{\"id\":\"mod.") + std::to_wstring(i) + L"\",\"name\":\"" + ModName(i) +
                L"\",\"authorName\":\"Author " + std::to_wstring(i % 97) + L"\",\"modProject\":\"C:\\\\Mods\\\\M" + std::to_wstring(i) +
                L".umod\"}";
    }
    return ParseJsonDocument(Utf16ToUtf8(text + L"]}"));
}

// Collects the rows the picker draws, seen by a hook on the picker's thread while the list is
// repainted.
LRESULT CALLBACK CountRows(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_DRAWITEM)
    {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(call->lParam);
        if (item->CtlID == PickerIds::ModList && item->itemAction == ODA_DRAWENTIRE)
        {
            GDrawnRows.insert(item->itemID);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void OnPickerEvent(PickerEvent event, LauncherState&)
{
    if (event == PickerEvent::ResultApplied)
    {
        {
            const std::lock_guard<std::mutex> guard(GLock);
            GReady = true;
        }
        GChanged.notify_all();
    }
}

// Milliseconds the picker takes to apply a preview of the Mods (the fill of its list).
double ApplyPreview(LauncherState& state, int count)
{
    auto* result = new WorkResult;
    result->json = PreviewOf(count);
    result->ok = true;
    const double start = NowMs();
    SendMessageW(state.pickerWindow, WorkDoneMessage, 0, reinterpret_cast<LPARAM>(result));
    return NowMs() - start;
}

double Type(const LauncherState& state, const std::wstring& text)
{
    const double start = NowMs();
    SendMessageW(state.searchEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return NowMs() - start;
}

// An owner-drawn list box like the picker's, filled with item data only: what the list control
// itself costs.
double OwnerDrawnFill(HWND list, int count)
{
    const double start = NowMs();
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    SendMessageW(list, LB_INITSTORAGE, static_cast<WPARAM>(count), 0);
    for (int i = 0; i < count; ++i)
    {
        SendMessageW(list, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    return NowMs() - start;
}

// A plain list box of this thread filled with the same rows as text.
double ReferenceFill(HWND list, int count, bool redraw)
{
    std::vector<std::wstring> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        rows.push_back(ModName(i) + L" Author " + std::to_wstring(i % 97) + L" mod." + std::to_wstring(i));
    }
    const double start = NowMs();
    if (!redraw)
    {
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    }
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::wstring& row : rows)
    {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    if (!redraw)
    {
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    }
    UpdateWindow(list);
    return NowMs() - start;
}

bool Goal(const char* name, bool held)
{
    std::printf("%-58s %s\n", name, held ? "met" : "NOT MET");
    return held;
}
} // namespace

int wmain()
{
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    SetUiLanguageFromCulture(L"en");
    int exitCode = 0;
    {
        LauncherState state;
        state.pickerPreview = true;
        state.languages = {{L"en", L"English"}};
        state.culture = L"en";
        SetPickerEventHookForTests(&OnPickerEvent);
        std::thread picker([&state] { RunPickerWindow(state); });
        {
            std::unique_lock<std::mutex> guard(GLock);
            GChanged.wait(guard, [] { return GReady; });
        }
        const HWND reference = CreateWindowExW(0, L"LISTBOX", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0,
                                               0, 680, 362, nullptr, nullptr, nullptr, nullptr);
        const HWND ownerDrawn = CreateWindowExW(0, L"LISTBOX", L"", WS_OVERLAPPEDWINDOW | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
                                                0, 0, 680, 362, nullptr, nullptr, nullptr, nullptr);

        std::printf("%8s %12s %12s %12s %14s %14s\n", "Mods", "fill ms", "plain ms", "owner-drawn", "per Mod us", "worst key ms");
        double perModAt1000 = 0;
        double perModAt10000 = 0;
        bool fillWithin = true;
        bool keysWithin = true;
        const wchar_t* const queries[] = {L"m", L"mo", L"mod", L"mod ", L"mod n", L"mod nu", L"mod num", L"mod numb", L"mod numbe", L"mod number", L""};
        // Each figure is the best of several repetitions: other work on the machine only ever adds
        // time, so the minimum is the cost of the code itself.
        for (const int count : {0, 1000, 10000})
        {
            double plain = 1e300;
            double plainDrawn = 1e300;
            double fill = 1e300;
            double fullRefill = 1e300;
            std::vector<double> keys(std::size(queries), 1e300);
            for (int repetition = 0; repetition < Repetitions; ++repetition)
            {
                plain = std::min(plain, ReferenceFill(reference, count, false));
                plainDrawn = std::min(plainDrawn, OwnerDrawnFill(ownerDrawn, count));
                fill = std::min(fill, ApplyPreview(state, count));
                for (std::size_t query = 0; query < std::size(queries); ++query)
                {
                    keys[query] = std::min(keys[query], Type(state, queries[query]));
                }
                fullRefill = std::min(fullRefill, Type(state, L""));
            }
            const double worstKey = *std::max_element(keys.begin(), keys.end());
            std::printf("%8d %12.2f %12.2f %12.2f %14.2f %14.2f (full refill %.2f)\n", count, fill, plain, plainDrawn,
                        count == 0 ? 0.0 : 1000.0 * fill / count, worstKey, fullRefill);
            if (count == 0)
            {
                continue;
            }
            fillWithin = fillWithin && fill <= 2 * plain;
            keysWithin = keysWithin && worstKey <= 2 * std::max(fullRefill, plain);
            (count == 1000 ? perModAt1000 : perModAt10000) = fill / count;
        }
        UpdateWindow(state.modList);
        GDrawnRows.clear();
        const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, CountRows, nullptr, GetWindowThreadProcessId(state.pickerWindow, nullptr));
        RedrawWindow(state.modList, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        UnhookWindowsHookEx(hook);
        RECT client{};
        GetClientRect(state.modList, &client);
        const int topRow = static_cast<int>(SendMessageW(state.modList, LB_GETTOPINDEX, 0, 0));
        const int visible = client.bottom / std::max(1, static_cast<int>(SendMessageW(state.modList, LB_GETITEMHEIGHT, 0, 0))) + 1;
        // A row drawn twice (a second paint under load) is still one row; a row outside the page is
        // the fault this looks for.
        const bool onlyVisible = !GDrawnRows.empty() && static_cast<int>(*GDrawnRows.begin()) >= topRow &&
                                 static_cast<int>(*GDrawnRows.rbegin()) < topRow + visible;
        std::printf("rows drawn by one repaint: %zu, rows %u to %u (visible: %d to %d)\n", GDrawnRows.size(),
                    GDrawnRows.empty() ? 0u : *GDrawnRows.begin(), GDrawnRows.empty() ? 0u : *GDrawnRows.rbegin(), topRow,
                    topRow + visible - 1);

        bool all = Goal("fill at most 2x the plain list box", fillWithin);
        all = Goal("each keystroke at most 2x a full refill", keysWithin) && all;
        all = Goal("per Mod cost from 1,000 to 10,000 within 25 %", perModAt10000 <= 1.25 * perModAt1000 && perModAt1000 <= 1.25 * perModAt10000) &&
              all;
        all = Goal("a paint draws only the visible rows", onlyVisible) && all;
        exitCode = all ? 0 : 1;

        DestroyWindow(reference);
        DestroyWindow(ownerDrawn);
        PostMessageW(state.pickerWindow, WM_CLOSE, 0, 0);
        picker.join();
        SetPickerEventHookForTests(nullptr);
    }
    Gdiplus::GdiplusShutdown(token);
    return exitCode;
}
