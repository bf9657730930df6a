/*
 * Exercises the file manager on a real temporary folder: sizes and time stamps, writers and
 * readers, move, copy, delete, folder creation and searches, plus the wildcard matcher by itself.
 * Each fixture test prepares the disk with the standard library, calls the shared manager
 * instance, then looks at the disk again independently. Many tests run a table of cases; some
 * rebuild the folder for each case, while others depend on the order of their rows or calls.
 */
#include "HAL/FileManager.h"

#include "Containers/StringConv.h"
#include "HAL/FileManagerGeneric.h"
#include "HAL/PlatformFile.h"
#include "Serialization/Archive.h"
#include "Templates/UniquePtr.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ctime>
#include <string>

#include "Helpers/FileTestUtils.h"

namespace fs = std::filesystem;

namespace
{
	using namespace CoreFileTests;

	// Joins names with commas in the order given, without sorting, so a comparison with the result
	// also checks the order in which a search returned them.
	std::string Names(const TArray<FString>& Values)
	{
		std::string Result;
		for (const FString& Value : Values)
		{
			Result += (Result.empty() ? "" : ",");
			Result += FTCHARToUTF8(*Value).Get();
		}
		return Result;
	}

	// Writes Text through an engine writer and returns false both when the writer is refused and
	// when Close reports a failure. Callers tell the two apart by looking at the file afterwards.
	bool WriteWith(const fs::path& Path, uint32 Flags, const char* Text)
	{
		TUniquePtr<FArchive> Writer(IFileManager::Get().CreateFileWriter(*F(Path), Flags));
		if (!Writer)
		{
			return false;
		}
		// Serialize takes a mutable pointer because loading archives fill the same parameter; the
		// terminating zero is not written.
		Writer->Serialize(const_cast<char*>(Text), static_cast<int64>(std::char_traits<char>::length(Text)));
		return Writer->Close();
	}

	class FileManager : public testing::Test
	{
	protected:
		void SetUp() override
		{
			std::string Template = testing::TempDir() + "FileManagerXXXXXX";
			Root = fs::path(mkdtemp(Template.data()));
		}
		void TearDown() override
		{
			fs::remove_all(Root);
		}

		IFileManager& Files = IFileManager::Get();
		fs::path Root;
	};
}

TEST_F(FileManager, SizeExistenceAndTimeStamp)
{
	WriteAll(Root / "f.bin", "12345");
	EXPECT_EQ(Files.FileSize(*F(Root / "f.bin")), 5);
	EXPECT_EQ(Files.FileSize(*F(Root / "missing")), -1);
	// A folder has no file size and gives the same -1 as a missing path.
	EXPECT_EQ(Files.FileSize(*F(Root)), -1);
	EXPECT_TRUE(Files.FileExists(*F(Root / "f.bin")));
	EXPECT_FALSE(Files.FileExists(*F(Root)));
	EXPECT_TRUE(Files.DirectoryExists(*F(Root)));
	EXPECT_FALSE(Files.DirectoryExists(*F(Root / "f.bin")));
	const int64 Now = static_cast<int64>(time(nullptr));
	const int64 Stamp = Files.GetTimeStamp(*F(Root / "f.bin")).ToUnixTimestamp();
	// File times come from the kernel's coarse clock, which can run up to a tick ahead of time().
	EXPECT_LE(Stamp, Now + 1);
	// The minute of slack allows for a slow run between the write and the reading of the clock.
	EXPECT_GE(Stamp, Now - 60);
	EXPECT_EQ(Files.GetTimeStamp(*F(Root / "missing")).GetTicks(), FDateTime::MinValue().GetTicks());
}

TEST_F(FileManager, WriterFlags)
{
	struct FCase
	{
		const char* Name;
		const char* Existing; // null: no file before
		bool bReadOnly;
		uint32 Flags;
		bool bOpens;
		const char* After;
	};
	const FCase Cases[] = {
		{"new file", nullptr, false, FILEWRITE_None, true, "new"},
		{"replace content", "old", false, FILEWRITE_None, true, "new"},
		{"append", "old", false, FILEWRITE_Append, true, "oldnew"},
		{"append to nothing", nullptr, false, FILEWRITE_Append, true, "new"},
		{"no-replace on a new file", nullptr, false, FILEWRITE_NoReplaceExisting, true, "new"},
		{"no-replace on an existing file", "old", false, FILEWRITE_NoReplaceExisting, false, "old"},
		{"read-only refused", "old", true, FILEWRITE_None, false, "old"},
		{"read-only with even-if-read-only", "old", true, FILEWRITE_EvenIfReadOnly, true, "new"},
	};
	for (const FCase& Case : Cases)
	{
		// Neither folder exists in the cases without an earlier file, so the writer has to create
		// both levels.
		const fs::path Path = Root / "sub" / "deeper" / "out.txt";
		// Removes what the previous case left. A read-only file does not prevent this, because
		// deleting depends on the permissions of its folder.
		fs::remove_all(Root / "sub");
		if (Case.Existing)
		{
			fs::create_directories(Path.parent_path());
			WriteAll(Path, Case.Existing);
			if (Case.bReadOnly)
			{
				fs::permissions(Path, fs::perms::owner_read);
			}
		}
		EXPECT_EQ(WriteWith(Path, Case.Flags, "new"), Case.bOpens) << Case.Name;
		// ReadAll gives an empty string for a missing file. Each expected text is non-empty, so
		// the comparison also proves that the file exists.
		EXPECT_EQ(ReadAll(Path), Case.After) << Case.Name;
	}
}

