// What the launcher asks the outside tool about an SDK: the silent "sdk-info" check, the
// "sdk-preview" document with its Mods and build fit, and the source package of one Mod id.
#pragma once

#include "Work/WorkResult.h"

#include <string>

struct LauncherState;

// True when the tool ran and ended with exit code 0 within three minutes.
bool RunSdkInfo(const std::wstring& editorRoot, const std::wstring& sdkFile);
// Throws std::runtime_error on a malformed preview (the JSON reader's, or InvalidPreviewSchema).
WorkResult ReadSdkPreview(LauncherState& state, const std::wstring& sdkFile, const std::wstring& gameDirectory);
// Fills the state's modFile from "list-sources" when only a Mod id was given.
bool ListModSources(LauncherState& state, std::wstring& error);
// The text up to its second "."; the whole text with one "."; empty with none.
std::wstring VersionMajorMinor(const std::wstring& version);
// Whether the installed editor build can open an SDK of this preview.
bool PreviewFitsEditorBuild(const std::wstring& editorRoot, const JsonValue& preview);

namespace ToolQueryTexts
{
inline constexpr const char* InvalidPreviewSchema = "invalid preview schema";
inline constexpr const wchar_t* InvalidListing = L"QV3654: Invalid Mod source listing.";
inline constexpr const wchar_t* SourceNotFoundEnglish = L"QV3654: The selected Mod's editable source was not found.";
inline constexpr const wchar_t* SourceNotFoundChinese = L"QV3654: 未找到所选 Mod 的可编辑源文件。";
} // namespace ToolQueryTexts
