/*
 * Runs FPhysicalPlatformFile on real files and checks that it gives Windows results and error
 * codes on a POSIX disk. Each test gets its own temporary folder, prepares it with std::filesystem
 * and small helpers, calls the platform file, then inspects the disk separately from the object
 * under test. The last two tests also change state shared by the process, the base folder and the
 * chain of platform files, and must put it back before they end.
 */
#include "HAL/PlatformFile.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"
#include "Containers/Map.h"
#include "Containers/StringConv.h"
#include "Templates/UniquePtr.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "Helpers/FileTestUtils.h"

namespace fs = std::filesystem;

namespace
{
	using namespace CoreFileTests;

	std::u16string S(const FString& Value)
	{
		return std::u16string(*Value);
	}

	// Writes the bytes of the text without its terminating zero, so sizes and positions in the
	// tests equal the visible characters.
	bool WriteText(IFileHandle& Handle, const char* Text)
	{
		return Handle.Write(reinterpret_cast<const uint8*>(Text), static_cast<int64>(std::char_traits<char>::length(Text)));
	}

	// A refused read gives a marker instead of partial text, so a test can tell it from a read
	// that returned data.
	std::string ReadText(IFileHandle& Handle, int64 Count)
	{
		std::string Text(static_cast<size_t>(Count), '\0');
		return Handle.Read(reinterpret_cast<uint8*>(Text.data()), Count) ? Text : std::string("<failed>");
	}

	// A layer that can fail the replacing move, as a disk or a virus scanner would. The replacing
	// move and the on-disk spelling go through the default forwarding to the lower level.
	class FFailingMoveLayer : public FPhysicalPlatformFile
	{
	public:
		// Keeps a plain pointer without owning it, so the lower level must outlive the layer.
		explicit FFailingMoveLayer(IPlatformFile& InLower) : Lower(&InLower) {}
		IPlatformFile* GetLowerLevel() override { return Lower; }
		void SetLowerLevel(IPlatformFile* NewLowerLevel) override { Lower = NewLowerLevel; }
		const TCHAR* GetName() const override { return TEXT("FailingMove"); }
		bool MoveFileReplace(const TCHAR* To, const TCHAR* From) override
		{
			// Counted before the outcome is decided, so a refused move still shows that the
			// request reached this layer. GetFilenameOnDisk adds to the same counter.
			++Calls;
			// The qualified name bypasses any version in the direct base class, which would act on
			// the disk itself instead of passing the call down. An unqualified call would recurse.
			return bFail ? false : IPlatformFile::MoveFileReplace(To, From);
		}
		FString GetFilenameOnDisk(const TCHAR* Filename) override
		{
			++Calls;
			return IPlatformFile::GetFilenameOnDisk(Filename);
		}

		IPlatformFile* Lower;
		bool bFail = true;
		int32 Calls = 0;
	};

	class PhysicalPlatformFile : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// mkdtemp needs the six trailing X characters and writes the chosen name over them, so
			// the buffer must be modifiable.
			std::string Template = testing::TempDir() + "PhysicalFileXXXXXX";
			Root = fs::path(mkdtemp(Template.data()));
		}
		void TearDown() override
		{
			// Deletes links without following them. Read-only files go too, because POSIX checks
			// the permissions of the containing folder.
			fs::remove_all(Root);
		}

		fs::path Root;
		FPhysicalPlatformFile Physical;
	};
}

