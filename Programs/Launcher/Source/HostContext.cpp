/*
 * Settles which game directory and SDK file the launcher works with and in which environment.
 * LoadHostConfig takes them from the configuration in the editor root, ResolveHostContext from the
 * saved selection or else from the folder above the editor; both fill the game directory argument
 * and the LauncherState in place. Neither touches a game directory that is already set, so the
 * first source to supply one wins. SaveSelection writes the record that ResolveHostContext later
 * checks against the disk again.
 */
#include "HostContext.h"

#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "LauncherState.h"
#include "SdkInstallation.h"

#include <windows.h>

#include <shlobj.h>

#include <stdexcept>

namespace
{
// Shared limit for the host configuration and the selection file.
constexpr std::uint32_t HostFileCap = 64 * 1024;

// A single leading slash or a drive prefix is enough, so "C:game" counts as absolute as well.
bool IsAbsoluteConfigPath(const std::wstring& value)
{
    return (!value.empty() && (value[0] == L'/' || value[0] == L'\\')) || (value.size() >= 2 && value[1] == L':');
}

// rfind with position 0 tests for a prefix only; whatever value follows the equals sign does not
// matter.
bool HasHostEnvironmentSwitch(const LauncherState& state)
{
    for (const std::wstring& argument : state.passThroughArgs)
    {
        if (argument.rfind(HostEnvironmentSwitch, 0) == 0)
        {
            return true;
        }
    }
    return false;
}

// The marker turns a directory that looks like a game project into a packaged host.
bool HasHostBundleMarker(const std::wstring& directory)
{
    return IsExistingFile(JoinPath(directory, L".quorvel-host-bundle.json"));
}

// True when the SDK lies inside the game directory and no link is passed on the way down to it.
bool IsInsideWithoutLinks(const std::wstring& root, const std::wstring& sdk, bool& redirected)
{
    redirected = false;
    // A drive root already ends in its separator ("C:\\"); any other folder gets one, so that
    // "C:\\Game" is not taken for a parent of "C:\\GameX".
    const std::wstring prefix = !root.empty() && root.back() == L'\\' ? root : root + L"\\";
    if (!StartsWithNoCaseAscii(sdk, prefix))
    {
        return false;
    }
    // Walks from the file up towards the root. For "C:\Game" and "C:\Game\Sdk\a" it tests the file
    // and "C:\Game\Sdk", then stops when the length equals the root's, so the root itself may be a
    // link.
    std::wstring path = sdk;
    while (path.size() > root.size())
    {
        if (IsReparsePoint(path))
        {
            // Lets the caller tell a link on the way from an SDK that lies elsewhere; both return
            // false.
            redirected = true;
            return false;
        }
        const std::size_t slash = path.find_last_of(L"\\/");
        if (slash == std::wstring::npos)
        {
            break;
        }
        path.resize(slash);
    }
    return true;
}
} // namespace

