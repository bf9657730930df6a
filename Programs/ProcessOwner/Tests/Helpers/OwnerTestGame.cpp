// Stands in for the game. Started by a test as "--sleep <ms>" it is the old game that the owner
// outlives; started any other way it is the new game and records its command line and working
// directory, separated by a NUL, in the UTF-16 file named by OWNER_TEST_RECORD.
#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int ArgumentCount, wchar_t** Arguments)
{
    if (ArgumentCount > 2 && std::wcscmp(Arguments[1], L"--sleep") == 0)
    {
        Sleep(static_cast<DWORD>(std::wcstoul(Arguments[2], nullptr, 10)));
        return 0;
    }
    wchar_t RecordPath[32768];
    if (GetEnvironmentVariableW(L"OWNER_TEST_RECORD", RecordPath, 32768) == 0)
    {
        return 1;
    }
    wchar_t Directory[32768];
    const DWORD DirectoryLength = GetCurrentDirectoryW(32768, Directory);
    std::wstring Record = GetCommandLineW();
    Record.push_back(L'\0');
    Record.append(Directory, DirectoryLength);

    // Written beside the record and moved into place, so that a reader never sees half of it.
    const std::wstring Partial = std::wstring(RecordPath) + L".partial";
    const HANDLE File = CreateFileW(Partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
    {
        return 1;
    }
    DWORD Written = 0;
    WriteFile(File, Record.data(), static_cast<DWORD>(Record.size() * sizeof(wchar_t)), &Written, nullptr);
    CloseHandle(File);
    return MoveFileExW(Partial.c_str(), RecordPath, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