TEST_F(PhysicalPlatformFile, HandleWritesSeeksReadsAndTruncates)
{
	const FString Path = F(Root / "data.bin");
	{
		// The handle is owned here, and the enclosing braces close it before the file is read
		// back. The last argument allows reading through the write handle.
		TUniquePtr<IFileHandle> Handle(Physical.OpenWrite(*Path, false, true));
		ASSERT_TRUE(Handle);
		EXPECT_TRUE(WriteText(*Handle, "hello world"));
		EXPECT_EQ(Handle->Tell(), 11);
		EXPECT_EQ(Handle->Size(), 11);
		// Offset 6 of "hello world" is the "w". Reading five bytes moves to 11, and seeking to -5
		// from the end returns to 6, so "WORLD" overwrites "world" and the size stays 11.
		EXPECT_TRUE(Handle->Seek(6));
		EXPECT_EQ(ReadText(*Handle, 5), "world");
		EXPECT_TRUE(Handle->SeekFromEnd(-5));
		EXPECT_TRUE(WriteText(*Handle, "WORLD"));
		// Positions before the start or past the end are refused.
		EXPECT_FALSE(Handle->Seek(-1));
		EXPECT_FALSE(Handle->SeekFromEnd(1));
		EXPECT_TRUE(Handle->Flush(true));
		// Cuts after "hello", which removes the uppercase part written above.
		EXPECT_TRUE(Handle->Truncate(5));
		EXPECT_EQ(Handle->Size(), 5);
	}
	EXPECT_EQ(ReadAll(Root / "data.bin"), "hello");

	TUniquePtr<IFileHandle> Reader(Physical.OpenRead(*Path));
	ASSERT_TRUE(Reader);
	EXPECT_EQ(ReadText(*Reader, 5), "hello");
	EXPECT_EQ(ReadText(*Reader, 1), "<failed>"); // past the end

	{
		TUniquePtr<IFileHandle> Appender(Physical.OpenWrite(*Path, true));
		ASSERT_TRUE(Appender);
		// An appending handle starts at the end of the existing five bytes.
		EXPECT_EQ(Appender->Tell(), 5);
		EXPECT_TRUE(WriteText(*Appender, "-more"));
	}
	EXPECT_EQ(ReadAll(Root / "data.bin"), "hello-more");
}

TEST_F(PhysicalPlatformFile, OpenRefusals)
{
	fs::create_directory(Root / "folder");
	WriteAll(Root / "readonly.txt", "keep");
	fs::permissions(Root / "readonly.txt", fs::perms::owner_read);
	WriteAll(Root / "lock", "held");

	struct FCase
	{
		const char* Name;
		// A plain function pointer, which the lambdas below convert to because they capture
		// nothing.
		IFileHandle* (*Open)(IPlatformFile&, const FString&);
		fs::path Path;
		uint32 Error;
	};
	auto OpenRead = [](IPlatformFile& File, const FString& Path) { return File.OpenRead(*Path); };
	auto OpenWrite = [](IPlatformFile& File, const FString& Path) { return File.OpenWrite(*Path); };
	auto OpenNoReplace = [](IPlatformFile& File, const FString& Path) { return File.OpenWriteNoReplace(*Path); };
	// The codes separate similar failures: a missing file is ERROR_FILE_NOT_FOUND, but a path that
	// uses the file "lock" as a folder is ERROR_PATH_NOT_FOUND.
	const FCase Cases[] = {
		{"read a missing file", OpenRead, Root / "missing", ERROR_FILE_NOT_FOUND},
		{"read a folder", OpenRead, Root / "folder", ERROR_ACCESS_DENIED},
		{"write a folder", OpenWrite, Root / "folder", ERROR_ACCESS_DENIED},
		{"write a read-only file", OpenWrite, Root / "readonly.txt", ERROR_ACCESS_DENIED},
		{"write below a file", OpenWrite, Root / "lock" / "x", ERROR_PATH_NOT_FOUND},
		{"create an existing file", OpenNoReplace, Root / "lock", ERROR_FILE_EXISTS},
	};
	for (const FCase& Case : Cases)
	{
		// Owning the result closes a handle that was opened against expectation.
		TUniquePtr<IFileHandle> Handle(Case.Open(Physical, F(Case.Path)));
		EXPECT_FALSE(Handle) << Case.Name;
		EXPECT_EQ(FPlatformFile::GetLastError(), Case.Error) << Case.Name;
	}
	// A refused open must not have emptied or changed the file.
	EXPECT_EQ(ReadAll(Root / "readonly.txt"), "keep");
	EXPECT_EQ(ReadAll(Root / "lock"), "held");

	TUniquePtr<IFileHandle> Created(Physical.OpenWriteNoReplace(*F(Root / "new-lock")));
	EXPECT_TRUE(Created);
}

