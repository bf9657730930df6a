// Owned-child mode: runs a native build child inside a kill-on-close job tied to a verified parent.
#pragma once

#include <windows.h>

namespace QuorvelOwner
{
namespace OwnedExit
{
constexpr int BadArguments = 70;
constexpr int ParentUnavailable = 71;
constexpr int ScopeNotCreated = 72;
constexpr int ChildNotStarted = 73;
constexpr int TreeNotOwned = 74;
constexpr int ParentEnded = 75;
} // namespace OwnedExit

inline constexpr const char* MessageParentUnavailable = "QV3702: native build owner is unavailable";
inline constexpr const char* MessageParentDiffers = "QV3702: native build owner differs or has exited";
inline constexpr const char* MessageScopeNotCreated = "QV3702: cannot create native build process scope";
inline constexpr const char* MessageChildNotStarted = "QV3702: cannot start native build child";
inline constexpr const char* MessageTreeNotOwned = "QV3702: cannot own native build process tree";

// The job calls the mode makes, gathered so that tests can make one of them fail; the program
// always uses the system's own.
struct FOwnedChildSystem
{
    decltype(&::CreateJobObjectW) CreateJob;
    decltype(&::SetInformationJobObject) SetJobLimits;
    decltype(&::AssignProcessToJobObject) AssignToJob;
    decltype(&::ResumeThread) ResumeChild;
};

const FOwnedChildSystem& GetSystemJobCalls();

// The whole mode over the split command line (index 0 is the program, 1 is "--run-owned"); the
// result is the owner's exit code.
int RunOwnedChild(int ArgumentCount, const wchar_t* const* Arguments);
int RunOwnedChild(int ArgumentCount, const wchar_t* const* Arguments, const FOwnedChildSystem& System);

// Waits for whichever ends first. The result is the child's exit code when the child has ended,
// even if the parent ended at the same moment, and ParentEnded otherwise.
int WaitForChildOrParent(HANDLE Parent, HANDLE Child);
} // namespace QuorvelOwner