TEST_F(FileManager, WriterBelowAFileFails)
{
	WriteAll(Root / "file", "keep");
	EXPECT_FALSE(WriteWith(Root / "file" / "child.txt", FILEWRITE_None, "x"));
	// The error code has to be read straight after the failed open, before another file call can
	// overwrite it.
	EXPECT_EQ(FPlatformFile::GetLastError(), ERROR_PATH_NOT_FOUND);
	EXPECT_EQ(ReadAll(Root / "file"), "keep");
}

TEST_F(FileManager, ReaderSeeksAndReportsReadsPastTheEnd)
{
	std::string Bytes(200000, '\0');
	for (size_t Index = 0; Index < Bytes.size(); ++Index)
	{
		// Multiplying by 7 gives a sequence that repeats after 256 bytes, so a read from a
		// slightly wrong offset yields different data.
		Bytes[Index] = static_cast<char>(Index * 7);
	}
	WriteAll(Root / "big.bin", Bytes);

	TUniquePtr<FArchive> Reader(Files.CreateFileReader(*F(Root / "big.bin")));
	ASSERT_TRUE(Reader);
	EXPECT_TRUE(Reader->IsLoading());
	EXPECT_EQ(Reader->TotalSize(), 200000);

	std::string Got(100, '\0');
	// Jumps far forward and then back to 10, so the reader cannot pass by reading on sequentially.
	// Tell must count from the start of the file: 150000 + 100 = 150100.
	Reader->Seek(150000);
	Reader->Serialize(Got.data(), 100);
	EXPECT_EQ(Got, Bytes.substr(150000, 100));
	EXPECT_EQ(Reader->Tell(), 150100);
	Reader->Seek(10);
	Reader->Serialize(Got.data(), 100);
	EXPECT_EQ(Got, Bytes.substr(10, 100));
	uint32 Word = 0;
	// Bytes 4 to 7 are 28, 35, 42 and 49, which read as a little-endian word give 0x312A231C.
	Reader->Seek(4);
	*Reader << Word;
	EXPECT_EQ(Word, static_cast<uint32>(uint8(28) | uint8(35) << 8 | uint8(42) << 16 | uint8(49) << 24));
	EXPECT_FALSE(Reader->IsError());

	// Ten bytes remain here and eleven are requested. The read must fail as a whole: the buffer,
	// still holding earlier data, is zeroed even for the ten bytes that exist, and the error
	// persists so that Close returns false too.
	Reader->Seek(199990);
	Reader->Serialize(Got.data(), 11);
	EXPECT_TRUE(Reader->IsError());
	EXPECT_EQ(Got.substr(0, 11), std::string(11, '\0'));
	EXPECT_FALSE(Reader->Close());

	EXPECT_FALSE(TUniquePtr<FArchive>(Files.CreateFileReader(*F(Root / "missing"))));
}

TEST_F(FileManager, MoveWithAndWithoutReplace)
{
	struct FCase
	{
		const char* Name;
		bool bTargetExists;
		bool bTargetReadOnly;
		bool bReplace;
		bool bEvenIfReadOnly;
		bool bMoves;
	};
	const FCase Cases[] = {
		{"to a new folder", false, false, true, false, true},
		{"replace", true, false, true, false, true},
		{"no replace onto an existing file", true, false, false, false, false},
		{"no replace onto nothing", false, false, false, false, true},
		{"read-only target", true, true, true, false, false},
		{"read-only target, even if read-only", true, true, true, true, true},
	};
	for (const FCase& Case : Cases)
	{
		// Starts each case from an empty root, since a successful move leaves a target behind that
		// would change the next case.
		fs::remove_all(Root);
		fs::create_directories(Root);
		const fs::path Source = Root / "src.tmp";
		const fs::path Target = Root / "out" / "dst.json";
		WriteAll(Source, "new");
		if (Case.bTargetExists)
		{
			fs::create_directories(Target.parent_path());
			WriteAll(Target, "old");
			if (Case.bTargetReadOnly)
			{
				fs::permissions(Target, fs::perms::owner_read);
			}
		}
		// The destination comes first and the source second, here and in Copy.
		EXPECT_EQ(Files.Move(*F(Target), *F(Source), Case.bReplace, Case.bEvenIfReadOnly), Case.bMoves) << Case.Name;
		// The cases that must not move all have an existing target, so "old" is the right content
		// for a refused move.
		EXPECT_EQ(ReadAll(Target), Case.bMoves ? "new" : "old") << Case.Name;
		EXPECT_EQ(fs::exists(Source), !Case.bMoves) << Case.Name;
	}
	EXPECT_FALSE(Files.Move(*F(Root / "a"), *F(Root / "missing")));
}

