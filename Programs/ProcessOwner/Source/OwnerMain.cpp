/*
 * Splits the process command line and runs owned-child mode when argument 1 is exactly
 * "--run-owned", and relaunch mode otherwise. The argument block is freed only after the child
 * run, or once the relaunch options are read.
 */
#include "OwnerMain.h"

#include "OwnedChildMode.h"
#include "RelaunchMode.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace QuorvelOwner
{
int OwnerMain()
{
    int ArgumentCount = 0;
    wchar_t** Arguments = CommandLineToArgvW(GetCommandLineW(), &ArgumentCount);
    if (Arguments == nullptr)
    {
        return RelaunchExit::BadArguments;
    }
    if (ArgumentCount >= 2 && std::wcscmp(Arguments[1], L"--run-owned") == 0)
    {
        const int Result = RunOwnedChild(ArgumentCount, Arguments);
        LocalFree(Arguments);
        return Result;
    }
    const FRelaunchOptions Options = ReadRelaunchOptions(ArgumentCount, Arguments);
    LocalFree(Arguments);
    return RunRelaunch(Options);
}
} // namespace QuorvelOwner
