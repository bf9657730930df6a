// QuorvelProcessOwner.exe: a Windows-subsystem program without a window; its whole answer is the
// exit code (and, in owned-child mode, a line on the standard-error handle it was given).
#include "OwnerMain.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return QuorvelOwner::OwnerMain();
}
