// The Mod picker's control ids, colours, messages and texts, shared by the window and its Mod list.
#pragma once

#include "Controls/LauncherDrawing.h"

#include <windows.h>

namespace PickerIds
{
// PumpPickerMessages tests ids by range: Enter acts as a click on the focused control for 1002 to
// 1004 and for 1010 to 1014. A renumbered or added id can therefore change what Enter does.
inline constexpr int GameFolderEdit = 1001;
inline constexpr int ChooseGameFolder = 1002;
inline constexpr int StartEditing = 1003;
inline constexpr int CancelClose = 1004;
inline constexpr int Status = 1005;
inline constexpr int SdkFileEdit = 1006;
inline constexpr int ChooseSdkFile = 1007;
inline constexpr int Search = 1008;
inline constexpr int ModList = 1009;
inline constexpr int NewMod = 1010;
inline constexpr int ImportMod = 1011;
inline constexpr int DeleteMod = 1012;
inline constexpr int Refresh = 1014;
inline constexpr int Language = 1015;
} // namespace PickerIds

namespace PickerColors
{
inline constexpr COLORREF Background = LauncherColors::WindowBackground;
inline constexpr COLORREF PanelFill = LauncherColors::DisabledFill;
inline constexpr COLORREF PanelBorder = LauncherColors::Border;
inline constexpr COLORREF FieldFill = LauncherColors::FieldFill;
inline constexpr COLORREF FieldText = RGB(227, 239, 250);
inline constexpr COLORREF SelectedFill = RGB(22, 51, 67);
inline constexpr COLORREF SelectedBorder = RGB(54, 177, 196);
inline constexpr COLORREF ThumbnailFill = RGB(34, 48, 65);
inline constexpr COLORREF IconBoxFill = LauncherColors::ButtonFill;
inline constexpr COLORREF ScrollThumb = RGB(50, 81, 100);
// The status line's three colours: Information for ordinary progress, Error for refused or failed
// steps, Notice for the remark that a successful result may carry.
inline constexpr COLORREF Information = RGB(164, 185, 206);
inline constexpr COLORREF Error = RGB(244, 137, 129);
inline constexpr COLORREF Notice = RGB(244, 184, 111);
} // namespace PickerColors

// Posted once after the window was created; starts the initial load.
inline constexpr UINT InitialLoadMessage = WM_APP + 0x48;
// Ends a timed preview: RunPickerWindow sets it when pickerPreviewMs is not 0, and the window
// procedure kills it on its first tick.
inline constexpr UINT_PTR PickerPreviewTimer = 7;
// Height of a list row at 96 dpi, scaled before use: 232 pixels at 192 dpi.
inline constexpr int ModRowHeight = 116;
inline constexpr int ModRowGap = 8;
// The strip at the list's right edge where a press drags the scroll thumb.
inline constexpr int ModListScrollZone = 12;

namespace PickerTexts
{
inline constexpr const wchar_t* WindowTitle = L"Quorvel Editor";
// The English halves of the texts. The Chinese partner stands at the UiText call, so a changed
// meaning needs an edit in both places.
inline constexpr const wchar_t* ChooseSdkEnglish = L"Choose an SDK to get started.";
// Starts with a space because ModCountText appends it straight to the number: 12 gives "12 Mods".
inline constexpr const wchar_t* ModsSuffixEnglish = L" Mods";
inline constexpr const wchar_t* ApplySelectionEnglish = L"Click Load / Refresh to apply the new SDK selection.";
inline constexpr const wchar_t* PreviewNoEditorEnglish = L"Preview mode does not start the Editor.";
inline constexpr const wchar_t* PreviewNoChangesEnglish = L"Preview mode does not modify Mod files.";
inline constexpr const wchar_t* SelectionGoneEnglish = L"The selected Mod or SDK no longer exists. Reload the selection.";
inline constexpr const wchar_t* LanguageNotSavedEnglish = L"Could not save the Editor language preference.";
inline constexpr const wchar_t* OperationFailedEnglish = L"Quorvel operation failed";
inline constexpr const wchar_t* BuildsDifferEnglish =
    L"The SDK and installed Editor builds differ. Ask the game developer to export the SDK again with this Editor.";
inline constexpr const wchar_t* CancellingEnglish = L"Cancelling\u2026";
inline constexpr const wchar_t* DeleteTitleEnglish = L"Delete Mod";
inline constexpr const wchar_t* SourceLabelEnglish = L"Source: ";
inline constexpr const wchar_t* NoModsEnglish = L"No editable Mods\nLoad an SDK, then create or import a .umod.";
// The line break takes effect because CreateControls sets a maximum tip width, which makes a
// tooltip multi-line.
inline constexpr const wchar_t* TooltipEnglish = L"Mod source package\n";
} // namespace PickerTexts
