// Stands in for QuorvelTool.exe (and, copied under another name, for the engine editor) in the
// launcher's tests. Each run records its command line, working directory and environment to
// "<exe>.record-<n>.txt" beside itself and then follows "<exe>.script-<n>.txt" (or
// "<exe>.script.txt"), one tab-separated command per line:
//   exit <code> | stdout <text> | stderr <text> | stderr-hex <hex bytes> | fill-stdout <count> <char>
//   fill-stderr <count> <char> | write <path> <utf-8 text> | sleep <ms> | hang
//   flood <char>               (writes the character to standard output until it is ended)
//   spawn-sleeper <pid file>   (starts a copy of itself that sleeps, and writes its process id)
//   run <exit-code file> <command line>   (runs a child, waits, writes its exit code)
//   pid <file>                 (writes its own process id)
//   signal <event>             (sets the named event, so that a test knows what has happened so far)
//   step <event> <event>       (sets the first named event, then waits until the test sets the second)
//   write-arg <switch> <text>  (writes the text, "|" standing for a line feed, to the path that
//                               follows the switch on its own command line)
//   log <text>                 (appends the text and CR LF to the file of its "-ABSLOG=" argument)
//   window <class> <w>x<h>     (shows a top-level window of that class and outer size)
//   wait-gone <class>          (waits until no window of that class is left, at most a minute)
// Started with the single argument "--sleep" it only sleeps.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
    {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::wstring FromUtf8(const std::string& bytes)
{
    if (bytes.empty())
    {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

std::string ReadAll(const std::wstring& path)
{
    std::string bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
    {
        return bytes;
    }
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    {
        bytes.append(buffer, read);
    }
    std::fclose(file);
    return bytes;
}

void WriteAll(const std::wstring& path, const std::string& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file != nullptr)
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

void WriteHandle(DWORD which, const std::string& bytes)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
        {
            return fields;
        }
        start = tab + 1;
    }
}

std::wstring OwnPath()
{
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    return std::wstring(buffer, length);
}

void AppendAll(const std::wstring& path, const std::string& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"ab");
    if (file != nullptr)
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

void PumpFor(DWORD milliseconds)
{
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        DispatchMessageW(&message);
    }
}

void ShowTopWindow(const std::wstring& className, const std::string& size)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className.c_str();
    RegisterClassW(&windowClass);
    const int width = std::atoi(size.c_str());
    const std::size_t x = size.find('x');
    const int height = x == std::string::npos ? width : std::atoi(size.c_str() + x + 1);
    CreateWindowExW(0, className.c_str(), L"editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, width, height, nullptr,
                    nullptr, GetModuleHandleW(nullptr), nullptr);
    PumpFor(0);
}

