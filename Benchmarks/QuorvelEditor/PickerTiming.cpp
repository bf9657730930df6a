// Times the picker's Mod list in the real window: applying a preview of N Mods, a query typed
// letter by letter and cleared, and one paint; against a plain list box filled with the same rows
// in the same run (drawing off, and on). Prints the figures and whether each goal holds; exit code
// 0 when all hold.
//
// The picker's steps are timed on the picker's own thread, where its work runs (the background
// work posts its result there, and keystrokes arrive there), as the reference list box is timed on
// the thread that owns it. A message sent from another thread would add the window system's
// delivery between threads to every figure; that cost is printed on its own.
#include "LauncherJson.h"
#include "LauncherModes.h"
#include "LauncherState.h"
#include "LauncherUiLanguage.h"
#include "Picker/PickerStyle.h"
#include "Picker/PickerWindow.h"
#include "Work/BackgroundWork.h"
#include "Work/PreviewRows.h"

#include <windows.h>

#include <commctrl.h>
#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The first repetitions warm the heap and the caches and are not counted.
constexpr int WarmUps = 2;
constexpr int Repetitions = 11;
std::mutex GLock;
std::condition_variable GChanged;
bool GReady = false;
bool GStepDone = false;
std::set<UINT> GDrawnRows;
const UINT GStepMessage = RegisterWindowMessageW(L"QuorvelPickerTimingStep");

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

// Waits for the first result only: waking the waiting thread on every later result would charge
// a thread switch to the fills being timed.
void OnPickerEvent(PickerEvent event, LauncherState&)
{
    if (event == PickerEvent::ResultApplied && !GReady)
    {
        {
            const std::lock_guard<std::mutex> guard(GLock);
            GReady = true;
        }
        GChanged.notify_all();
    }
}

