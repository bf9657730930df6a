/*
 * Tests the platform file layer, which takes Windows-style paths, flags and error codes, against
 * real files in a temporary folder. The fixture gives a test its own Root and deletes it
 * afterwards. Files, folders and links are mostly set up through std::filesystem, the layer is
 * then called on the same paths, and its return value, out parameters and the resulting disk
 * contents are compared. Tables of cases cover path spellings, attributes, link checks and moves.
 * The step and write hooks are set through static functions and capture locals, so a test that
 * sets one has to clear it before those locals go.
 */
#include "HAL/PlatformFile.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"
#include "HAL/PlatformProcess.h"
#include "Templates/UniquePtr.h"
#include "Misc/FileHelper.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Helpers/FileTestUtils.h"

namespace fs = std::filesystem;

namespace
{
	using namespace CoreFileTests;

	// The extended-length text that module code hands to the Windows calls.
	FString LongForm(const fs::path& Path)
	{
		// An absolute path keeps its leading slash, so /tmp/x becomes the four-character prefix
		// followed by \tmp\x. That is the same shape as the fourth case of
		// ToSystemPathStripsLongPrefixes, which expects /tmp/x back.
		FString Result = FString(TEXT("\\\\?\\")) + F(Path);
		Result.ReplaceCharInline(TEXT('/'), TEXT('\\'));
		return Result;
	}

	// Gives a test an empty folder of its own. Tests may change permissions, leave links behind or
	// even delete and recreate Root, as long as the path itself stays usable for TearDown.
	class PlatformFile : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// mkdtemp replaces the six X characters in place with a unique suffix, so it needs a
			// writable buffer and not a string literal.
			std::string Template = testing::TempDir() + "PlatformFileXXXXXX";
			Root = fs::path(mkdtemp(Template.data()));
		}
		void TearDown() override
		{
			// Removing entries needs write and search permission on the folder that holds them, so
			// the owner's rights on Root are put back before the recursive delete. Read-only files
			// inside do not stop it, because deleting a file depends on its folder.
			fs::permissions(Root, fs::perms::owner_all, fs::perm_options::add);
			fs::remove_all(Root);
		}

		fs::path Root;
	};
}

TEST_F(PlatformFile, ToSystemPathStripsLongPrefixes)
{
	struct FCase
	{
		const TCHAR* Input;
		// For a relative input this holds just the tail. The comparison puts BaseDir in front of
		// it, which ends in a slash, so no separator is added there.
		const TCHAR* Expected; // after the base folder when relative
		bool bRelative;
	};
	// The long prefix is dropped, and its UNC form, in either case, turns into a leading double
	// slash. The device prefix with a dot is kept and only has its slashes turned. With forward
	// slashes, //?/tmp/x loses all four prefix characters, which leaves tmp/x, a relative path.
	const FCase Cases[] = {
		{TEXT("\\\\?\\C:\\Mods\\x"), TEXT("C:/Mods/x"), false},
		{TEXT("\\\\?\\UNC\\server\\share\\x"), TEXT("//server/share/x"), false},
		{TEXT("\\\\?\\unc\\server\\share"), TEXT("//server/share"), false},
		{TEXT("\\\\?\\\\tmp\\x"), TEXT("/tmp/x"), false},
		{TEXT("\\\\.\\pipe\\name"), TEXT("//./pipe/name"), false},
		{TEXT("//?/tmp/x"), TEXT("tmp/x"), true},
		{TEXT("a\\b/c"), TEXT("a/b/c"), true},
		{TEXT("../x"), TEXT("../x"), true},
	};
	const std::u16string Base = FPlatformProcess::BaseDir();
	for (const FCase& Case : Cases)
	{
		// Dot-dot is not folded here: ../x is expected as the base folder followed by ../x,
		// unchanged.
		EXPECT_EQ(std::u16string(*FPlatformFile::ToSystemPath(FString(Case.Input))), (Case.bRelative ? Base : u"") + Case.Expected)
			<< testing::PrintToString(std::u16string(Case.Input));
	}
}

