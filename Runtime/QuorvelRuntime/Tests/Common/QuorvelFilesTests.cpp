/*
 * Pins down which names, versions, digests and paths the runtime accepts, and how it converts,
 * writes and compares UTF-8 text. The simple yes-or-no checks run through ExpectPredicate, which
 * applies one function to a table of texts and expected answers, mostly in pairs just inside and
 * just outside a limit. The path and file tests work in a temporary folder with real files and
 * links, because their answers depend on what exists on disk.
 */
#include "QuorvelFiles.h"
#include "Common/QuorvelUtf8.h"
#include "QuorvelTestSupport.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <string>

#include <filesystem>

namespace
{
	struct FPredicateCase
	{
		FString Text;
		bool bExpected;
	};

	// The failure message shows the call with its text, so a failing row can be found without a
	// name of its own.
	void ExpectPredicate(bool (*Predicate)(const FString&), const char* Name, const TArray<FPredicateCase>& Cases)
	{
		for (const FPredicateCase& Case : Cases)
		{
			EXPECT_EQ(Predicate(Case.Text), Case.bExpected) << Name << "(\"" << ToDisplay(Case.Text) << "\")";
		}
	}
}

TEST(QuorvelFiles, IsIdAcceptsModIdentifiers)
{
	// The length limit is 64: "a" plus 63 letters passes, plus 64 fails. Only the part before the
	// first dot is compared with the device names, so "con.author.mod" fails while "x.con" passes,
	// and "nul-x" passes because its first part is the whole text. Only the digits 1 to 9 make a
	// device of "com" and "lpt", which is why "com0" and "com10" pass.
	ExpectPredicate(&QuorvelFiles::IsId, "IsId", {
		{TEXT("org.author.hello"), true},
		{TEXT("a"), true},
		{TEXT("mod.0123456789abcdef0123456789abcdef"), true},
		{TEXT("a-b_c.d9"), true},
		{FString(TEXT("a")) + FString::ChrN(63, TEXT('b')), true},
		{FString(TEXT("a")) + FString::ChrN(64, TEXT('b')), false},
		{TEXT(""), false},
		{TEXT("../bad"), false},
		{TEXT("a..b"), false},
		{TEXT("a."), false},
		{TEXT("Abc"), false},
		{TEXT("aBc"), false},
		{TEXT("1abc"), false},
		{TEXT("-abc"), false},
		{TEXT("_abc"), false},
		{TEXT("a b"), false},
		{TEXT("a/b"), false},
		{TEXT("a\\b"), false},
		{TEXT("a:b"), false},
		{TEXT("caf\u00e9"), false},
		// Windows device names as the first part, whatever follows.
		{TEXT("con"), false},
		{TEXT("con.author.mod"), false},
		{TEXT("prn.x"), false},
		{TEXT("aux"), false},
		{TEXT("nul.x"), false},
		{TEXT("com1"), false},
		{TEXT("com9.x"), false},
		{TEXT("lpt1"), false},
		{TEXT("lpt9.x"), false},
		{TEXT("com0"), true},
		{TEXT("lpt0.x"), true},
		{TEXT("com10"), true},
		{TEXT("com"), true},
		{TEXT("conx"), true},
		{TEXT("console.x"), true},
		{TEXT("x.con"), true},
		{TEXT("nul-x"), true},
	});
}

TEST(QuorvelFiles, IsPluginNameAcceptsModNamespaces)
{
	// The prefix matches in either case but needs at least one character after it. The whole name
	// may have 64 characters: 3 for the prefix plus 61 passes, plus 62 fails. Hyphens and dots,
	// which an id may hold, are refused here.
	ExpectPredicate(&QuorvelFiles::IsPluginName, "IsPluginName", {
		{TEXT("QV_Hello"), true},
		{TEXT("qv_hello"), true},
		{TEXT("QV_0123456789abcdef0123456789abcdef"), true},
		{TEXT("QV_a"), true},
		{TEXT("QV_"), false},
		{TEXT("Engine"), false},
		{TEXT("XQV_a"), false},
		{FString(TEXT("QV_")) + FString::ChrN(61, TEXT('a')), true},
		{FString(TEXT("QV_")) + FString::ChrN(62, TEXT('a')), false},
		{TEXT("QV_a-b"), false},
		{TEXT("QV_a.b"), false},
		{TEXT("QV_\u00e9"), false},
	});
}

