// Reports what the launcher's parent-editor lookup finds for the editor root given as the first
// argument: writes the process id (0 when none) to the file given as the second.
#include "LauncherMain.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
    {
        return 2;
    }
    const std::string text = std::to_string(FindParentEditor(argv[1]));
    FILE* file = _wfopen(argv[2], L"wb");
    if (file == nullptr)
    {
        return 3;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return 0;
}