int RunChild(std::wstring commandLine, DWORD flags, DWORD* processId)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    commandLine.push_back(L'\0');
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &process))
    {
        return -1;
    }
    if (processId != nullptr)
    {
        *processId = process.dwProcessId;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return 0;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments(argv + 1, argv + argc);
    if (argc == 2 && std::wstring(argv[1]) == L"--sleep")
    {
        Sleep(INFINITE);
        return 0;
    }
    const std::wstring self = OwnPath();

    // The run number: the first record file that does not exist yet.
    int run = 1;
    while (GetFileAttributesW((self + L".record-" + std::to_wstring(run) + L".txt").c_str()) != INVALID_FILE_ATTRIBUTES)
    {
        ++run;
    }
    std::string record = ToUtf8(GetCommandLineW()) + "\n";
    wchar_t directory[32768];
    record += ToUtf8(std::wstring(directory, GetCurrentDirectoryW(32768, directory))) + "\n";
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
    {
        wchar_t name[32768];
        const DWORD length = GetFinalPathNameByHandleW(GetStdHandle(which), name, 32768, 0);
        record += std::string(which == STD_OUTPUT_HANDLE ? "stdout-file:" : "stderr-file:") +
                  (length > 0 && length < 32768 ? ToUtf8(std::wstring(name, length)) : std::string()) + "\n";
    }
    if (LPWCH environment = GetEnvironmentStringsW())
    {
        for (const wchar_t* entry = environment; *entry != 0; entry += wcslen(entry) + 1)
        {
            record += "env:" + ToUtf8(entry) + "\n";
        }
        FreeEnvironmentStringsW(environment);
    }
    WriteAll(self + L".record-" + std::to_wstring(run) + L".txt", record);

    std::string script = ReadAll(self + L".script-" + std::to_wstring(run) + L".txt");
    if (script.empty())
    {
        script = ReadAll(self + L".script.txt");
    }
    int exitCode = 0;
    std::size_t start = 0;
    while (start < script.size())
    {
        std::size_t end = script.find('\n', start);
        if (end == std::string::npos)
        {
            end = script.size();
        }
        std::string line = script.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        const std::vector<std::string> fields = SplitTabs(line);
        const std::string& command = fields[0];
        const std::string argument = fields.size() > 1 ? fields[1] : std::string();
        const std::string rest = fields.size() > 2 ? fields[2] : std::string();
        if (command == "exit")
        {
            exitCode = std::atoi(argument.c_str());
        }
        else if (command == "stdout")
        {
            WriteHandle(STD_OUTPUT_HANDLE, argument);
        }
        else if (command == "stderr")
        {
            WriteHandle(STD_ERROR_HANDLE, argument);
        }
        else if (command == "stderr-hex")
        {
            std::string bytes;
            for (std::size_t i = 0; i + 1 < argument.size(); i += 2)
            {
                bytes.push_back(static_cast<char>(std::strtoul(argument.substr(i, 2).c_str(), nullptr, 16)));
            }
            WriteHandle(STD_ERROR_HANDLE, bytes);
        }
        else if (command == "fill-stdout" || command == "fill-stderr")
        {
            const std::string bytes(std::strtoul(argument.c_str(), nullptr, 10), rest.empty() ? 'x' : rest[0]);
            WriteHandle(command == "fill-stdout" ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, bytes);
        }
        else if (command == "flood")
        {
            const std::string bytes(65536, argument.empty() ? 'x' : argument[0]);
            DWORD written = 0;
            while (WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            {
            }
        }
        else if (command == "write")
        {
            const std::wstring path = FromUtf8(argument);
            const std::wstring temporary = path + L".writing";
            WriteAll(temporary, rest);
            MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        else if (command == "sleep")
        {
            Sleep(std::strtoul(argument.c_str(), nullptr, 10));
        }
        else if (command == "hang")
        {
            // Keeps any window it showed responsive.
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
            {
                DispatchMessageW(&message);
            }
        }
        else if (command == "write-arg")
        {
            std::string text = rest;
            for (char& c : text)
            {
                c = c == '|' ? '\n' : c;
            }
            for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
            {
                if (arguments[i] == FromUtf8(argument))
                {
                    WriteAll(arguments[i + 1], text);
                }
            }
        }
        else if (command == "log")
        {
            for (const std::wstring& value : arguments)
            {
                if (value.rfind(L"-ABSLOG=", 0) == 0)
                {
                    AppendAll(value.substr(8), argument + "\r\n");
                }
            }
        }
        else if (command == "window")
        {
            ShowTopWindow(FromUtf8(argument), rest);
        }
        else if (command == "wait-gone")
        {
            const std::wstring className = FromUtf8(argument);
            for (int i = 0; i < 6000 && FindWindowW(className.c_str(), nullptr) != nullptr; ++i)
            {
                PumpFor(10);
            }
        }
        else if (command == "spawn-sleeper")
        {
            DWORD processId = 0;
            RunChild(L"\"" + self + L"\" --sleep", 0, &processId);
            WriteAll(FromUtf8(argument), std::to_string(processId));
        }
        else if (command == "pid")
        {
            WriteAll(FromUtf8(argument), std::to_string(GetCurrentProcessId()));
        }
        else if (command == "signal" || command == "step")
        {
            if (const HANDLE reached = OpenEventW(EVENT_MODIFY_STATE, FALSE, FromUtf8(argument).c_str()))
            {
                SetEvent(reached);
                CloseHandle(reached);
            }
            if (command == "step")
            {
                if (const HANDLE advance = OpenEventW(SYNCHRONIZE, FALSE, FromUtf8(rest).c_str()))
                {
                    WaitForSingleObject(advance, INFINITE);
                    CloseHandle(advance);
                }
            }
        }
        else if (command == "run")
        {
            const int childExit = RunChild(FromUtf8(rest), 0, nullptr);
            WriteAll(FromUtf8(argument), std::to_string(childExit));
        }
    }
    return exitCode;
}
