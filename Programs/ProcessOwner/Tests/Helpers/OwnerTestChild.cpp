// Stands in for a native build child. Driven by its environment:
//   OWNER_TEST_GRANDCHILD  when set, first starts OwnerTestParent.exe (one minute) as a grandchild
//   OWNER_TEST_STDERR      text written to its standard error
//   OWNER_TEST_RECORD      UTF-16 file that receives, NUL-separated: its own process id, the
//                          grandchild's id (empty without one), then its arguments as split
//   OWNER_TEST_RECORDED    named event set once the record is in place
//   OWNER_TEST_SLEEP_MS    how long to wait before exiting
//   OWNER_TEST_HOLD        named event to wait for before exiting (after the sleep)
//   OWNER_TEST_EXIT        exit code (default 0)
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace
{
std::wstring ReadVariable(const wchar_t* Name)
{
    wchar_t Value[32768];
    const DWORD Length = GetEnvironmentVariableW(Name, Value, 32768);
    return Length > 0 && Length < 32768 ? std::wstring(Value, Length) : std::wstring();
}

DWORD StartGrandchild()
{
    wchar_t Self[32768];
    const DWORD Length = GetModuleFileNameW(nullptr, Self, 32768);
    std::wstring Path(Self, Length);
    Path = Path.substr(0, Path.find_last_of(L"\\/") + 1) + L"OwnerTestParent.exe";
    std::wstring CommandLine = L"\"" + Path + L"\" 60000";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof(Startup);
    PROCESS_INFORMATION Process{};
    if (!CreateProcessW(Path.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &Startup, &Process))
    {
        return 0;
    }
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
    return Process.dwProcessId;
}

bool WriteRecord(const std::wstring& RecordPath, const std::wstring& Record)
{
    const std::wstring Partial = RecordPath + L".partial";
    const HANDLE File = CreateFileW(Partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    DWORD Written = 0;
    WriteFile(File, Record.data(), static_cast<DWORD>(Record.size() * sizeof(wchar_t)), &Written, nullptr);
    CloseHandle(File);
    return MoveFileExW(Partial.c_str(), RecordPath.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}
void SetNamedEvent(const std::wstring& Name)
{
    if (const HANDLE Event = OpenEventW(EVENT_MODIFY_STATE, FALSE, Name.c_str()))
    {
        SetEvent(Event);
        CloseHandle(Event);
    }
}
} // namespace

int wmain(int, wchar_t**)
{
    std::wstring Grandchild;
    if (!ReadVariable(L"OWNER_TEST_GRANDCHILD").empty())
    {
        const DWORD GrandchildId = StartGrandchild();
        if (GrandchildId == 0)
        {
            return 101;
        }
        Grandchild = std::to_wstring(GrandchildId);
    }

    const std::wstring Message = ReadVariable(L"OWNER_TEST_STDERR");
    if (!Message.empty())
    {
        const std::string Bytes(Message.begin(), Message.end());
        DWORD Written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), Bytes.data(), static_cast<DWORD>(Bytes.size()), &Written, nullptr);
    }

    const std::wstring RecordPath = ReadVariable(L"OWNER_TEST_RECORD");
    if (!RecordPath.empty())
    {
        std::wstring Record = std::to_wstring(GetCurrentProcessId());
        Record.push_back(L'\0');
        Record += Grandchild;
        int ArgumentCount = 0;
        wchar_t** Arguments = CommandLineToArgvW(GetCommandLineW(), &ArgumentCount);
        for (int Index = 0; Arguments != nullptr && Index < ArgumentCount; ++Index)
        {
            Record.push_back(L'\0');
            Record += Arguments[Index];
        }
        LocalFree(Arguments);
        if (!WriteRecord(RecordPath, Record))
        {
            return 102;
        }
        SetNamedEvent(ReadVariable(L"OWNER_TEST_RECORDED"));
    }

    const std::wstring SleepText = ReadVariable(L"OWNER_TEST_SLEEP_MS");
    if (!SleepText.empty())
    {
        Sleep(static_cast<DWORD>(std::wcstoul(SleepText.c_str(), nullptr, 10)));
    }
    const std::wstring Hold = ReadVariable(L"OWNER_TEST_HOLD");
    if (!Hold.empty())
    {
        if (const HANDLE Event = OpenEventW(SYNCHRONIZE, FALSE, Hold.c_str()))
        {
            WaitForSingleObject(Event, INFINITE);
            CloseHandle(Event);
        }
    }
    const std::wstring ExitText = ReadVariable(L"OWNER_TEST_EXIT");
    return ExitText.empty() ? 0 : static_cast<int>(std::wcstoul(ExitText.c_str(), nullptr, 10));
}
