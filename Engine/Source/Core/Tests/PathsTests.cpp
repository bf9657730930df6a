/*
 * Checks the path functions of FPaths as text operations, plus the folders it derives from the
 * process base folder. The fixture fixes that base to a Linux-style path, so expected results do
 * not depend on where the test program lies. Table rows feed one function each, and functions that
 * edit their argument get a fresh copy. The last two tests cover the state FPaths shares across
 * the process: set folders, derived folders and their restoring.
 */
#include "Misc/Paths.h"
#include "Misc/ScopedPathOverrides.h"

#include "HAL/PlatformProcess.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
	// Copies the text up to its terminator into a type that gtest compares by content. It relies
	// on TCHAR being char16_t.
	std::u16string S(const FString& Value)
	{
		return std::u16string(*Value);
	}

	// Points the base folder (and so every default folder) at a fixed text and restores it and the
	// folders set before the test after it.
	class Paths : public testing::Test
	{
	protected:
		void SetUp() override
		{
			SavedBase = FPlatformProcess::BaseDir();
			FPlatformProcess::SetBaseDir(TEXT("/game/Engine/Binaries/Linux/"));
			// Drops folders set earlier, which would otherwise take precedence over those derived
			// from the fixed base.
			FPaths::ResetDirectories();
		}
		void TearDown() override
		{
			FPlatformProcess::SetBaseDir(*SavedBase);
		}

		FString SavedBase;
		// Constructed before SetUp runs and destroyed after TearDown, so it surrounds both the
		// reset and the base folder change.
		FScopedPathOverrides SavedFolders;
	};
}

TEST_F(Paths, CollapseRelativeDirectories)
{
	struct FCase
	{
		const TCHAR* Input;
		bool bOk;
		const TCHAR* Expected; // the input itself when collapsing fails
	};
	// A ".." removes the nearest non-empty part: in "a//../b" the empty part is skipped and "a"
	// goes, leaving "b". Running out of parts is a failure, also directly below "/" or "C:/".
	// Collapsing to nothing is not: "a/b/../.." succeeds with an empty text.
	const FCase Cases[] = {
		{TEXT("a/b/../c"), true, TEXT("a/c")},
		{TEXT("a/./b/."), true, TEXT("a/b")},
		{TEXT("./a"), true, TEXT("a")},
		{TEXT("a/b/../"), true, TEXT("a/")},
		{TEXT("a/b/../.."), true, TEXT("")},
		{TEXT("/x/y/../../z"), true, TEXT("/z")},
		{TEXT("C:/x/../y"), true, TEXT("C:/y")},
		{TEXT("C:\\x\\..\\y"), true, TEXT("C:/y")},
		{TEXT("//server/share/x/.."), true, TEXT("//server/share")},
		{TEXT("a//../b"), true, TEXT("b")},
		// Without a "." or ".." part the text stays as it is, empty parts and a trailing "/" too.
		{TEXT("/x/y/"), true, TEXT("/x/y/")},
		{TEXT("a//b"), true, TEXT("a//b")},
		{TEXT("C:\\x\\.y\\..z"), true, TEXT("C:/x/.y/..z")},
		{TEXT(""), true, TEXT("")},
		{TEXT(".."), false, TEXT("..")},
		{TEXT("../a"), false, TEXT("../a")},
		{TEXT("a/../.."), false, TEXT("a/../..")},
		{TEXT("/.."), false, TEXT("/..")},
		{TEXT("C:/.."), false, TEXT("C:/..")},
		{TEXT("C:/a/../../b"), false, TEXT("C:/a/../../b")},
	};
	for (const FCase& Case : Cases)
	{
		// The path is edited in place. For "a/../.." the first ".." could be applied before the
		// second fails, so the text check also proves that no half-finished result is left behind.
		FString Path(Case.Input);
		EXPECT_EQ(FPaths::CollapseRelativeDirectories(Path), Case.bOk) << testing::PrintToString(std::u16string(Case.Input));
		EXPECT_EQ(S(Path), std::u16string(Case.Expected)) << testing::PrintToString(std::u16string(Case.Input));
	}
}

TEST_F(Paths, IsRelative)
{
	struct FCase
	{
		const TCHAR* Input;
		bool bRelative;
	};
	// A leading slash of either kind, or a letter with a colon, makes a path absolute. "C:" is
	// enough without a slash, but the digit in "1:/x" is no drive letter.
	const FCase Cases[] = {
		{TEXT(""), true},
		{TEXT("a/b"), true},
		{TEXT("./a"), true},
		{TEXT("../a"), true},
		{TEXT("/tmp/x"), false},
		{TEXT("\\x"), false},
		{TEXT("C:"), false},
		{TEXT("c:/x"), false},
		{TEXT("C:\\x"), false},
		{TEXT("//server/share/x"), false},
		{TEXT("\\\\?\\C:\\x"), false},
		{TEXT("1:/x"), true},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FPaths::IsRelative(FString(Case.Input)), Case.bRelative) << testing::PrintToString(std::u16string(Case.Input));
	}
}