TEST(QuorvelFiles, IsModuleNameAcceptsEngineModuleNames)
{
	// The first character must be a letter, and 128 characters is the longest name. A file name
	// such as "Core.dll" fails on its dot.
	ExpectPredicate(&QuorvelFiles::IsModuleName, "IsModuleName", {
		{TEXT("Core"), true},
		{TEXT("a"), true},
		{TEXT("Quorvel_Runtime2"), true},
		{FString::ChrN(128, TEXT('a')), true},
		{FString::ChrN(129, TEXT('a')), false},
		{TEXT(""), false},
		{TEXT("2Core"), false},
		{TEXT("_Core"), false},
		{TEXT("Core-Extra"), false},
		{TEXT("Core.dll"), false},
	});
}

TEST(QuorvelFiles, IsVersionAcceptsExactVersions)
{
	// Exactly three numbers of at most nine digits each, so 999999999 passes and 1000000000 does
	// not. A zero may stand alone but not lead another digit. The last row ends in an Arabic-Indic
	// digit one: a check that asks Unicode what a digit is would wrongly accept it.
	ExpectPredicate(&QuorvelFiles::IsVersion, "IsVersion", {
		{TEXT("1.2.3"), true},
		{TEXT("0.0.0"), true},
		{TEXT("10.20.30"), true},
		{TEXT("999999999.999999999.999999999"), true},
		{TEXT("1000000000.0.0"), false},
		{TEXT(">=1.0"), false},
		{TEXT("01.0.0"), false},
		{TEXT("1.00.0"), false},
		{TEXT("1.0"), false},
		{TEXT("1.0.0.0"), false},
		{TEXT("1..0"), false},
		{TEXT("1.0."), false},
		{TEXT(".1.0"), false},
		{TEXT(""), false},
		{TEXT("1.0.0 "), false},
		{TEXT("1.0.x"), false},
		{TEXT("-1.0.0"), false},
		{TEXT("1.0.\u0661"), false},
	});
}

TEST(QuorvelFiles, IsGameVersionTextAcceptsListedGameVersions)
{
	// Looser than IsVersion: letters, hyphens and underscores may follow, but the first character
	// must be a letter or digit. The limit is 64 characters.
	ExpectPredicate(&IsGameVersionText, "IsGameVersionText", {
		{TEXT("1.0"), true},
		{TEXT("Release-5.0_hotfix.2"), true},
		{TEXT("v"), true},
		{FString::ChrN(64, TEXT('a')), true},
		{FString::ChrN(65, TEXT('a')), false},
		{TEXT(""), false},
		{TEXT("-1.0"), false},
		{TEXT(".1"), false},
		{TEXT("_1"), false},
		{TEXT("1 0"), false},
		{TEXT("1+0"), false},
	});
}

