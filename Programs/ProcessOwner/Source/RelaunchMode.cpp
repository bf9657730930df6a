/*
 * Waits for a running game process to exit and then starts the same executable again with checked
 * options. ReadRelaunchOptions collects the raw values, and RunRelaunch validates them, verifies
 * the parent and the profile, waits, and creates the new process. All checks come before the wait,
 * so a bad request is refused without waiting for the parent. The owner doesn't wait for the new
 * game.
 */
#include "RelaunchMode.h"

#include "OwnerProcess.h"
#include "OwnerStrings.h"

#include <cstdint>

namespace QuorvelOwner
{
namespace
{
constexpr size_t MaxOptionLength = 29999;
constexpr size_t ProfileNameLength = 64;
const std::wstring ProfileExtension = L".json";
const std::wstring StartupUrlPrefix = L"/Game/";

// The game's command line is assembled without escaping, so no option may carry a quote or a line break.
bool HasQuoteOrLineBreak(const std::wstring& Text)
{
    return Text.find_first_of(L"\"\r\n") != std::wstring::npos;
}

bool IsSafeOption(const std::wstring& Text)
{
    return Text.size() <= MaxOptionLength && !HasQuoteOrLineBreak(Text);
}

// Empty means that no start address was given. "/Game/Maps/A" passes, while "/Game/../A" fails on
// the two dots and "/game/A" on the case-sensitive prefix.
bool IsValidStartupUrl(const std::wstring& Url)
{
    if (Url.empty())
    {
        return true;
    }
    return IsSafeOption(Url) && Url.size() >= StartupUrlPrefix.size() && Url.compare(0, StartupUrlPrefix.size(), StartupUrlPrefix) == 0
        && Url.find(L"..") == std::wstring::npos && Url.find_first_of(L" \t\\") == std::wstring::npos;
}

bool ParseProcessId(const std::wstring& Text, DWORD& OutId)
{
    if (!IsAllDigits(Text))
    {
        return false;
    }
    uint64_t Value = 0;
    for (const wchar_t Character : Text)
    {
        // Checked after each digit, so the 64-bit value can't wrap however long the text is. For
        // 4294967296, nine digits give 429496729, and the tenth makes 4294967296, one above the
        // limit.
        Value = Value * 10 + static_cast<uint64_t>(Character - L'0');
        if (Value > 0xFFFFFFFFull)
        {
            return false;
        }
    }
    if (Value == 0 || Value == GetCurrentProcessId())
    {
        return false;
    }
    OutId = static_cast<DWORD>(Value);
    return true;
}

// The id is parsed last, so OutParentId is written only when the other options are valid. An empty
// Exe covers both a missing option and a path that couldn't be made absolute.
bool AreOptionsValid(const FRelaunchOptions& Options, DWORD& OutParentId)
{
    return IsAllDigits(Options.Parent) && !Options.Exe.empty() && IsSafeOption(Options.Exe) && IsSafeOption(Options.Profile)
        && IsValidStartupUrl(Options.StartupUrl) && (Options.Dedicated.empty() || Options.Dedicated == L"1")
        && ParseProcessId(Options.Parent, OutParentId);
}

bool IsLowerHexDigit(wchar_t Character)
{
    return (Character >= L'0' && Character <= L'9') || (Character >= L'a' && Character <= L'f');
}

// A session profile is an existing file named by 64 lower-case hexadecimal digits and ".json".
bool IsSessionProfileFile(const std::wstring& AbsoluteProfile)
{
    const size_t Separator = AbsoluteProfile.find_last_of(L"\\/");
    // The size is compared before the subtraction, which would wrap around for a text shorter than
    // ".json".
    if (Separator == std::wstring::npos || AbsoluteProfile.size() < ProfileExtension.size()
        || AbsoluteProfile.compare(AbsoluteProfile.size() - ProfileExtension.size(), ProfileExtension.size(), ProfileExtension) != 0)
    {
        return false;
    }
    const size_t NameStart = Separator + 1;
    const size_t NameEnd = AbsoluteProfile.size() - ProfileExtension.size();
    if (NameEnd < NameStart || NameEnd - NameStart != ProfileNameLength)
    {
        return false;
    }
    for (size_t Index = NameStart; Index < NameEnd; ++Index)
    {
        if (!IsLowerHexDigit(AbsoluteProfile[Index]))
        {
            return false;
        }
    }
    // The game reads the profile as a file; a directory of that name would only make it fail later.
    const DWORD Attributes = GetFileAttributesW(AbsoluteProfile.c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Returns the argument after the first one equal to Name, ignoring ASCII case. A name in last
// place has no value and gives an empty string, the same as a missing option.
std::wstring FindOption(int ArgumentCount, const wchar_t* const* Arguments, const wchar_t* Name)
{
    for (int Index = 1; Index + 1 < ArgumentCount; ++Index)
    {
        if (EqualsIgnoringCase(Arguments[Index], Name))
        {
            return Arguments[Index + 1];
        }
    }
    return {};
}
} // namespace

FRelaunchOptions ReadRelaunchOptions(int ArgumentCount, const wchar_t* const* Arguments)
{
    FRelaunchOptions Options;
    Options.Parent = FindOption(ArgumentCount, Arguments, L"--parent");
    // Made absolute at once, because this path is compared with the parent's image and also
    // started later.
    Options.Exe = GetFullPath(FindOption(ArgumentCount, Arguments, L"--exe"));
    Options.Profile = FindOption(ArgumentCount, Arguments, L"--profile");
    Options.StartupUrl = FindOption(ArgumentCount, Arguments, L"--startup-url");
    Options.Dedicated = FindOption(ArgumentCount, Arguments, L"--dedicated");
    return Options;
}

// Relies on the validation in RunRelaunch, since the values are put between quotes without
// escaping. With the program C:\G\A.exe, the address /Game/M and Dedicated "1", the result is
// "C:\G\A.exe" "/Game/M" -server.
std::wstring BuildGameCommandLine(const FRelaunchOptions& Options, const std::wstring& AbsoluteProfile)
{
    std::wstring CommandLine = L"\"" + Options.Exe + L"\"";
    if (!Options.StartupUrl.empty())
    {
        CommandLine += L" \"" + Options.StartupUrl + L"\"";
    }
    if (Options.Dedicated == L"1")
    {
        CommandLine += L" -server";
    }
    if (!AbsoluteProfile.empty())
    {
        CommandLine += L" -QuorvelSessionProfile=\"" + AbsoluteProfile + L"\"";
    }
    return CommandLine;
}

int RunRelaunch(const FRelaunchOptions& Options, DWORD ParentWaitMilliseconds)
{
    DWORD ParentId = 0;
    if (!AreOptionsValid(Options, ParentId))
    {
        return RelaunchExit::BadArguments;
    }

    const HANDLE Parent = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, ParentId);
    if (Parent == nullptr)
    {
        return RelaunchExit::ParentUnavailable;
    }
    // One option names both the expected parent and the program to start, so only an executable
    // that is already running as that parent can be relaunched.
    if (!IsProcessImage(Parent, Options.Exe))
    {
        CloseHandle(Parent);
        return RelaunchExit::ParentImageMismatch;
    }

    std::wstring Profile;
    if (!Options.Profile.empty())
    {
        Profile = GetFullPath(Options.Profile);
        if (!IsSessionProfileFile(Profile))
        {
            CloseHandle(Parent);
            return RelaunchExit::BadProfile;
        }
    }

    // The new game starts only after the old process has ended. A timeout and a failed wait both
    // return ParentStillRunning.
    const DWORD WaitResult = WaitForSingleObject(Parent, ParentWaitMilliseconds);
    CloseHandle(Parent);
    if (WaitResult != WAIT_OBJECT_0)
    {
        return RelaunchExit::ParentStillRunning;
    }

    std::wstring CommandLine = BuildGameCommandLine(Options, Profile);
    // Exe is an absolute path here, so it contains a separator: C:\G\A.exe gives C:\G.
    const std::wstring WorkingDirectory = Options.Exe.substr(0, Options.Exe.find_last_of(L"\\/"));
    STARTUPINFOW Startup{};
    Startup.cb = sizeof(Startup);
    PROCESS_INFORMATION Game{};
    if (!CreateProcessW(Options.Exe.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, WorkingDirectory.c_str(),
                        &Startup, &Game))
    {
        return RelaunchExit::GameNotStarted;
    }
    // Closing these handles doesn't end the game; it only gives up the owner's references to it.
    CloseHandle(Game.hThread);
    CloseHandle(Game.hProcess);
    return RelaunchExit::Started;
}
} // namespace QuorvelOwner
