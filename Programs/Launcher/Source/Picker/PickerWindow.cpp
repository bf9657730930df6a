/*
 * Runs the Mod picker as one top-level window whose data lies in a LauncherState shared by the
 * window, its controls and the background work. RunPickerWindow creates the window, posts the
 * first load and pumps messages, which PickerWindowProc passes to the handlers. A command checks
 * the state and starts work through StartWork; the result returns as WorkDoneMessage to
 * OnWorkDone, which updates state, fields and list. RefreshPickerControls derives from busy,
 * loaded, buildOk and the selection which controls are enabled. The state must outlive both the
 * window and the worker.
 */
#include "Picker/PickerWindow.h"

#include "Controls/LauncherControls.h"
#include "Controls/LauncherDrawing.h"
#include "Create/CreateModForm.h"
#include "Launch/EditorLaunch.h"
#include "LauncherJson.h"
#include "LauncherModes.h"
#include "LauncherPaths.h"
#include "LauncherSeams.h"
#include "LauncherState.h"
#include "LauncherUiLanguage.h"
#include "Picker/ModList.h"
#include "Picker/PickerDialogs.h"
#include "Picker/PickerStyle.h"
#include "SdkInstallation.h"
#include "ToolRunner.h"
#include "Work/BackgroundWork.h"

#include <commctrl.h>
#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <memory>