TEST_F(PhysicalPlatformFile, MoveDeleteAndCopyKeepWindowsRules)
{
	WriteAll(Root / "a.txt", "A");
	WriteAll(Root / "b.txt", "B");
	WriteAll(Root / "ro.txt", "RO");
	fs::permissions(Root / "ro.txt", fs::perms::owner_read);

	// The target comes first and the source second. A plain move refuses an existing target, while
	// MoveFileReplace below overwrites it.
	EXPECT_FALSE(Physical.MoveFile(*F(Root / "b.txt"), *F(Root / "a.txt")));
	EXPECT_EQ(FPlatformFile::GetLastError(), ERROR_ALREADY_EXISTS);
	EXPECT_TRUE(Physical.MoveFileReplace(*F(Root / "b.txt"), *F(Root / "a.txt")));
	EXPECT_EQ(ReadAll(Root / "b.txt"), "A");
	EXPECT_FALSE(fs::exists(Root / "a.txt"));

	EXPECT_TRUE(Physical.IsReadOnly(*F(Root / "ro.txt")));
	// POSIX would allow this delete, since it looks at the folder's permissions, so the refusal
	// has to come from the platform file.
	EXPECT_FALSE(Physical.DeleteFile(*F(Root / "ro.txt")));
	EXPECT_EQ(FPlatformFile::GetLastError(), ERROR_ACCESS_DENIED);
	EXPECT_TRUE(fs::exists(Root / "ro.txt"));

	// Unlike deletion, copying onto a read-only target succeeds and replaces its content.
	EXPECT_TRUE(Physical.CopyFile(*F(Root / "ro.txt"), *F(Root / "b.txt")));
	EXPECT_EQ(ReadAll(Root / "ro.txt"), "A");
	// Both paths name the same file. The copy must notice this despite the extra "." and fail
	// before it empties its own source.
	EXPECT_FALSE(Physical.CopyFile(*F(Root / "b.txt"), *F(Root / "." / "b.txt")));
	EXPECT_EQ(ReadAll(Root / "b.txt"), "A");

	EXPECT_TRUE(Physical.SetReadOnly(*F(Root / "b.txt"), true));
	EXPECT_TRUE(Physical.IsReadOnly(*F(Root / "b.txt")));
	// Needed before the delete, which would be refused as it was for "ro.txt".
	EXPECT_TRUE(Physical.SetReadOnly(*F(Root / "b.txt"), false));
	EXPECT_TRUE(Physical.DeleteFile(*F(Root / "b.txt")));
	EXPECT_FALSE(Physical.FileExists(*F(Root / "b.txt")));
}