// A file deep below the saved folder, beyond the classic 260 characters, is written through the
// file layer and moved with the Win32-style move on its long forms.
TEST_F(PlatformFile, LongPathsWriteAndReplace)
{
	// Three names of 100 characters stay below the usual limit of 255 for one name, while together
	// with their separators they push the whole path past 300.
	const fs::path Folder = Root / "Saved" / std::string(100, 'a') / std::string(100, 'b') / std::string(100, 'c');
	const FString Target = F(Folder / "state.json");
	const FString Temp = F(Folder / "state.json.tmp");
	ASSERT_GT(Target.Len(), 300);

	FString Component;
	uint32 Error = 0;
	// Nothing below Root exists yet. Missing components count as free of links, so a caller can
	// check a target before its first save.
	EXPECT_EQ(FPlatformFile::CheckPathComponents(*LongForm(Folder / "state.json"), Component, Error), EPathLinkCheck::LinkFree);
	// The test never creates Folder, so this save passes only if the file layer makes the missing
	// parent folders itself.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"v\":1}"), *Target, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"v\":2}"), *Temp, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	// The same check again, now that every component exists and is really looked at.
	EXPECT_EQ(FPlatformFile::CheckPathComponents(*LongForm(Folder / "state.json"), Component, Error), EPathLinkCheck::LinkFree);

	EXPECT_TRUE(FPlatformFile::MoveFileEx(*LongForm(Folder / "state.json.tmp"), *LongForm(Folder / "state.json"),
		MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, Error));
	EXPECT_EQ(Error, ERROR_SUCCESS);
	EXPECT_EQ(ReadAll(Folder / "state.json"), "{\"v\":2}");
	EXPECT_FALSE(fs::exists(Folder / "state.json.tmp"));
}