// Runs the step a posted message carries when the picker's thread takes the message from its
// queue; the window then sees a WM_NULL. The hook is called only when a message is taken, so the
// step's own messages pass no hook.
LRESULT CALLBACK RunStep(int code, WPARAM wParam, LPARAM lParam)
{
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && message->message == GStepMessage)
    {
        (*reinterpret_cast<const std::function<void()>*>(message->lParam))();
        message->message = WM_NULL;
        {
            const std::lock_guard<std::mutex> guard(GLock);
            GStepDone = true;
        }
        GChanged.notify_all();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void OnPickerThread(const LauncherState& state, const std::function<void()>& step)
{
    {
        const std::lock_guard<std::mutex> guard(GLock);
        GStepDone = false;
    }
    PostMessageW(state.pickerWindow, GStepMessage, 0, reinterpret_cast<LPARAM>(&step));
    std::unique_lock<std::mutex> guard(GLock);
    GChanged.wait(guard, [] { return GStepDone; });
}

// A preview of the Mods as the worker posts it: parsed, and made into the picker's entries.
WorkResult* PreviewResult(int count)
{
    auto* result = new WorkResult;
    result->json = PreviewOf(count);
    result->ok = true;
    TakePreviewRows(*result);
    return result;
}

// Milliseconds the picker takes to apply a preview of the Mods (the fill of its list), on its thread.
double ApplyPreview(LauncherState& state, WorkResult* result)
{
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

double Median(std::vector<double> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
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

        const DWORD pickerThread = GetWindowThreadProcessId(state.pickerWindow, nullptr);
        const HHOOK stepHook = SetWindowsHookExW(WH_GETMESSAGE, RunStep, nullptr, pickerThread);

        // What a message sent from this thread to the picker costs before the picker does anything.
        std::vector<double> delivery;
        for (int i = 0; i < 201; ++i)
        {
            const double start = NowMs();
            SendMessageW(state.pickerWindow, WM_NULL, 0, 0);
            delivery.push_back(NowMs() - start);
        }
        std::printf("a message sent to the picker from another thread: %.3f ms (median of %zu), not counted below\n", Median(delivery),
                    delivery.size());

        std::printf("%8s %15s %15s %12s %14s %14s\n", "Mods", "fill ms (best)", "plain ms (best)", "owner-drawn", "per Mod us", "worst key ms");
        double perModAt1000 = 0;
        double perModAt10000 = 0;
        double emptyFill = 0;
        bool fillWithin = true;
        bool keysWithin = true;
        const wchar_t* const queries[] = {L"m", L"mo", L"mod", L"mod ", L"mod n", L"mod nu", L"mod num", L"mod numb", L"mod numbe", L"mod number", L""};
        // Each figure is the median of its repetitions, the best in brackets.
        for (const int count : {0, 1000, 10000})
        {
            std::vector<double> plain;
            std::vector<double> plainDrawn;
            std::vector<double> fill;
            std::vector<double> fullRefill;
            std::vector<double> freed;
            std::vector<std::vector<double>> keys(std::size(queries));
            for (int repetition = 0; repetition < WarmUps + Repetitions; ++repetition)
            {
                const double plainMs = ReferenceFill(reference, count, false);
                const double plainDrawnMs = OwnerDrawnFill(ownerDrawn, count);
                WorkResult* const result = PreviewResult(count);
                double fillMs = 0;
                double fullRefillMs = 0;
                std::vector<double> keyMs(std::size(queries));
                OnPickerThread(state, [&] {
                    fillMs = ApplyPreview(state, result);
                    for (std::size_t query = 0; query < std::size(queries); ++query)
                    {
                        keyMs[query] = Type(state, queries[query]);
                    }
                    fullRefillMs = Type(state, L"");
                });
                // What a fill does per Mod besides its rows: the entries of the preview before are freed
                // (here those of a preview made just before).
                WorkResult* const spent = PreviewResult(count);
                double freedMs = 0;
                OnPickerThread(state, [&] {
                    const double start = NowMs();
                    delete spent;
                    freedMs = NowMs() - start;
                });
                if (repetition < WarmUps)
                {
                    continue;
                }
                freed.push_back(freedMs);
                plain.push_back(plainMs);
                plainDrawn.push_back(plainDrawnMs);
                fill.push_back(fillMs);
                fullRefill.push_back(fullRefillMs);
                for (std::size_t query = 0; query < std::size(queries); ++query)
                {
                    keys[query].push_back(keyMs[query]);
                }
            }
            const double fillMedian = Median(fill);
            const double plainMedian = Median(plain);
            const double fullRefillMedian = Median(fullRefill);
            double worstKey = 0;
            for (const std::vector<double>& key : keys)
            {
                worstKey = std::max(worstKey, Median(key));
            }
            std::printf("%8d %6.2f (%6.2f) %6.2f (%6.2f) %12.2f %14.2f %14.2f (full refill %.2f; the entries alone freed: %.2f us per Mod)\n",
                        count, fillMedian, *std::min_element(fill.begin(), fill.end()), plainMedian, *std::min_element(plain.begin(), plain.end()),
                        Median(plainDrawn), count == 0 ? 0.0 : 1000.0 * fillMedian / count, worstKey, fullRefillMedian,
                        count == 0 ? 0.0 : 1000.0 * Median(freed) / count);
            if (count == 0)
            {
                emptyFill = fillMedian;
                continue;
            }
            fillWithin = fillWithin && fillMedian <= 2 * plainMedian;
            keysWithin = keysWithin && worstKey <= 2 * std::max(fullRefillMedian, plainMedian);
            (count == 1000 ? perModAt1000 : perModAt10000) = fillMedian / count;
        }
        UnhookWindowsHookEx(stepHook);
        UpdateWindow(state.modList);
        GDrawnRows.clear();
        const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, CountRows, nullptr, pickerThread);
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

        // A fill has a part that does not grow with the Mods (the message, the list's and the status
        // line's round trips to the window system); once the per-Mod part is small, that part makes
        // the 1,000-Mod fill cost more per Mod than the 10,000-Mod fill. Linear cost means that the
        // per-Mod cost does not grow with the Mods, which is what the goal checks.
        std::printf("per Mod at 10,000 against per Mod at 1,000: %.2f (a fill without Mods: %.2f ms)\n", perModAt10000 / perModAt1000,
                    emptyFill);
        bool all = Goal("fill at most 2x the plain list box", fillWithin);
        all = Goal("each keystroke at most 2x a full refill", keysWithin) && all;
        all = Goal("per Mod cost from 1,000 to 10,000 grows at most 25 %", perModAt10000 <= 1.25 * perModAt1000) &&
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