TEST_F(PhysicalPlatformFile, DirectoriesTreesAndIteration)
{
	const fs::path Outside = Root / "outside";
	fs::create_directory(Outside);
	WriteAll(Outside / "precious.txt", "keep");

	const FString Tree = F(Root / "t" / "b" / "c");
	EXPECT_TRUE(Physical.CreateDirectoryTree(*Tree));
	EXPECT_TRUE(Physical.DirectoryExists(*Tree));
	WriteAll(Root / "t" / "z.txt", "z");
	WriteAll(Root / "t" / "a.txt", "a");
	WriteAll(Root / "t" / "b" / "ro.txt", "r");
	fs::permissions(Root / "t" / "b" / "ro.txt", fs::perms::owner_read);
	fs::create_directory_symlink(Outside, Root / "t" / "link");

	TArray<FString> Seen;
	EXPECT_TRUE(Physical.IterateDirectory(*F(Root / "t"), [&](const TCHAR* Entry, bool bIsDirectory) {
		Seen.Add(FString(Entry) + (bIsDirectory ? TEXT(" dir") : TEXT(" file")));
		return true;
	}));
	const std::u16string Prefix = S(F(Root / "t"));
	// The direct entries come sorted by name, although "z.txt" was written before "a.txt". The
	// link to a folder is reported as a file, so a caller that descends into directories does not
	// follow it.
	ASSERT_EQ(Seen.Num(), 4);
	EXPECT_EQ(S(Seen[0]), Prefix + u"/a.txt file");
	EXPECT_EQ(S(Seen[1]), Prefix + u"/b dir");
	EXPECT_EQ(S(Seen[2]), Prefix + u"/link file");
	EXPECT_EQ(S(Seen[3]), Prefix + u"/z.txt file");

	TArray<FString> Found;
	Physical.FindFilesRecursively(Found, *F(Root / "t"), TEXT("txt"));
	// Counts "a.txt", "z.txt" and "b/ro.txt". Following the link would add "precious.txt" and give
	// four.
	EXPECT_EQ(Found.Num(), 3);

	// The recursive delete removes read-only files and the link, never what the link points at.
	EXPECT_TRUE(Physical.DeleteDirectoryRecursively(*F(Root / "t")));
	EXPECT_FALSE(fs::exists(Root / "t"));
	EXPECT_EQ(ReadAll(Outside / "precious.txt"), "keep");
	fs::create_directory_symlink(Outside, Root / "top-link");
	EXPECT_TRUE(Physical.DeleteDirectoryRecursively(*F(Root / "top-link")));
	// symlink_status looks at the link itself, whereas a plain exists would answer for its target.
	EXPECT_FALSE(fs::exists(fs::symlink_status(Root / "top-link")));
	EXPECT_EQ(ReadAll(Outside / "precious.txt"), "keep");

	WriteAll(Root / "file", "x");
	EXPECT_FALSE(Physical.CreateDirectory(*F(Root / "file" / "sub")));
	EXPECT_EQ(FPlatformFile::GetLastError(), ERROR_PATH_NOT_FOUND);
	EXPECT_FALSE(Physical.CreateDirectoryTree(*F(Root / "file" / "sub" / "deeper")));
	// The non-recursive delete refuses this folder because "precious.txt" is still in it.
	EXPECT_FALSE(Physical.DeleteDirectory(*F(Root / "outside")));
	EXPECT_EQ(FPlatformFile::GetLastError(), ERROR_DIR_NOT_EMPTY);
}

TEST_F(PhysicalPlatformFile, TimeStampsAndStatData)
{
	WriteAll(Root / "f.txt", "12345");
	// A tick is 100 ns, so 4567 ticks add 456.7 microseconds and the seconds become 56.7894567.
	// Storage in whole microseconds would lose the last digit.
	const FDateTime Stamp = FDateTime(2022, 9, 30, 12, 34, 56, 789) + FTimespan(4567); // to the 100 ns
	EXPECT_TRUE(Physical.SetTimeStamp(*F(Root / "f.txt"), Stamp));
	EXPECT_EQ(Physical.GetTimeStamp(*F(Root / "f.txt")).GetTicks(), Stamp.GetTicks());
	// A date before 1970 is negative in Unix time, which must survive the round trip.
	const FDateTime Old(1969, 7, 20, 20, 17, 40);
	EXPECT_TRUE(Physical.SetTimeStamp(*F(Root / "f.txt"), Old));
	EXPECT_EQ(Physical.GetTimeStamp(*F(Root / "f.txt")).GetTicks(), Old.GetTicks());
	// Puts the first stamp back for the stat data check below.
	EXPECT_TRUE(Physical.SetTimeStamp(*F(Root / "f.txt"), Stamp));

	const FFileStatData File = Physical.GetStatData(*F(Root / "f.txt"));
	EXPECT_TRUE(File.bIsValid);
	EXPECT_FALSE(File.bIsDirectory);
	EXPECT_EQ(File.FileSize, 5);
	EXPECT_EQ(File.ModificationTime.GetTicks(), Stamp.GetTicks());

	const FFileStatData Folder = Physical.GetStatData(*F(Root));
	EXPECT_TRUE(Folder.bIsValid);
	EXPECT_TRUE(Folder.bIsDirectory);
	// Folders report -1 as their size, as does a missing path. A missing path is told apart by
	// bIsValid, and its time stamp is the minimum date.
	EXPECT_EQ(Folder.FileSize, -1);

	EXPECT_FALSE(Physical.GetStatData(*F(Root / "none")).bIsValid);
	EXPECT_EQ(Physical.GetTimeStamp(*F(Root / "none")).GetTicks(), FDateTime::MinValue().GetTicks());
	EXPECT_EQ(Physical.FileSize(*F(Root / "none")), -1);
	EXPECT_EQ(Physical.FileSize(*F(Root)), -1);
}

