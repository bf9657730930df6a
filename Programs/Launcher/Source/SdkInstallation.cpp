/*
 * Probes the disk to decide which SDK file belongs to a game, where QuorvelTool.exe is expected
 * under an editor root, and which engine version is installed. An explicit SDK path settles the
 * first question alone; otherwise the game directory is made absolute and searched. The tool path
 * depends on a layout file: without one the plugin location is returned as it is, with one the
 * built-in installation must first pass a chain of checks. A lookup without a usable answer gives
 * an empty string.
 */
#include "SdkInstallation.h"

#include "KeyedValueScan.h"

#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "LauncherUiLanguage.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
constexpr std::uint32_t LayoutCap = 64 * 1024;
constexpr std::uint32_t ModuleListCap = 8 * 1024 * 1024;
constexpr std::uintmax_t VersionFileCap = 1024 * 1024;

// Order matters: the layout's "modules" array is compared with this list index by index.
const wchar_t* const AuthoringModules[] = {L"QuorvelRuntime", L"QuorvelUI", L"QuorvelBridge", L"QuorvelAuthoring"};

// Regular files (not directories, not links) that match the pattern in the directory.
std::vector<std::wstring> ListPlainFiles(const std::wstring& directory, const wchar_t* pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW(JoinPath(directory, pattern).c_str(), &data);
    // A pattern without matches also ends here, so "none" and "directory not readable" both give
    // an empty list.
    if (find == INVALID_HANDLE_VALUE)
    {
        return names;
    }
    // FindFirstFileW has already filled in the first match, so the body must run before
    // FindNextFileW is called.
    do
    {
        if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
        {
            names.emplace_back(data.cFileName);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// Any mismatch gives an empty path. The executable itself is not looked for here, so a returned
// path can still name a file that does not exist.
std::wstring ResolveBuiltinToolPath(const std::wstring& editorRoot, const std::wstring& layoutPath)
{
    const JsonValue layout = ParseJsonDocument(ReadFileCapped(layoutPath, LayoutCap));
    if (layout.Member(L"schemaVersion").text != L"1" || layout.Member(L"layout").text != L"builtin" ||
        layout.Member(L"resourceRoot").text != L"Engine/Quorvel")
    {
        return {};
    }
    const std::vector<JsonValue>& modules = layout.Member(L"modules").items;
    if (modules.size() != std::size(AuthoringModules))
    {
        return {};
    }
    for (std::size_t i = 0; i < modules.size(); ++i)
    {
        if (modules[i].text != AuthoringModules[i])
        {
            return {};
        }
    }

    const JsonValue moduleList =
        ParseJsonDocument(ReadFileCapped(JoinPath(editorRoot, L"Engine\\Binaries\\Win64\\UnrealEditor.modules"), ModuleListCap));
    if (moduleList.Member(L"BuildId").text.empty())
    {
        return {};
    }
    for (const wchar_t* module : AuthoringModules)
    {
        const std::wstring& fileName = moduleList.Member(L"Modules").Member(module).text;
        // The listed name must be a bare file name: a slash or colon, as in "..\x.dll", could lead
        // out of the Win64 directory.
        if (fileName.empty() || fileName.find_first_of(L"/\\:") != std::wstring::npos ||
            !IsExistingFile(JoinPath(editorRoot, L"Engine\\Binaries\\Win64\\" + fileName)))
        {
            return {};
        }
    }
    if (!IsExistingFile(JoinPath(editorRoot, L"Engine\\Quorvel\\Resources\\AuthoringTemplate\\QuorvelSDK.uproject")))
    {
        return {};
    }
    return JoinPath(editorRoot, L"Engine\\Quorvel\\Tools\\QuorvelTool\\QuorvelTool.exe");
}
} // namespace

std::wstring FindSdkFile(const std::wstring& directory, const std::wstring& explicitPath)
{
    // An explicit path that fails does not fall back to the directory search.
    if (!explicitPath.empty())
    {
        const std::wstring full = GetFullPath(explicitPath);
        return IsExistingFile(full) && EndsWithNoCase(full, L".qvsdk") ? full : std::wstring();
    }
    if (directory.empty())
    {
        return {};
    }
    const std::wstring dir = GetFullPath(directory);
    if (dir.empty())
    {
        return {};
    }
    // Names are tried in this order: for D:\Games\Foo first Foo.qvsdk, then QuorvelSDK.qvsdk.
    for (const std::wstring& candidate :
         {JoinPath(dir, GetLastPathComponent(dir) + L".qvsdk"), JoinPath(dir, L"QuorvelSDK.qvsdk")})
    {
        if (IsExistingFile(candidate))
        {
            return candidate;
        }
    }
    // Any other name counts only when it is the sole match; with two or more the choice is
    // ambiguous and the result is empty.
    const std::vector<std::wstring> found = ListPlainFiles(dir, L"*.qvsdk");
    return found.size() == 1 ? JoinPath(dir, found[0]) : std::wstring();
}

bool ValidateSdkChoice(const std::wstring& requestedGameDirectory, const std::wstring& requestedSdk,
                       std::wstring& gameDirectory, std::wstring& sdkFile, std::wstring& message)
{
    // Both output paths are written even when the check fails. An empty request stays empty
    // instead of going through GetFullPath.
    gameDirectory = requestedGameDirectory.empty() ? std::wstring() : GetFullPath(requestedGameDirectory);
    sdkFile = FindSdkFile(gameDirectory, requestedSdk);
    if (sdkFile.empty())
    {
        message = UiText(SdkNotFoundMessageEnglish, SdkNotFoundMessageChinese);
        return false;
    }
    return true;
}

std::wstring ResolveToolPath(const std::wstring& editorRoot)
{
    const std::wstring layoutPath = JoinPath(editorRoot, L"Engine\\Quorvel\\AuthoringLayout.json");
    if (!IsExistingFile(layoutPath))
    {
        return JoinPath(editorRoot, L"Plugins\\Quorvel\\Tools\\QuorvelTool\\QuorvelTool.exe");
    }
    // An exception while reading or parsing the JSON gives the same empty result as a failed
    // check.
    try
    {
        return ResolveBuiltinToolPath(editorRoot, layoutPath);
    }
    catch (const std::exception&)
    {
        return {};
    }
}

std::wstring ReadEngineVersion(const std::wstring& root)
{
    // The second file is a fallback: it is read when the first is missing, too large, or lacks
    // either number. Major 5 and minor 4 give "5.4".
    for (const wchar_t* relative : {L"Engine/Binaries/Win64/UnrealEditor.version", L"Engine/Build/Build.version"})
    {
        std::error_code error;
        const std::filesystem::path file = std::filesystem::path(JoinPath(root, relative));
        if (!std::filesystem::is_regular_file(file, error))
        {
            continue;
        }
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (error || size > VersionFileCap)
        {
            continue;
        }
        std::ifstream stream(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        const std::optional<std::string> major = FindKeyedValue(bytes, "\"MajorVersion\"", ReadDecimalDigits);
        if (!major)
        {
            continue;
        }
        if (const std::optional<std::string> minor = FindKeyedValue(bytes, "\"MinorVersion\"", ReadDecimalDigits))
        {
            const std::string version = *major + "." + *minor;
            return std::wstring(version.begin(), version.end());
        }
    }
    return {};
}