TEST_F(Paths, ConvertRelativePathToFull)
{
	struct FCase
	{
		const TCHAR* Base; // null: the process base folder
		const TCHAR* Input;
		const TCHAR* Expected;
	};
	// The input is joined to the base and then collapsed: "../../Plugins" drops "Linux" and
	// "Binaries" and gives "/game/Engine/Plugins". An absolute input ignores the base. When
	// collapsing fails, as for ".." below "/", the joined text "/.." is returned.
	const FCase Cases[] = {
		{nullptr, TEXT("Saved/x.json"), TEXT("/game/Engine/Binaries/Linux/Saved/x.json")},
		{nullptr, TEXT("../../Plugins"), TEXT("/game/Engine/Plugins")},
		{nullptr, TEXT("..\\..\\..\\A\\b.txt"), TEXT("/game/A/b.txt")},
		{nullptr, TEXT("/abs/./x"), TEXT("/abs/x")},
		{nullptr, TEXT("C:"), TEXT("C:")},
		{nullptr, TEXT("C:\\Games\\..\\Mods"), TEXT("C:/Mods")},
		{TEXT("/base/dir"), TEXT("pkg/a.uasset"), TEXT("/base/dir/pkg/a.uasset")},
		{TEXT("/base/dir/"), TEXT("./pkg"), TEXT("/base/dir/pkg")},
		{TEXT("C:/root"), TEXT("../x"), TEXT("C:/x")},
		{TEXT("/"), TEXT(".."), TEXT("/..")},
	};
	for (const FCase& Case : Cases)
	{
		const FString Result = Case.Base ? FPaths::ConvertRelativePathToFull(FString(Case.Base), FString(Case.Input))
										 : FPaths::ConvertRelativePathToFull(FString(Case.Input));
		EXPECT_EQ(S(Result), std::u16string(Case.Expected)) << testing::PrintToString(std::u16string(Case.Input));
	}
}

TEST_F(Paths, NormalizeFilenameAndDirectoryName)
{
	struct FCase
	{
		const TCHAR* Input;
		const TCHAR* File;
		const TCHAR* Directory;
	};
	// Both functions turn backslashes into slashes, but the directory form also drops a trailing
	// slash. It keeps the one in "/" and "C:/", where the slash is what names the root.
	const FCase Cases[] = {
		{TEXT("a\\b\\c.txt"), TEXT("a/b/c.txt"), TEXT("a/b/c.txt")},
		{TEXT("a\\b\\"), TEXT("a/b/"), TEXT("a/b")},
		{TEXT("/tmp/x/"), TEXT("/tmp/x/"), TEXT("/tmp/x")},
		{TEXT("/"), TEXT("/"), TEXT("/")},
		{TEXT("C:\\"), TEXT("C:/"), TEXT("C:/")},
		{TEXT("\\\\server\\share\\"), TEXT("//server/share/"), TEXT("//server/share")},
	};
	for (const FCase& Case : Cases)
	{
		FString File(Case.Input);
		FString Directory(Case.Input);
		FPaths::NormalizeFilename(File);
		FPaths::NormalizeDirectoryName(Directory);
		EXPECT_EQ(S(File), std::u16string(Case.File)) << testing::PrintToString(std::u16string(Case.Input));
		EXPECT_EQ(S(Directory), std::u16string(Case.Directory)) << testing::PrintToString(std::u16string(Case.Input));
	}
}