// Windows flushes nothing of the source on a write-through rename within a volume; only the move
// itself is made durable. A safe replace therefore flushes its own data first.
TEST_F(PlatformFile, WriteThroughMoveMakesOnlyTheMoveDurable)
{
	std::vector<std::string> Steps;
	// Records each durable step in order as a word and a path, so a whole sequence can be compared
	// at once.
	FPlatformFile::SetDurableStepHook([&Steps](FPlatformFile::EDurableStep Step, const FString& Path) {
		Steps.push_back((Step == FPlatformFile::EDurableStep::Flush ? "flush " : "move ") + Utf8(Path));
	});
	// A failed ASSERT returns from the test early, so the hook is cleared in a destructor.
	// ResetHook is declared after Steps and is destroyed before it, so the hook cannot outlive the
	// vector it refers to.
	struct FResetHook
	{
		~FResetHook() { FPlatformFile::SetDurableStepHook(nullptr); }
	} ResetHook;
	const fs::path Temp = Root / "state.json.tmp";
	const fs::path Target = Root / "state.json";
	uint32 Error = 0;

	WriteAll(Temp, "one");
	ASSERT_TRUE(FPlatformFile::MoveFileEx(*LongForm(Temp), *LongForm(Target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, Error));
	// The move is reported under its source path, followed by a flush of the parent folder, which
	// is what makes the new name durable. There is no flush of the temp file in front of them.
	EXPECT_EQ(Steps, (std::vector<std::string>{"move " + Temp.string(), "flush " + Root.string()})) << "no implicit flush of the source";

	Steps.clear();
	FPhysicalPlatformFile Physical;
	// The second round writes through a handle of the file layer, because the explicit flush has
	// to be requested on the handle.
	TUniquePtr<IFileHandle> Handle(Physical.OpenWrite(*F(Temp)));
	ASSERT_TRUE(Handle);
	ASSERT_TRUE(Handle->Write(reinterpret_cast<const uint8*>("two"), 3));
	ASSERT_TRUE(Handle->Flush(false));
	EXPECT_TRUE(Steps.empty()) << "a flush of the process's buffers only";
	// Only a full flush reaches the disk and is reported. It has to come before the move:
	// otherwise the new name could be durable while the data behind it is not.
	ASSERT_TRUE(Handle->Flush(true));
	// Closes the file before it is renamed. The expected steps below show that closing adds no
	// flush of its own.
	Handle.Reset();
	ASSERT_TRUE(FPlatformFile::MoveFileEx(*LongForm(Temp), *LongForm(Target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, Error));
	EXPECT_EQ(Steps, (std::vector<std::string>{"flush " + Temp.string(), "move " + Temp.string(), "flush " + Root.string()}));

	Steps.clear();
	WriteAll(Temp, "three");
	ASSERT_TRUE(FPlatformFile::MoveFileEx(*F(Temp), *F(Target), MOVEFILE_REPLACE_EXISTING, Error));
	EXPECT_EQ(Steps, std::vector<std::string>{"move " + Temp.string()}) << "without write-through nothing is flushed";
	EXPECT_EQ(ReadAll(Target), "three");
}

// Each Write call of a handle is reported once it is done, with the bytes that call wrote, so a
// test can stop a process between two parts of one file.
TEST_F(PlatformFile, EachCompletedWriteIsReportedWithItsBytes)
{
	std::vector<std::string> Writes;
	// Stores one entry per call, the path and the byte count, so writing "first" to the file gives
	// its path followed by 5.
	FPlatformFile::SetWriteHook([&Writes](const FString& Path, int64 Bytes) { Writes.push_back(Utf8(Path) + " " + std::to_string(Bytes)); });
	struct FResetHook
	{
		// Clears the hook while Writes still exists, also when an ASSERT leaves the test early.
		~FResetHook() { FPlatformFile::SetWriteHook(nullptr); }
	} ResetHook;
	const fs::path File = Root / "parts.bin";
	FPhysicalPlatformFile Physical;
	TUniquePtr<IFileHandle> Handle(Physical.OpenWrite(*F(File)));
	ASSERT_TRUE(Handle);
	ASSERT_TRUE(Handle->Write(reinterpret_cast<const uint8*>("first"), 5));
	EXPECT_EQ(Writes, std::vector<std::string>{File.string() + " 5"}) << "reported before the next part is written";
	ASSERT_TRUE(Handle->Write(reinterpret_cast<const uint8*>("-2"), 2));
	Handle.Reset();
	// Two calls give two entries, 5 and then 2 bytes, not one entry of 7. Closing the handle adds
	// none.
	EXPECT_EQ(Writes, (std::vector<std::string>{File.string() + " 5", File.string() + " 2"}));
	EXPECT_EQ(ReadAll(File), "first-2");
}

TEST_F(PlatformFile, AttributesOfEachKindOfEntry)
{
	fs::create_directory(Root / "dir");
	WriteAll(Root / "file.txt", "xxxxx");
	WriteAll(Root / "readonly.txt", "x");
	// With only the owner's read bit left, the file has no write permission, which the layer
	// reports as the read-only attribute.
	fs::permissions(Root / "readonly.txt", fs::perms::owner_read);
	fs::create_symlink(Root / "file.txt", Root / "link-file");
	fs::create_directory_symlink(Root / "dir", Root / "link-dir");
	fs::create_symlink(Root / "gone", Root / "link-dangling");
	// A link that points to itself: any path that has to pass through it fails with ELOOP.
	fs::create_symlink(Root / "loop", Root / "loop");
	// Paths whose system form is made on the stack, and one too long for it: backslashes, a name
	// of two- to four-byte UTF-8 sequences, and a file more than 1,024 units deep.
	FString BackslashFile = F(Root / "file.txt");
	BackslashFile.ReplaceCharInline(TEXT('/'), TEXT('\\'));
	// The three characters take two, three and four bytes in UTF-8, and the last one takes two
	// units in a TCHAR string. A conversion that counts units as bytes would come out wrong.
	const FString Wide = F(Root) + TEXT("/\u00e9\u4e2d\U0001F600.txt");
	WriteAll(fs::path(TCHAR_TO_UTF8(*Wide)), "xyz");
	fs::path Deep = Root;
	// Five levels of 220 characters plus a separator make 1,105 units before Root and the file
	// name are added, while each single name stays within the limit of 255.
	for (int32 Level = 0; Level < 5; ++Level)
	{
		Deep /= std::string(220, char('a' + Level));
	}
	fs::create_directories(Deep);
	WriteAll(Deep / "deep.txt", "xxxxxxx");

	struct FCase
	{
		const char* Name;
		FString Path;
		uint32 Attributes;
		uint32 Error;
		// The size expected for anything but a regular file, so folders, links and failed lookups
		// can leave it out of their row.
		int64 Size = -1;
	};
	// Links are described themselves and not followed, so the dangling one succeeds. A missing
	// file and a missing folder on the way both give ERROR_FILE_NOT_FOUND, since the system
	// reports ENOENT for both. ERROR_PATH_NOT_FOUND is left for a path that goes through a regular
	// file.
	const FCase Cases[] = {
		{"folder", F(Root / "dir"), FILE_ATTRIBUTE_DIRECTORY, ERROR_SUCCESS},
		{"file", F(Root / "file.txt"), FILE_ATTRIBUTE_NORMAL, ERROR_SUCCESS, 5},
		{"read-only file", F(Root / "readonly.txt"), FILE_ATTRIBUTE_READONLY, ERROR_SUCCESS, 1},
		{"link to a file", F(Root / "link-file"), FILE_ATTRIBUTE_REPARSE_POINT, ERROR_SUCCESS},
		{"link to a folder", F(Root / "link-dir"), FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, ERROR_SUCCESS},
		{"dangling link", F(Root / "link-dangling"), FILE_ATTRIBUTE_REPARSE_POINT, ERROR_SUCCESS},
		{"long form of a file", LongForm(Root / "file.txt"), FILE_ATTRIBUTE_NORMAL, ERROR_SUCCESS, 5},
		{"file by backslashes", BackslashFile, FILE_ATTRIBUTE_NORMAL, ERROR_SUCCESS, 5},
		{"file of a non-ASCII name", Wide, FILE_ATTRIBUTE_NORMAL, ERROR_SUCCESS, 3},
		{"file over 1,024 units deep", F(Deep / "deep.txt"), FILE_ATTRIBUTE_NORMAL, ERROR_SUCCESS, 7},
		{"missing file", F(Root / "missing.txt"), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
		{"missing folder on the way", F(Root / "nodir" / "x"), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
		{"file on the way", F(Root / "file.txt" / "x"), INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
		{"link loop on the way", F(Root / "loop" / "x"), INVALID_FILE_ATTRIBUTES, ERROR_CANT_RESOLVE_FILENAME},
		{"name too long", F(Root / std::string(300, 'n')), INVALID_FILE_ATTRIBUTES, ERROR_FILENAME_EXCED_RANGE},
	};
	for (const FCase& Case : Cases)
	{
		// A value no case expects, so a call that leaves Error untouched fails the comparison, on
		// success as well.
		uint32 Error = 12345;
		EXPECT_EQ(FPlatformFile::GetFileAttributes(*Case.Path, Error), Case.Attributes) << Case.Name;
		EXPECT_EQ(Error, Case.Error) << Case.Name;
		// Both not-found codes count as missing. A link loop or a name that is too long does not,
		// so a caller cannot take those for an absent file.
		EXPECT_EQ(FPlatformFile::IsMissingError(Error), Case.Error == ERROR_FILE_NOT_FOUND || Case.Error == ERROR_PATH_NOT_FOUND) << Case.Name;
		// One read answers the size too: only a regular file has one, a link to a file does not.
		int64 Size = 12345;
		Error = 12345;
		EXPECT_EQ(FPlatformFile::GetFileAttributesAndSize(*Case.Path, Size, Error), Case.Attributes) << Case.Name;
		EXPECT_EQ(Error, Case.Error) << Case.Name;
		EXPECT_EQ(Size, Case.Size) << Case.Name;
	}
}

TEST_F(PlatformFile, CheckPathComponentsRefusesLinks)
{
	fs::create_directories(Root / "real" / "sub");
	fs::create_directory_symlink(Root / "real", Root / "link");
	WriteAll(Root / "real" / "target.txt", "x");
	fs::create_symlink(Root / "real" / "target.txt", Root / "real" / "file-link.txt");
	fs::create_symlink(Root / "loop", Root / "loop");
	// Never created: two names of 120 characters take the path over 260, and the check still has
	// to answer for it.
	const fs::path Deep = Root / "real" / std::string(120, 'd') / std::string(120, 'e') / "new.json";

	struct FCase
	{
		const char* Name;
		FString Path;
		EPathLinkCheck Expected;
		FString Component;
		uint32 Error;
	};
	// A link is reported by its own path in plain form, even when the input was in long form or
	// the rest of the path is missing. Dot-dot is folded in the text first, so link/../real/x is
	// checked as real/x. For loop/x the full path is what fails, so the expected answer is an
	// error on loop/x and not a link at loop.
	const FCase Cases[] = {
		{"existing plain file", F(Root / "real" / "target.txt"), EPathLinkCheck::LinkFree, FString(), ERROR_SUCCESS},
		{"file not written yet", F(Root / "real" / "new" / "x.json"), EPathLinkCheck::LinkFree, FString(), ERROR_SUCCESS},
		{"path over 260 characters", F(Deep), EPathLinkCheck::LinkFree, FString(), ERROR_SUCCESS},
		{"folder link mid-path", F(Root / "link" / "sub" / "x.json"), EPathLinkCheck::ReparsePoint, F(Root / "link"), ERROR_SUCCESS},
		{"missing file behind a link", F(Root / "link" / "none" / "x.json"), EPathLinkCheck::ReparsePoint, F(Root / "link"), ERROR_SUCCESS},
		{"long form behind a link", LongForm(Root / "link" / "sub"), EPathLinkCheck::ReparsePoint, F(Root / "link"), ERROR_SUCCESS},
		{"the file is a link", F(Root / "real" / "file-link.txt"), EPathLinkCheck::ReparsePoint, F(Root / "real" / "file-link.txt"), ERROR_SUCCESS},
		{"dot-dot back out of a link", F(Root / "link" / ".." / "real" / "x"), EPathLinkCheck::LinkFree, FString(), ERROR_SUCCESS},
		{"unreadable component", F(Root / "loop" / "x"), EPathLinkCheck::Error, F(Root / "loop" / "x"), ERROR_CANT_RESOLVE_FILENAME},
	};
	ASSERT_GT(F(Deep).Len(), 260);
	for (const FCase& Case : Cases)
	{
		FString Component;
		uint32 Error = 12345;
		EXPECT_EQ(FPlatformFile::CheckPathComponents(*Case.Path, Component, Error), Case.Expected) << Case.Name;
		// Component has to be empty for a path without links, so a value left from elsewhere would
		// show up here.
		EXPECT_EQ(std::u16string(*Component), std::u16string(*Case.Component)) << Case.Name;
		EXPECT_EQ(Error, Case.Error) << Case.Name;
	}
}

TEST_F(PlatformFile, MoveFileExOutcomes)
{
	struct FCase
	{
		const char* Name;
		const char* Target; // below Root
		uint32 Flags;
		uint32 Error;
	};
	// An existing target without the replace flag gives ERROR_ALREADY_EXISTS, not the
	// ERROR_FILE_EXISTS that EEXIST maps to in the errno table. A read-only target is refused as
	// on Windows, although a plain POSIX rename would replace it, because rename looks at the
	// folder's permissions and not the file's.
	const FCase Cases[] = {
		{"replace an existing file", "existing.txt", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, ERROR_SUCCESS},
		{"new name", "fresh.txt", MOVEFILE_WRITE_THROUGH, ERROR_SUCCESS},
		{"existing file without replace", "existing.txt", MOVEFILE_WRITE_THROUGH, ERROR_ALREADY_EXISTS},
		{"read-only target", "readonly.txt", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
		{"folder target", "folder", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
		{"parent is a file", "existing.txt/child.txt", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, ERROR_PATH_NOT_FOUND},
		{"parent missing", "nodir/child.txt", MOVEFILE_REPLACE_EXISTING, ERROR_FILE_NOT_FOUND},
	};
	for (const FCase& Case : Cases)
	{
		// Builds everything anew for each case, since a successful move uses up source.tmp and may
		// replace a target. Root is deleted too and comes back as a parent of folder.
		fs::remove_all(Root);
		fs::create_directories(Root / "folder");
		WriteAll(Root / "existing.txt", "old");
		WriteAll(Root / "readonly.txt", "old");
		fs::permissions(Root / "readonly.txt", fs::perms::owner_read);
		WriteAll(Root / "source.tmp", "new");

		const fs::path Target = Root / Case.Target;
		// Has to be read before the move. It is false for the folder target and for children of a
		// file or a missing folder, which have no old content to compare.
		const bool bTargetExisted = fs::is_regular_file(Target);
		uint32 Error = 12345;
		const bool bMoved = FPlatformFile::MoveFileEx(*LongForm(Root / "source.tmp"), *LongForm(Target), Case.Flags, Error);
		EXPECT_EQ(bMoved, Case.Error == ERROR_SUCCESS) << Case.Name;
		EXPECT_EQ(Error, Case.Error) << Case.Name;
		// The thread's last error has to agree with the out parameter, including ERROR_SUCCESS
		// after a move that worked.
		EXPECT_EQ(FPlatformFile::GetLastError(), Case.Error) << Case.Name;
		if (bMoved)
		{
			EXPECT_EQ(ReadAll(Target), "new") << Case.Name;
			EXPECT_FALSE(fs::exists(Root / "source.tmp")) << Case.Name;
		}
		else
		{
			// A refused move has to leave both sides as they were, so a caller can retry or clean
			// up the source.
			EXPECT_EQ(ReadAll(Root / "source.tmp"), "new") << Case.Name;
			if (bTargetExisted)
			{
				EXPECT_EQ(ReadAll(Target), "old") << Case.Name;
			}
		}
	}

	uint32 Error = 0;
	EXPECT_FALSE(FPlatformFile::MoveFileEx(*F(Root / "no-source"), *F(Root / "x"), MOVEFILE_REPLACE_EXISTING, Error));
	EXPECT_EQ(Error, ERROR_FILE_NOT_FOUND);
}

// Readers racing a writer that replaces the target again and again see the old or the new bytes,
// whole, every time.
TEST_F(PlatformFile, WriteThroughReplaceNeverShowsAPartialFile)
{
	// The two contents differ in length and in letter, so a cut-off read or a mix of both equals
	// neither.
	const std::string A(256 * 1024, 'a');
	const std::string B(128 * 1024, 'b');
	const fs::path Target = Root / "state.json";
	WriteAll(Target, A);

	std::atomic<bool> bDone{false};
	std::atomic<int> Torn{0};
	std::atomic<int> Reads{0};
	std::thread Reader([&] {
		while (!bDone.load())
		{
			const std::string Seen = ReadAll(Target);
			if (Seen != A && Seen != B)
			{
				++Torn;
			}
			++Reads;
		}
	});

	int Failures = 0;
	// Even rounds install B and odd rounds A. Round 99 is the last, which is why the target is
	// expected to end as A.
	for (int Round = 0; Round < 100; ++Round)
	{
		const fs::path Temp = Root / ("state.json." + std::to_string(Round) + ".tmp");
		WriteAll(Temp, (Round % 2) ? A : B);
		uint32 Error = 0;
		if (!FPlatformFile::MoveFileEx(*F(Temp), *F(Target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, Error))
		{
			// Counted and checked after the join. An ASSERT here would return while Reader is
			// still joinable, and destroying such a thread ends the process.
			++Failures;
		}
	}
	bDone = true;
	Reader.join();

	EXPECT_EQ(Failures, 0);
	// With no read at all, a Torn count of zero would prove nothing.
	EXPECT_GT(Reads.load(), 0);
	EXPECT_EQ(Torn.load(), 0);
	EXPECT_EQ(ReadAll(Target), A);
	// Only the target may remain in Root: each temp file was consumed by its move.
	EXPECT_EQ(std::distance(fs::directory_iterator(Root), fs::directory_iterator()), 1);
}