TEST(QuorvelFiles, IsSha256HexAcceptsLowerCaseDigests)
{
	const FString Digest = TEXT("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
	// Rows built from Left(63) plus one character keep the right length of 64, so only that last
	// character can make them fail. The slash and colon stand just before "0" and just after "9",
	// and the backtick just before "a". Both 0x0661 and 0x0161 have 0x61, the code of "a", as
	// their low byte, so a check that cuts units to eight bits would let them through.
	ExpectPredicate(&IsSha256Hex, "IsSha256Hex", {
		{Digest, true},
		{Digest.ToUpper(), false},
		{Digest.Left(63), false},
		{Digest + TEXT("0"), false},
		{Digest.Left(63) + TEXT("g"), false},
		{TEXT(""), false},
		// The units next to the digit and letter ranges, and a digit outside ASCII.
		{Digest.Left(63) + TEXT("/"), false},
		{Digest.Left(63) + TEXT(":"), false},
		{Digest.Left(63) + TEXT("`"), false},
		{Digest.Left(63) + FString::ChrN(1, TCHAR(0x0661)), false},
		{Digest.Left(63) + FString::ChrN(1, TCHAR(0x0161)), false},
	});
}

TEST(QuorvelFiles, IsSafeRelativePathAcceptsInnerPaths)
{
	// Dots count only when they make up a whole component: "a/b..c" and "a/.b/c.d" pass, "a/.."
	// and "a/./b" do not. A colon is refused anywhere, which covers drive letters with and without
	// a slash. The limit is 240 characters.
	ExpectPredicate(&QuorvelFiles::IsSafeRelativePath, "IsSafeRelativePath", {
		{TEXT("a"), true},
		{TEXT("Content/Maps/Level.umap"), true},
		{TEXT("a/.b/c.d"), true},
		{TEXT("a/b..c"), true},
		{FString::ChrN(240, TEXT('a')), true},
		{FString::ChrN(241, TEXT('a')), false},
		{TEXT(""), false},
		{TEXT("/abs"), false},
		{TEXT("C:/x"), false},
		{TEXT("C:x"), false},
		{TEXT("a\\b"), false},
		{TEXT("a:b"), false},
		{TEXT("a//b"), false},
		{TEXT("a/"), false},
		{TEXT("./a"), false},
		{TEXT("a/./b"), false},
		{TEXT("../a"), false},
		{TEXT("a/.."), false},
		// Every file call ends a path at a zero character, so none may hold one.
		{FString(TEXT("..")) + TCHAR(0) + TEXT("x"), false},
		{FString(TEXT("a/..")) + TCHAR(0), false},
		{FString(TEXT("a")) + TCHAR(0) + TEXT("b"), false},
	});
}

TEST(QuorvelFiles, IsEngineNameAcceptsWhatCanBecomeAName)
{
	// The longest accepted name has 1023 characters; a zero character is refused even when the
	// part before it would pass.
	ExpectPredicate(&QuorvelFiles::IsEngineName, "IsEngineName", {
		{TEXT("Health"), true},
		{TEXT("Slot_3"), true},
		{FString::ChrN(1023, TEXT('n')), true},
		{FString::ChrN(1024, TEXT('n')), false},
		{TEXT(""), false},
		{FString(TEXT("Health")) + TCHAR(0) + TEXT("x"), false},
	});
}

// A text that passes decodes back from its UTF-8 form unit for unit; text loaders would change the others.
TEST(QuorvelFiles, Utf8RoundTripsOnlyForWellFormedTextWithoutZeroOrLeadingMark)
{
	// Builds text from single UTF-16 units, since half of a surrogate pair cannot be written as a
	// character in a string literal.
	const auto Units = [](std::initializer_list<TCHAR> List) {
		FString Text;
		for (const TCHAR Unit : List)
		{
			Text.AppendChar(Unit);
		}
		return Text;
	};
	// The mark 0xFEFF is refused only at the front. In the long rows the bad unit's index decides
	// what is tested: after 16 letters it is the first unit of the third group of eight, after 23
	// the last unit of that group, after 20 in its middle, and after 31 the last unit of the
	// fourth group and of the text. The row with 17 letters holds a complete pair and must pass.
	const TArray<FPredicateCase> Cases = {
		{TEXT("{\"payload\": \"QUJD\"}"), true},
		{TEXT(""), true},
		{TEXT("caf\u00e9 \U0001F600 end"), true},
		{Units({TEXT('a'), 0xFEFF}), true},
		{Units({0xFEFF, TEXT('{'), TEXT('}')}), false},
		{Units({TEXT('a'), 0xD83D}), false},
		{Units({0xD83D, TEXT('x')}), false},
		{Units({0xDE00, TEXT('x')}), false},
		{Units({TEXT('a'), 0, TEXT('b')}), false},
		// Long runs are tested eight units at a time: a bad unit in a later run, on a run's edge.
		{FString::ChrN(100, TEXT('Q')), true},
		{FString::ChrN(17, TEXT('a')) + Units({0xD83D, 0xDE00}) + FString::ChrN(9, TEXT('a')), true},
		{FString::ChrN(16, TEXT('a')) + Units({0}) + FString::ChrN(8, TEXT('a')), false},
		{FString::ChrN(23, TEXT('a')) + Units({0xDE00}) + FString::ChrN(8, TEXT('a')), false},
		{FString::ChrN(20, TEXT('a')) + Units({0xD83D}) + FString::ChrN(5, TEXT('a')), false},
		{FString::ChrN(31, TEXT('a')) + Units({0xDBFF}), false},
	};
	ExpectPredicate(&QuorvelUtf8::RoundTrips, "RoundTrips", Cases);
	// A leading mark is kept by the encoder, so that text still encodes exactly.
	ExpectPredicate(&QuorvelUtf8::EncodesExactly, "EncodesExactly", {
		{Units({0xFEFF, TEXT('{'), TEXT('}')}), true},
		{TEXT("caf\u00e9 \U0001F600 end"), true},
		{Units({TEXT('x'), 0xD800}), false},
		{Units({TEXT('x'), 0xFFFD}), true},
		{Units({TEXT('s'), 0, TEXT('a')}), false},
		{FString::ChrN(23, TEXT('a')) + Units({0xDE00}) + FString::ChrN(8, TEXT('a')), false},
	});
	for (const FPredicateCase& Case : Cases)
	{
		if (Case.bExpected)
		{
			// Proves the promise behind each accepted row by converting it to UTF-8 and back. The
			// explicit length keeps the conversion from depending on a terminating zero.
			const FTCHARToUTF8 Utf8(*Case.Text, Case.Text.Len());
			FString Decoded;
			EXPECT_TRUE(QuorvelUtf8::DecodeStrict(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length(), Decoded)) << ToDisplay(Case.Text);
			EXPECT_TRUE(Decoded.Equals(Case.Text, ESearchCase::CaseSensitive)) << ToDisplay(Case.Text);
		}
	}
}

// Long ASCII runs are decoded in blocks: a multi-byte character or a bad byte anywhere in or after
// a block must still be decoded or refused as on its own.
TEST(QuorvelFiles, Utf8DecodingIsTheSameAtEveryPlaceOfAnAsciiRun)
{
	constexpr int32 Length = 40;
	// The bound is inclusive: At runs from 0, with the sequence before all 40 letters, to 40, with
	// it after them. That covers each offset within a block as well as the leftover bytes at the
	// end.
	for (int32 At = 0; At <= Length; ++At)
	{
		const std::string Before(At, 'a');
		const std::string After(Length - At, 'b');
		// A null Decoded means the bytes must be refused. The lone "\xC3" is followed by a letter
		// at most places and by the end of the input when At is 40, so both ways of cutting a
		// sequence short are met.
		const struct
		{
			std::string Bytes;
			const TCHAR* Decoded;
		} Cases[] = {
			{Before + "\xC3\xA9" + After, TEXT("\u00e9")},
			{Before + "\xE2\x82\xAC" + After, TEXT("\u20ac")},
			{Before + "\xF0\x9F\x98\x80" + After, TEXT("\U0001F600")},
			{Before + "\xFF" + After, nullptr},
			{Before + "\x80" + After, nullptr},
			{Before + "\xC0\xAF" + After, nullptr},
			{Before + "\xC3" + After, nullptr},
		};
		for (const auto& Case : Cases)
		{
			FString Decoded;
			const bool bDecoded = QuorvelUtf8::DecodeStrict(reinterpret_cast<const uint8*>(Case.Bytes.data()), static_cast<int32>(Case.Bytes.size()), Decoded);
			EXPECT_EQ(bDecoded, Case.Decoded != nullptr) << "at " << At;
			// The second test matters when the decoder wrongly accepts bad bytes: the mismatch is
			// already reported, and there is no expected text to build.
			if (bDecoded && Case.Decoded != nullptr)
			{
				const FString Expected = FString(UTF8_TO_TCHAR(Before.c_str())) + Case.Decoded + UTF8_TO_TCHAR(After.c_str());
				EXPECT_TRUE(Decoded.Equals(Expected, ESearchCase::CaseSensitive)) << "at " << At;
			}
		}
	}
}

TEST(QuorvelFiles, ToLongPathGivesExtendedLengthForm)
{
	// Resolving "x" and chopping it off again leaves the current folder with its trailing
	// separator, which the relative row needs as its start.
	const FString Base = FPaths::ConvertRelativePathToFull(TEXT("x")).LeftChop(1).Replace(TEXT("/"), TEXT("\\"), ESearchCase::CaseSensitive);
	struct FCase
	{
		FString Path;
		FString Expected;
	};
	// Dot parts are resolved before the prefix is added, because Windows does not interpret them
	// behind it. A bare drive gains its root backslash, a share gets the UNC form, and a path that
	// already has the prefix stays as it is. Climbing above the root gives an empty result.
	const FCase Cases[] = {
		{TEXT("C:"), TEXT("\\\\?\\C:\\")},
		{TEXT("C:/"), TEXT("\\\\?\\C:\\")},
		{TEXT("C:\\Games\\Mods\\a.umod"), TEXT("\\\\?\\C:\\Games\\Mods\\a.umod")},
		{TEXT("C:/Games/./Saved/../Mods"), TEXT("\\\\?\\C:\\Games\\Mods")},
		{TEXT("C:/.."), TEXT("")},
		{TEXT("//server/share/test.txt"), TEXT("\\\\?\\UNC\\server\\share\\test.txt")},
		{TEXT("\\\\server\\share\\test.txt"), TEXT("\\\\?\\UNC\\server\\share\\test.txt")},
		{TEXT("\\\\?\\C:\\x"), TEXT("\\\\?\\C:\\x")},
		{TEXT("/tmp/a/b"), TEXT("\\\\?\\\\tmp\\a\\b")},
		{TEXT("rel/file.txt"), FString(TEXT("\\\\?\\")) + Base + TEXT("rel\\file.txt")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelFiles::ToLongPath(Case.Path), Case.Expected) << ToDisplay(Case.Path);
	}
}

TEST(QuorvelFiles, ModsFolderIsAlwaysTheGamesOwn)
{
	const FString Expected = TEXT("/games/Demo/Mods");
	struct FCase
	{
		const TCHAR* SavedDirectory;
		bool bEditor;
		const TCHAR* Legacy;
	};
	// The rows vary the saved folder, the editor flag and the legacy setting, even to a folder
	// outside the game; none of them may move the result.
	const FCase Cases[] = {
		{TEXT("/games/Demo/Saved"), false, TEXT("")},
		{TEXT("/elsewhere/Saved"), true, TEXT("")},
		{TEXT("/games/Demo/Saved"), false, TEXT("Quorvel/Mods")},
		{TEXT("/games/Demo/Saved"), true, TEXT("../Outside")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelFiles::ResolveModsDirectory(TEXT("/games/Demo/"), Case.SavedDirectory, Case.bEditor, Case.Legacy), Expected)
			<< ToDisplay(Case.SavedDirectory) << " editor=" << Case.bEditor << " legacy=" << ToDisplay(Case.Legacy);
	}
	// The project folder itself is normalised: "Binaries/.." cancels out and leaves "/games/Demo".
	EXPECT_EQ(QuorvelFiles::ResolveModsDirectory(TEXT("/games/Demo/Binaries/.."), TEXT(""), false, TEXT("")), Expected);
}

TEST(QuorvelFiles, LinkFreePathRefusesLinksAndPrefixes)
{
	FScopedTempDir Temp;
	const FString Real = Temp / TEXT("real");
	const FString Junction = Temp / TEXT("junction");
	std::filesystem::create_directory(ToUtf8(Real));
	WriteBytes(Real / TEXT("file.txt"), {'x'});
	// The directory link stands beside its target, so the same file can be reached both directly
	// and through the link.
	std::filesystem::create_directory_symlink(ToUtf8(Real), ToUtf8(Junction));
	std::filesystem::create_symlink(ToUtf8(Real / TEXT("file.txt")), ToUtf8(Real / TEXT("link.txt")));
	const FString Long = QuorvelFiles::ToLongPath(Real / TEXT("new.txt"));

	struct FCase
	{
		const char* Name;
		FString Path;
		bool bExpected;
	};
	// Missing components are fine as long as no existing one on the way is a link. Dot-dot is
	// collapsed first: "junction/../real/file.txt" becomes "real/file.txt", in which the link no
	// longer appears, so it passes. Prefixed paths are refused even when the plain form of the
	// same path passes. The 300-character component is longer than common file systems allow, and
	// a failed lookup must count as a refusal, not as a file that does not exist yet.
	const FCase Cases[] = {
		{"existing file", Real / TEXT("file.txt"), true},
		{"file that does not exist yet", Real / TEXT("new.txt"), true},
		{"below folders that do not exist yet", Real / TEXT("a/b/c/new.txt"), true},
		{"with a dot-dot that stays inside", Real / TEXT("a/../file.txt"), true},
		{"the link itself", Junction, false},
		{"existing file behind a link", Junction / TEXT("file.txt"), false},
		{"new file behind a link", Junction / TEXT("new.txt"), false},
		{"deep new path behind a link", Junction / TEXT("x/y/z.txt"), false},
		{"file link", Real / TEXT("link.txt"), false},
		{"dot-dot that climbs back through a link", Junction / TEXT("../real/file.txt"), true},
		{"extended-length prefix", Long, false},
		{"extended-length prefix behind a link", QuorvelFiles::ToLongPath(Junction / TEXT("new.txt")), false},
		{"device prefix", TEXT("\\\\.\\C:\\x"), false},
		{"device prefix with slashes", TEXT("//./C:/x"), false},
		{"lower-case extended prefix with slashes", TEXT("//?/c:/x"), false},
		{"component the file system cannot read", Real / FString::ChrN(300, TEXT('n')) / TEXT("x.txt"), false},
		{"climbing above the root", TEXT("/.."), false},
		{"share without its name", TEXT("//server"), false},
		{"share path", TEXT("//server/share/x.txt"), true},
		{"zero character before a climb", Real / FString(TEXT("x")) + TCHAR(0) + TEXT("/../../y.txt"), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelFiles::IsLinkFreePath(Case.Path), Case.bExpected) << Case.Name << ": " << ToDisplay(Case.Path);
		// Both functions must agree on each row, so a change to one that leaves out the other
		// shows here.
		EXPECT_EQ(QuorvelFiles::IsRegularPath(Case.Path), Case.bExpected) << Case.Name << ": " << ToDisplay(Case.Path);
	}
}

// A path far beyond the classic 260 characters works before and after the file exists, through the
// engine's file layer and a replacing move on the extended-length forms.
TEST(QuorvelFiles, LongPathsBelowSavedFolderWork)
{
	FScopedTempDir Temp;
	FString Folder = Temp / TEXT("Saved");
	for (int32 Level = 0; Level < 6; ++Level)
	{
		// Six levels of 50 characters make the path long while each single component stays within
		// the usual 255-character limit.
		Folder /= FString::ChrN(50, TCHAR(TEXT('a') + Level));
	}
	const FString Path = Folder / TEXT("settings.json");
	const FString Moved = Folder / TEXT("moved.json");
	ASSERT_GT(Path.Len(), 300);

	EXPECT_TRUE(QuorvelFiles::IsRegularPath(Path));
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*Folder, true));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{}"), *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	EXPECT_TRUE(QuorvelFiles::IsRegularPath(Path));

	// The target exists beforehand, so the move succeeds only if it really replaces; the old
	// content must then be gone.
	WriteBytes(Moved, {'o', 'l', 'd'});
	uint32 Error = 0;
	ASSERT_TRUE(FPlatformFile::MoveFileEx(*QuorvelFiles::ToLongPath(Path), *QuorvelFiles::ToLongPath(Moved), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, Error)) << Error;
	EXPECT_EQ(ReadBytes(Moved), (std::vector<uint8>{'{', '}'}));
	EXPECT_FALSE(IFileManager::Get().FileExists(*Path));
	EXPECT_TRUE(QuorvelFiles::IsRegularPath(Moved));
}