TEST_F(Paths, FileNameParts)
{
	struct FCase
	{
		const TCHAR* Input;
		const TCHAR* Clean;
		const TCHAR* Base;
		const TCHAR* BaseWithPath;
		const TCHAR* Extension;
		const TCHAR* ExtensionWithDot;
		const TCHAR* Path;
	};
	// The extension starts at the last dot of the last part. So "c.tar.gz" splits into "c.tar" and
	// "gz", the dot in "dir.v2/file" does not count, and ".hidden" is all extension with an empty
	// base name. Backslashes separate parts too and are returned as given.
	const FCase Cases[] = {
		{TEXT("a/b/c.txt"), TEXT("c.txt"), TEXT("c"), TEXT("a/b/c"), TEXT("txt"), TEXT(".txt"), TEXT("a/b")},
		{TEXT("a\\b\\c.tar.gz"), TEXT("c.tar.gz"), TEXT("c.tar"), TEXT("a\\b\\c.tar"), TEXT("gz"), TEXT(".gz"), TEXT("a\\b")},
		{TEXT("dir.v2/file"), TEXT("file"), TEXT("file"), TEXT("dir.v2/file"), TEXT(""), TEXT(""), TEXT("dir.v2")},
		{TEXT("name"), TEXT("name"), TEXT("name"), TEXT("name"), TEXT(""), TEXT(""), TEXT("")},
		{TEXT("/root/.hidden"), TEXT(".hidden"), TEXT(""), TEXT("/root/"), TEXT("hidden"), TEXT(".hidden"), TEXT("/root")},
		{TEXT("a/b/"), TEXT(""), TEXT(""), TEXT("a/b/"), TEXT(""), TEXT(""), TEXT("a/b")},
	};
	for (const FCase& Case : Cases)
	{
		const FString Input(Case.Input);
		const std::string Name = testing::PrintToString(std::u16string(Case.Input));
		EXPECT_EQ(S(FPaths::GetCleanFilename(Input)), std::u16string(Case.Clean)) << Name;
		EXPECT_EQ(S(FPaths::GetBaseFilename(Input)), std::u16string(Case.Base)) << Name;
		// Passing false keeps the folder in front of the base name.
		EXPECT_EQ(S(FPaths::GetBaseFilename(Input, false)), std::u16string(Case.BaseWithPath)) << Name;
		EXPECT_EQ(S(FPaths::GetExtension(Input)), std::u16string(Case.Extension)) << Name;
		EXPECT_EQ(S(FPaths::GetExtension(Input, true)), std::u16string(Case.ExtensionWithDot)) << Name;
		EXPECT_EQ(S(FPaths::GetPath(Input)), std::u16string(Case.Path)) << Name;
	}
}

TEST_F(Paths, CombineJoinsWithSingleSeparators)
{
	// Slashes on both sides of a join become one, and an empty part adds none. An empty first part
	// must not cost "/abs" its leading slash, which would make it relative.
	EXPECT_EQ(S(FPaths::Combine(TEXT("a"), TEXT("b"), TEXT("c.txt"))), u"a/b/c.txt");
	EXPECT_EQ(S(FPaths::Combine(FString(TEXT("a/")), TEXT("/b"))), u"a/b");
	EXPECT_EQ(S(FPaths::Combine(TEXT("a"), TEXT(""), FString(TEXT("b")))), u"a/b");
	EXPECT_EQ(S(FPaths::Combine(TEXT(""), TEXT("/abs"))), u"/abs");
	EXPECT_EQ(S(FString(TEXT("Saved")) / TEXT("Tools")), u"Saved/Tools");
}

TEST_F(Paths, MakePathRelativeTo)
{
	struct FCase
	{
		const TCHAR* Path;
		const TCHAR* RelativeTo;
		bool bOk;
		const TCHAR* Expected;
	};
	// Text after the last slash of RelativeTo counts as a file name and is ignored, so
	// "/a/d/file.txt" and "/a/d/" give the same result. From "/a/d/" to "/a/b/c.txt" the shared
	// part is "/a", one ".." leaves "d", and "b/c.txt" follows. Different drives or shares, or a
	// path that cannot be collapsed, fail and leave Path unchanged.
	const FCase Cases[] = {
		{TEXT("/a/b/c.txt"), TEXT("/a/d/"), true, TEXT("../b/c.txt")},
		{TEXT("/a/b/c.txt"), TEXT("/a/d/file.txt"), true, TEXT("../b/c.txt")},
		{TEXT("/a/b/c.txt"), TEXT("/a/b/"), true, TEXT("c.txt")},
		{TEXT("/a/b/"), TEXT("/a/"), true, TEXT("b/")},
		{TEXT("/a/b"), TEXT("/a/b/"), true, TEXT("")},
		{TEXT("C:/A/b.txt"), TEXT("c:/a/x/"), true, TEXT("../b.txt")},
		{TEXT("C:/a/b.txt"), TEXT("D:/a/"), false, TEXT("C:/a/b.txt")},
		{TEXT("/a/b.txt"), TEXT("C:/a/"), false, TEXT("/a/b.txt")},
		{TEXT("//s1/share/x"), TEXT("//s2/share/"), false, TEXT("//s1/share/x")},
		{TEXT("/../x"), TEXT("/a/"), false, TEXT("/../x")},
	};
	for (const FCase& Case : Cases)
	{
		FString Path(Case.Path);
		EXPECT_EQ(FPaths::MakePathRelativeTo(Path, Case.RelativeTo), Case.bOk) << testing::PrintToString(std::u16string(Case.Path));
		EXPECT_EQ(S(Path), std::u16string(Case.Expected)) << testing::PrintToString(std::u16string(Case.Path));
	}
}

