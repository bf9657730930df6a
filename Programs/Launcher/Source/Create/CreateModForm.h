// The Create-a-Mod form: a small modal window over the picker in which the author names a new Mod
// and its author, chooses its type, may pick a PNG cover and a save location. It creates no file:
// its answers become one command line for the outside tool.
#pragma once

#include "Work/WorkResult.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

struct LauncherState;

namespace CreateFormFields
{
inline constexpr std::size_t Name = 1;
inline constexpr std::size_t Author = 2;
inline constexpr std::size_t Cover = 3;
inline constexpr std::size_t Output = 4;
} // namespace CreateFormFields

namespace CreateFormIds
{
inline constexpr int Create = 1;
inline constexpr int Cancel = 2;
inline constexpr int NameEdit = 2101;
inline constexpr int AuthorEdit = 2102;
inline constexpr int OutputEdit = 2104;
inline constexpr int ChooseCover = 2203;
inline constexpr int ChooseOutput = 2204;
inline constexpr int Type = 2300;
inline constexpr int RemoveCover = 2301;
inline constexpr int CoverBox = 2302;
} // namespace CreateFormIds

struct CreateModForm
{
    LauncherState* state = nullptr;
    std::wstring title;
    // Indexed by field number; index 0 is not used.
    std::array<std::wstring, 5> values;
    std::array<HWND, 5> edits{};
    HWND window = nullptr;
    bool accepted = false;
    HWND typeCombo = nullptr;
    bool translation = false;
    std::uint32_t dpi = 96;
    HFONT bodyFont = nullptr;
    HFONT titleFont = nullptr;
    OwnedBitmap coverThumbnail;
    std::wstring coverError;

    CreateModForm() = default;
    CreateModForm(const CreateModForm&) = delete;
    CreateModForm& operator=(const CreateModForm&) = delete;
    ~CreateModForm();
};

namespace CreateFormLimits
{
inline constexpr int NameLength = 100;
inline constexpr std::uint64_t CoverBytes = 2 * 1024 * 1024;
inline constexpr unsigned CoverSide = 2048;
} // namespace CreateFormLimits

namespace CreateFormTexts
{
inline constexpr const wchar_t* CoverRefusedEnglish = L"Use a valid PNG, up to 2 MiB and 2048 x 2048.";
inline constexpr const wchar_t* CoverHintEnglish = L"PNG \u00B7 up to 2 MiB\nUp to 2048 x 2048";
} // namespace CreateFormTexts

// Shows the form modally over the picker window; true when the author accepted.
bool RunCreateForm(CreateModForm& form);
LRESULT CALLBACK CreateFormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void LayoutCreateForm(CreateModForm& form);
bool CanCreateMod(const CreateModForm& form);
void ChooseCoverImage(CreateModForm& form);
// Whether a file is a cover the form accepts: a PNG that decodes, at most 2 MiB and 2048 x 2048.
bool IsAcceptableCover(const std::wstring& path);
std::wstring RunCreateCommand(const CreateModForm& form, const std::wstring& sdkFile, const std::wstring& gameDirectory,
                              const std::wstring& editorRoot);
// The form's observable moment for tests: the form is shown and waits for the author.
void SetCreateFormShownHookForTests(void (*hook)(CreateModForm& form));