TEST(QuorvelFiles, Utf8IsWrittenAndComparedInBlocksThatJoinIntoTheWholeText)
{
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("record.json");
	// A surrogate pair straddles the first block boundary (65,536 units); non-ASCII text follows.
	const FString Text = FString::ChrN(65535, TEXT('a')) + TEXT("\U0001F600\u00e9") + FString::ChrN(70000, TEXT('b')) + TEXT("\u4e2d");
	ASSERT_TRUE(QuorvelUtf8::RoundTrips(Text));
	ASSERT_TRUE(QuorvelFiles::WriteUtf8Flushed(Path, Text));
	// Encoding the whole text in one call gives the reference: 65535 + 4 + 2 + 70000 + 3 = 135544
	// bytes. A writer that split the surrogate pair between two blocks would produce different
	// bytes around offset 65535.
	const FTCHARToUTF8 Whole(*Text, Text.Len());
	const std::vector<uint8> Expected(reinterpret_cast<const uint8*>(Whole.Get()), reinterpret_cast<const uint8*>(Whole.Get()) + Whole.Length());
	ASSERT_EQ(ReadBytes(Path), Expected);
	EXPECT_TRUE(QuorvelFiles::HoldsUtf8(Path, Text));

	struct FDamage
	{
		const char* Name;
		void (*Change)(std::vector<uint8>&);
	};
	// Each change defeats a different shortcut. The changed case catches a comparison that ignores
	// case, offset 70000 lies among the "b" letters past the first block, and the last byte
	// catches a comparison that stops early. The added and removed bytes catch one that checks
	// only the common length.
	const FDamage Damages[] = {
		{"first byte in another case", [](std::vector<uint8>& Bytes) { Bytes.front() = 'A'; }},
		{"last byte changed", [](std::vector<uint8>& Bytes) { Bytes.back() ^= 1; }},
		{"byte of the second block changed", [](std::vector<uint8>& Bytes) { Bytes[70000] = 'c'; }},
		{"one byte more", [](std::vector<uint8>& Bytes) { Bytes.push_back('b'); }},
		{"one byte less", [](std::vector<uint8>& Bytes) { Bytes.pop_back(); }},
	};
	for (const FDamage& Damage : Damages)
	{
		// Each change starts from a fresh copy, so damages do not add up or cancel out.
		std::vector<uint8> Bytes = Expected;
		Damage.Change(Bytes);
		WriteBytes(Path, Bytes);
		EXPECT_FALSE(QuorvelFiles::HoldsUtf8(Path, Text)) << Damage.Name;
	}
	EXPECT_FALSE(QuorvelFiles::HoldsUtf8(Temp / TEXT("missing.json"), Text));
	// Writing empty text over the longer file must cut it to nothing, and an empty file then
	// matches only empty text.
	ASSERT_TRUE(QuorvelFiles::WriteUtf8Flushed(Path, FString()));
	EXPECT_TRUE(ReadBytes(Path).empty());
	EXPECT_TRUE(QuorvelFiles::HoldsUtf8(Path, FString()));
	EXPECT_FALSE(QuorvelFiles::HoldsUtf8(Path, TEXT("x")));
}
