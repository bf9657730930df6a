// Finding the game's SDK file, checking the editor installation around the launcher, and reading
// the installed engine's version.
#pragma once

#include <string>

inline constexpr const wchar_t* SdkNotFoundMessageEnglish =
    L"QV4300: Select the matching .qvsdk file or the game directory containing its SDK.";
inline constexpr const wchar_t* SdkNotFoundMessageChinese =
    L"QV4300: 请选择匹配的 .qvsdk 文件，或包含其 SDK 的游戏目录。";

// The absolute path of the SDK file, or empty. An explicit path makes the directory irrelevant.
std::wstring FindSdkFile(const std::wstring& directory, const std::wstring& explicitPath);

// True when an SDK file was found; the message is written only on failure.
bool ValidateSdkChoice(const std::wstring& requestedGameDirectory, const std::wstring& requestedSdk,
                       std::wstring& gameDirectory, std::wstring& sdkFile, std::wstring& message);

// Path of QuorvelTool.exe for this installation; empty when its layout is present but incomplete.
std::wstring ResolveToolPath(const std::wstring& editorRoot);

// "major.minor" of the installed engine, or empty.
std::wstring ReadEngineVersion(const std::wstring& root);