// Needs the configuration file, the contract asset and a project file together.
// QuorvelSDK.uproject does not count as a game's project, so a folder with that one alone is
// refused.
bool IsGameProjectDirectory(const std::wstring& directory)
{
    if (!IsExistingFile(JoinPath(directory, L"Config\\DefaultGame.ini")) ||
        !IsExistingFile(JoinPath(directory, L"Content\\Quorvel\\DA_QuorvelContract.uasset")))
    {
        return false;
    }
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW(JoinPath(directory, L"*.uproject").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    // The loop stops at the first match; after a rejected last entry found is false, which is then
    // the answer.
    bool found = false;
    do
    {
        found = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                !EqualsNoCaseAscii(data.cFileName, L"QuorvelSDK.uproject");
    } while (!found && FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

// Any program directly in the directory counts except QuorvelEditor.exe. Failing that, a directory
// "Foo" may hold Binaries\Win64\Foo-Win64-Shipping.exe.
bool FindGameExecutable(const std::wstring& directory)
{
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW(JoinPath(directory, L"*.exe").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE)
    {
        bool found = false;
        do
        {
            found = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                    !EqualsNoCaseAscii(data.cFileName, L"QuorvelEditor.exe");
        } while (!found && FindNextFileW(find, &data));
        FindClose(find);
        if (found)
        {
            return true;
        }
    }
    const std::wstring name = GetLastPathComponent(directory);
    return IsExistingFile(JoinPath(directory, L"Binaries\\Win64\\" + name + L"-Win64-Shipping.exe"));
}

// Everything that is not a game project counts as packaged, even a directory that does not exist,
// so the stricter SDK rule applies in case of doubt.
std::wstring ClassifyHostEnvironment(const std::wstring& gameDirectory)
{
    if (gameDirectory.empty())
    {
        return L"standalone";
    }
    if (IsGameProjectDirectory(gameDirectory))
    {
        return HasHostBundleMarker(gameDirectory) ? L"packaged" : L"developer";
    }
    return L"packaged";
}

// Only a packaged host restricts where the SDK lies. Both paths are made full first because the
// containment test compares text.
bool SdkBelongsToHost(const std::wstring& sdkFile, const std::wstring& gameDirectory)
{
    if (ClassifyHostEnvironment(gameDirectory) != L"packaged")
    {
        return true;
    }
    bool redirected = false;
    return IsInsideWithoutLinks(GetFullPath(gameDirectory), GetFullPath(sdkFile), redirected);
}

// Gives each editor folder its own selection file. Folding ASCII case means that "C:\Editor" and
// "c:\editor" share one key.
std::wstring ComputeInstallationKey(const std::wstring& editorRoot)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : GetFullPath(editorRoot))
    {
        hash ^= static_cast<std::uint16_t>(ToLowerAscii(c));
        // Unsigned overflow wraps modulo 2^64, which the algorithm counts on.
        hash *= 1099511628211ull;
    }
    return std::to_wstring(hash);
}

// Empty when the local application data folder is unknown; SaveSelection then gives up.
std::wstring GetSelectionFilePath(const std::wstring& editorRoot)
{
    const std::wstring localAppData = GetLocalAppDataFolder();
    if (localAppData.empty())
    {
        return {};
    }
    return JoinPath(JoinPath(JoinPath(JoinPath(localAppData, L"Quorvel"), L"Launchers"), ComputeInstallationKey(editorRoot)),
                    L"selection.json");
}

// Refuses a picker preview and any SDK that ResolveHostContext would reject for its location, so
// such a record is never written.
bool SaveSelection(const LauncherState& state, const std::wstring& sdkFile, const std::wstring& gameDirectory)
{
    if (state.pickerPreview || sdkFile.empty() || !IsExistingFile(sdkFile) || !SdkBelongsToHost(sdkFile, gameDirectory))
    {
        return false;
    }
    const std::wstring path = GetSelectionFilePath(state.editorRoot);
    if (path.empty())
    {
        return false;
    }
    const int created = SHCreateDirectoryExW(nullptr, GetParentPath(path).c_str(), nullptr);
    if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS && created != ERROR_FILE_EXISTS)
    {
        return false;
    }
    // These member names and the version 1 must agree with what ResolveHostContext reads; a
    // mismatch there makes it ignore the record.
    const std::wstring text = L"{\"schemaVersion\":1,\"editorRoot\":" + WriteJsonString(GetFullPath(state.editorRoot)) +
                              L",\"environment\":" + WriteJsonString(ClassifyHostEnvironment(gameDirectory)) +
                              L",\"gameDirectory\":" + WriteJsonString(GetFullPath(gameDirectory)) +
                              L",\"sdkFile\":" + WriteJsonString(GetFullPath(sdkFile)) + L"}";
    // Written beside the target and then moved over it, so a failed write leaves the earlier
    // selection as it was.
    const std::wstring temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    if (!WriteFileBytes(temporary, Utf16ToUtf8(text)))
    {
        return false;
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

// Looks in the directory and one level below, no deeper. An empty result means either none or more
// than one.
std::wstring FindUniqueSdkBelow(const std::wstring& directory)
{
    std::wstring found = FindSdkFile(directory, L"");
    if (!found.empty())
    {
        return found;
    }
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW(JoinPath(directory, L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
    {
        return {};
    }
    do
    {
        // Linked folders are passed over, and the dot test drops "." and ".." along with other dot
        // folders. In a do-while loop, continue still runs the condition, so the search moves on
        // to the next entry.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || data.cFileName[0] == L'.')
        {
            continue;
        }
        const std::wstring candidate = FindSdkFile(JoinPath(directory, data.cFileName), L"");
        if (candidate.empty())
        {
            continue;
        }
        // A second hit makes the choice ambiguous, so the first is discarded too.
        if (!found.empty())
        {
            found.clear();
            break;
        }
        found = candidate;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

// Relative values start from the editor root, not from the working directory. An absolute one is
// accepted for "developer" alone and otherwise throws.
std::wstring ResolveHostPath(const std::wstring& editorRoot, const std::wstring& environment, const std::wstring& value)
{
    if (!IsAbsoluteConfigPath(value))
    {
        return GetFullPath(JoinPath(editorRoot, value));
    }
    if (environment != L"developer")
    {
        throw std::runtime_error(HostConfigErrors::AbsolutePath);
    }
    return GetFullPath(value);
}

// Does nothing when a game directory was already given or no configuration exists. An SDK argument
// that is already set is kept, but still has to pass the packaged check.
void LoadHostConfig(LauncherState& state, std::wstring& gameDirectoryArgument)
{
    if (!gameDirectoryArgument.empty())
    {
        return;
    }
    const std::wstring configPath = JoinPath(state.editorRoot, L"QuorvelUpdate.config.json");
    if (!IsExistingFile(configPath))
    {
        return;
    }
    const JsonValue config = ParseJsonDocument(ReadFileCapped(configPath, HostFileCap));
    if (config.Member(L"schemaVersion").text != L"1")
    {
        throw std::runtime_error(HostConfigErrors::Version);
    }
    std::wstring environment = config.Member(L"environment").text;
    if (environment.empty())
    {
        environment = L"packaged";
    }
    // Compared with exact case, so "Packaged" is refused.
    if (environment != L"auto" && environment != L"developer" && environment != L"packaged")
    {
        throw std::runtime_error(HostConfigErrors::Environment);
    }
    const std::wstring& configuredGame = config.Member(L"gameDirectory").text;
    if (configuredGame.empty())
    {
        return;
    }
    if (IsAbsoluteConfigPath(configuredGame))
    {
        // At this point "auto" is not resolved yet, so an absolute game directory needs an
        // explicit "developer".
        if (environment != L"developer")
        {
            throw std::runtime_error(HostConfigErrors::AbsolutePath);
        }
        gameDirectoryArgument = GetFullPath(configuredGame);
    }
    else
    {
        gameDirectoryArgument = GetFullPath(JoinPath(state.editorRoot, configuredGame));
    }
    // Has to follow the game directory, since the answer depends on what that folder holds. From
    // here on the environment is "developer" or "packaged".
    if (environment == L"auto")
    {
        environment = IsGameProjectDirectory(gameDirectoryArgument) && !HasHostBundleMarker(gameDirectoryArgument)
                          ? L"developer"
                          : L"packaged";
    }
    const std::wstring& packagedGame = config.Member(L"packagedGameDirectory").text;
    // Replaces the directory chosen above before the SDK search and the containment check use it.
    if (environment == L"packaged" && !packagedGame.empty())
    {
        gameDirectoryArgument = ResolveHostPath(state.editorRoot, environment, packagedGame);
    }
    if (state.sdkArgument.empty())
    {
        const std::wstring& configuredSdk = config.Member(L"sdk").text;
        state.sdkArgument = configuredSdk.empty() ? FindUniqueSdkBelow(gameDirectoryArgument)
                                                  : ResolveHostPath(state.editorRoot, environment, configuredSdk);
    }
    // Applies to an SDK from any source: argument, configuration or search.
    if (environment == L"packaged" && !state.sdkArgument.empty())
    {
        bool redirected = false;
        if (!IsInsideWithoutLinks(gameDirectoryArgument, GetFullPath(state.sdkArgument), redirected))
        {
            throw std::runtime_error(redirected ? HostConfigErrors::SdkRedirect : HostConfigErrors::SdkOutside);
        }
    }
    // A switch already among the arguments takes precedence over the configured environment.
    if (!HasHostEnvironmentSwitch(state))
    {
        state.passThroughArgs.push_back(HostEnvironmentSwitch + environment);
    }
}

// Runs only if nothing was chosen yet: a game directory, an SDK or an environment switch ends it
// at once. The saved selection is tried first, then the folder above the editor; if both fail,
// nothing is changed.
void ResolveHostContext(LauncherState& state, std::wstring& gameDirectoryArgument)
{
    if (!gameDirectoryArgument.empty() || !state.sdkArgument.empty() || HasHostEnvironmentSwitch(state))
    {
        return;
    }
    const std::wstring parent = GetParentPath(state.editorRoot);
    // True when the editor seems to sit directly inside a game, which then limits which saved
    // selection may be restored.
    const bool insideGame = !parent.empty() && (FindGameExecutable(parent) || IsGameProjectDirectory(parent));

    JsonValue selection;
    bool readable = true;
    // A selection that cannot be read or parsed is no error; the code goes on to the folder above
    // the editor.
    try
    {
        selection = ParseJsonDocument(ReadFileCapped(GetSelectionFilePath(state.editorRoot), HostFileCap));
    }
    catch (const std::exception&)
    {
        readable = false;
    }
    if (readable)
    {
        const std::wstring& storedGame = selection.Member(L"gameDirectory").text;
        const std::wstring& storedSdk = selection.Member(L"sdkFile").text;
        // Worked out anew from the disk, so a game that has changed, say, from developer to
        // packaged since the save no longer matches its record.
        const std::wstring currentEnvironment = storedGame.empty() ? L"standalone" : ClassifyHostEnvironment(storedGame);
        // All conditions must hold together: the record belongs to this editor root, its files
        // still exist and the SDK is still allowed. An editor inside a game accepts only a record
        // for that game, so a copied editor does not bring back another one.
        const bool restorable =
            selection.Member(L"schemaVersion").text == L"1" &&
            GetFullPath(selection.Member(L"editorRoot").text) == GetFullPath(state.editorRoot) &&
            selection.Member(L"environment").text == currentEnvironment && IsExistingFile(storedSdk) &&
            (storedGame.empty() || FindGameExecutable(storedGame) || IsGameProjectDirectory(storedGame)) &&
            (!insideGame || GetFullPath(storedGame) == GetFullPath(parent)) && SdkBelongsToHost(storedSdk, storedGame);
        if (restorable)
        {
            gameDirectoryArgument = storedGame;
            state.sdkArgument = storedSdk;
            // A standalone selection restores the SDK but adds no environment switch.
            if (!storedGame.empty())
            {
                state.passThroughArgs.push_back(HostEnvironmentSwitch + ClassifyHostEnvironment(storedGame));
            }
            return;
        }
    }
    if (insideGame)
    {
        // With no SDK, or several, the game directory stays unset as well, so the two are filled
        // in together or not at all.
        const std::wstring sdk = FindUniqueSdkBelow(parent);
        if (!sdk.empty())
        {
            gameDirectoryArgument = parent;
            state.sdkArgument = sdk;
            state.passThroughArgs.push_back(HostEnvironmentSwitch + ClassifyHostEnvironment(parent));
        }
    }
}