TEST_F(Paths, IsUnderDirectory)
{
	struct FCase
	{
		const TCHAR* Path;
		const TCHAR* Directory;
		bool bUnder;
	};
	// Whole parts are compared, ignoring case, so "SavedX" is not under "Saved", while a folder is
	// under itself. Dots are resolved first: "../../../x" climbs from the fixed base to "/game/x".
	// A directory that cannot be collapsed, such as "/..", contains nothing.
	const FCase Cases[] = {
		{TEXT("/game/Saved/x.json"), TEXT("/game/Saved"), true},
		{TEXT("/game/Saved/x.json"), TEXT("/game/saved/"), true},
		{TEXT("/game/Saved"), TEXT("/game/Saved/"), true},
		{TEXT("/game/SavedX/y"), TEXT("/game/Saved"), false},
		{TEXT("/game/Saved/../Other/y"), TEXT("/game/Saved"), false},
		{TEXT("C:\\Game\\Mods\\a"), TEXT("c:/game/mods"), true},
		{TEXT("../../../x"), TEXT("/game"), true},
		{TEXT("/a"), TEXT("/.."), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FPaths::IsUnderDirectory(FString(Case.Path), FString(Case.Directory)), Case.bUnder)
			<< testing::PrintToString(std::u16string(Case.Path)) << " under " << testing::PrintToString(std::u16string(Case.Directory));
	}
}

TEST_F(Paths, FoldersDeriveFromBaseAndFollowSetters)
{
	// The base is "/game/Engine/Binaries/Linux/": two levels up is the engine folder, three the
	// root.
	EXPECT_EQ(S(FPaths::RootDir()), u"/game/");
	EXPECT_EQ(S(FPaths::EngineDir()), u"/game/Engine/");
	EXPECT_EQ(S(FPaths::EngineContentDir()), u"/game/Engine/Content/");
	EXPECT_EQ(S(FPaths::EnginePluginsDir()), u"/game/Engine/Plugins/");
	EXPECT_FALSE(FPaths::IsProjectFilePathSet());

	// The project folder is taken from the file's path, and the content, saved and config folders
	// follow it.
	FPaths::SetProjectFilePath(TEXT("/work/Proj/Proj.uproject"));
	EXPECT_EQ(S(FPaths::ProjectDir()), u"/work/Proj/");
	EXPECT_EQ(S(FPaths::ProjectContentDir()), u"/work/Proj/Content/");
	EXPECT_EQ(S(FPaths::ProjectSavedDir()), u"/work/Proj/Saved/");
	EXPECT_EQ(S(FPaths::ProjectConfigDir()), u"/work/Proj/Config/");
	EXPECT_EQ(S(FPaths::GetProjectFilePath()), u"/work/Proj/Proj.uproject");

	// Setters tidy their input: backslashes become slashes, a trailing slash is added, and a
	// relative folder is completed from the process base folder.
	FPaths::SetProjectSavedDir(TEXT("/tmp\\saved"));
	FPaths::SetEngineDir(TEXT("/opt/engine"));
	FPaths::SetRootDir(TEXT("relative/root"));
	EXPECT_EQ(S(FPaths::ProjectSavedDir()), u"/tmp/saved/");
	EXPECT_EQ(S(FPaths::EngineDir()), u"/opt/engine/");
	EXPECT_EQ(S(FPaths::RootDir()), u"/game/Engine/Binaries/Linux/relative/root/");

	FPaths::ResetDirectories();
	// The reset also drops the project file, so the saved folder falls back to the root folder
	// instead of "/work/Proj/".
	EXPECT_EQ(S(FPaths::ProjectSavedDir()), u"/game/Saved/");
	EXPECT_EQ(S(FPaths::EngineDir()), u"/game/Engine/");
}

TEST_F(Paths, ScopedOverridesRestoreWhatWasSetAndWhatWasDerived)
{
	FPaths::SetProjectDir(TEXT("/first/"));
	FPaths::SetProjectSavedDir(TEXT("/kept/saved/"));
	{
		FScopedPathOverrides Scope;
		FPaths::SetProjectDir(TEXT("/second/"));
		// This folder has no set value outside the scope. If the restore stored "/first/Content/"
		// as a set value, the folder would stop following the project and the last check would
		// fail.
		FPaths::SetProjectContentDir(TEXT("/pinned/content/"));
		FPaths::SetProjectSavedDir(TEXT("/other/saved/"));
		FPaths::SetEngineDir(TEXT("/opt/engine"));
	}
	EXPECT_EQ(S(FPaths::ProjectDir()), u"/first/");
	EXPECT_EQ(S(FPaths::ProjectSavedDir()), u"/kept/saved/");
	// No engine folder was set before the scope, so the one derived from the base comes back.
	EXPECT_EQ(S(FPaths::EngineDir()), u"/game/Engine/");
	// The content folder was derived before the scope, so it follows the project folder again.
	FPaths::SetProjectDir(TEXT("/third/"));
	EXPECT_EQ(S(FPaths::ProjectContentDir()), u"/third/Content/");
}
