/*
 * Loads the built QuorvelEditor.exe as data and checks the resources inside it: the icon, the
 * startup bitmap and the manifest text. One module handle serves each lookup and is freed last,
 * because the located bytes lie in its mapping.
 */
#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(LauncherResources, ProgramCarriesIconStartupPictureAndManifest)
{
    // Data mapping runs no code of the program.
    const HMODULE program = LoadLibraryExW(BuiltProgramPath(L"QuorvelEditor.exe").c_str(), nullptr,
                                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(FindResourceW(program, MAKEINTRESOURCEW(123), MAKEINTRESOURCEW(14)), nullptr) << "icon 123"; // RT_GROUP_ICON

    const HRSRC bitmap = FindResourceW(program, MAKEINTRESOURCEW(124), MAKEINTRESOURCEW(2)); // RT_BITMAP
    ASSERT_NE(bitmap, nullptr);
    // A bitmap resource carries no file header, so its bytes start at BITMAPINFOHEADER.
    const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(program, bitmap)));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biWidth, 720);
    EXPECT_EQ(header->biHeight, 370);
    EXPECT_EQ(header->biBitCount, 24);

    const HRSRC manifest = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_NE(manifest, nullptr);
    // Resource text need not end in a null, so the length is passed.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(program, manifest))),
                           SizeofResource(program, manifest));
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_EQ(text.find("dpiAware"), std::string::npos);
    FreeLibrary(program);
}
