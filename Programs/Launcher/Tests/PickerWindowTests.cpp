// The Mod picker as a real window: driven with real messages from the test's thread, its report,
// its drawing at each DPI and its list.
#include "Picker/ModList.h"
#include "Picker/PickerStyle.h"
#include "Picker/PickerWindow.h"

#include "Controls/LauncherDrawing.h"
#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "LauncherTestSupport.h"
#include "LauncherUiLanguage.h"
#include "PickerHarness.h"
#include "Work/BackgroundWork.h"

#include <commctrl.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Six Mods of which one has no id: five are listed. The first has a cover.
std::string FixtureJson(const std::wstring& coverPath)
{
    // WriteJsonString supplies the quotes and escapes for the cover path, so the literal before it
    // ends at the bare colon. The other paths sit in raw strings, where each double backslash is
    // already the JSON escape for one. Beta's extension is in capitals and the third element has
    // an empty id; the list tests rely on both.
    std::string mods =
        R"({"id":"mod.a","name":"Alpha & Co","authorName":"Ada","supportedGameVersions":["1.0","1.2"],"modProject":"C:\\Mods\\Alpha.umod","coverPath":)" +
        WideToUtf8(WriteJsonString(coverPath)) +
        R"(},{"id":"mod.b","name":"Beta","authorName":"Bob","modProject":"C:\\Mods\\Beta.UMOD"},)"
        R"({"id":"","name":"No id","modProject":"C:\\Mods\\NoId.umod"},{"id":"mod.c","name":"Gamma","authorName":"Cy","modProject":"C:\\Mods\\Gamma.umod"},)"
        R"({"id":"mod.d","name":"Delta","authorName":"Di","modProject":"C:\\Mods\\Delta.umod"},)"
        R"({"id":"mod.e","name":"Epsilon","authorName":"Ed","modProject":"C:\\Mods\\Epsilon.umod"})";
    return R"({"gameInfo":{"displayName":"Demo Game"},"gameId":"demo","gameVersion":"1.2","engineVersion":"5.0.3-42","mods":[)" + mods + "]}";
}