// The listing with stat data gives each entry what GetStatData gives for it, a link to a file
// included; any other link stays a file entry, as in IterateDirectory.
TEST_F(PhysicalPlatformFile, IterationWithStatDataFollowsLinksToFiles)
{
	WriteAll(Root / "f.txt", "12345");
	const FDateTime Stamp(2022, 9, 30, 12, 34, 56);
	// The old date sets the file apart from the link, whose own time is that of its creation, so a
	// listing that described the link would fail.
	ASSERT_TRUE(Physical.SetTimeStamp(*F(Root / "f.txt"), Stamp));
	fs::create_directory(Root / "sub");
	fs::create_symlink(Root / "f.txt", Root / "file-link");
	fs::create_directory_symlink(Root / "sub", Root / "folder-link");
	fs::create_symlink(Root / "none", Root / "broken-link");

	class FCollect final : public IPlatformFile::FDirectoryStatVisitor
	{
	public:
		bool Visit(const TCHAR* Entry, const FFileStatData& Data) override
		{
			// Keyed by bare name, so the checks can look entries up without relying on the listing
			// order.
			Seen.Add(FPaths::GetCleanFilename(FString(Entry)), Data);
			return true;
		}
		TMap<FString, FFileStatData> Seen;
	} Collect;
	ASSERT_TRUE(Physical.IterateDirectoryStat(*F(Root), Collect));
	ASSERT_EQ(Collect.Seen.Num(), 5);
	const FFileStatData File = Physical.GetStatData(*F(Root / "f.txt"));
	for (const TCHAR* Name : {TEXT("f.txt"), TEXT("file-link")})
	{
		const FFileStatData& Listed = Collect.Seen.FindChecked(Name);
		EXPECT_TRUE(Listed.bIsValid && !Listed.bIsDirectory) << TCHAR_TO_UTF8(Name);
		EXPECT_EQ(Listed.FileSize, File.FileSize) << TCHAR_TO_UTF8(Name);
		EXPECT_EQ(Listed.ModificationTime.GetTicks(), Stamp.GetTicks()) << TCHAR_TO_UTF8(Name);
	}
	EXPECT_TRUE(Collect.Seen.FindChecked(TEXT("sub")).bIsDirectory);
	for (const TCHAR* Name : {TEXT("folder-link"), TEXT("broken-link")})
	{
		const FFileStatData& Listed = Collect.Seen.FindChecked(Name);
		// The broken link has no target to describe, yet its entry must still be valid.
		EXPECT_TRUE(Listed.bIsValid && !Listed.bIsDirectory) << TCHAR_TO_UTF8(Name);
	}
}

TEST_F(PhysicalPlatformFile, FilenameOnDiskIgnoresAsciiCase)
{
	fs::create_directories(Root / "Content" / "Maps");
	WriteAll(Root / "Content" / "Maps" / "Level.umap", "x");
	WriteAll(Root / "Content" / "\xC3\x84rger.uasset", "x"); // "Ärger"

	const std::u16string Base = S(F(Root));
	struct FCase
	{
		const char* Name;
		const char16_t* Relative;
		const char16_t* Expected; // relative to Root
	};
	// Each part is matched against the disk, ignoring ASCII case. If one part is missing, the
	// whole input comes back unchanged, so "content" is not corrected in front of "Other.umap".
	// The lowercase "ä" does not match "Ä" and therefore counts as missing.
	const FCase Cases[] = {
		{"exact spelling", u"/Content/Maps/Level.umap", u"/Content/Maps/Level.umap"},
		{"every part in another case", u"/CONTENT/maps/LEVEL.UMAP", u"/Content/Maps/Level.umap"},
		{"backslashes", u"\\content\\Maps\\level.umap", u"/Content/Maps/Level.umap"},
		{"folder only", u"/content/MAPS", u"/Content/Maps"},
		{"missing part stays as given", u"/content/Maps/Other.umap", u"/content/Maps/Other.umap"},
		{"non-ASCII case is not folded", u"/Content/\u00e4rger.uasset", u"/Content/\u00e4rger.uasset"},
		{"non-ASCII exact", u"/content/\u00c4rger.uasset", u"/Content/\u00c4rger.uasset"},
	};
	for (const FCase& Case : Cases)
	{
		const FString Input = F(Root) + FString(Case.Relative);
		EXPECT_EQ(S(Physical.GetFilenameOnDisk(*Input)), Base + Case.Expected) << Case.Name;
	}
}

