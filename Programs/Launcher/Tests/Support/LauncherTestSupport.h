// Fixture helpers for the launcher's tests: a temporary folder tree per test, helper programs
// beside the tests, and running a program to its end.
#pragma once

#include <windows.h>

#include <string>

class TempTree
{
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::wstring& Root() const { return root; }
    // The absolute path of a relative path inside the tree.
    std::wstring Path(const std::wstring& relative) const;
    // Creates the file (and its folders) with exactly these bytes; returns its path.
    std::wstring WriteFile(const std::wstring& relative, const std::string& bytes = "") const;
    std::wstring MakeDirectory(const std::wstring& relative) const;

private:
    std::wstring root;
};

std::string ReadWholeFile(const std::wstring& path);
// The path of a program built beside the test executable.
std::wstring BuiltProgramPath(const wchar_t* fileName);
// Copies the stand-in tool to the path (creating its folders); returns the path.
std::wstring InstallTestTool(const std::wstring& path);
// Runs a command line to its end and returns its exit code (or -1 when it could not start or did
// not end in time).
int RunProgram(const std::wstring& commandLine, DWORD timeoutMs = 60000);
std::wstring Utf8ToWide(const std::string& bytes);
