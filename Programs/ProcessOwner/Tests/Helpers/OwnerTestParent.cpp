// Stands in for a process the owner acts for: sleeps for the milliseconds given as its first argument
// (default one minute) and exits 0.
#include <windows.h>

#include <cwchar>

int wmain(int ArgumentCount, wchar_t** Arguments)
{
    Sleep(ArgumentCount > 1 ? static_cast<DWORD>(std::wcstoul(Arguments[1], nullptr, 10)) : 60000);
    return 0;
}
