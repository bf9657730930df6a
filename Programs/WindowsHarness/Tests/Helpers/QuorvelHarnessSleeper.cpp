// Sleeps for the number of milliseconds given as its first argument (default one minute), so that
// a test can observe whether something else ended it first.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    DWORD milliseconds = 60000;
    if (argc > 1)
    {
        milliseconds = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    }
    Sleep(milliseconds);
    return 0;
}
