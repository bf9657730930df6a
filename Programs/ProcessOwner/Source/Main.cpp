// QuorvelProcessOwner.exe: its whole answer is the exit code.
#include "OwnerMain.h"

int wmain(int, wchar_t**)
{
    return QuorvelOwner::OwnerMain();
}
