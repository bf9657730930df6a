// QuorvelEditor.exe: the authors' launcher.
#include "LauncherMain.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return LauncherMain();
}