TEST_F(PhysicalPlatformFile, RelativePathsStartAtTheBaseFolder)
{
	const FString SavedBase = FPlatformProcess::BaseDir();
	FPlatformProcess::SetBaseDir(*F(Root / "Binaries"));
	fs::create_directory(Root / "Binaries");
	WriteAll(Root / "Saved.txt", "x");

	EXPECT_TRUE(Physical.FileExists(TEXT("../Saved.txt")));
	EXPECT_TRUE(Physical.CreateDirectoryTree(TEXT("Logs/Today")));
	EXPECT_TRUE(fs::is_directory(Root / "Binaries" / "Logs" / "Today"));
	// The spelling is corrected, but the ".." stays in the result instead of being collapsed.
	EXPECT_EQ(S(Physical.GetFilenameOnDisk(TEXT("../saved.TXT"))), S(F(Root / "Binaries" / ".." / "Saved.txt")));
	// The checks above are EXPECT, not ASSERT, so a failure still reaches this restore.
	FPlatformProcess::SetBaseDir(*SavedBase);
}

TEST_F(PhysicalPlatformFile, ManagerChainFindsAndRemovesLayers)
{
	FPlatformFileManager& Manager = FPlatformFileManager::Get();
	IPlatformFile& Bottom = Manager.GetPlatformFile();
	// Later checks compare against this file as the end of the chain, so the test stops if another
	// layer is already below it.
	ASSERT_EQ(Bottom.GetLowerLevel(), nullptr);
	EXPECT_EQ(S(FString(Bottom.GetName())), u"PhysicalFile");

	FFailingMoveLayer Layer(Bottom);
	Manager.SetPlatformFile(Layer);
	EXPECT_EQ(&Manager.GetPlatformFile(), &Layer);
	// The search ignores case and walks down from the topmost layer, giving null when no name
	// matches.
	EXPECT_EQ(Manager.FindPlatformFile(TEXT("failingmove")), &Layer);
	EXPECT_EQ(Manager.FindPlatformFile(TEXT("PhysicalFile")), &Bottom);
	EXPECT_EQ(Manager.FindPlatformFile(TEXT("PakFile")), nullptr);

	// The file manager goes through the topmost layer: a failed replace keeps the old target.
	WriteAll(Root / "target.json", "old");
	WriteAll(Root / "target.json.tmp", "new");
	EXPECT_FALSE(IFileManager::Get().Move(*F(Root / "target.json"), *F(Root / "target.json.tmp")));
	EXPECT_EQ(Layer.Calls, 1);
	EXPECT_EQ(ReadAll(Root / "target.json"), "old");
	// Operations the layer does not override reach the physical layer.
	EXPECT_EQ(IFileManager::Get().FileSize(*F(Root / "target.json.tmp")), 3);
	// Passes through the layer as well, which raises its counter to 2.
	EXPECT_EQ(S(IFileManager::Get().GetFilenameOnDisk(*F(Root / "TARGET.json"))), S(F(Root / "target.json")));
	EXPECT_EQ(Layer.Calls, 2);
	Layer.bFail = false;
	WriteAll(Root / "other.tmp", "other");
	EXPECT_TRUE(IFileManager::Get().Move(*F(Root / "other.json"), *F(Root / "other.tmp")));
	EXPECT_EQ(ReadAll(Root / "other.json"), "other");
	// Failing again, the layer would block the final move if it were still in the chain.
	Layer.bFail = true;

	// The manager refers to a local object, so the layer must be taken out before the test
	// returns.
	Manager.RemovePlatformFile(&Layer);
	EXPECT_EQ(&Manager.GetPlatformFile(), &Bottom);
	// The refused move left the temporary file in place, so the same move can now succeed.
	EXPECT_TRUE(IFileManager::Get().Move(*F(Root / "target.json"), *F(Root / "target.json.tmp")));
	EXPECT_EQ(ReadAll(Root / "target.json"), "new");
}
