// Relaunch mode: waits for a game process to end, then starts the game again.
#pragma once

#include <windows.h>

#include <string>

namespace QuorvelOwner
{
namespace RelaunchExit
{
constexpr int Started = 0;
constexpr int BadArguments = 2;
constexpr int ParentUnavailable = 3;
constexpr int ParentImageMismatch = 4;
constexpr int BadProfile = 5;
constexpr int ParentStillRunning = 6;
constexpr int GameNotStarted = 7;
} // namespace RelaunchExit

// How long the owner waits for the old game to end before giving up.
constexpr DWORD RelaunchParentWaitMilliseconds = 120000;

// The switches as given; every one is empty when absent. Exe is already absolute.
struct FRelaunchOptions
{
    std::wstring Parent;
    std::wstring Exe;
    std::wstring Profile;
    std::wstring StartupUrl;
    std::wstring Dedicated;
};

// Picks the switches out of a split command line (index 0 is the program).
FRelaunchOptions ReadRelaunchOptions(int ArgumentCount, const wchar_t* const* Arguments);

// Validates, verifies the parent, waits for it and starts the game; the result is the exit code.
// Tests pass a short wait; the program always uses RelaunchParentWaitMilliseconds.
int RunRelaunch(const FRelaunchOptions& Options, DWORD ParentWaitMilliseconds = RelaunchParentWaitMilliseconds);

// The new game's command line; AbsoluteProfile is empty when no profile was given.
std::wstring BuildGameCommandLine(const FRelaunchOptions& Options, const std::wstring& AbsoluteProfile);
} // namespace QuorvelOwner