namespace
{
constexpr const wchar_t* WindowClassName = L"QuorvelLauncherWindow";
constexpr int IconResource = 123;

// One hook for the whole process, null until SetPickerEventHookForTests sets it. It runs on the
// window's thread, in the middle of the step that raised the event.
void (*GEventHook)(PickerEvent, LauncherState&) = nullptr;

void Notify(PickerEvent event, LauncherState& state)
{
    if (GEventHook != nullptr)
    {
        GEventHook(event, state);
    }
}

// Null until WM_NCCREATE has stored the pointer, so PickerWindowProc has to test it.
LauncherState* StateOf(HWND window)
{
    return reinterpret_cast<LauncherState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

int Scaled(const LauncherState& state, int length)
{
    return ScaleForDpi(length, state.dpi);
}

// A rectangle given as (left, top, right, bottom) at 96 dpi.
RECT ScaledRect(const LauncherState& state, int left, int top, int right, int bottom)
{
    return {Scaled(state, left), Scaled(state, top), Scaled(state, right), Scaled(state, bottom)};
}

// The client size at 96 dpi.
SIZE ClientSize96(const LauncherState& state)
{
    RECT client{};
    GetClientRect(state.pickerWindow, &client);
    // The inverse of Scaled: a client 1536 pixels wide at 144 dpi is 1024 wide here. Layout and
    // painting both start from this size, so the controls and the painted labels line up.
    return {MulDiv(client.right, 96, static_cast<int>(state.dpi)), MulDiv(client.bottom, 96, static_cast<int>(state.dpi))};
}

HWND Control(const LauncherState& state, int id)
{
    return GetDlgItem(state.pickerWindow, id);
}

// Sends the message a click would send, so the shared checks in OnCommand apply. It is sent even
// if the button is disabled, so the handlers must test the state themselves.
void Command(HWND window, int id)
{
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// CancelClose gets an empty text here: its label depends on busy and is set by
// RefreshPickerControlsForSelection.
const wchar_t* ButtonText(int id)
{
    switch (id)
    {
    case PickerIds::ChooseGameFolder:
        return UiText(L"Choose\u2026", L"选择\u2026");
    case PickerIds::ChooseSdkFile:
        return UiText(L"Choose SDK file\u2026", L"选择 SDK 文件\u2026");
    case PickerIds::Refresh:
        return UiText(L"Refresh", L"刷新");
    case PickerIds::NewMod:
        return UiText(L"New Mod", L"新建 Mod");
    case PickerIds::ImportMod:
        return UiText(L"Import Mod", L"导入 Mod");
    case PickerIds::DeleteMod:
        return UiText(L"Delete Mod", L"删除 Mod");
    case PickerIds::StartEditing:
        return UiText(L"Start editing", L"开始编辑");
    default:
        return L"";
    }
}

// Both hooks hold a reference to the state, so it has to live as long as the work that uses them.
WorkWindowHooks Hooks(LauncherState& state)
{
    WorkWindowHooks hooks;
    hooks.refreshControls = [&state] { RefreshPickerControls(state); };
    hooks.setStatus = [&state](const std::wstring& text, COLORREF color) { SetPickerStatus(state, text, color); };
    return hooks;
}

void Info(LauncherState& state, const wchar_t* english, const wchar_t* chinese)
{
    SetPickerStatus(state, UiText(english, chinese), PickerColors::Information);
}

void ChooseSdkStatus(LauncherState& state)
{
    Info(state, PickerTexts::ChooseSdkEnglish, L"请选择 SDK 以开始。");
}

// The id travels in the menu parameter, as Windows expects for child windows. Position and size
// are placeholders until LayoutPickerWindow places the control. pickerWindow must already be set,
// which WM_NCCREATE does.
HWND AddChild(LauncherState& state, const wchar_t* className, const wchar_t* text, DWORD style, int id)
{
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, state.pickerWindow,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

HWND AddPickerEdit(LauncherState& state, int id, const std::wstring& text)
{
    return AddChild(state, L"EDIT", text.c_str(), WS_TABSTOP | ES_AUTOHSCROLL, id);
}

// Runs for each edit at creation and again after a dpi change. Setting the same subclass procedure
// with the same id again just renews its reference data, so repeated calls do not stack up.
void StyleEdit(HWND edit, UINT dpi)
{
    SetPropW(edit, LauncherProperties::ControlDpi, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(dpi)));
    SetWindowSubclass(edit, StyledEditProc, LauncherSubclassId, 0);
    // Moves and sizes nothing: SWP_FRAMECHANGED makes the edit recalculate its non-client area now
    // that the subclass and the dpi property are in place.
    SetWindowPos(edit, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    SetEditMargins(edit);
}

// Takes 96 dpi units. A width computed from the window's can turn negative, as when the window is
// minimised and its client is empty; it then becomes 10.
void PositionPickerControl(LauncherState& state, int id, int x, int y, int width, int height)
{
    MoveWindow(Control(state, id), Scaled(state, x), Scaled(state, y), Scaled(state, std::max(width, 10)), Scaled(state, height), TRUE);
}

void PositionPickerControl(LauncherState& state, int id, const RECT& rect)
{
    PositionPickerControl(state, id, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// Called from WM_CREATE, so pickerWindow and dpi must be set before. The controls come first;
// fonts, layout and texts follow, because they find the controls by id or through the state's
// fields.
void CreateControls(LauncherState& state)
{
    state.gameFolderEdit = AddPickerEdit(state, PickerIds::GameFolderEdit, state.gameDirectory);
    state.sdkFileEdit = AddPickerEdit(state, PickerIds::SdkFileEdit, state.targetProject);
    state.searchEdit = AddPickerEdit(state, PickerIds::Search, L"");
    state.statusLabel = AddChild(state, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, PickerIds::Status);
    // With LBS_NODATA the list stores no strings or item data, just a row count. Row r stands for
    // visibleMods[r], so the count and that vector must change together.
    state.modList = AddChild(state, L"LISTBOX", L"",
                             WS_TABSTOP | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT | LBS_NODATA, PickerIds::ModList);

    state.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, state.pickerWindow, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The tool is the list's own window. TTF_SUBCLASS lets the tooltip watch the list's mouse
    // messages, and the text callback makes it ask pickerWindow with TTN_GETDISPINFOW, so the tip
    // can differ from row to row.
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = state.pickerWindow;
    tool.uId = reinterpret_cast<UINT_PTR>(state.modList);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(state.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(state.tooltip, TTM_SETMAXTIPWIDTH, 0, Scaled(state, 640));

    state.languageCombo = AddChild(state, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                                   PickerIds::Language);
    for (const EditorLanguage& language : state.languages)
    {
        SendMessageW(state.languageCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(language.displayName.c_str()));
    }
    SendMessageW(state.languageCombo, CB_SETMINVISIBLE, std::max<std::size_t>(1, state.languages.size()), 0);
    // Index -1 sets the height of the closed selection field, index 0 that of the rows in the
    // opened list.
    SendMessageW(state.languageCombo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Scaled(state, 26));
    SendMessageW(state.languageCombo, CB_SETITEMHEIGHT, 0, Scaled(state, 28));

    state.actionButtons.clear();
    // Forgets the label of an earlier window; otherwise the refresh could take the new button's
    // empty text as already set.
    state.cancelCloseLabel.clear();
    for (const int id : {PickerIds::ChooseGameFolder, PickerIds::ChooseSdkFile, PickerIds::Refresh, PickerIds::NewMod, PickerIds::ImportMod,
                         PickerIds::DeleteMod, PickerIds::StartEditing, PickerIds::CancelClose})
    {
        const HWND button = AddChild(state, L"BUTTON", ButtonText(id), WS_TABSTOP | BS_OWNERDRAW, id);
        SetWindowSubclass(button, ButtonBackgroundProc, LauncherSubclassId, 0);
        // The Cancel/Close button stays out of actionButtons, which are disabled during work: it
        // must remain usable to cancel that work.
        if (id != PickerIds::CancelClose)
        {
            state.actionButtons.push_back(button);
        }
    }
    state.startButton = Control(state, PickerIds::StartEditing);
    for (const int id : {PickerIds::GameFolderEdit, PickerIds::SdkFileEdit, PickerIds::ChooseGameFolder, PickerIds::ChooseSdkFile})
    {
        SetPropW(Control(state, id), LauncherProperties::SurfaceBackground,
                 reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(PickerColors::PanelFill)));
    }
    // The combo box gets the address of state.dpi rather than its value, so the state must stay in
    // place while the control lives.
    SetWindowSubclass(state.languageCombo, StyledComboProc, LauncherSubclassId, reinterpret_cast<DWORD_PTR>(&state.dpi));
    BuildPickerFonts(state);
    LayoutPickerWindow(state);
    ApplyPickerTexts(state);
    ChooseSdkStatus(state);
}

// Stands in for a missing icon in the panel. An empty name, as before any SDK is loaded, gives
// "SDK".
std::wstring FirstCharacter(const std::wstring& text)
{
    if (text.empty())
    {
        return L"SDK";
    }
    // A character outside the basic plane keeps both of its halves.
    const bool pair = text.size() > 1 && text[0] >= 0xD800 && text[0] <= 0xDBFF;
    return text.substr(0, pair ? 2 : 1);
}

// Draws what is not a child window, from the state and the client size. WM_PAINT reaches it
// through PaintOffscreen and WM_PRINTCLIENT directly, so a snapshot shows what the screen shows.
// Coordinates are 96 dpi units until they are scaled.
void PaintLayout(LauncherState& state, HDC dc)
{
    RECT client{};
    GetClientRect(state.pickerWindow, &client);
    const SIZE size = ClientSize96(state);
    const int W = size.cx;
    const int H = size.cy;
    const UINT text = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    const PickerPanelLayout panel = MeasurePickerPanel(H);
    const auto scaled = [&state](const RECT& rect) { return ScaledRect(state, rect.left, rect.top, rect.right, rect.bottom); };
    FillSolidRect(dc, client, PickerColors::Background);
    FillRoundedRect(dc, ScaledRect(state, 24, 24, 296, H - 24), PickerColors::PanelFill, PickerColors::PanelBorder, state.dpi,
                    PickerColors::Background);
    DrawTextInRect(dc, state.bodyFont, L"SDK", scaled(panel.heading), RGB(105, 219, 201), text);
    // A window too short for the cover leaves it out.
    const RECT iconBox = scaled(panel.cover);
    if (state.gameIcon != nullptr && !IsRectEmpty(&iconBox))
    {
        DrawImageFit(dc, state.gameIcon.get(), iconBox);
    }
    else if (!IsRectEmpty(&iconBox))
    {
        FillRoundedRect(dc, iconBox, PickerColors::IconBoxFill, PickerColors::PanelBorder, state.dpi, PickerColors::PanelFill);
        DrawTextInRect(dc, state.titleFont, FirstCharacter(state.gameDisplayName), iconBox, RGB(81, 213, 214), text | DT_CENTER);
    }
    const std::wstring title = state.gameDisplayName.empty() ? UiText(L"Choose a game SDK", L"选择游戏 SDK") : state.gameDisplayName;
    DrawTextInRect(dc, state.bodyFont, title, scaled(panel.gameTitle), RGB(232, 244, 255), text);
    DrawTextInRect(dc, state.bodyFont, UiText(L"Game version  ", L"游戏版本  ") + state.gameVersion, scaled(panel.gameVersion),
                   PickerColors::Information, text);
    // Cuts off a suffix: "5.4.1-100" becomes "5.4.1". Without a hyphen find returns npos and the
    // whole text stays.
    const std::wstring engine = state.engineVersion.substr(0, state.engineVersion.find(L'-'));
    DrawTextInRect(dc, state.bodyFont, L"UE " + engine, scaled(panel.engineVersion), RGB(105, 219, 201), text);
    FillSolidRect(dc, scaled(panel.separator), PickerColors::PanelBorder);
    DrawTextInRect(dc, state.bodyFont, UiText(L"SDK file", L"SDK 文件"), scaled(panel.sdkLabel), RGB(205, 223, 236), text);
    DrawTextInRect(dc, state.bodyFont, UiText(L"Game folder (optional)", L"游戏目录（可选）"), scaled(panel.gameFolderLabel),
                   RGB(148, 177, 193), text);
    DrawTextInRect(dc, state.titleFont, UiText(L"Choose a Mod", L"选择 Mod"), ScaledRect(state, 320, 20, W - 212, 62), RGB(231, 248, 255), text);
    DrawTextInRect(dc, state.bodyFont, UiText(L"Create something new, or continue your work", L"创建新作品，或继续你的工作"),
                   ScaledRect(state, 320, 62, W - 24, 84), PickerColors::Information, text);
}

void Paint(LauncherState& state)
{
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(state.pickerWindow, &paint);
    PaintOffscreen(state.pickerWindow, dc, [&state](HDC memory, const RECT&) { PaintLayout(state, memory); });
    EndPaint(state.pickerWindow, &paint);
    state.paintCount += 1;
    // The first paint alone fixes firstPaintMs for the report, counted from startTicks, which
    // RunPickerWindow sets before the window exists unless it was set earlier.
    if (state.paintCount == 1)
    {
        state.firstPaintMs = GetTickCount64() - state.startTicks;
    }
}

void DrawItem(LauncherState& state, const DRAWITEMSTRUCT& item)
{
    if (item.CtlType == ODT_LISTBOX && item.CtlID == PickerIds::ModList)
    {
        DrawModRow(state, item);
        return;
    }
    if (item.CtlType == ODT_COMBOBOX)
    {
        // An item id of -1 means that the combo box has no item to show, so there is no text to
        // ask for.
        if (item.itemID == static_cast<UINT>(-1))
        {
            return;
        }
        const bool selected = (item.itemState & ODS_SELECTED) != 0;
        FillSolidRect(item.hDC, item.rcItem, selected ? RGB(30, 60, 77) : PickerColors::FieldFill);
        wchar_t name[128] = {};
        const LRESULT length = SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
        // name has room for 127 characters and the terminator. A longer text leaves it empty, and
        // so does CB_ERR, which as -1 would pass the size test alone.
        if (length != CB_ERR && length < 128)
        {
            SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(name));
        }
        RECT textRect = item.rcItem;
        textRect.left += Scaled(state, 9);
        DrawTextInRect(item.hDC, state.bodyFont, name, textRect, RGB(213, 233, 246), DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        return;
    }
    if (item.CtlType == ODT_BUTTON)
    {
        DrawOwnerButton(item, state.bodyFont);
    }
}

// What an action works on, taken at one moment. The strings are copies, but mod points into
// state.mods and is valid just until that vector changes. Without a selected row mod is null and
// source is empty.
struct Selection
{
    std::wstring sdkFile;
    std::wstring gameDirectory;
    std::wstring editorRoot;
    const ModEntry* mod = nullptr;
    std::wstring source;
};

Selection TakeSelection(const LauncherState& state)
{
    Selection selection{state.targetProject, state.gameDirectory, state.editorRoot, nullptr, {}};
    const int row = static_cast<int>(CallControlClass(state.modList, LB_GETCURSEL, 0, 0));
    // LB_GETCURSEL gives LB_ERR, -1, without a selection. The row indexes visibleMods, whose value
    // indexes mods: with visibleMods {2, 5}, row 1 is mods[5].
    if (row >= 0 && static_cast<std::size_t>(row) < state.visibleMods.size())
    {
        selection.mod = &state.mods[state.visibleMods[static_cast<std::size_t>(row)]];
        selection.source = selection.mod->modProject;
    }
    return selection;
}

// Reached by button, double click and Enter, so it repeats the tests that enable the button. The
// window is hidden at once and comes back in OnWorkDone if no Editor was started.
void StartEditing(LauncherState& state)
{
    const Selection selection = TakeSelection(state);
    if (selection.mod == nullptr || !state.loaded || !state.buildOk)
    {
        return;
    }
    if (state.pickerPreview)
    {
        Info(state, PickerTexts::PreviewNoEditorEnglish, L"预览模式不会启动编辑器。");
        return;
    }
    // The list may be older than the disk, so both files are tested again while the window can
    // still show the error.
    if (!IsExistingFile(selection.source) || !IsExistingFile(selection.sdkFile))
    {
        SetPickerStatus(state, UiText(PickerTexts::SelectionGoneEnglish, L"所选 Mod 或 SDK 已不存在。请重新加载。"), PickerColors::Error);
        return;
    }
    state.launching = true;
    ShowWindow(state.pickerWindow, SW_HIDE);
    // The work is given nothing but the state: modFile names the source, and modId and modProject
    // are emptied so that no earlier target remains beside it.
    state.modFile = selection.source;
    state.modId.clear();
    state.modProject.clear();
    StartWork(state, Hooks(state), [&state] { return StartEditingWork(state); },
              UiText(WorkTexts::EnteringModEnglish, L"正在检查 SDK 并进入 Mod\u2026"));
}

void DeleteMod(LauncherState& state)
{
    const Selection selection = TakeSelection(state);
    if (selection.mod == nullptr || !state.loaded)
    {
        return;
    }
    if (state.pickerPreview)
    {
        Info(state, PickerTexts::PreviewNoChangesEnglish, L"预览模式不会修改 Mod 文件。");
        return;
    }
    // mod->name is read before the box opens. The box runs its own message loop, during which the
    // list could change; afterwards just the copied strings are used.
    const std::wstring question =
        Joined({UiText(L"Move this Mod source package to the Recycle Bin?\n\n", L"要将此 Mod 源文件包移至回收站吗？\n\n"), selection.mod->name}) +
        L"\n" + GetFullPath(selection.source) +
        UiText(L"\n\nThis removes the editable source in the file shown above. You can restore it from the Windows Recycle Bin.",
               L"\n\n这会移除上面所示文件中的可编辑源。你可以从 Windows 回收站还原它。");
    // MB_DEFBUTTON2 makes No the default, so a hasty Enter deletes nothing. Any answer other than
    // IDYES, including a closed box, ends here.
    if (ShowOwnedMessageBox(state.pickerWindow, question, UiText(PickerTexts::DeleteTitleEnglish, L"删除 Mod"),
                            MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) != IDYES)
    {
        return;
    }
    StartWork(state, Hooks(state), DeleteModWork(state, selection.sdkFile, selection.gameDirectory, selection.source, state.pickerWindow),
              UiText(WorkTexts::MovingToRecycleBinEnglish, L"正在将 Mod 移至回收站\u2026"));
}

// Both branches produce one tool command and share the start below. Creating needs buildOk as well
// as a loaded SDK, importing just the loaded SDK; RefreshPickerControlsForSelection enables the
// two buttons by the same rules.
void NewOrImportMod(LauncherState& state, bool create)
{
    const Selection selection = TakeSelection(state);
    if (state.pickerPreview)
    {
        Info(state, PickerTexts::PreviewNoChangesEnglish, L"预览模式不会修改 Mod 文件。");
        return;
    }
    if (!state.loaded || (create && !state.buildOk) || selection.sdkFile.empty())
    {
        return;
    }
    std::wstring command;
    std::wstring fallback;
    if (create)
    {
        CreateModForm form;
        form.state = &state;
        form.title = UiText(L"New Mod", L"新建 Mod");
        if (RunCreateForm(form))
        {
            command = RunCreateCommand(form, selection.sdkFile, selection.gameDirectory, selection.editorRoot);
        }
        // Handed to ToolCommandWork beside the command: the Mod selected until now for a new one,
        // the chosen file for an import.
        fallback = selection.source;
    }
    else
    {
        const std::wstring chosen = ShowFileDialog(state.pickerWindow, UiText(L"Import an editable Mod", L"导入可编辑 Mod"),
                                                   UiText(L"Editable Mod", L"可编辑 Mod"), L"*.umod", L"umod", false, L"");
        if (!chosen.empty())
        {
            // The Editor root and the Mod file are quoted because paths may contain spaces.
            command = L"import-source" + BuildToolTargetArgs(selection.sdkFile, selection.gameDirectory) + L" --editor-root " +
                      QuoteArgument(selection.editorRoot) + L" --mod-file " + QuoteArgument(chosen);
        }
        fallback = chosen;
    }
    // Still empty after a cancelled form or dialog, so no work is started.
    if (command.empty())
    {
        return;
    }
    StartWork(state, Hooks(state), ToolCommandWork(state, selection.sdkFile, selection.gameDirectory, command, fallback),
              UiText(WorkTexts::WorkingOnModEnglish, L"正在处理 Mod\u2026"));
}

// Saves the preference first and takes the language over when that succeeded. Preview mode skips
// the saving but still switches the texts.
void ChooseLanguage(LauncherState& state)
{
    const LRESULT index = SendMessageW(state.languageCombo, CB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= state.languages.size())
    {
        return;
    }
    const std::wstring culture = state.languages[static_cast<std::size_t>(index)].culture;
    if (!state.pickerPreview && !SaveEditorLanguage(state.editorSettingsPath, culture))
    {
        // state.culture is still the old one, so this puts the combo box back on the old language.
        // The error comes afterwards, because ApplyPickerTexts may set the status to the Mod
        // count.
        ApplyPickerTexts(state);
        SetPickerStatus(state, UiText(PickerTexts::LanguageNotSavedEnglish, L"无法保存编辑器语言偏好。"), PickerColors::Error);
        return;
    }
    state.culture = culture;
    // Switched before the texts are applied, so that the UiText calls made there give the new
    // language.
    SetUiLanguageFromCulture(culture);
    ApplyPickerTexts(state);
}

// Runs on each EN_CHANGE of the two fields while idle, also on those that SetWindowTextW raises.
// Code that writes back an applied value therefore stores it in the state first, and the
// comparison then ends the call.
void SdkSelectionEdited(LauncherState& state)
{
    if (GetWindowTextString(state.sdkFileEdit) == state.targetProject && GetWindowTextString(state.gameFolderEdit) == state.gameDirectory)
    {
        return;
    }
    // The listed Mods belong to the previous selection. The rows stay visible, but with loaded
    // false the actions on them are blocked.
    state.loaded = false;
    RefreshPickerControls(state);
    Info(state, PickerTexts::ApplySelectionEnglish, L"点击“刷新”以应用新的 SDK 选择。");
}

// One button with two meanings: during work it asks the worker to stop and leaves the window open,
// otherwise it closes the window.
void CancelOrClose(LauncherState& state)
{
    if (state.busy)
    {
        state.cancelRequested.exchange(true);
        Info(state, PickerTexts::CancellingEnglish, L"正在取消\u2026");
        return;
    }
    // Written before the window is destroyed, as the report reads its controls.
    WritePickerReport(state);
    DestroyWindow(state.pickerWindow);
}

// The first switch takes the controls that have their own notification codes, and whatever stays
// available during work, such as searching and cancelling. What gets past it must be a button
// click and is dropped while busy.
void OnCommand(LauncherState& state, int id, int code)
{
    const bool clicked = code == BN_CLICKED;
    switch (id)
    {
    case PickerIds::GameFolderEdit:
    case PickerIds::SdkFileEdit:
        if (code == EN_CHANGE && !state.busy)
        {
            SdkSelectionEdited(state);
        }
        return;
    case PickerIds::Search:
        if (code == EN_CHANGE)
        {
            ApplyModFilter(state, L"");
            WritePickerReport(state);
        }
        return;
    case PickerIds::ModList:
        if (code == LBN_SELCHANGE)
        {
            RefreshPickerControls(state);
        }
        else if (code == LBN_DBLCLK)
        {
            // Goes through the button's command, so a double click during work is dropped by the
            // busy test below.
            Command(state.pickerWindow, PickerIds::StartEditing);
        }
        return;
    case PickerIds::CancelClose:
        if (clicked)
        {
            CancelOrClose(state);
        }
        return;
    case PickerIds::Language:
        if (code == CBN_SELCHANGE && !state.busy)
        {
            ChooseLanguage(state);
        }
        return;
    default:
        break;
    }
    if (!clicked || state.busy)
    {
        return;
    }
    switch (id)
    {
    case PickerIds::ChooseGameFolder:
        if (const std::wstring folder = ChoosePackagedGameDirectory(state.pickerWindow); !folder.empty())
        {
            SetWindowTextW(state.gameFolderEdit, folder.c_str());
            // The SDK field is emptied so that the new folder alone is validated, and not together
            // with the SDK file chosen earlier.
            SetWindowTextW(state.sdkFileEdit, L"");
            LoadPickerSdk(state);
        }
        break;
    case PickerIds::ChooseSdkFile:
        if (const std::wstring file = ShowFileDialog(state.pickerWindow, UiText(L"Choose a game SDK", L"选择游戏 SDK"), L"Quorvel SDK", L"*.qvsdk",
                                                     L"qvsdk", false, L"");
            !file.empty())
        {
            SetWindowTextW(state.sdkFileEdit, file.c_str());
            LoadPickerSdk(state);
        }
        break;
    case PickerIds::Refresh:
        // With both fields blank there is nothing to validate, so the user gets the prompt instead
        // of an error.
        if (TrimWhitespace(GetWindowTextString(state.sdkFileEdit)).empty() && TrimWhitespace(GetWindowTextString(state.gameFolderEdit)).empty())
        {
            ChooseSdkStatus(state);
        }
        else
        {
            LoadPickerSdk(state);
        }
        break;
    case PickerIds::StartEditing:
        StartEditing(state);
        break;
    case PickerIds::DeleteMod:
        DeleteMod(state);
        break;
    case PickerIds::NewMod:
        NewOrImportMod(state, true);
        break;
    case PickerIds::ImportMod:
        NewOrImportMod(state, false);
        break;
    default:
        break;
    }
}

// Owns the result and frees it on every return path. ResultApplied is raised at the end, for
// failed results too, but not on the paths where the window closes.
void OnWorkDone(LauncherState& state, std::unique_ptr<WorkResult> result)
{
    // The finished worker is joined before busy is cleared, since clearing it lets the next work
    // start.
    if (state.worker.joinable())
    {
        state.worker.join();
    }
    state.busy = false;
    // A started Editor, or a close that waited for the work, ends the window here without applying
    // the result.
    if (state.closePending || result->editorStarted)
    {
        WritePickerReport(state);
        DestroyWindow(state.pickerWindow);
        return;
    }
    // The launch came back without an Editor. The window is shown before any error box, which
    // would otherwise belong to a hidden owner.
    if (state.launching)
    {
        state.launching = false;
        state.modId.clear();
        state.modProject.clear();
        ShowWindow(state.pickerWindow, SW_SHOW);
        SetForegroundWindow(state.pickerWindow);
    }
    if (!result->ok)
    {
        state.targetProject = TrimWhitespace(GetWindowTextString(state.sdkFileEdit));
        if (!result->gameDirectory.empty())
        {
            SetWindowTextW(state.gameFolderEdit, result->gameDirectory.c_str());
        }
    }
    else
    {
        if (!result->sdkFile.empty())
        {
            // State before field: SetWindowTextW raises EN_CHANGE at once and busy is already
            // false, so SdkSelectionEdited would take a text that differs from the state for an
            // edit by the user.
            state.targetProject = result->sdkFile;
            SetWindowTextW(state.sdkFileEdit, result->sdkFile.c_str());
        }
        if (!result->gameDirectory.empty())
        {
            state.gameDirectory = result->gameDirectory;
            SetWindowTextW(state.gameFolderEdit, state.gameDirectory.c_str());
        }
        ApplySdkPreview(state, *result);
        // Comes after ApplySdkPreview, which sets the status itself and would replace the notice.
        if (!result->notice.empty())
        {
            SetPickerStatus(state, result->notice, PickerColors::Notice);
        }
    }
    if (!result->ok)
    {
        if (!result->error.empty())
        {
            SetPickerStatus(state, result->error, PickerColors::Error);
            // After a cancel the error appears in the status line alone, without a box to dismiss.
            if (!state.cancelRequested.load())
            {
                ShowOwnedMessageBox(state.pickerWindow, result->error, UiText(PickerTexts::OperationFailedEnglish, L"Quorvel 操作失败"),
                                    MB_OK | MB_ICONERROR);
                // The box runs its own message loop: the window may have closed under it (a
                // preview's time ran out), and has written its closing report then.
                if (!IsWindow(state.pickerWindow))
                {
                    return;
                }
            }
        }
        else
        {
            // A result that is not ok but has no error text leads back to the prompt to choose an
            // SDK.
            ChooseSdkStatus(state);
        }
    }
    // An applied preview has refreshed the controls with its list already.
    if (!result->ok)
    {
        RefreshPickerControls(state);
    }
    WritePickerReport(state);
    Notify(PickerEvent::ResultApplied, state);
}

// Closing during work is put off: closePending makes OnWorkDone destroy the window, so the worker
// keeps a window to report to. The Cancel button sets just cancelRequested, and the window stays
// open.
void OnClose(LauncherState& state)
{
    if (!state.busy)
    {
        CancelOrClose(state);
        return;
    }
    state.closePending = true;
    state.cancelRequested.exchange(true);
    Info(state, PickerTexts::CancellingEnglish, L"正在取消\u2026");
}

// Windows fills the control's background with the returned brush and does not take ownership of
// it.
LRESULT OnControlColor(const LauncherState& state, UINT message, HDC dc, HWND control)
{
    switch (message)
    {
    case WM_CTLCOLORSTATIC:
        SetBkMode(dc, TRANSPARENT);
        SetBkColor(dc, PickerColors::Background);
        // The colour is read from the property that SetPickerStatus stored on the label, so each
        // repaint finds the current one.
        SetTextColor(dc, static_cast<COLORREF>(reinterpret_cast<std::uintptr_t>(GetPropW(control, LauncherProperties::StatusColor))));
        return reinterpret_cast<LRESULT>(WindowBackgroundBrush());
    case WM_CTLCOLORBTN:
        SetBkColor(dc, PickerColors::Background);
        return reinterpret_cast<LRESULT>(WindowBackgroundBrush());
    default:
        (void)state;
        SetTextColor(dc, PickerColors::FieldText);
        SetBkColor(dc, PickerColors::FieldFill);
        return reinterpret_cast<LRESULT>(FieldFillBrush());
    }
}

// Runs until GetMessageW returns 0 for WM_QUIT or -1 for an error. Enter is taken out before
// IsDialogMessageW, which would treat it as the dialog's default command instead of acting on the
// focused control.
void PumpPickerMessages(HWND window)
{
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        // Messages can still arrive after the window is gone, hence IsWindow. The GetParent test
        // limits the shortcut to direct children, so Enter in other windows of this thread is left
        // alone.
        if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && IsWindow(window) && GetParent(message.hwnd) == window)
        {
            const int id = GetDlgCtrlID(message.hwnd);
            if (id == PickerIds::GameFolderEdit || id == PickerIds::SdkFileEdit)
            {
                // Enter in a path field loads what has been typed, exactly as the Refresh button
                // does.
                Command(window, PickerIds::Refresh);
                continue;
            }
            if (id == PickerIds::ModList)
            {
                Command(window, PickerIds::StartEditing);
                continue;
            }
            if ((id >= PickerIds::ChooseGameFolder && id <= PickerIds::CancelClose) || (id >= PickerIds::NewMod && id <= PickerIds::Refresh))
            {
                Command(window, id);
                continue;
            }
        }
        if (IsWindow(window) && IsDialogMessageW(window, &message))
        {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Sets no background brush: WM_ERASEBKGND claims the erasing is done and PaintLayout fills the
// client, which avoids flicker. A failed registration shows up as a failed CreateWindowExW in
// RunPickerWindow.
void RegisterPickerClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = PickerWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IconResource));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = WindowClassName;
    RegisterClassExW(&windowClass);
}

// A client of 1024 by 640 at 96 dpi plus the frame, cut to the work area and centred in it. A
// window 1040 pixels wide on a work area from 0 to 1920 starts at (1920 - 1040) / 2 = 440.
RECT PickerWindowRect(UINT dpi)
{
    RECT rect{0, 0, ScaleForDpi(1024, dpi), ScaleForDpi(640, dpi)};
    // Adding the frame moves left and top below 0, so the code below uses just the differences of
    // the edges.
    AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_APPWINDOW, dpi);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = std::min<LONG>(rect.right - rect.left, work.right - work.left);
    const int height = std::min<LONG>(rect.bottom - rect.top, work.bottom - work.top);
    const int left = work.left + ((work.right - work.left) - width) / 2;
    const int top = work.top + ((work.bottom - work.top) - height) / 2;
    return {left, top, left + width, top + height};
}
} // namespace

// Positions in 96 dpi units, shared by PaintLayout and LayoutPickerWindow so that labels and
// fields move together. The three game-folder rectangles hang from the bottom edge, the others
// from the top.
PickerPanelLayout MeasurePickerPanel(int clientHeight96)
{
    // At full height the game-folder rows start 12 below "Choose SDK file..." (ending at 482);
    // a shorter window moves everything under the cover up by what it lacks.
    constexpr int FullHeight = 482 + 12 + 112;
    constexpr int CoverWidth = 180;
    constexpr int CoverHeight = 156;
    const int H = clientHeight96;
    // At H 640 the shift is 0. At H 560 it is 606 - 560 = 46: the cover becomes 110 high and 127
    // wide, and the SDK button ends at 436, still 12 above the folder label at 448. From H 450
    // down the shift stays at 156 and the cover is empty.
    const int shift = std::clamp(FullHeight - H, 0, CoverHeight);
    const int coverHeight = CoverHeight - shift;
    const int coverWidth = MulDiv(CoverWidth, coverHeight, CoverHeight);
    const int coverLeft = 168 - coverWidth / 2;
    const auto row = [shift](int top, int bottom) { return RECT{40, top - shift, 280, bottom - shift}; };
    PickerPanelLayout layout{};
    layout.heading = {40, 40, 280, 64};
    layout.cover = coverHeight > 0 ? RECT{coverLeft, 80, coverLeft + coverWidth, 80 + coverHeight} : RECT{};
    layout.gameTitle = row(252, 282);
    layout.gameVersion = row(292, 314);
    layout.engineVersion = row(320, 342);
    layout.separator = row(358, 359);
    layout.sdkLabel = row(370, 390);
    layout.sdkFile = row(398, 434);
    layout.chooseSdkFile = row(446, 482);
    layout.gameFolderLabel = {40, H - 112, 280, H - 90};
    layout.gameFolder = {40, H - 82, 190, H - 48};
    layout.chooseGameFolder = {200, H - 82, 280, H - 48};
    return layout;
}

void SetPickerEventHookForTests(void (*hook)(PickerEvent event, LauncherState& state))
{
    GEventHook = hook;
}

std::wstring ModCountText(std::size_t count)
{
    return std::to_wstring(count) + UiText(PickerTexts::ModsSuffixEnglish, L" 个 Mod");
}

std::wstring SelectedModSource(const LauncherState& state)
{
    return TakeSelection(state).source;
}

// Invalidates the left panel alone. Its texts and icon are painted from the state, so a changed
// state needs this call to become visible. Nothing is erased, as painting covers the whole area.
void RepaintPickerPanel(LauncherState& state)
{
    const RECT panel = ScaledRect(state, 24, 24, 296, ClientSize96(state).cy - 24);
    InvalidateRect(state.pickerWindow, &panel, FALSE);
}

void SetPickerStatus(LauncherState& state, const std::wstring& text, COLORREF color)
{
    // Each step is a round trip to the window system, and every applied preview sets the status
    // again: what did not change is left alone.
    if (text == state.statusText && color == state.statusColor)
    {
        return;
    }
    if (color != state.statusColor)
    {
        state.statusColor = color;
        SetPropW(state.statusLabel, LauncherProperties::StatusColor, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(color)));
    }
    if (text != state.statusText)
    {
        state.statusText = text;
        // The static control would paint itself at once on a new text, and hiding it around the
        // change costs a dozen round trips to the window system under Wine: the text is stored by
        // the default procedure (the static control shows the window text) and painted with the
        // rest of the window.
        DefWindowProcW(state.statusLabel, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    InvalidateRect(state.statusLabel, nullptr, TRUE);
}

// Called at creation and after a dpi change; the state owns both fonts. The old handles are
// deleted here, so a control that uses bodyFont has to receive the new one in the same call.
void BuildPickerFonts(LauncherState& state)
{
    for (HFONT* font : {&state.titleFont, &state.bodyFont})
    {
        if (*font != nullptr)
        {
            DeleteObject(*font);
        }
    }
    const auto make = [&state](int height, int weight) {
        // A negative height asks for the character height rather than the cell height: 15 at 192
        // dpi gives -30.
        return CreateFontW(-Scaled(state, height), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    };
    state.titleFont = make(28, 600);
    state.bodyFont = make(15, 400);
    for (const int id : {PickerIds::GameFolderEdit, PickerIds::SdkFileEdit, PickerIds::Search, PickerIds::ModList, PickerIds::Status,
                         PickerIds::Language})
    {
        SendMessageW(Control(state, id), WM_SETFONT, reinterpret_cast<WPARAM>(state.bodyFont), TRUE);
    }
    for (const HWND edit : {state.gameFolderEdit, state.sdkFileEdit, state.searchEdit})
    {
        // Renews the dpi property and the margins, which depend on the new dpi and font.
        StyleEdit(edit, state.dpi);
    }
    for (const HWND button : state.actionButtons)
    {
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(state.bodyFont), TRUE);
    }
    SendMessageW(Control(state, PickerIds::CancelClose), WM_SETFONT, reinterpret_cast<WPARAM>(state.bodyFont), TRUE);
}

// Has to run after each change of size or dpi. At a client of 1024 by 640 the list covers 320 to
// 1000 across and 148 to 510 down, above the buttons at 528.
void LayoutPickerWindow(LauncherState& state)
{
    const SIZE size = ClientSize96(state);
    const int W = size.cx;
    const int H = size.cy;
    // The height of a combo box includes its opened list, hence 240 for a closed field of 26.
    PositionPickerControl(state, PickerIds::Language, W - 192, 24, 168, 240);
    PositionPickerControl(state, PickerIds::Search, 320, 96, W - 448, 36);
    PositionPickerControl(state, PickerIds::Refresh, W - 116, 96, 92, 36);
    // The list keeps a height of at least 150, reached when H falls to 428 or below.
    PositionPickerControl(state, PickerIds::ModList, 320, 148, W - 344, H - 278 <= 150 ? 150 : H - 278);
    PositionPickerControl(state, PickerIds::NewMod, 320, H - 112, 120, 36);
    PositionPickerControl(state, PickerIds::ImportMod, 452, H - 112, 120, 36);
    PositionPickerControl(state, PickerIds::DeleteMod, 584, H - 112, 120, 36);
    const PickerPanelLayout panel = MeasurePickerPanel(H);
    PositionPickerControl(state, PickerIds::SdkFileEdit, panel.sdkFile);
    PositionPickerControl(state, PickerIds::ChooseSdkFile, panel.chooseSdkFile);
    PositionPickerControl(state, PickerIds::GameFolderEdit, panel.gameFolder);
    PositionPickerControl(state, PickerIds::ChooseGameFolder, panel.chooseGameFolder);
    PositionPickerControl(state, PickerIds::Status, 320, H - 53, W - 580, 36);
    PositionPickerControl(state, PickerIds::CancelClose, W - 260, H - 60, 96, 36);
    PositionPickerControl(state, PickerIds::StartEditing, W - 152, H - 60, 128, 36);
    // The list does not scale its rows by itself, so the pixel height is set again for the current
    // dpi.
    SendMessageW(state.modList, LB_SETITEMHEIGHT, 0, Scaled(state, ModRowHeight));
}

// Renews the texts that controls store, after creation and after a language choice. The painted
// labels need no step of their own: the redraw at the end makes PaintLayout fetch them through
// UiText.
void ApplyPickerTexts(LauncherState& state)
{
    for (const HWND button : state.actionButtons)
    {
        SetWindowTextW(button, ButtonText(GetDlgCtrlID(button)));
    }
    SendMessageW(state.searchEdit, EM_SETCUEBANNER, TRUE,
                 reinterpret_cast<LPARAM>(UiText(L"Search name, author or Mod ID", L"搜索名称、作者或 Mod ID")));
    // A culture that is missing from the list selects the first row.
    int selected = 0;
    for (std::size_t i = 0; i < state.languages.size(); ++i)
    {
        if (state.languages[i].culture == state.culture)
        {
            selected = static_cast<int>(i);
        }
    }
    SendMessageW(state.languageCombo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    // The count replaces the status just when idle with a usable SDK, so progress texts and the
    // message of a differing build survive a change of language.
    if (!state.busy && state.loaded && state.buildOk)
    {
        SetPickerStatus(state, ModCountText(state.mods.size()), PickerColors::Information);
    }
    RefreshPickerControls(state);
    RedrawWindow(state.pickerWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// A row counts as selected here when the SDK is loaded too, so editing an SDK field also disables
// Start editing and Delete Mod.
void RefreshPickerControls(LauncherState& state)
{
    RefreshPickerControlsForSelection(state, state.loaded && !SelectedModSource(state).empty());
}

void RefreshPickerControlsForSelection(LauncherState& state, bool rowSelected)
{
    // Enabling a control costs a round trip to the window system even when nothing changes, and
    // the controls are refreshed on every list rebuild: each control is told its final state once,
    // and only when that state changes (enabling a button and disabling it again would repaint it
    // twice).
    const auto enable = [](HWND control, bool enabled) {
        if ((IsWindowEnabled(control) != FALSE) != enabled)
        {
            EnableWindow(control, enabled ? TRUE : FALSE);
        }
    };
    const bool idle = !state.busy;
    for (const HWND button : state.actionButtons)
    {
        bool enabled = idle;
        switch (GetDlgCtrlID(button))
        {
        case PickerIds::StartEditing:
            enabled = idle && rowSelected && state.buildOk;
            break;
        case PickerIds::DeleteMod:
            enabled = idle && rowSelected;
            break;
        case PickerIds::NewMod:
            enabled = idle && state.loaded && state.buildOk;
            break;
        case PickerIds::ImportMod:
            enabled = idle && state.loaded;
            break;
        // The two choose buttons and Refresh depend on idle alone, so the user can always choose
        // again after a failed load.
        default:
            break;
        }
        enable(button, enabled);
    }
    for (const HWND control : {state.gameFolderEdit, state.sdkFileEdit, state.languageCombo})
    {
        enable(control, idle);
    }
    // Setting a button's text repaints it at once, even when the text stays the same: the label is
    // set only when it changes, so that rebuilding the list (which refreshes the controls) costs
    // the same whatever the list holds. The text last set is kept, as reading it back from the
    // button is a message through its subclass.
    const wchar_t* const label = state.busy ? UiText(L"Cancel", L"取消") : UiText(L"Close", L"关闭");
    if (state.cancelCloseLabel != label)
    {
        state.cancelCloseLabel = label;
        SetWindowTextW(Control(state, PickerIds::CancelClose), label);
    }
}

// Validates first and leaves the loaded SDK as it is when that fails. Otherwise the old data is
// emptied before the work starts, so that the old Mods cannot be used with the new SDK.
void LoadPickerSdk(LauncherState& state)
{
    const std::wstring folder = TrimWhitespace(GetWindowTextString(state.gameFolderEdit));
    const std::wstring sdk = TrimWhitespace(GetWindowTextString(state.sdkFileEdit));
    std::wstring gameDirectory;
    std::wstring sdkFile;
    std::wstring message;
    if (!ValidateSdkChoice(folder, sdk, gameDirectory, sdkFile, message))
    {
        SetPickerStatus(state, message, PickerColors::Error);
        return;
    }
    state.gameDirectory = gameDirectory;
    state.targetProject = sdkFile;
    state.loaded = false;
    state.mods.clear();
    // visibleMods holds indices into mods, so both are emptied before ApplyModFilter rebuilds the
    // rows.
    state.visibleMods.clear();
    state.gameIcon.reset();
    state.gameDisplayName.clear();
    state.gameVersion.clear();
    state.engineVersion.clear();
    ApplyModFilter(state, L"");
    RepaintPickerPanel(state);
    // The validated path can differ from the typed one; the field shows the file that is being
    // loaded.
    SetWindowTextW(state.sdkFileEdit, state.targetProject.c_str());
    StartWork(state, Hooks(state), LoadSdkWork(state, state.targetProject, state.gameDirectory),
              UiText(WorkTexts::ReadingSdkAndModsEnglish, L"正在读取 SDK 和 Mod 列表\u2026"));
}

// Returns a bitmap that the caller must delete. The window draws itself through WM_PRINTCLIENT and
// its children are drawn over that, so nothing is copied from the screen.
HBITMAP CapturePickerClient(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    const HDC windowDc = GetDC(window);
    // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would give
    // a monochrome copy. The size is at least 1 by 1, also for an empty client.
    const HBITMAP bitmap = CreateCompatibleBitmap(windowDc, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
    const HDC memory = CreateCompatibleDC(windowDc);
    ReleaseDC(window, windowDc);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    SnapshotTarget target{window, memory};
    EnumChildWindows(window, PrintChildIntoSnapshot, reinterpret_cast<LPARAM>(&target));
    // The bitmap must be out of the DC before the caller can pass it to GDI+ or delete it.
    SelectObject(memory, old);
    DeleteDC(memory);
    return bitmap;
}

// GDI+ must have been started before this call. False covers both a bitmap that GDI+ could not
// take and a file that could not be written.
bool SaveBitmapAsPng(HBITMAP bitmap, const std::wstring& path)
{
    // The system's PNG encoder.
    static const CLSID PngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    Gdiplus::Bitmap image(bitmap, nullptr);
    return image.GetLastStatus() == Gdiplus::Ok && image.Save(path.c_str(), &PngEncoder, nullptr) == Gdiplus::Ok;
}

// One JSON object in UTF-8. Many values come from the live controls rather than the state, so the
// window must still exist.
std::string BuildPickerReport(LauncherState& state, bool snapshotSaved)
{
    const auto text = [](const std::wstring& value) { return WriteJsonString(value); };
    const auto flag = [](bool value) { return std::wstring(value ? L"true" : L"false"); };
    const HWND deleteButton = Control(state, PickerIds::DeleteMod);
    // The delete button's own WS_VISIBLE bit is read because IsWindowVisible is also false
    // whenever the parent is hidden, as in a hidden preview.
    const std::wstring report =
        L"{\"firstPaintMs\":" + std::to_wstring(state.firstPaintMs) + L",\"paintCount\":" + std::to_wstring(state.paintCount) +
        L",\"dpi\":" + std::to_wstring(state.dpi) + L",\"language\":" + text(state.culture) + L",\"modCount\":" +
        std::to_wstring(state.mods.size()) + L",\"visibleModCount\":" + std::to_wstring(state.visibleMods.size()) +
        L",\"selectedSource\":" + text(SelectedModSource(state)) + L",\"search\":" + text(GetWindowTextString(state.searchEdit)) +
        L",\"sdkFile\":" + text(GetWindowTextString(state.sdkFileEdit)) + L",\"deleteButtonVisible\":" +
        flag((GetWindowLongPtrW(deleteButton, GWL_STYLE) & WS_VISIBLE) != 0) + L",\"deleteButtonEnabled\":" +
        flag(IsWindowEnabled(deleteButton) != FALSE) + L",\"deleteButtonText\":" + text(GetWindowTextString(deleteButton)) +
        L",\"childStarted\":" + flag(state.childStarted) + L",\"sourceRowLabel\":" + text(UiText(PickerTexts::SourceLabelEnglish, L"源文件：")) +
        L",\"sourceRowHeight\":" + std::to_wstring(static_cast<int>(SendMessageW(state.modList, LB_GETITEMHEIGHT, 0, 0))) +
        L",\"snapshotSaved\":" + flag(snapshotSaved) + L",\"windowVisible\":" + flag(IsWindowVisible(state.pickerWindow) != FALSE) +
        L",\"status\":" + text(state.statusText) + L"}";
    return Utf16ToUtf8(report);
}

// Does nothing without a report path, so callers need no test of their own. The snapshot comes
// first because the report says whether it was saved; it is taken in preview mode once an SDK is
// loaded.
void WritePickerReport(LauncherState& state)
{
    if (state.pickerReportPath.empty())
    {
        return;
    }
    bool snapshotSaved = false;
    if (state.pickerPreview && state.loaded && !state.pickerSnapshotPath.empty())
    {
        const HBITMAP bitmap = CapturePickerClient(state.pickerWindow);
        snapshotSaved = SaveBitmapAsPng(bitmap, state.pickerSnapshotPath);
        DeleteObject(bitmap);
    }
    (void)WriteFileBytes(state.pickerReportPath, BuildPickerReport(state, snapshotSaved));
}

LRESULT CALLBACK PickerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        auto* created = reinterpret_cast<LauncherState*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        // Stored here because CreateControls needs the handle in WM_CREATE, before CreateWindowExW
        // has returned it.
        created->pickerWindow = window;
    }
    LauncherState* statePointer = StateOf(window);
    // Messages sent before WM_NCCREATE, such as the first WM_GETMINMAXINFO, have no state yet and
    // get the default handling.
    if (statePointer == nullptr)
    {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    LauncherState& state = *statePointer;
    switch (message)
    {
    case WM_CREATE:
        CreateControls(state);
        return 0;
    case WM_COMMAND:
        OnCommand(state, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WorkDoneMessage:
        // lParam carries ownership of the result, so a posted message must be handled exactly
        // once.
        OnWorkDone(state, std::unique_ptr<WorkResult>(reinterpret_cast<WorkResult*>(lParam)));
        return 0;
    case InitialLoadMessage:
        StartWork(state, Hooks(state), InitialLoadWork(state), UiText(WorkTexts::ReadingSdkEnglish, L"正在读取 SDK\u2026"));
        return 0;
    case WM_PAINT:
        Paint(state);
        return 0;
    case WM_PRINTCLIENT:
        PaintLayout(state, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_DRAWITEM:
        DrawItem(state, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_MEASUREITEM:
    {
        auto& measure = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // Asked while the controls are being created, so state.dpi must be right before the window
        // is made.
        measure.itemHeight = static_cast<UINT>(Scaled(state, measure.CtlType == ODT_COMBOBOX ? 28 : ModRowHeight));
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        return OnControlColor(state, message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_NOTIFY:
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->hwndFrom == state.tooltip && header->code == TTN_GETDISPINFOW)
        {
            GetModTooltipText(state);
            // The tooltip receives a pointer, so the text lives in the state and not in a local
            // that ends with this call.
            reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = state.tooltipText.data();
            return 0;
        }
        break;
    }
    case WM_GETMINMAXINFO:
        // The smallest size a user can drag the window to, frame included.
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {Scaled(state, 940), Scaled(state, 660)};
        return 0;
    case WM_SIZE:
        // Null until CreateControls has made the list; before that there is nothing to lay out.
        if (state.modList != nullptr)
        {
            LayoutPickerWindow(state);
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_DPICHANGED:
    {
        // A preview keeps the dpi it was given, whatever monitor it is on.
        if (state.pickerPreview)
        {
            return 0;
        }
        // Set before SetWindowPos, which can send WM_SIZE at once and lay out with this value.
        // Layout also runs explicitly below, as no WM_SIZE comes when the size stays the same.
        state.dpi = HIWORD(wParam);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        BuildPickerFonts(state);
        LayoutPickerWindow(state);
        return 0;
    }
    case WM_CLOSE:
        OnClose(state);
        return 0;
    case WM_TIMER:
        if (wParam == PickerPreviewTimer)
        {
            // A Windows timer repeats, so the first tick ends it. If work is still running,
            // OnClose waits for its result.
            KillTimer(window, PickerPreviewTimer);
            WritePickerReport(state);
            OnClose(state);
            return 0;
        }
        break;
    case WM_DESTROY:
        // The fonts are set to null after deletion, so a later BuildPickerFonts on the same state
        // would not delete them again.
        for (HFONT* font : {&state.titleFont, &state.bodyFont})
        {
            if (*font != nullptr)
            {
                DeleteObject(*font);
                *font = nullptr;
            }
        }
        Notify(PickerEvent::Destroyed, state);
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Blocks until the window has closed. Without a started Editor the result is 0; otherwise it is
// what WaitForStartedEditor returns, so the launcher stays alive beside the Editor.
int RunPickerWindow(LauncherState& state)
{
    // Has to come before the window is made, as a window takes over the thread's dpi awareness at
    // creation.
    SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    if (!state.pickerPreview)
    {
        state.dpi = GetDpiForSystem();
    }
    if (state.startTicks == 0)
    {
        state.startTicks = GetTickCount64();
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterPickerClass(instance);
    const RECT place = PickerWindowRect(state.dpi);
    const HWND window = CreateWindowExW(WS_EX_APPWINDOW, WindowClassName, PickerTexts::WindowTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                        place.left, place.top, place.right - place.left, place.bottom - place.top, nullptr, nullptr,
                                        instance, &state);
    if (window == nullptr)
    {
        return PickerWindowFailedExitCode;
    }
    ApplyDarkTitleBar(window);
    SetWindowSubclass(state.modList, ModListSubclassProc, LauncherSubclassId, reinterpret_cast<DWORD_PTR>(&state));
    if (!(state.pickerPreview && state.pickerPreviewHidden))
    {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    // Posted rather than sent, so the load starts from the message loop, after UpdateWindow has
    // painted a shown window for the first time.
    PostMessageW(window, InitialLoadMessage, 0, 0);
    if (state.pickerPreview && state.pickerPreviewMs != 0)
    {
        SetTimer(window, PickerPreviewTimer, static_cast<UINT>(state.pickerPreviewMs), nullptr);
    }
    WritePickerReport(state);
    Notify(PickerEvent::Created, state);
    PumpPickerMessages(window);

    // The work refers to the state, so no worker may run past this point, however the loop ended.
    if (state.worker.joinable())
    {
        state.worker.join();
    }
    if (!state.childStarted)
    {
        return 0;
    }
    return WaitForStartedEditor(state.editorProcess);
}