// The UI language is process-wide, so it is set to English both before and after each test; a test
// that switches to Chinese then leaves no Chinese texts to the next one. The temporary tree and
// the GDI+ session are members and so outlive a harness declared in a test body.
class PickerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { SetUiLanguageFromCulture(L"en"); }
    void TearDown() override { SetUiLanguageFromCulture(L"en"); }

    // The picker in preview mode on the fixture, shown at the DPI.
    bool StartPreview(PickerHarness& harness, UINT dpi) const
    {
        // The state is filled before Start, which opens the window from it. The cover is one solid
        // colour, so the drawing test can sample it at each scale and still expect exactly
        // CoverColor.
        const std::wstring cover = tree.Path(L"cover.png");
        WritePng(cover, 64, 64, CoverColor);
        harness.state.pickerPreview = true;
        harness.state.dpi = dpi;
        harness.state.pickerFixturePath = tree.WriteFile(L"fixture.json", FixtureJson(cover));
        harness.state.pickerReportPath = tree.Path(L"report.json");
        harness.state.pickerSnapshotPath = tree.Path(L"snapshot.png");
        return harness.Start();
    }
    // Reads the file afresh on each call, because the picker rewrites its report after a search
    // change and again on closing; a value kept from an earlier call is stale after either.
    JsonValue Report() const { return ParseJsonDocument(ReadWholeFile(tree.Path(L"report.json"))); }
    // A control's rectangle in the picker's client coordinates.
    static RECT ItemRect(const PickerHarness& harness, int id)
    {
        // GetWindowRect answers in screen coordinates. MapWindowPoints takes the RECT as two
        // points, hence the count of 2, and the null source window stands for the screen.
        RECT rect{};
        GetWindowRect(harness.Item(id), &rect);
        MapWindowPoints(nullptr, harness.Window(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    static constexpr COLORREF CoverColor = RGB(48, 112, 192);
    GdiplusSession gdiplus;
    TempTree tree;
};

TEST_F(PickerWindowTest, PreviewListsTheFixtureSearchesAndReports)
{
    PickerHarness picker;
    ASSERT_TRUE(StartPreview(picker, 96));
    JsonValue report = Report();
    EXPECT_EQ(report.Member(L"modCount").text, L"5") << "the Mod without an id is not listed";
    EXPECT_EQ(report.Member(L"visibleModCount").text, L"5");
    EXPECT_EQ(report.Member(L"selectedSource").text, L"C:\\Mods\\Alpha.umod");
    EXPECT_EQ(report.Member(L"status").text, L"5 Mods");
    EXPECT_EQ(report.Member(L"sourceRowHeight").text, L"116");
    EXPECT_EQ(report.Member(L"deleteButtonEnabled").text, L"true");
    EXPECT_EQ(report.Member(L"snapshotSaved").text, L"true");
    EXPECT_EQ(report.Member(L"windowVisible").text, L"true");
    EXPECT_EQ(report.Member(L"language").text, L"en");
    EXPECT_TRUE(IsExistingFile(tree.Path(L"snapshot.png")));
    const std::string text = ReadWholeFile(tree.Path(L"report.json"));
    // rfind from position 0 can match only at the very start, so this fixes firstPaintMs as the
    // report's first field. The next check fixes the last three fields, their order and the
    // unquoted booleans, which the parsed values above do not show.
    EXPECT_EQ(text.rfind("{\"firstPaintMs\":", 0), 0u);
    EXPECT_NE(text.find(",\"snapshotSaved\":true,\"windowVisible\":true,\"status\":\"5 Mods\"}"), std::string::npos) << text;

    // Letters compare without case; one blank matches across the end of a name and its author.
    const struct
    {
        const wchar_t* query;
        const wchar_t* visible;
        const wchar_t* selected;
    } searches[] = {
        {L"ALPHA", L"1", L"C:\\Mods\\Alpha.umod"},
        {L"co ada", L"1", L"C:\\Mods\\Alpha.umod"},
        {L"mod.d", L"1", L"C:\\Mods\\Delta.umod"},
        {L"zzz", L"0", L""},
        {L"", L"5", L"C:\\Mods\\Alpha.umod"},
    };
    // The rows build on each other, since the selection carries over. Alpha stays selected through
    // the first two, mod.d hides it and selects Delta, zzz leaves nothing to select, and the empty
    // search picks the first row again. "co ada" matches the end of "Alpha & Co", a blank and the
    // start of "Ada".
    for (const auto& search : searches)
    {
        picker.SetText(PickerIds::Search, search.query);
        report = Report();
        EXPECT_EQ(report.Member(L"search").text, search.query);
        EXPECT_EQ(report.Member(L"visibleModCount").text, search.visible) << WideToUtf8(search.query);
        EXPECT_EQ(report.Member(L"selectedSource").text, search.selected) << WideToUtf8(search.query);
    }
    // A later search keeps the Mod selected at that moment while it stays visible.
    SendMessageW(picker.Item(PickerIds::ModList), LB_SETCURSEL, 3, 0);
    // Row 3 is Delta. LB_SETCURSEL sends no LBN_SELCHANGE, so the search has to ask the list
    // itself for its selection. Alpha has no e and drops out, which makes Beta the first row left;
    // Delta in the report therefore proves that the selection was kept rather than reset to the
    // first row.
    picker.SetText(PickerIds::Search, L"e");
    EXPECT_EQ(Report().Member(L"selectedSource").text, L"C:\\Mods\\Delta.umod");
    picker.SetText(PickerIds::Search, L"");

    // Preview mode starts nothing and changes no file.
    picker.Click(PickerIds::StartEditing);
    EXPECT_EQ(picker.state.statusText, PickerTexts::PreviewNoEditorEnglish);
    for (const int id : {PickerIds::DeleteMod, PickerIds::NewMod, PickerIds::ImportMod})
    {
        // The status is emptied before each click because all three buttons give the same text;
        // without that, the first click's text would pass for the other two.
        picker.state.statusText.clear();
        picker.Click(id);
        EXPECT_EQ(picker.state.statusText, PickerTexts::PreviewNoChangesEnglish) << id;
    }
    EXPECT_TRUE(picker.BoxTexts().empty());
    EXPECT_TRUE(picker.dialogTitles.empty());

    // Enter in the Mod list is Start editing, handled by the window's own loop before the close
    // request posted after it; the report written on closing shows its status.
    picker.SetText(PickerIds::Search, L"");
    PostMessageW(picker.Item(PickerIds::ModList), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(picker.Close(), 0);
    report = Report();
    EXPECT_EQ(report.Member(L"status").text, PickerTexts::PreviewNoEditorEnglish);
    EXPECT_EQ(report.Member(L"childStarted").text, L"false");
}

TEST_F(PickerWindowTest, ListRowsShowTheListedMods)
{
    PickerHarness picker;
    ASSERT_TRUE(StartPreview(picker, 96));
    const HWND list = picker.Item(PickerIds::ModList);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(picker.state.visibleMods, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << "rows index the listed Mods, not the preview's elements";
    // Gamma is the fourth element of the fixture but listed Mod 2, since the element with the
    // empty id is left out before Mods are numbered.
    EXPECT_EQ(picker.state.mods[2].name, L"Gamma");
    EXPECT_EQ(picker.state.mods[1].modProject, L"C:\\Mods\\Beta.UMOD") << "an extension in capitals is listed";
    EXPECT_EQ(picker.state.mods[0].supportedGameVersions, L"1.0, 1.2");
    EXPECT_NE(picker.state.mods[0].cover, nullptr);
    EXPECT_EQ(picker.state.mods[1].cover, nullptr);
    EXPECT_EQ(picker.state.gameDisplayName, L"Demo Game");
    EXPECT_EQ(picker.Close(), 0);
}

// What hooks on the picker's thread saw: the WM_ENABLE messages (the control and its new state),
// and whether the window and the list were left to repaint when a search change was handled.
std::vector<std::pair<HWND, bool>> GEnableMessages;
bool GWindowLeftInvalid = false;
bool GListLeftInvalid = false;

// EnableWindow sends WM_ENABLE only when the state really changes, so a control told its present
// state leaves no entry, while one switched on and off again leaves two.
LRESULT CALLBACK RecordEnableMessages(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_ENABLE)
    {
        GEnableMessages.emplace_back(call->hwnd, call->wParam != FALSE);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A WH_CALLWNDPROCRET hook runs after the window procedure has returned, so what the EN_CHANGE
// handler invalidated is visible here, before a later WM_PAINT validates it again. A null
// rectangle makes GetUpdateRect answer only whether there is an update region, and FALSE keeps it
// from erasing the background.
LRESULT CALLBACK RecordRepaints(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_COMMAND && LOWORD(call->wParam) == PickerIds::Search && HIWORD(call->wParam) == EN_CHANGE)
    {
        GWindowLeftInvalid = GetUpdateRect(call->hwnd, nullptr, FALSE) != FALSE;
        GListLeftInvalid = GetUpdateRect(GetDlgItem(call->hwnd, PickerIds::ModList), nullptr, FALSE) != FALSE;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(PickerWindowTest, RebuildingTheListRepaintsOnlyTheListAndTellsAControlOnlyAChangeOfItsState)
{
    PickerHarness picker;
    ASSERT_TRUE(StartPreview(picker, 96));
    EXPECT_EQ(picker.Text(PickerIds::Status), L"5 Mods") << "the status line holds the status text";
    const HWND start = picker.Item(PickerIds::StartEditing);
    const HWND remove = picker.Item(PickerIds::DeleteMod);
    using Told = std::vector<std::pair<HWND, bool>>;
    // A rebuild that leaves no row selected again tells no control anything (enabling Start
    // editing and Delete for a moment would repaint them twice).
    const struct
    {
        const wchar_t* query;
        Told told;
    } steps[] = {
        {L"zzz", {{start, false}, {remove, false}}},
        {L"zzzz", {}},
        {L"", {{start, true}, {remove, true}}},
        {L"a", {}},
    };
    const DWORD thread = GetWindowThreadProcessId(picker.Window(), nullptr);
    const HHOOK enables = SetWindowsHookExW(WH_CALLWNDPROC, RecordEnableMessages, nullptr, thread);
    const HHOOK repaints = SetWindowsHookExW(WH_CALLWNDPROCRET, RecordRepaints, nullptr, thread);
    ASSERT_NE(enables, nullptr);
    ASSERT_NE(repaints, nullptr);
    // Hiding every row turns both buttons off, zzzz hides them still and says nothing new,
    // clearing the search turns the buttons on, and with "a" at least Alpha stays, so a row is
    // still selected. If a rebuild enabled both buttons for a moment in the zzzz step, that step
    // would record four messages instead of none.
    for (const auto& step : steps)
    {
        GEnableMessages.clear();
        // The window's own drawing shows nothing of the search: a search change leaves it valid.
        ValidateRect(picker.Window(), nullptr);
        picker.SetText(PickerIds::Search, step.query);
        Told told = GEnableMessages;
        Told expected = step.told;
        // Sorted because the order in which the two controls are told is not part of the rule.
        std::sort(told.begin(), told.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(told, expected) << WideToUtf8(step.query);
        EXPECT_FALSE(GWindowLeftInvalid) << WideToUtf8(step.query);
        EXPECT_TRUE(GListLeftInvalid) << WideToUtf8(step.query);
    }
    UnhookWindowsHookEx(enables);
    UnhookWindowsHookEx(repaints);
    EXPECT_EQ(picker.Close(), 0);
}

TEST_F(PickerWindowTest, StatusShowsEveryChangeOfTextOrColourAlone)
{
    PickerHarness picker;
    ASSERT_TRUE(StartPreview(picker, 96));
    // An unchanged status is not set again: a change of only the colour, or only the text, must
    // still reach the status line.
    const struct
    {
        const wchar_t* text;
        COLORREF color;
    } steps[] = {
        {L"5 Mods", PickerColors::Information},
        {L"5 Mods", PickerColors::Error},
        {L"Other text", PickerColors::Error},
        {L"Other text", PickerColors::Error},
        {L"5 Mods", PickerColors::Notice},
    };
    // Step 1 changes the colour alone, step 2 the text alone, step 3 neither and step 4 both. A
    // comparison of only the text would lose step 1, and one of only the colour would lose step 2.
    for (std::size_t i = 0; i < std::size(steps); ++i)
    {
        SetPickerStatus(picker.state, steps[i].text, steps[i].color);
        const auto color = static_cast<COLORREF>(reinterpret_cast<std::uintptr_t>(GetPropW(picker.state.statusLabel, LauncherProperties::StatusColor)));
        EXPECT_EQ(picker.Text(PickerIds::Status), steps[i].text) << "step " << i;
        EXPECT_EQ(picker.state.statusText, steps[i].text) << "step " << i;
        EXPECT_EQ(HexColor(color), HexColor(steps[i].color)) << "step " << i;
    }
    EXPECT_EQ(picker.Close(), 0);
}

TEST(ModList, ScrollRulesFollowTheRowsThatFit)
{
    // 116-pixel rows: a list 580 pixels high shows five.
    const ModListGeometry three = MeasureModList(3, 580, 96);
    EXPECT_EQ(three.rowsPerPage, 5);
    EXPECT_FALSE(three.CanScroll());
    EXPECT_EQ(WheelTopRow(three, 0, -120), 0);

    const ModListGeometry twelve = MeasureModList(12, 580, 96);
    EXPECT_TRUE(twelve.CanScroll());
    // 12 rows less the 5 that fit: past top row 7 the page would run beyond the end of the list.
    EXPECT_EQ(twelve.lastTopRow, 7);
    const struct
    {
        int top;
        int delta;
        int expected;
    } wheels[] = {{0, -120, 3}, {3, -120, 6}, {6, -120, 7}, {7, -240, 7}, {7, 120, 4}, {1, 360, 0}, {0, -119, 0}, {0, -239, 3}};
    // One notch is 120 and moves three rows, and only whole notches count: -119 gives none, -239
    // gives one and so row 3. The result is held between 0 and the last top row, so 6 + 3 stops at
    // 7 and 1 - 9 stops at 0.
    for (const auto& wheel : wheels)
    {
        EXPECT_EQ(WheelTopRow(twelve, wheel.top, wheel.delta), wheel.expected) << wheel.top << " " << wheel.delta;
    }
    EXPECT_EQ(DragTopRow(twelve, 568, 580, 96), 7) << "the bottom of the track";
    EXPECT_EQ(DragTopRow(twelve, 2000, 580, 96), 7);
    EXPECT_EQ(DragTopRow(twelve, 0, 580, 96), 0);
    // 284 is half of the 568-pixel track, and half of 7 is 3.5, which rounds up to row 4.
    EXPECT_EQ(DragTopRow(twelve, 284, 580, 96), 4);

    const RECT client{0, 0, 600, 580};
    // The track leaves 6 pixels free at each end, from 6 to 574, so it is 568 long. With 5 of 12
    // rows showing, the thumb takes 568 * 5 / 12, rounded by MulDiv to 237, and at the last top
    // row it spans 337 to 574.
    EXPECT_EQ(ScrollThumbRect(twelve, client, 0, 96).top, 6);
    const RECT last = ScrollThumbRect(twelve, client, 7, 96);
    EXPECT_EQ(last.bottom, 574);
    EXPECT_EQ(last.bottom - last.top, MulDiv(568, 5, 12));
    EXPECT_EQ(last.left, 592);
    EXPECT_EQ(last.right, 597);
    // 568 * 5 / 1000 would be about 3 pixels; the minimum of 24, counted from the top at 6, puts
    // the bottom at 30.
    EXPECT_EQ(ScrollThumbRect(MeasureModList(1000, 580, 96), client, 0, 96).bottom, 30) << "the thumb is never shorter than 24";
}

TEST_F(PickerWindowTest, DrawsPanelRowsButtonsAndScrollThumbAtEachDpi)
{
    for (const UINT dpi : {96u, 144u, 192u})
    {
        PickerHarness picker;
        ASSERT_TRUE(StartPreview(picker, dpi));
        // Positions below are 96-dpi lengths scaled by s, except single-pixel offsets such as + 1
        // and - 2, which only step inside an edge and stay the same at each DPI.
        const auto s = [dpi](int length) { return ScaleForDpi(length, dpi); };
        const RECT list = ItemRect(picker, PickerIds::ModList);
        const RECT start = ItemRect(picker, PickerIds::StartEditing);
        // No two controls of the left panel cover each other, nor any text row it paints, whatever
        // height the screen leaves (at 192 dpi the window is limited to the screen).
        const auto expectApart = [dpi](const std::vector<RECT>& rects, const char* what) {
            for (std::size_t first = 0; first < rects.size(); ++first)
            {
                for (std::size_t second = first + 1; second < rects.size(); ++second)
                {
                    RECT overlap{};
                    EXPECT_FALSE(IntersectRect(&overlap, &rects[first], &rects[second]))
                        << what << " " << first << " and " << second << " at " << dpi << " dpi";
                }
            }
        };
        std::vector<RECT> controls;
        // The order matters: the checks further down take index 0 as the SDK field and index 2 as
        // the game folder field.
        for (const int id : {PickerIds::SdkFileEdit, PickerIds::ChooseSdkFile, PickerIds::GameFolderEdit, PickerIds::ChooseGameFolder})
        {
            controls.push_back(ItemRect(picker, id));
        }
        expectApart(controls, "controls");
        RECT client{};
        GetClientRect(picker.Window(), &client);
        // MeasurePickerPanel works in 96-dpi units, so the client height is scaled back first:
        // 1200 pixels at 192 dpi are passed as 600. Its rectangles are scaled up again with s, and
        // comparing two of them with the real controls ties the measured rows to where the fields
        // stand.
        const PickerPanelLayout panel = MeasurePickerPanel(MulDiv(client.bottom, 96, static_cast<int>(dpi)));
        expectApart({panel.heading, panel.cover, panel.gameTitle, panel.gameVersion, panel.engineVersion, panel.separator, panel.sdkLabel,
                     panel.sdkFile, panel.chooseSdkFile, panel.gameFolderLabel, panel.gameFolder, panel.chooseGameFolder},
                    "panel rows");
        EXPECT_EQ(controls[0].top, s(panel.sdkFile.top)) << dpi;
        EXPECT_EQ(controls[2].top, s(panel.gameFolder.top)) << dpi;
        {
            const WindowCapture capture(picker.Window());
            const std::string at = " at " + std::to_string(dpi) + " dpi";
            EXPECT_EQ(HexColor(capture.At(s(30), s(380))), HexColor(PickerColors::PanelFill)) << "panel" << at;
            EXPECT_EQ(HexColor(capture.At(s(10), s(380))), HexColor(PickerColors::Background)) << "around the panel" << at;
            EXPECT_EQ(HexColor(capture.At(s(100), s(panel.separator.top))), HexColor(PickerColors::PanelBorder)) << "separator" << at;
            // The first Mod is selected from the start, so row 0 has the selected fill and border;
            // 116 further down, the same point in row 1 has the plain fill.
            EXPECT_EQ(HexColor(capture.At(list.left + s(89), list.top + s(50))), HexColor(PickerColors::SelectedFill)) << "selected row" << at;
            EXPECT_EQ(HexColor(capture.At(list.left, list.top + s(50))), HexColor(PickerColors::SelectedBorder)) << at;
            EXPECT_EQ(HexColor(capture.At(list.left + s(89), list.top + s(116 + 50))), HexColor(PickerColors::FieldFill)) << "row" << at;
            EXPECT_EQ(HexColor(capture.At(list.left + s(20), list.top + s(50))), HexColor(CoverColor)) << "the cover" << at;
            EXPECT_EQ(HexColor(capture.At(start.left + s(6), (start.top + start.bottom) / 2)), HexColor(LauncherColors::PrimaryFill))
                << "Start editing" << at;
            // 5 from the right edge lies within the thumb, which spans 8 to 3 from it. Sampling
            // just inside both ends of the track finds the thumb at the top and bare field at the
            // bottom, which needs a list too low for all five rows.
            const int thumbX = list.right - s(5);
            EXPECT_EQ(HexColor(capture.At(thumbX, list.top + s(6) + 1)), HexColor(PickerColors::ScrollThumb)) << "thumb" << at;
            EXPECT_EQ(HexColor(capture.At(thumbX, list.bottom - s(6) - 2)), HexColor(PickerColors::FieldFill)) << "track" << at;
            if (HasFailure())
            {
                capture.SavePng(L"PickerWindow-" + std::to_wstring(dpi));
            }
        }
        // One wheel notch down moves the top row by three, stopped at the last top row (the window
        // at 192 dpi is limited to the screen, so fewer rows fit there), and the thumb to the end.
        const ModListGeometry geometry = MeasureModList(5, list.bottom - list.top, dpi);
        // One notch moves three rows, so it can reach the end only if the end is at most three
        // rows away; with five Mods that means at least two must fit.
        ASSERT_LE(geometry.lastTopRow, 3) << dpi;
        SendMessageW(picker.Item(PickerIds::ModList), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
        EXPECT_EQ(SendMessageW(picker.Item(PickerIds::ModList), LB_GETTOPINDEX, 0, 0), geometry.lastTopRow) << dpi;
        {
            const WindowCapture capture(picker.Window());
            EXPECT_EQ(HexColor(capture.At(list.right - s(5), list.bottom - s(6) - 2)), HexColor(PickerColors::ScrollThumb)) << dpi;
            EXPECT_EQ(HexColor(capture.At(list.right - s(5), list.top + s(6) + 1)), HexColor(PickerColors::FieldFill)) << dpi;
        }
        // A search that hides every row disables Start editing and shows the empty list's text.
        picker.SetText(PickerIds::Search, L"no such Mod");
        {
            const WindowCapture capture(picker.Window());
            EXPECT_EQ(HexColor(capture.At(start.left + s(6), (start.top + start.bottom) / 2)), HexColor(LauncherColors::DisabledFill))
                << "disabled Start editing at " << dpi;
            EXPECT_EQ(HexColor(capture.At(list.left + s(5), list.top + s(5))), HexColor(PickerColors::FieldFill)) << "empty list at " << dpi;
            // The text's exact place is not checked; one pixel of its colour inside the list is
            // enough.
            EXPECT_GT(capture.Count(list, PickerColors::Information), 0) << "the empty list's text at " << dpi;
            if (HasFailure())
            {
                capture.SavePng(L"PickerWindow-empty-" + std::to_wstring(dpi));
            }
        }
    }
}

TEST_F(PickerWindowTest, DraggingTheScrollThumbMovesTheRowsUntilTheButtonIsReleased)
{
    for (const UINT dpi : {96u, 192u})
    {
        PickerHarness picker;
        ASSERT_TRUE(StartPreview(picker, dpi));
        const HWND list = picker.Item(PickerIds::ModList);
        RECT client{};
        GetClientRect(list, &client);
        const ModListGeometry geometry = MeasureModList(5, client.bottom, dpi);
        // With all rows showing, lastTopRow would be 0 and the checks of the top row would hold
        // without any drag.
        ASSERT_GE(geometry.lastTopRow, 1) << dpi;
        const auto top = [list] { return static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0)); };
        const auto mouse = [list](UINT message, int x, int y, WPARAM keys) { SendMessageW(list, message, keys, MAKELPARAM(x, y)); };
        const int thumbX = client.right - ScaleForDpi(5, dpi);

        // While the list holds the mouse, Wine also delivers moves of the real pointer (on taking and
        // releasing the capture): the real pointer waits where the drag ends.
        POINT end{thumbX, client.bottom - ScaleForDpi(12, dpi)};
        ClientToScreen(list, &end);
        SetCursorPos(end.x, end.y);

        // Pressed on the track and moved to its bottom: the last rows show, and the thumb with them.
        mouse(WM_LBUTTONDOWN, thumbX, ScaleForDpi(6, dpi), MK_LBUTTON);
        EXPECT_TRUE(picker.state.scrollDragging) << dpi;
        mouse(WM_MOUSEMOVE, thumbX, client.bottom - ScaleForDpi(12, dpi), MK_LBUTTON);
        EXPECT_EQ(top(), geometry.lastTopRow) << dpi;
        {
            const WindowCapture capture(picker.Window());
            // The capture is of the picker's client area while thumbX is the list's, so the list's
            // corner has to be added to each sampled point.
            RECT rect{};
            GetWindowRect(list, &rect);
            MapWindowPoints(nullptr, picker.Window(), reinterpret_cast<POINT*>(&rect), 2);
            EXPECT_EQ(HexColor(capture.At(rect.left + thumbX, rect.top + client.bottom - ScaleForDpi(6, dpi) - 2)),
                      HexColor(PickerColors::ScrollThumb))
                << dpi;
            EXPECT_EQ(HexColor(capture.At(rect.left + thumbX, rect.top + ScaleForDpi(6, dpi) + 1)), HexColor(PickerColors::FieldFill)) << dpi;
            if (HasFailure())
            {
                capture.SavePng(L"PickerWindow-drag-" + std::to_wstring(dpi));
            }
        }
        // Past the end of the track the rows stop at the last top row.
        mouse(WM_MOUSEMOVE, thumbX, client.bottom + ScaleForDpi(200, dpi), MK_LBUTTON);
        EXPECT_EQ(top(), geometry.lastTopRow) << dpi;

        // Released, the pointer moves the rows no more. (Releasing the capture makes Wine queue a
        // move to where the real pointer is; from here on only what no longer drags is checked.)
        mouse(WM_LBUTTONUP, thumbX, client.bottom - ScaleForDpi(12, dpi), 0);
        EXPECT_FALSE(picker.state.scrollDragging) << dpi;
        // y 0 would bring the first row back if the drag were still going.
        mouse(WM_MOUSEMOVE, thumbX, 0, 0);
        EXPECT_EQ(top(), geometry.lastTopRow) << dpi;

        // Losing the capture ends a drag as well.
        mouse(WM_LBUTTONDOWN, thumbX, 0, MK_LBUTTON);
        EXPECT_TRUE(picker.state.scrollDragging) << dpi;
        SendMessageW(list, WM_CAPTURECHANGED, 0, 0);
        EXPECT_FALSE(picker.state.scrollDragging) << dpi;
        // The press itself may move the rows, so their place is read only after the capture is
        // lost. The move to the bottom would then show the last top row if the drag went on.
        const int stopped = top();
        mouse(WM_MOUSEMOVE, thumbX, client.bottom, MK_LBUTTON);
        EXPECT_EQ(top(), stopped) << dpi;

        // Pressed left of the scroll zone, the button is the list's own and drags nothing.
        mouse(WM_LBUTTONDOWN, client.right - ScaleForDpi(13, dpi), ScaleForDpi(30, dpi), MK_LBUTTON);
        EXPECT_FALSE(picker.state.scrollDragging) << dpi;
        mouse(WM_LBUTTONUP, client.right - ScaleForDpi(13, dpi), ScaleForDpi(30, dpi), 0);
        EXPECT_EQ(picker.Close(), 0);
    }
}

TEST_F(PickerWindowTest, ChineseTextsRenderWithACjkFont)
{
    PickerHarness picker;
    // The culture goes both into the picker's state and into the process-wide setting, where it
    // replaces the English from SetUp, and both before Start, because texts are chosen when they
    // are made. TearDown puts English back.
    picker.state.culture = L"zh-Hans";
    SetUiLanguageFromCulture(L"zh-Hans");
    ASSERT_TRUE(StartPreview(picker, 96));
    EXPECT_EQ(picker.Text(PickerIds::NewMod), L"新建 Mod");
    EXPECT_EQ(picker.state.statusText, L"5 个 Mod");
    const RECT newMod = ItemRect(picker, PickerIds::NewMod);
    const RECT import = ItemRect(picker, PickerIds::ImportMod);
    const WindowCapture capture(picker.Window());
    // Two labels that differ only in their Chinese characters: missing glyphs would draw the same
    // boxes for both.
    EXPECT_FALSE(capture.Same(newMod, import));
    if (HasFailure())
    {
        capture.SavePng(L"PickerWindow-chinese");
    }
}
} // namespace

namespace
{
// A built-in editor installation whose tool is the scripted stand-in, with an SDK file.
class PickerToolTest : public PickerWindowTest
{
protected:
    void SetUp() override
    {
        PickerWindowTest::SetUp();
        MakeBuiltinInstallation(tree, L"");
        tree.WriteFile(L"QuorvelEditor.receipt.json", R"({"engineBuild":"5.0.3-1"})");
        toolPath = InstallTestTool(tree.Path(L"Engine\\Quorvel\\Tools\\QuorvelTool\\QuorvelTool.exe"));
        sdkFile = tree.WriteFile(L"Game\\My Game.qvsdk", "sdk");
        RemoveSelectionOf(tree.Root());
    }
    // The three seams are process-wide, and a test stopped by an ASSERT does not reach its own
    // reset, so they are put back here; GoogleTest calls TearDown in that case too.
    void TearDown() override
    {
        RemoveSelectionOf(tree.Root());
        SetWorkerStartFailureForTests(false);
        SetShellRecycleForTests(nullptr);
        SetToolProcessWaitForTests(nullptr);
        PickerWindowTest::TearDown();
    }
    // Has to be called before Start. With neither preview mode nor a fixture set, the picker runs
    // the tool. The settings path stays in the temporary tree, so a language choice is saved there
    // and not in the user's own settings.
    void Prepare(PickerHarness& harness) const
    {
        harness.state.editorRoot = tree.Root();
        harness.state.targetProject = sdkFile;
        harness.state.editorSettingsPath = tree.Path(L"Settings\\EditorSettings.ini");
    }
    // run counts the tool's starts from 1, and each start has its own script of tab-separated
    // commands. The ASSERT leaves only this function: the calling test goes on after it.
    void Script(int run, const std::string& lines) const { ASSERT_TRUE(WriteFileBytes(toolPath + L".script-" + std::to_wstring(run) + L".txt", lines)); }
    bool Ran(int run) const { return IsExistingFile(toolPath + L".record-" + std::to_wstring(run) + L".txt"); }
    // The raw strings join without a line break, as a script command must stay on its line; the
    // final newline ends it, and the next command gives exit code 0.
    static std::string Preview()
    {
        return std::string("stdout\t") +
               R"({"mods":[{"id":"mod.a","name":"Alpha","authorName":"Ada","modProject":"C:\\Mods\\Alpha.umod"},)"
               R"({"id":"mod.b","name":"Beta","authorName":"Bob","modProject":"C:\\Mods\\Beta.umod"}],)"
               R"("engineVersion":"5.0.3","requiresEditorBuildBinding":false,"gameId":"g"})" + "\nexit\t0\n";
    }

    std::wstring toolPath;
    std::wstring sdkFile;
};

TEST_F(PickerToolTest, EditingTheSdkChoiceNeedsARefreshAndBlankFieldsLoadNothing)
{
    Script(1, Preview());
    PickerHarness picker;
    Prepare(picker);
    ASSERT_TRUE(picker.Start());
    EXPECT_EQ(picker.state.statusText, L"2 Mods");
    for (const int id : {PickerIds::StartEditing, PickerIds::NewMod, PickerIds::ImportMod, PickerIds::DeleteMod})
    {
        EXPECT_TRUE(picker.Enabled(id)) << id;
    }
    EXPECT_EQ(picker.Text(PickerIds::CancelClose), L"Close");

    // A single blank added at the end is enough to count as an edit: the loaded list no longer
    // belongs to the text in the field, so the four buttons that act on it are off until a
    // refresh.
    picker.SetText(PickerIds::SdkFileEdit, sdkFile + L" ");
    EXPECT_FALSE(picker.state.loaded);
    EXPECT_EQ(picker.state.statusText, PickerTexts::ApplySelectionEnglish);
    for (const int id : {PickerIds::StartEditing, PickerIds::NewMod, PickerIds::ImportMod, PickerIds::DeleteMod})
    {
        EXPECT_FALSE(picker.Enabled(id)) << id;
    }
    EXPECT_TRUE(picker.Enabled(PickerIds::Refresh));

    picker.SetText(PickerIds::SdkFileEdit, L" \t");
    picker.SetText(PickerIds::GameFolderEdit, L"  ");
    picker.Click(PickerIds::Refresh);
    // Blank fields are answered on the spot: the tool is not started, so the state can be checked
    // without waiting, and run 2 is still unused for the script written next.
    EXPECT_EQ(picker.state.statusText, PickerTexts::ChooseSdkEnglish);
    EXPECT_FALSE(picker.state.busy);
    EXPECT_FALSE(Ran(2));

    // Enter in the SDK field refreshes with the trimmed text.
    Script(2, Preview());
    picker.SetText(PickerIds::GameFolderEdit, L"");
    picker.SetText(PickerIds::SdkFileEdit, L"  " + sdkFile + L"  ");
    PostMessageW(picker.Item(PickerIds::SdkFileEdit), WM_KEYDOWN, VK_RETURN, 0);
    // Results are counted from the window's start: the load in Start was the first and the blank
    // refresh gave none, so this is the second.
    ASSERT_TRUE(picker.WaitForResults(2));
    EXPECT_TRUE(picker.state.loaded);
    EXPECT_EQ(picker.Text(PickerIds::SdkFileEdit), sdkFile);
    EXPECT_TRUE(picker.BoxTexts().empty());
    EXPECT_EQ(picker.Close(), 0);
}

TEST_F(PickerToolTest, FailuresShowTheirTextAndABoxButACancelledOperationNone)
{
    Script(1, Preview());
    // Run 1 serves Start, the others one refresh each. Run 2 exits with 0 but prints no JSON, run
    // 3 fails with its reason on stderr, and run 4 writes 9437184 bytes (9 MiB) and then hangs, so
    // it does not end by itself.
    Script(2, "stdout\tnot JSON at all\nexit\t0\n");
    Script(3, "stderr\tQV3600: bad SDK\nexit\t3\n");
    Script(4, "fill-stdout\t9437184\tx\nhang\n");
    PickerHarness picker;
    Prepare(picker);
    ASSERT_TRUE(picker.Start());

    picker.Click(PickerIds::Refresh);
    ASSERT_TRUE(picker.WaitForResults(2));
    EXPECT_EQ(picker.state.statusText, L"Could not read the tool JSON result.");
    picker.Click(PickerIds::Refresh);
    ASSERT_TRUE(picker.WaitForResults(3));
    EXPECT_EQ(picker.state.statusText, L"QV3600: bad SDK");
    EXPECT_EQ(picker.BoxTexts(), (std::vector<std::wstring>{L"Quorvel operation failed: Could not read the tool JSON result.",
                                                            L"Quorvel operation failed: QV3600: bad SDK"}));
    EXPECT_EQ(picker.state.targetProject, sdkFile) << "a failed load keeps the SDK field's choice";

    // A tool that floods its output and never ends: closing the window cancels it, and the window
    // stays until the result arrives, without a box.
    picker.Click(PickerIds::Refresh);
    EXPECT_EQ(picker.Text(PickerIds::CancelClose), L"Cancel");
    EXPECT_FALSE(picker.Enabled(PickerIds::Refresh));
    EXPECT_TRUE(picker.Enabled(PickerIds::Search)) << "the search stays usable";
    // A close request while an operation runs becomes a cancel: the message returns with the
    // window still there, and Join waits for it to close once the result is in. The two boxes
    // counted at the end are those of the two failures before.
    SendMessageW(picker.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(picker.state.statusText, PickerTexts::CancellingEnglish);
    EXPECT_TRUE(IsWindow(picker.Window()));
    EXPECT_EQ(picker.Join(), 0);
    EXPECT_EQ(picker.BoxTexts().size(), 2u);
}

// The preview's time runs out while the failure box is open: the window closes under the box with
// its report, and the box's return writes no second one from the closed window.
TEST_F(PickerToolTest, APreviewClosedUnderTheFailureBoxKeepsItsClosingReport)
{
    Script(1, "stderr\tQV3600: bad SDK\nexit\t3\n");
    PickerHarness picker;
    Prepare(picker);
    picker.state.pickerPreview = true;
    picker.state.pickerReportPath = tree.Path(L"report.json");
    // SendMessageW returns only after the timer message has been handled, so the window closes
    // before the box gets its answer.
    picker.whileBoxOpen = [](PickerHarness& harness) { SendMessageW(harness.Window(), WM_TIMER, PickerPreviewTimer, 0); };
    picker.Start();
    EXPECT_EQ(picker.Join(), 0);
    EXPECT_EQ(picker.BoxTexts(), std::vector<std::wstring>{L"Quorvel operation failed: QV3600: bad SDK"});
    const JsonValue report = Report();
    // Visibility, the button's text and the row height can be read only from a living window; a
    // second report written after the box would have lost them.
    EXPECT_EQ(report.Member(L"windowVisible").text, L"true");
    EXPECT_EQ(report.Member(L"deleteButtonText").text, L"Delete Mod");
    EXPECT_EQ(report.Member(L"sourceRowHeight").text, L"116");
    EXPECT_EQ(report.Member(L"status").text, L"QV3600: bad SDK");
}

// The tool's output files go to the process's temporary folder; this one is a fresh folder of the
// test's own for as long as it lives.
class TemporaryFolderOverride
{
public:
    // Both variables are needed: GetTempPath looks at TMP first and then at TEMP, and a child
    // process inherits them by default. The old values are read in the initialiser list, before
    // the body overwrites them. The change holds for the whole process, so an instance has to
    // outlive the picker whose tool writes there.
    explicit TemporaryFolderOverride(const std::wstring& folder) : saved(Read(L"TMP")), savedTemp(Read(L"TEMP"))
    {
        SetEnvironmentVariableW(L"TMP", folder.c_str());
        SetEnvironmentVariableW(L"TEMP", folder.c_str());
    }
    ~TemporaryFolderOverride()
    {
        SetEnvironmentVariableW(L"TMP", saved.c_str());
        SetEnvironmentVariableW(L"TEMP", savedTemp.c_str());
    }
    TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
    TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;

private:
    static std::wstring Read(const wchar_t* name)
    {
        wchar_t value[MAX_PATH + 1] = {};
        GetEnvironmentVariableW(name, value, MAX_PATH + 1);
        return value;
    }
    std::wstring saved;
    std::wstring savedTemp;
};

// Returns 0 when the query fails, which the test rejects before it compares anything. The peak
// does not fall during the life of the process, so only its growth between two calls tells
// something.
std::size_t PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) ? counters.PeakWorkingSetSize : 0;
}

// Counts the waits on the tool that begin once the author has cancelled.
struct CancelPolls
{
    // The seam takes a plain function, so the flag to watch is reached through a static pointer.
    // It points into a picker's state: it has to be set before Wait is installed and cleared
    // before that picker is destroyed. The counter is atomic so that waits on another thread than
    // the test's can raise it.
    static inline const std::atomic<bool>* cancel = nullptr;
    static inline std::atomic<int> afterCancel{0};
    static DWORD Wait(HANDLE process, DWORD milliseconds)
    {
        if (cancel != nullptr && cancel->load())
        {
            ++afterCancel;
        }
        return WaitForSingleObject(process, milliseconds);
    }
};

TEST_F(PickerToolTest, CancellingAFloodingToolEndsItAtTheNextPollWithoutReadingItsOutputOrLeavingFiles)
{
    const std::wstring temporary = tree.MakeDirectory(L"Temp");
    const TemporaryFolderOverride redirected(temporary);
    const TestEvent flooding;
    // 33554432 bytes, or 32 MiB. The script signals the event only after writing them, so once the
    // wait succeeds that much output already exists.
    constexpr std::size_t Written = 32u << 20;
    Script(1, Preview());
    // Four times the output cap, then output without end.
    Script(2, "fill-stdout\t" + std::to_string(Written) + "\ty\nsignal\t" + WideToUtf8(flooding.Name()) + "\nflood\ty\n");
    PickerHarness picker;
    Prepare(picker);
    CancelPolls::cancel = &picker.state.cancelRequested;
    CancelPolls::afterCancel = 0;
    SetToolProcessWaitForTests(&CancelPolls::Wait);
    ASSERT_TRUE(picker.Start());
    // Taken after the first load, so that what the window and an ordinary run cost is already in
    // it.
    const std::size_t peakBefore = PeakWorkingSet();
    ASSERT_GT(peakBefore, 0u);

    picker.Click(PickerIds::Refresh);
    ASSERT_TRUE(flooding.WaitUntilSet()) << "the tool never flooded";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary), std::filesystem::directory_iterator()), 2)
        << "the output and error files";
    picker.Click(PickerIds::CancelClose);
    EXPECT_EQ(picker.state.statusText, PickerTexts::CancellingEnglish);
    ASSERT_TRUE(picker.WaitForResults(2));
    SetToolProcessWaitForTests(nullptr);
    CancelPolls::cancel = nullptr;

    EXPECT_EQ(picker.state.statusText, L"Operation cancelled.");
    EXPECT_TRUE(picker.BoxTexts().empty()) << "a cancelled operation shows no box";
    // The poll under way when the author cancelled ends the tool; only the wait for its end follows.
    EXPECT_LE(CancelPolls::afterCancel.load(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "an output file was left";
    // Half of 32 MiB is allowed for ordinary growth; holding the whole output in memory would take
    // twice that.
    EXPECT_LT(PeakWorkingSet(), peakBefore + Written / 2) << "the flooded output was read";
    EXPECT_TRUE(picker.Enabled(PickerIds::Refresh));
    EXPECT_EQ(picker.Close(), 0);
}

// Each answer of the shell as the picker's delete sees it.
struct ShellRecycle
{
    // The seam is a plain function, so the paths it was given are gathered here. Each case clears
    // them first, and exactly one entry then proves that the shell was asked once.
    static inline std::vector<std::wstring> paths;
    static bool Moves(HWND, const std::wstring& path)
    {
        paths.push_back(path);
        return DeleteFileW(path.c_str()) != FALSE;
    }
    // The shell's answer alone must not count as success: the case with this function expects the
    // picker to notice the file and report a failure.
    static bool ClaimsSuccessButKeepsTheFile(HWND, const std::wstring& path)
    {
        paths.push_back(path);
        return true;
    }
    static bool Fails(HWND, const std::wstring& path)
    {
        paths.push_back(path);
        return false;
    }
};

TEST_F(PickerToolTest, DeleteAnsweredYesMovesThePackageAndRefreshesOrShowsWhyNot)
{
    const struct
    {
        const char* name;
        ShellRecycleFunction recycle;
        bool moved;
    } cases[] = {
        {"moved", &ShellRecycle::Moves, true},
        {"still there after the shell's success", &ShellRecycle::ClaimsSuccessButKeepsTheFile, false},
        {"refused by the shell", &ShellRecycle::Fails, false},
    };
    for (const auto& testCase : cases)
    {
        const std::wstring package = tree.WriteFile(L"Mods\\Alpha Mod.umod", "mod");
        const std::wstring other = tree.WriteFile(L"Mods\\Beta.umod", "mod");
        const auto entry = [](const wchar_t* id, const std::wstring& path) {
            return R"({"id":")" + WideToUtf8(id) + R"(","name":")" + WideToUtf8(id) + R"(","modProject":)" + WideToUtf8(WriteJsonString(path)) + "}";
        };
        // Run 1 lists both Mods, with alpha first and so selected; run 2, wanted only after a real
        // move, lists beta alone.
        Script(1, "stdout\t{\"mods\":[" + entry(L"alpha", package) + "," + entry(L"beta", other) + "],\"gameId\":\"g\"}\nexit\t0\n");
        Script(2, "stdout\t{\"mods\":[" + entry(L"beta", other) + "],\"gameId\":\"g\"}\nexit\t0\n");
        for (const wchar_t* record : {L".record-1.txt", L".record-2.txt"})
        {
            // The cases share one tool folder, and a record 2 left by the moved case would make
            // Ran(2) true in the two that must not read the list again.
            DeleteFileW((toolPath + record).c_str());
        }
        ShellRecycle::paths.clear();
        SetShellRecycleForTests(testCase.recycle);
        PickerHarness picker;
        Prepare(picker);
        picker.boxAnswer = IDYES;
        ASSERT_TRUE(picker.Start()) << testCase.name;
        picker.Click(PickerIds::DeleteMod);
        // The delete and the reading of the list that follows it are both done by the second
        // result, so the shorter list can be checked right after this wait.
        ASSERT_TRUE(picker.WaitForResults(2)) << testCase.name;
        SetShellRecycleForTests(nullptr);

        EXPECT_EQ(ShellRecycle::paths, std::vector<std::wstring>{package}) << testCase.name;
        const std::vector<std::wstring> boxes = picker.BoxTexts();
        const auto color = static_cast<COLORREF>(reinterpret_cast<std::uintptr_t>(GetPropW(picker.state.statusLabel, LauncherProperties::StatusColor)));
        if (testCase.moved)
        {
            EXPECT_FALSE(IsExistingFile(package));
            EXPECT_TRUE(Ran(2)) << "the list is read again";
            EXPECT_EQ(picker.state.statusText, WorkTexts::MovedToRecycleBinEnglish);
            EXPECT_EQ(HexColor(color), HexColor(PickerColors::Notice));
            EXPECT_EQ(boxes.size(), 1u) << "only the question";
            ASSERT_EQ(picker.state.visibleMods.size(), 1u);
            EXPECT_EQ(picker.state.mods[0].modProject, other);
            EXPECT_EQ(SendMessageW(picker.Item(PickerIds::ModList), LB_GETCURSEL, 0, 0), 0) << "the remaining Mod is selected";
        }
        else
        {
            EXPECT_TRUE(IsExistingFile(package)) << testCase.name;
            EXPECT_FALSE(Ran(2)) << testCase.name;
            EXPECT_EQ(picker.state.statusText, WorkTexts::RecycleFailedEnglish) << testCase.name;
            EXPECT_EQ(HexColor(color), HexColor(PickerColors::Error)) << testCase.name;
            ASSERT_EQ(boxes.size(), 2u) << testCase.name;
            EXPECT_EQ(boxes[1], std::wstring(PickerTexts::OperationFailedEnglish) + L": " + WorkTexts::RecycleFailedEnglish) << testCase.name;
            EXPECT_EQ(picker.state.visibleMods.size(), 2u) << testCase.name;
        }
        EXPECT_EQ(picker.Close(), 0);
    }
}

TEST_F(PickerToolTest, AWorkerThatCannotStartLeavesThePickerUsable)
{
    Script(1, Preview());
    PickerHarness picker;
    Prepare(picker);
    ASSERT_TRUE(picker.Start());
    SetWorkerStartFailureForTests(true);
    picker.Click(PickerIds::Refresh);
    // No worker means no result that could end the operation, so the picker has to leave its busy
    // state within the click itself; hence no wait here.
    EXPECT_FALSE(picker.state.busy);
    EXPECT_EQ(picker.state.statusText, WorkTexts::WorkerNotStartedEnglish);
    EXPECT_TRUE(picker.Enabled(PickerIds::Refresh));
    EXPECT_EQ(picker.Text(PickerIds::CancelClose), L"Close");
    EXPECT_EQ(picker.Close(), 0);
}

TEST_F(PickerToolTest, DeleteAsksFirstAndLanguageChoiceIsSavedOrReverted)
{
    Script(1, Preview());
    PickerHarness picker;
    Prepare(picker);
    picker.boxAnswer = IDNO;
    ASSERT_TRUE(picker.Start());
    picker.Click(PickerIds::DeleteMod);
    const std::vector<std::wstring> boxes = picker.BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"Delete Mod: Move this Mod source package to the Recycle Bin?\n\nAlpha\nC:\\Mods\\Alpha.umod\n\nThis removes the "
                        L"editable source in the file shown above. You can restore it from the Windows Recycle Bin.");
    EXPECT_FALSE(picker.state.busy);
    EXPECT_FALSE(Ran(2));

    const auto choose = [&picker](int index) {
        // CB_SETCURSEL does not send CBN_SELCHANGE, so the notification that a user's choice would
        // cause is sent by hand, to the parent and with the control's handle as lParam.
        SendMessageW(picker.Item(PickerIds::Language), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(picker.Window(), WM_COMMAND, MAKEWPARAM(PickerIds::Language, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(picker.Item(PickerIds::Language)));
    };
    choose(1);
    EXPECT_EQ(picker.state.culture, L"zh-Hans");
    EXPECT_EQ(picker.Text(PickerIds::NewMod), L"新建 Mod");
    EXPECT_EQ(picker.state.statusText, L"2 个 Mod");
    EXPECT_NE(ReadWholeFile(tree.Path(L"Settings\\EditorSettings.ini")).find("zh-Hans"), std::string::npos);

    // A settings path that cannot be written: the choice returns to the current language.
    picker.state.editorSettingsPath = tree.MakeDirectory(L"Settings\\Folder.ini");
    choose(0);
    EXPECT_EQ(picker.state.culture, L"zh-Hans");
    EXPECT_EQ(SendMessageW(picker.Item(PickerIds::Language), CB_GETCURSEL, 0, 0), 1);
    // The message is in Chinese because the refused choice leaves the Chinese texts in force.
    EXPECT_EQ(picker.state.statusText, L"无法保存编辑器语言偏好。");
    EXPECT_EQ(picker.Close(), 0);
}
} // namespace