TEST_F(FileManager, CopyAndQuietDelete)
{
	WriteAll(Root / "a.txt", "A");
	WriteAll(Root / "b.txt", "B");
	// Passing false forbids replacing, so b.txt must keep its own content; the next call relies on
	// the default, which replaces.
	EXPECT_EQ(Files.Copy(*F(Root / "b.txt"), *F(Root / "a.txt"), false), static_cast<uint32>(COPY_Fail));
	EXPECT_EQ(ReadAll(Root / "b.txt"), "B");
	EXPECT_EQ(Files.Copy(*F(Root / "b.txt"), *F(Root / "a.txt")), static_cast<uint32>(COPY_OK));
	EXPECT_EQ(ReadAll(Root / "b.txt"), "A");
	EXPECT_EQ(Files.Copy(*F(Root / "new" / "c.txt"), *F(Root / "a.txt")), static_cast<uint32>(COPY_OK));
	EXPECT_EQ(ReadAll(Root / "new" / "c.txt"), "A");
	EXPECT_EQ(Files.Copy(*F(Root / "d.txt"), *F(Root / "missing")), static_cast<uint32>(COPY_Fail));

	WriteAll(Root / "ro.txt", "R");
	fs::permissions(Root / "ro.txt", fs::perms::owner_read);
	EXPECT_TRUE(Files.IsReadOnly(*F(Root / "ro.txt")));
	struct FCase
	{
		const char* Name;
		const char* File;
		bool bRequireExists;
		bool bEvenReadOnly;
		bool bResult;
		bool bGoneAfter;
	};
	// Order matters: ro.txt must survive the refused delete before the row that removes it. A
	// missing file counts as success unless existence is required, and in both cases it is gone
	// afterwards.
	const FCase Cases[] = {
		{"missing, not required", "missing", false, false, true, true},
		{"missing, required", "missing", true, false, false, true},
		{"read-only kept", "ro.txt", false, false, false, false},
		{"read-only deleted when asked", "ro.txt", true, true, true, true},
		{"plain file", "a.txt", true, false, true, true},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Files.Delete(*F(Root / Case.File), Case.bRequireExists, Case.bEvenReadOnly, true), Case.bResult) << Case.Name;
		EXPECT_EQ(!fs::exists(Root / Case.File), Case.bGoneAfter) << Case.Name;
	}
}

TEST_F(FileManager, MakeAndDeleteDirectories)
{
	const FString Deep = F(Root / "a" / "b" / "c");
	// Without the tree flag the missing parents make this fail. With it, the whole chain is
	// created, and repeating the call on an existing folder still succeeds.
	EXPECT_FALSE(Files.MakeDirectory(*Deep));
	EXPECT_TRUE(Files.MakeDirectory(*Deep, true));
	EXPECT_TRUE(Files.MakeDirectory(*Deep, true));
	WriteAll(Root / "a" / "b" / "c" / "f.txt", "x");

	// A folder with content needs the tree flag, the third argument. Once it is gone, deleting it
	// again succeeds unless the second argument demands that it exists.
	EXPECT_FALSE(Files.DeleteDirectory(*F(Root / "a")));
	EXPECT_TRUE(Files.DeleteDirectory(*F(Root / "a"), true, true));
	EXPECT_FALSE(fs::exists(Root / "a"));
	EXPECT_TRUE(Files.DeleteDirectory(*F(Root / "a")));
	EXPECT_FALSE(Files.DeleteDirectory(*F(Root / "a"), true));
}

