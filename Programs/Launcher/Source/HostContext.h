// The launcher's host context: which game directory the editor serves, in which host environment,
// with which SDK file; the host configuration beside the launcher and the remembered selection.
#pragma once

#include <cstdint>
#include <string>

struct LauncherState;

inline constexpr const wchar_t* HostEnvironmentSwitch = L"-QuorvelHostEnvironment=";

namespace HostConfigErrors
{
inline constexpr const char* Version = "invalid host configuration version";
inline constexpr const char* Environment = "invalid host environment";
inline constexpr const char* AbsolutePath = "packaged host paths must be relative";
inline constexpr const char* SdkOutside = "SDK must belong to this game package";
inline constexpr const char* SdkRedirect = "packaged SDK path must not redirect outside its host";
} // namespace HostConfigErrors

bool IsGameProjectDirectory(const std::wstring& directory);
bool FindGameExecutable(const std::wstring& directory);
// "standalone", "developer" or "packaged".
std::wstring ClassifyHostEnvironment(const std::wstring& gameDirectory);
bool SdkBelongsToHost(const std::wstring& sdkFile, const std::wstring& gameDirectory);

// FNV-1a 64 of the lower-cased full editor root, one UTF-16 code unit per step, in decimal.
std::wstring ComputeInstallationKey(const std::wstring& editorRoot);
std::wstring GetSelectionFilePath(const std::wstring& editorRoot);
[[nodiscard]] bool SaveSelection(const LauncherState& state, const std::wstring& sdkFile,
                                 const std::wstring& gameDirectory);

// The SDK that FindSdkFile finds in the directory, else the only one found in its plain
// sub-directories; none when two sub-directories hold one.
std::wstring FindUniqueSdkBelow(const std::wstring& directory);

std::wstring ResolveHostPath(const std::wstring& editorRoot, const std::wstring& environment, const std::wstring& value);
// Throws std::runtime_error on a bad configuration.
void LoadHostConfig(LauncherState& state, std::wstring& gameDirectoryArgument);
void ResolveHostContext(LauncherState& state, std::wstring& gameDirectoryArgument);
