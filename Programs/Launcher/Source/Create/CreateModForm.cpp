/*
 * Runs a modal window that gathers the answers for a new Mod and turns them into a command line.
 * RunCreateForm creates the window over the disabled picker and pumps messages until form.window
 * becomes null. One CreateModForm, owned by the caller, carries the state: the window procedure
 * finds it through GWLP_USERDATA, and the handlers read and change it. Typed text stays in the
 * edit controls until Accept copies it into values, while the cover path goes there as soon as it
 * is chosen. RunCreateCommand reads values, so it belongs after a run that returned true.
 */
#include "Create/CreateModForm.h"

#include "Controls/LauncherControls.h"
#include "Controls/LauncherDrawing.h"
#include "LauncherState.h"
#include "LauncherUiLanguage.h"
#include "Picker/PickerDialogs.h"
#include "ToolRunner.h"
#include "Work/PreviewImages.h"

#include <commctrl.h>
#include <objidl.h>

#include <gdiplus.h>

#include <memory>

namespace
{
constexpr const wchar_t* FormClassName = L"QuorvelLauncherForm";

namespace FormColors
{
constexpr COLORREF Background = LauncherColors::WindowBackground;
constexpr COLORREF EditBackground = LauncherColors::FieldFill;
constexpr COLORREF Text = RGB(215, 232, 244);
constexpr COLORREF Heading = RGB(229, 241, 248);
constexpr COLORREF Label = RGB(205, 223, 236);
constexpr COLORREF Hint = RGB(148, 177, 193);
constexpr COLORREF Error = RGB(244, 137, 129);
constexpr COLORREF Separator = LauncherColors::Border;
constexpr COLORREF CoverBorder = LauncherColors::Border;
constexpr COLORREF CoverFocus = LauncherColors::FocusBorder;
constexpr COLORREF CoverPlus = LauncherColors::PrimaryFill;
constexpr COLORREF SelectedItem = RGB(30, 60, 77);
constexpr COLORREF ItemText = RGB(213, 233, 246);
} // namespace FormColors

// Null unless a test sets it; RunCreateForm calls it once the form is visible and before its
// message loop starts.
void (*GShownHook)(CreateModForm&) = nullptr;

// Gives null before WM_NCCREATE has stored the pointer and after WM_NCDESTROY has cleared it.
CreateModForm* FormOf(HWND window)
{
    return reinterpret_cast<CreateModForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

int Scaled(const CreateModForm& form, int length)
{
    return ScaleForDpi(length, form.dpi);
}

HWND FormControl(const CreateModForm& form, int id)
{
    return GetDlgItem(form.window, id);
}

// SWP_NOZORDER matters here: the children's z-order is their order of creation, and
// IsDialogMessageW follows it as the Tab order.
void PlaceFormControl(CreateModForm& form, int id, int x, int y, int width, int height)
{
    SetWindowPos(FormControl(form, id), nullptr, Scaled(form, x), Scaled(form, y), Scaled(form, width), Scaled(form, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Scales the far edges (x + width, y + height) and not the sizes, so rectangles that share an edge
// at 96 dpi still share it after rounding.
void DrawFormLabel(const CreateModForm& form, HDC dc, const std::wstring& text, int x, int y, int width, int height, COLORREF color,
                   HFONT font, UINT format)
{
    DrawTextInRect(dc, font, text, {Scaled(form, x), Scaled(form, y), Scaled(form, x + width), Scaled(form, y + height)}, color, format);
}

// Runs at creation and again on each layout. Setting the same subclass procedure and id again
// updates the existing entry and does not stack a second one, so repeated calls are fine.
void AttachStyledEdit(HWND edit, UINT dpi)
{
    if (dpi != 0)
    {
        SetPropW(edit, LauncherProperties::ControlDpi, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(dpi)));
    }
    SetWindowSubclass(edit, StyledEditProc, LauncherSubclassId, 0);
    // Moves and resizes nothing; SWP_FRAMECHANGED makes the edit recalculate its non-client area
    // now that the subclass is attached.
    SetWindowPos(edit, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    SetEditMargins(edit);
}

// The 10 x 10 size is a placeholder until LayoutCreateForm places the child. For a child window
// the menu argument carries the control id, by which FormControl finds it later.
HWND AddFormChild(CreateModForm& form, const wchar_t* className, const std::wstring& text, DWORD style, int id)
{
    return CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, form.window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

const wchar_t* CoverButtonText(const CreateModForm& form)
{
    return form.coverThumbnail != nullptr ? UiText(L"Change image\u2026", L"更换图片\u2026") : UiText(L"Choose image\u2026", L"选择图片\u2026");
}

// Brings everything that depends on the cover into line with coverThumbnail and coverError. The
// form itself is invalidated too, because the hint or error under the cover is painted by
// PaintForm and is not a control.
void RefreshCover(CreateModForm& form)
{
    SetWindowTextW(FormControl(form, CreateFormIds::ChooseCover), CoverButtonText(form));
    EnableWindow(FormControl(form, CreateFormIds::RemoveCover), form.coverThumbnail != nullptr);
    InvalidateRect(FormControl(form, CreateFormIds::CoverBox), nullptr, TRUE);
    InvalidateRect(form.window, nullptr, FALSE);
}

void RefreshCreateButton(CreateModForm& form)
{
    EnableWindow(FormControl(form, CreateFormIds::Create), CanCreateMod(form));
}

// Runs inside WM_CREATE, when form.window and form.dpi are already set. The order of creation here
// is also the Tab order: the three edits, the type box, then the buttons as listed.
void CreateFormControls(CreateModForm& form)
{
    const HFONT pickerFont = form.state->bodyFont;
    for (const std::size_t field : {CreateFormFields::Name, CreateFormFields::Author, CreateFormFields::Output})
    {
        // The id is 2100 plus the field number: Name 1 gives 2101, Author 2 gives 2102, Output 4
        // gives 2104, matching CreateFormIds. Field 3, the cover, has no edit.
        const HWND edit = AddFormChild(form, L"EDIT", form.values[field], WS_TABSTOP | ES_AUTOHSCROLL, 2100 + static_cast<int>(field));
        SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(pickerFont), FALSE);
        AttachStyledEdit(edit, form.dpi);
        form.edits[field] = edit;
        // The save location is a path and may well be longer than the 100 characters allowed for
        // names.
        if (field != CreateFormFields::Output)
        {
            SendMessageW(edit, EM_SETLIMITTEXT, CreateFormLimits::NameLength, 0);
        }
    }
    SendMessageW(form.edits[CreateFormFields::Output], EM_SETCUEBANNER, TRUE,
                 reinterpret_cast<LPARAM>(UiText(L"Default: Mod library", L"默认：Mod 库")));
    form.typeCombo = AddFormChild(form, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, CreateFormIds::Type);
    // The subclass receives the address of form.dpi, not its value, so the number found there
    // follows a DPI change. The form must therefore outlive the combo box.
    SetWindowSubclass(form.typeCombo, StyledComboProc, LauncherSubclassId, reinterpret_cast<DWORD_PTR>(&form.dpi));
    // The order of the two entries is fixed: OnFormCommand takes index 1 to mean a translation
    // Mod.
    SendMessageW(form.typeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(UiText(L"Standard Mod", L"标准 Mod")));
    SendMessageW(form.typeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(UiText(L"Translation Mod", L"翻译 Mod")));
    // CB_SETCURSEL sends no CBN_SELCHANGE, so form.translation is left as it is; its default,
    // false, matches entry 0.
    SendMessageW(form.typeCombo, CB_SETCURSEL, 0, 0);
    const std::pair<int, const wchar_t*> buttons[] = {
        {CreateFormIds::CoverBox, UiText(L"Choose cover", L"选择封面")},
        {CreateFormIds::ChooseCover, CoverButtonText(form)},
        {CreateFormIds::RemoveCover, UiText(L"Remove", L"移除")},
        {CreateFormIds::ChooseOutput, UiText(L"Choose\u2026", L"选择\u2026")},
        {CreateFormIds::Cancel, UiText(L"Cancel", L"取消")},
        {CreateFormIds::Create, UiText(L"Create Mod", L"创建 Mod")},
    };
    for (const auto& [id, text] : buttons)
    {
        const HWND button = AddFormChild(form, L"BUTTON", text, WS_TABSTOP | BS_OWNERDRAW, id);
        SetWindowSubclass(button, ButtonBackgroundProc, LauncherSubclassId, 0);
    }
    // Needs every control to exist, since it sends fonts and positions to them by id. It also
    // replaces the picker's font, given to the edits above, with the form's own.
    LayoutCreateForm(form);
    EnableWindow(FormControl(form, CreateFormIds::RemoveCover), FALSE);
    RefreshCreateButton(form);
    SetFocus(form.edits[CreateFormFields::Name]);
}

// Serves both WM_PAINT and WM_PRINTCLIENT. It fills the whole client area before drawing the
// labels, which is why WM_ERASEBKGND can report the background as done.
void PaintForm(CreateModForm& form, HDC dc)
{
    RECT client{};
    GetClientRect(form.window, &client);
    FillSolidRect(dc, client, FormColors::Background);
    const UINT line = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    DrawFormLabel(form, dc, UiText(L"Create a Mod", L"创建 Mod"), 32, 24, 656, 36, FormColors::Heading, form.titleFont, line);
    DrawFormLabel(form, dc, UiText(L"Type", L"类型"), 32, 80, 392, 20, FormColors::Label, form.bodyFont, line);
    DrawFormLabel(form, dc, UiText(L"Mod name", L"Mod 名称"), 32, 164, 392, 20, FormColors::Label, form.bodyFont, line);
    DrawFormLabel(form, dc, UiText(L"Author", L"作者"), 32, 248, 392, 20, FormColors::Label, form.bodyFont, line);
    DrawFormLabel(form, dc, UiText(L"Cover (optional)", L"封面（可选）"), 456, 80, 232, 20, FormColors::Label, form.bodyFont, line);
    // A refusal takes the place of the size hint in the same rectangle until a valid cover is
    // chosen or the cover is removed.
    const bool refused = !form.coverError.empty();
    DrawFormLabel(form, dc,
                  refused ? form.coverError : UiText(CreateFormTexts::CoverHintEnglish, L"PNG \u00B7 不超过 2 MiB\n不超过 2048 x 2048"), 456,
                  370, 232, 40, refused ? FormColors::Error : FormColors::Hint, form.bodyFont, DT_WORDBREAK | DT_NOPREFIX);
    DrawFormLabel(form, dc, UiText(L"Save location (optional)", L"保存位置（可选）"), 32, 332, 392, 20, FormColors::Label, form.bodyFont, line);
    // Both edges are scaled, so the line thickens with the DPI: rows 420 to 421 at 96 dpi become
    // 840 to 842 at 192 dpi.
    FillSolidRect(dc, {Scaled(form, 32), Scaled(form, 420), Scaled(form, 688), Scaled(form, 421)}, FormColors::Separator);
}

void DrawCoverBox(CreateModForm& form, const DRAWITEMSTRUCT& item)
{
    const bool focused = GetFocus() == item.hwndItem;
    FillRoundedRect(item.hDC, item.rcItem, FormColors::EditBackground, focused ? FormColors::CoverFocus : FormColors::CoverBorder, form.dpi,
                    FormColors::Background);
    RECT inner = item.rcItem;
    InflateRect(&inner, -Scaled(form, 16), -Scaled(form, 16));
    if (form.coverThumbnail != nullptr)
    {
        DrawImageFit(item.hDC, form.coverThumbnail.get(), inner);
        return;
    }
    // The plus sign gets the upper two thirds. At 96 dpi the box is 204 high and the inset area
    // runs from 16 to 188, so the split is 16 + 2 * 172 / 3 = 130.
    const int split = inner.top + 2 * (inner.bottom - inner.top) / 3;
    DrawTextInRect(item.hDC, form.titleFont, L"+", {inner.left, inner.top, inner.right, split}, FormColors::CoverPlus,
                   DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    DrawTextInRect(item.hDC, form.bodyFont, UiText(L"Click to add a cover", L"点击添加封面"), {inner.left, split, inner.right, inner.bottom},
                   FormColors::Hint, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// Receives WM_DRAWITEM for the combo box's entries as well as for the buttons, so the control type
// is tested before the id.
void DrawFormItem(CreateModForm& form, const DRAWITEMSTRUCT& item)
{
    if (item.CtlType == ODT_COMBOBOX)
    {
        // An item id of -1 means that the combo box has no entry to draw.
        if (item.itemID == static_cast<UINT>(-1))
        {
            return;
        }
        FillSolidRect(item.hDC, item.rcItem, (item.itemState & ODS_SELECTED) != 0 ? FormColors::SelectedItem : FormColors::EditBackground);
        wchar_t text[64] = {};
        const LRESULT length = SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
        // CB_GETLBTEXT takes no buffer size, so the length is checked first. Up to 63 characters
        // fit beside the terminating null; a longer entry is drawn as empty text. CB_ERR is
        // negative and would pass the size test alone.
        if (length != CB_ERR && length < 64)
        {
            SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text));
        }
        RECT textRect = item.rcItem;
        textRect.left += Scaled(form, 9);
        DrawTextInRect(item.hDC, form.bodyFont, text, textRect, FormColors::ItemText, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        return;
    }
    if (item.CtlID == CreateFormIds::CoverBox)
    {
        DrawCoverBox(form, item);
        return;
    }
    // Create Mod takes the primary button's look.
    DRAWITEMSTRUCT drawn = item;
    // The id is swapped in the copy because item is const and Create's own id is 1, not
    // PrimaryButtonId.
    if (item.CtlID == CreateFormIds::Create)
    {
        drawn.CtlID = PrimaryButtonId;
    }
    DrawOwnerButton(drawn, form.bodyFont);
}

// The path and the thumbnail must go together: the buttons follow the thumbnail, but
// RunCreateCommand adds --cover whenever the path is not empty.
void RemoveCover(CreateModForm& form)
{
    form.values[CreateFormFields::Cover].clear();
    form.coverThumbnail.reset();
    form.coverError.clear();
    RefreshCover(form);
}

// Writes to the edit alone; Accept reads the path from there, along with anything typed by hand.
// An empty result from the dialog leaves the present text as it was.
void ChooseOutput(CreateModForm& form)
{
    const std::wstring path = ShowFileDialog(form.window, UiText(L"Save Mod source", L"保存 Mod 源文件"), UiText(L"Editable Mod", L"可编辑 Mod"),
                                             L"*.umod", L"umod", true, L"NewMod.umod");
    if (!path.empty())
    {
        SetWindowTextW(form.edits[CreateFormFields::Output], path.c_str());
    }
}

// The check is repeated here because Enter in PumpFormMessages sends the Create command without
// regard to whether the button is enabled.
void Accept(CreateModForm& form)
{
    if (!CanCreateMod(form))
    {
        return;
    }
    // The texts have to be read before DestroyWindow, which destroys the edits too. Cover is
    // absent because ChooseCoverImage has already stored its path.
    for (const std::size_t field : {CreateFormFields::Name, CreateFormFields::Author, CreateFormFields::Output})
    {
        form.values[field] = TrimWhitespace(GetWindowTextString(form.edits[field]));
    }
    form.accepted = true;
    // Leads to WM_NCDESTROY, which sets form.window to null and so ends the message loop.
    DestroyWindow(form.window);
}

void OnFormCommand(CreateModForm& form, int id, int code)
{
    switch (id)
    {
    case CreateFormIds::Type:
        if (code == CBN_SELCHANGE)
        {
            form.translation = SendMessageW(form.typeCombo, CB_GETCURSEL, 0, 0) == 1;
            InvalidateRect(form.window, nullptr, FALSE);
        }
        break;
    case CreateFormIds::NameEdit:
    case CreateFormIds::AuthorEdit:
        // Either name can become blank or filled with any keystroke, so the Create button is
        // judged again on each change.
        if (code == EN_CHANGE)
        {
            RefreshCreateButton(form);
        }
        break;
    case CreateFormIds::ChooseCover:
    case CreateFormIds::CoverBox:
        ChooseCoverImage(form);
        break;
    case CreateFormIds::RemoveCover:
        RemoveCover(form);
        break;
    case CreateFormIds::ChooseOutput:
        ChooseOutput(form);
        break;
    case CreateFormIds::Create:
        Accept(form);
        break;
    // Leaves accepted untouched, so RunCreateForm returns false.
    case CreateFormIds::Cancel:
        DestroyWindow(form.window);
        break;
    default:
        break;
    }
}

// Handles Enter and Escape itself before IsDialogMessageW sees them, then leaves Tab and the other
// dialog keys to that call. The remaining messages are dispatched as usual, the picker's included.
void PumpFormMessages(CreateModForm& form)
{
    MSG message{};
    // The window is tested first: once the form is gone, GetMessageW would otherwise wait for one
    // more message before the loop could end.
    while (form.window != nullptr && GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        if (message.message == WM_KEYDOWN && GetParent(message.hwnd) == form.window)
        {
            if (message.wParam == VK_RETURN)
            {
                const int id = GetDlgCtrlID(message.hwnd);
                // Enter presses the focused button when its id is 2200 or above, or Cancel;
                // anywhere else it means Create. So 2203 opens the cover dialog, while 2101, the
                // name edit, submits the form. For the type box, 2300, the command carries
                // BN_CLICKED, which OnFormCommand ignores there.
                const int command = (id == CreateFormIds::Cancel || id >= 2200) ? id : CreateFormIds::Create;
                SendMessageW(form.window, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
                continue;
            }
            if (message.wParam == VK_ESCAPE)
            {
                SendMessageW(form.window, WM_COMMAND, MAKEWPARAM(CreateFormIds::Cancel, BN_CLICKED), 0);
                continue;
            }
        }
        // Tested again because GetMessageW also delivers sent messages while it waits, and one of
        // those may have destroyed the form. IsDialogMessageW dispatches what it handles, hence
        // the continue.
        if (form.window != nullptr && IsDialogMessageW(form.window, &message))
        {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A quit request that arrived inside the form belongs to the picker's loop.
    if (message.message == WM_QUIT)
    {
        // GetMessageW has already taken WM_QUIT off the queue, so it is posted again with the same
        // exit code.
        PostQuitMessage(static_cast<int>(message.wParam));
    }
}

// Clears each handle after deleting it, so a later call, from a new layout or from the destructor,
// does not delete it twice.
void DeleteFormFonts(CreateModForm& form)
{
    for (HFONT* font : {&form.bodyFont, &form.titleFont})
    {
        if (*font != nullptr)
        {
            DeleteObject(*font);
            *font = nullptr;
        }
    }
}
} // namespace

CreateModForm::~CreateModForm()
{
    DeleteFormFonts(*this);
}

void SetCreateFormShownHookForTests(void (*hook)(CreateModForm& form))
{
    GShownHook = hook;
}

// Reads the live edits, not values, which stay stale until Accept. Text made only of whitespace
// counts as blank, and the answer is false while either edit has yet to be created.
bool CanCreateMod(const CreateModForm& form)
{
    return form.edits[CreateFormFields::Name] != nullptr && form.edits[CreateFormFields::Author] != nullptr &&
           !TrimWhitespace(GetWindowTextString(form.edits[CreateFormFields::Name])).empty() &&
           !TrimWhitespace(GetWindowTextString(form.edits[CreateFormFields::Author])).empty();
}

// Goes from cheap to costly: the file size is checked before anything is decoded. The limits are
// inclusive, so 2097152 bytes pass and 2097153 do not; a nonzero high size word means 4 GiB or
// more.
bool IsAcceptableCover(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) || data.nFileSizeHigh != 0 ||
        data.nFileSizeLow > CreateFormLimits::CoverBytes)
    {
        return false;
    }
    const std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromFile(path.c_str()));
    // FromFile can return an object even when loading failed, so the status is checked as well as
    // the pointer.
    if (image == nullptr || image->GetLastStatus() != Gdiplus::Ok)
    {
        return false;
    }
    GUID format{};
    // The format comes from the decoded contents, not the file name, so a JPEG renamed to .png is
    // refused.
    if (image->GetRawFormat(&format) != Gdiplus::Ok || format != Gdiplus::ImageFormatPNG)
    {
        return false;
    }
    const UINT width = image->GetWidth();
    const UINT height = image->GetHeight();
    return width != 0 && height != 0 && width <= CreateFormLimits::CoverSide && height <= CreateFormLimits::CoverSide;
}

// A refused file changes only the error text: a cover accepted earlier keeps its path and
// thumbnail. A cancelled dialog changes nothing, not even an error already shown.
void ChooseCoverImage(CreateModForm& form)
{
    const std::wstring path = ShowFileDialog(form.window, UiText(L"Choose a PNG cover", L"选择 PNG 封面"), L"PNG", L"*.png", L"png", false, L"");
    if (path.empty())
    {
        return;
    }
    if (IsAcceptableCover(path))
    {
        form.values[CreateFormFields::Cover] = path;
        form.coverThumbnail = LoadThumbnail(path);
        form.coverError.clear();
    }
    else
    {
        form.coverError = UiText(CreateFormTexts::CoverRefusedEnglish, L"请使用有效的 PNG，不超过 2 MiB 和 2048 x 2048。");
    }
    RefreshCover(form);
}

// Only builds the text. Cover and output location are left out when empty, while name and author
// are always passed. Values typed by the user go through QuoteArgument, so that a name such as My
// Mod stays one argument.
std::wstring RunCreateCommand(const CreateModForm& form, const std::wstring& sdkFile, const std::wstring& gameDirectory,
                              const std::wstring& editorRoot)
{
    std::wstring command = form.translation ? L"translations create" : L"create";
    command += BuildToolTargetArgs(sdkFile, gameDirectory);
    command += L" --editor-root " + QuoteArgument(editorRoot);
    if (!form.values[CreateFormFields::Cover].empty())
    {
        command += L" --cover " + QuoteArgument(form.values[CreateFormFields::Cover]);
    }
    command += L" --name " + QuoteArgument(form.values[CreateFormFields::Name]);
    command += L" --author-name " + QuoteArgument(form.values[CreateFormFields::Author]);
    if (!form.values[CreateFormFields::Output].empty())
    {
        command += L" --output-file " + QuoteArgument(form.values[CreateFormFields::Output]);
    }
    return command;
}

// Runs when the controls are created and again after a DPI change, so each step must bear
// repeating. The coordinates share a grid with the labels in PaintForm: the columns run from 32 to
// 424 and from 456 to 688 in a client area 720 wide. Move a control and its label together.
void LayoutCreateForm(CreateModForm& form)
{
    LOGFONTW description{};
    GetObjectW(form.state->bodyFont, sizeof(description), &description);
    // Starts from the picker's font each time, so rounding does not build up over several DPI
    // changes. A height of -20 in a picker at 96 dpi becomes -20 * 144 / 96 = -30 for a form at
    // 144.
    description.lfHeight = MulDiv(description.lfHeight, static_cast<int>(form.dpi), static_cast<int>(form.state->dpi));
    const HFONT body = CreateFontIndirectW(&description);
    // A negative height asks for the character height without internal leading.
    description.lfHeight = -Scaled(form, 26);
    description.lfWeight = 600;
    const HFONT title = CreateFontIndirectW(&description);
    for (const std::size_t field : {CreateFormFields::Name, CreateFormFields::Author, CreateFormFields::Output})
    {
        AttachStyledEdit(form.edits[field], form.dpi);
    }
    for (const int id : {CreateFormIds::NameEdit, CreateFormIds::AuthorEdit, CreateFormIds::OutputEdit, CreateFormIds::ChooseCover,
                         CreateFormIds::ChooseOutput, CreateFormIds::Type, CreateFormIds::RemoveCover, CreateFormIds::CoverBox,
                         CreateFormIds::Create, CreateFormIds::Cancel})
    {
        SendMessageW(FormControl(form, id), WM_SETFONT, reinterpret_cast<WPARAM>(body), TRUE);
    }
    // The old fonts are deleted only after the controls have been given the new one, since a
    // control keeps using the handle it was sent and does not own it.
    DeleteFormFonts(form);
    form.bodyFont = body;
    form.titleFont = title;

    // For a drop-down list the 180 includes the opened list; the height of the closed box comes
    // from CB_SETITEMHEIGHT below.
    PlaceFormControl(form, CreateFormIds::Type, 32, 108, 392, 180);
    PlaceFormControl(form, CreateFormIds::NameEdit, 32, 192, 392, 36);
    PlaceFormControl(form, CreateFormIds::AuthorEdit, 32, 276, 392, 36);
    PlaceFormControl(form, CreateFormIds::CoverBox, 456, 108, 232, 204);
    PlaceFormControl(form, CreateFormIds::ChooseCover, 456, 324, 146, 34);
    PlaceFormControl(form, CreateFormIds::RemoveCover, 610, 324, 78, 34);
    PlaceFormControl(form, CreateFormIds::OutputEdit, 32, 360, 284, 36);
    PlaceFormControl(form, CreateFormIds::ChooseOutput, 328, 360, 96, 36);
    PlaceFormControl(form, CreateFormIds::Cancel, 464, 436, 104, 36);
    PlaceFormControl(form, CreateFormIds::Create, 580, 436, 108, 36);
    // Index -1 sets the closed box's selection field; index 0 sets the height shared by the list
    // entries, as the style is CBS_OWNERDRAWFIXED.
    SendMessageW(form.typeCombo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Scaled(form, 34));
    SendMessageW(form.typeCombo, CB_SETITEMHEIGHT, 0, Scaled(form, 32));
    RedrawWindow(form.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

LRESULT CALLBACK CreateFormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The handle is stored here because WM_CREATE builds the controls through form.window before
    // CreateWindowExW has returned.
    if (message == WM_NCCREATE)
    {
        auto* created = reinterpret_cast<CreateModForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        created->window = window;
    }
    CreateModForm* formPointer = FormOf(window);
    // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE and have no form yet.
    if (formPointer == nullptr)
    {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    CreateModForm& form = *formPointer;
    switch (message)
    {
    case WM_CREATE:
        CreateFormControls(form);
        return 0;
    case WM_COMMAND:
        OnFormCommand(form, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_PAINT:
    {
        PAINTSTRUCT paint{};
        const HDC dc = BeginPaint(window, &paint);
        PaintForm(form, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        PaintForm(form, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_DRAWITEM:
        DrawFormItem(form, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_MEASUREITEM:
        // Asked for while the combo box is being created; LayoutCreateForm later replaces this
        // height.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(Scaled(form, 28));
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        const bool isStatic = message == WM_CTLCOLORSTATIC;
        SetTextColor(dc, FormColors::Text);
        SetBkColor(dc, isStatic ? FormColors::Background : FormColors::EditBackground);
        // These brushes are shared and kept for the whole process, so the form must not delete
        // them.
        return reinterpret_cast<LRESULT>(isStatic ? WindowBackgroundBrush() : FieldFillBrush());
    }
    case WM_DPICHANGED:
    {
        // The new DPI must be stored before the layout, which scales everything by it. The
        // suggested rectangle is already in pixels for that DPI and is used unscaled.
        form.dpi = LOWORD(wParam);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        LayoutCreateForm(form);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_NCDESTROY:
        // Ends PumpFormMessages whichever way the window was closed. Clearing the user data as
        // well keeps later messages away from the form.
        form.window = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Needs form.state with a valid picker window and DPI. False means that the window could not be
// created or that it was closed without being accepted.
bool RunCreateForm(CreateModForm& form)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW formClass{};
    formClass.cbSize = sizeof(formClass);
    formClass.lpfnWndProc = CreateFormWindowProc;
    formClass.hInstance = instance;
    formClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    formClass.lpszClassName = FormClassName;
    // On a later run the class already exists and this call fails; the result is not needed,
    // because the first registration still serves.
    RegisterClassExW(&formClass);

    const HWND picker = form.state->pickerWindow;
    form.dpi = form.state->dpi;
    RECT rect{0, 0, Scaled(form, 720), Scaled(form, 488)};
    // Grows the 720 x 488 client area to the outer window size. The styles given here must match
    // the frame styles passed to CreateWindowExW, or the client area comes out a different size.
    AdjustWindowRectExForDpi(&rect, WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME, form.dpi);
    RECT owner{};
    GetWindowRect(picker, &owner);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Centres the form over the picker: a picker from 100 to 1100 and a form 736 wide give 100 +
    // (1000 - 736) / 2 = 232.
    const int left = owner.left + ((owner.right - owner.left) - width) / 2;
    const int top = owner.top + ((owner.bottom - owner.top) - height) / 2;
    if (CreateWindowExW(WS_EX_DLGMODALFRAME, FormClassName, form.title.c_str(), WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, left, top, width,
                        height, picker, nullptr, instance, &form) == nullptr)
    {
        return false;
    }
    ApplyDarkTitleBar(form.window);
    // Disabling the picker is what makes the form modal. It happens after the creation check, so a
    // failed creation does not leave the picker disabled.
    EnableWindow(picker, FALSE);
    ShowWindow(form.window, SW_SHOW);
    if (GShownHook != nullptr)
    {
        GShownHook(form);
    }
    PumpFormMessages(form);
    EnableWindow(picker, TRUE);
    SetForegroundWindow(picker);
    return form.accepted;
}