TEST_F(FileManager, FindFilesByPattern)
{
	// A folder named like a mod file shows that the file and folder switches decide, not the name.
	// The file in "nested" must never be found, because this search does not descend.
	fs::create_directories(Root / "Mods" / "Sub.umod");
	fs::create_directories(Root / "Mods" / "nested");
	for (const char* Name : {"b.umod", "A.UMOD", "abc.txt", "axc.txt", "ab.txt", ".install.lock"})
	{
		WriteAll(Root / "Mods" / Name, "x");
	}
	WriteAll(Root / "Mods" / "nested" / "deep.umod", "x");

	struct FCase
	{
		const char* Pattern;
		bool bFiles;
		bool bDirectories;
		const char* Expected;
	};
	// Matching ignores case but results are sorted by character code: "." comes before capitals,
	// and capitals before small letters, hence "A.UMOD,Sub.umod,b.umod". An empty pattern after
	// the slash lists everything of the requested kind.
	const FCase Cases[] = {
		{"*.umod", true, false, "A.UMOD,b.umod"},
		{"*.umod", false, true, "Sub.umod"},
		{"*.umod", true, true, "A.UMOD,Sub.umod,b.umod"},
		{"a?c.*", true, false, "abc.txt,axc.txt"},
		{"*", false, true, "Sub.umod,nested"},
		{"*.LOCK", true, false, ".install.lock"},
		{"", true, false, ".install.lock,A.UMOD,ab.txt,abc.txt,axc.txt,b.umod"},
		{"none.*", true, true, ""},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Found;
		Files.FindFiles(Found, *(F(Root / "Mods") + TEXT("/") + FString(Case.Pattern)), Case.bFiles, Case.bDirectories);
		EXPECT_EQ(Names(Found), Case.Expected) << Case.Pattern;
	}

	TArray<FString> ByExtension;
	Files.FindFiles(ByExtension, *F(Root / "Mods"), TEXT(".txt"));
	EXPECT_EQ(Names(ByExtension), "ab.txt,abc.txt,axc.txt");
	// This overload accepts the extension with or without its dot and the folder with or without a
	// trailing slash. It appends, so the new names follow the three already there and only each
	// batch is sorted.
	Files.FindFiles(ByExtension, *F(Root / "Mods" / ""), TEXT("umod"));
	EXPECT_EQ(Names(ByExtension), "ab.txt,abc.txt,axc.txt,A.UMOD,b.umod");
}

TEST_F(FileManager, FindFilesRecursiveGivesFullPaths)
{
	fs::create_directories(Root / "Content" / "Maps");
	WriteAll(Root / "Content" / "A.uasset", "x");
	WriteAll(Root / "Content" / "Maps" / "L.umap", "x");
	WriteAll(Root / "Content" / "Maps" / "B.uasset", "x");
	const std::string Base = Root.string() + "/Content";

	TArray<FString> Found;
	// The first search must drop this entry. The second passes false as its last argument to keep
	// earlier results, and the third clears them again by default.
	Found.Add(TEXT("stale"));
	Files.FindFilesRecursive(Found, *F(Root / "Content"), TEXT("*.uasset"), true, false);
	Files.FindFilesRecursive(Found, *F(Root / "Content"), TEXT("*.umap"), true, false, false);
	EXPECT_EQ(Names(Found), Base + "/A.uasset," + Base + "/Maps/B.uasset," + Base + "/Maps/L.umap");

	Files.FindFilesRecursive(Found, *F(Root / "Content"), TEXT("*"), false, true);
	EXPECT_EQ(Names(Found), Base + "/Maps");

	int32 Visits = 0;
	// The visitor returns false on its second call. The walk must stop there, although four
	// entries exist, and pass the false on to the caller.
	EXPECT_FALSE(Files.IterateDirectoryRecursively(*F(Root / "Content"), [&](const TCHAR*, bool) { return ++Visits < 2; }));
	EXPECT_EQ(Visits, 2);
}

TEST(FileManagerWildcard, MatchesStarAndQuestionMark)
{
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Pattern;
		bool bMatch;
	};
	// A pattern must cover the whole name. For "abcbc" against "a*bc" the star has to take "bc"
	// first, as stopping at the earliest "bc" would leave text over. The last case shows that case
	// is not ignored for the accented letter.
	const FCase Cases[] = {
		{TEXT("a.umod"), TEXT("*.umod"), true},   {TEXT("a.umod.part"), TEXT("*.umod"), false},
		{TEXT("A.UMOD"), TEXT("*.umod"), true},   {TEXT("abc"), TEXT("a*c"), true},
		{TEXT("ac"), TEXT("a*c"), true},          {TEXT("abcbc"), TEXT("a*bc"), true},
		{TEXT("ab"), TEXT("a?"), true},           {TEXT("a"), TEXT("a?"), false},
		{TEXT(""), TEXT("*"), true},              {TEXT("x"), TEXT(""), false},
		{TEXT("\u00c4.txt"), TEXT("\u00e4.txt"), false},
	};
	for (const FCase& Case : Cases)
	{
		// Wide strings cannot be streamed directly, so gtest's printer renders them.
		EXPECT_EQ(FFileManagerGeneric::MatchesWildcard(FString(Case.Name), FString(Case.Pattern)), Case.bMatch)
			<< testing::PrintToString(std::u16string(Case.Name)) << " ~ " << testing::PrintToString(std::u16string(Case.Pattern));
	}
}
