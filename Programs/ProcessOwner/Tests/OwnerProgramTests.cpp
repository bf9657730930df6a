#include "OwnerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace OwnerTest;

namespace
{
// The subsystem a program's image header names, or 0 when the file is not a 64-bit image.
WORD ImageSubsystem(const std::wstring& Path)
{
    std::ifstream Stream(std::filesystem::path(Path), std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
    if (Bytes.size() < sizeof(IMAGE_DOS_HEADER))
    {
        return 0;
    }
    const auto* Dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Bytes.data());
    if (Dos->e_magic != IMAGE_DOS_SIGNATURE || Dos->e_lfanew < 0 ||
        Bytes.size() < static_cast<size_t>(Dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64))
    {
        return 0;
    }
    const auto* Nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(Bytes.data() + Dos->e_lfanew);
    if (Nt->Signature != IMAGE_NT_SIGNATURE || Nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
    {
        return 0;
    }
    return Nt->OptionalHeader.Subsystem;
}
} // namespace

TEST(OwnerProgram, IsLinkedForTheWindowsSubsystemSoThatNoConsoleAppears)
{
    EXPECT_EQ(ImageSubsystem(OwnerProgram()), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // The helper beside it is a console program, which shows that the check tells the two apart.
    EXPECT_EQ(ImageSubsystem(BuiltProgram(L"OwnerTestChild.exe")), IMAGE_SUBSYSTEM_WINDOWS_CUI);
}
