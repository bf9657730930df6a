// Stands in for the game. Started by a test as "--sleep <ms>" it is the old game that the owner
// outlives; started any other way it is the new game and records its command line, its working
// directory and whether the old game (process id in OWNER_TEST_OLD_GAME) had ended by then
// ("ended" or "running"), separated by NULs, in the UTF-16 file named by OWNER_TEST_RECORD. Once
// the record is in place it sets the named event OWNER_TEST_RECORDED.
#include <windows.h>

#include <cwchar>
#include <string>

namespace
{
std::wstring OldGameState()
{
    wchar_t Id[32];
    if (GetEnvironmentVariableW(L"OWNER_TEST_OLD_GAME", Id, 32) == 0)
    {
        return L"";
    }
    const HANDLE OldGame = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::wcstoul(Id, nullptr, 10)));
    if (OldGame == nullptr)
    {
        return L"ended";
    }
    const bool bEnded = WaitForSingleObject(OldGame, 0) == WAIT_OBJECT_0;
    CloseHandle(OldGame);
    return bEnded ? L"ended" : L"running";
}

void SignalRecorded()
{
    wchar_t Name[512];
    if (GetEnvironmentVariableW(L"OWNER_TEST_RECORDED", Name, 512) == 0)
    {
        return;
    }
    if (const HANDLE Recorded = OpenEventW(EVENT_MODIFY_STATE, FALSE, Name))
    {
        SetEvent(Recorded);
        CloseHandle(Recorded);
    }
}
} // namespace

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
    Record.push_back(L'\0');
    Record += OldGameState();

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
    if (!MoveFileExW(Partial.c_str(), RecordPath, MOVEFILE_REPLACE_EXISTING))
    {
        return 1;
    }
    SignalRecorded();
    return 0;
}
