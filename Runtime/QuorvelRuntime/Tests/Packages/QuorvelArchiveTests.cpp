/*
 * Exercises reading, checking and extracting mod archives, with a final test for raw deflate
 * output. Most tests build a ZIP image in memory, sometimes change a few bytes at offsets the
 * builder recorded, write it to the fixture's temporary folder and inspect it under the source or
 * runtime layout. The entries an inspection returns are then handed to the verify and extract
 * calls, so inspection has to come first and the file has to stay the one it was run on. Refusals
 * are compared with the exact message, which pins down which rule fired and so the order of the
 * checks.
 */
#include "QuorvelArchive.h"

#include "QuorvelArchiveDeflate.h"

#include "QuorvelFiles.h"
#include "QuorvelPackageBuilder.h"
#include "QuorvelTestSupport.h"

#include "Common/QuorvelDigestPipe.h"

#include "HAL/FileManager.h"
#include "HAL/RunnableThread.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
	namespace Msg = QuorvelArchiveMessages;

	// Payload limit for tests that are not about the limit. At 64 MiB it lies well above the
	// largest entry they build, so a refusal there comes from some other rule.
	constexpr int64 DefaultLimit = 64 * 1024 * 1024;
	constexpr uint64 MiB = 1024 * 1024;
	constexpr EQuorvelArchiveLayout SourceLayout = EQuorvelArchiveLayout::Source;
	constexpr EQuorvelArchiveLayout RuntimeLayout = EQuorvelArchiveLayout::Runtime;

	// Result of one inspection, kept together so that a test can look at the verdict, the message
	// and the entries. Tests that index Entries assert bOk first, because a refused archive gives
	// no promise about what the array holds.
	struct FInspection
	{
		bool bOk = false;
		FString Error;
		TArray<FQuorvelArchiveEntry> Entries;
	};

	// Runs one inspection with fresh outputs, so that no message or entry carries over from an
	// earlier case in the same loop. The layout is an argument because it is not derived from the
	// file name: runtime archives are also tested under the default .umod name.
	FInspection Inspect(const FString& Path, EQuorvelArchiveLayout Layout, int64 Limit = DefaultLimit)
	{
		FInspection Result;
		Result.bOk = InspectModArchive(Path, Limit, Result.Entries, Result.Error, Layout);
		return Result;
	}

	// Hashes the whole buffer in one call, which gives an expected digest that does not depend on
	// how the archive code splits an entry into chunks.
	FString Sha256Of(const std::vector<uint8>& Bytes)
	{
		return QuorvelFiles::Sha256Bytes(Bytes.data(), int64(Bytes.size()));
	}

	// The conversion goes through c_str() and therefore stops at the first zero byte. Use it only
	// for names without one; the test name with an embedded zero is given to the builder as a
	// std::string instead.
	FString Text(const std::string& Utf8)
	{
		return FString(UTF8_TO_TCHAR(Utf8.c_str()));
	}

	// Builds compressible content of a known size: "weapon " is 7 bytes, so 300 copies make the
	// 2100 bytes that later tests rely on. A count of zero or less gives an empty string.
	std::string Repeat(const std::string& Piece, int32 Count)
	{
		std::string Out;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Out += Piece;
		}
		return Out;
	}

	// Bytes that deflate cannot shrink much, so size caps are reached without tripping the ratio rule.
	std::vector<uint8> Noise(uint64 Size)
	{
		// The seed is fixed, so two calls with the same size return identical bytes and a failure
		// can be repeated.
		std::vector<uint8> Bytes(Size);
		uint32 State = 0x12345678;
		for (uint8& Byte : Bytes)
		{
			// Unsigned arithmetic wraps at 32 bits, which is the modulus of this generator. The
			// byte is taken from the top of the state because the low bits of such a generator
			// repeat after short periods and would compress well.
			State = State * 1664525u + 1013904223u;
			Byte = uint8(State >> 24);
		}
		return Bytes;
	}

	// Baseline package for the corruption tests, which address entries by index: 0 is the project
	// file, 1 is the 2100-byte deflated asset and 2 is the 12-byte stored asset. Changing the
	// order, a size or the 21-character name of entry 1 breaks offsets and sizes written out in
	// those tests.
	FQuorvelZipBuilder GoodSource()
	{
		FQuorvelZipBuilder Builder;
		Builder.Add("project.json", "{\"Name\":\"Rifle\"}")
			.Add("Content/Weapon.uasset", Repeat("weapon ", 300))
			.Add("Content/Stored.uasset", "stored bytes", EQuorvelZipMethod::Stored);
		return Builder;
	}

	// Googletest creates a new fixture object for each test, so each one works in its own
	// temporary folder. Packages go directly into that folder and extracted files below "out",
	// which lets a test list "out" and see only what extraction left there.
	class QuorvelArchive : public ::testing::Test
	{
	protected:
		FScopedTempDir Temp;

		// Calls that use the default name return the same path each time, so in a loop the file
		// holds the image of the current case. Entries from an earlier case no longer describe it.
		FString Write(const std::vector<uint8>& Bytes, const TCHAR* Name = TEXT("package.umod"))
		{
			const FString Path = Temp / Name;
			WriteBytes(Path, Bytes);
			return Path;
		}

		// Only composes a path. A test that needs the "out" folder to exist before extraction has
		// to create it itself.
		FString Output(const FString& Name) const { return Temp / TEXT("out") / *Name; }
	};
}

// Takes a valid package through inspection, verification and extraction, and compares the results
// with the builder's own record of sizes and offsets. Verification and extraction read the entry
// separately and must arrive at the same digest.
TEST_F(QuorvelArchive, AcceptsSourcePackageAndStreamsEveryEntry)
{
	// The contents cover different stream lengths: an empty file, a few bytes, 30000 bytes and
	// 160000 bytes. The last name mixes a two-byte and a four-byte UTF-8 character, so the name
	// comparison below also checks the conversion to FString and back.
	const std::vector<std::pair<std::string, std::string>> Files = {
		{"project.json", "{\"Name\":\"Rifle\"}"},
		{"Content/Weapon.uasset", Repeat("weapon", 5000)},
		{"Overrides/Game/Public/Map.umap", "map"},
		{"Overrides/Quorvel/Public/Skeleton.uasset", ""},
		{"Overrides/Other_Plugin/Public/Mesh.uasset", Repeat("mesh", 40000)},
		{"Content/Caf\xC3\xA9/\xF0\x9F\x94\xA5.uasset", "utf-8 name"},
	};
	// The same files are written in both forms, because ZIP64 moves sizes and offsets out of the
	// 32-bit header fields into an extra block. The values read back must not depend on the form.
	for (const bool bZip64 : {false, true})
	{
		SCOPED_TRACE(bZip64 ? "ZIP64" : "32-bit");
		FQuorvelZipBuilder Builder;
		for (size_t Index = 0; Index < Files.size(); ++Index)
		{
			// Odd positions are stored and even ones deflated, so the empty file at index 3 is
			// stored and the 160000-byte file at index 4 is deflated. The method check below
			// repeats this rule.
			Builder.Add(Files[Index].first, Files[Index].second, Index % 2 ? EQuorvelZipMethod::Stored : EQuorvelZipMethod::Deflate);
		}
		const FQuorvelZipImage Image = Builder.UseZip64(bZip64).Build();
		const FString Path = Write(Image.Bytes);

		const FInspection Inspection = Inspect(Path, SourceLayout);
		ASSERT_TRUE(Inspection.bOk) << ToDisplay(Inspection.Error);
		// An assertion rather than an expectation, since the loop below indexes the entries by the
		// position of the input file and would run past the array if one were absent.
		ASSERT_EQ(Inspection.Entries.Num(), int32(Files.size()));
		for (size_t Index = 0; Index < Files.size(); ++Index)
		{
			const FQuorvelArchiveEntry& Entry = Inspection.Entries[int32(Index)];
			const std::vector<uint8> Expected = ToBytes(Files[Index].second);
			SCOPED_TRACE(Files[Index].first);
			EXPECT_EQ(ToUtf8(Entry.Name), Files[Index].first);
			EXPECT_EQ(Entry.UncompressedSize, Expected.size());
			EXPECT_EQ(Entry.CompressedSize, Image.Entries[Index].CompressedSize);
			EXPECT_EQ(Entry.LocalHeaderOffset, Image.Entries[Index].LocalHeaderOffset);
			// In ZIP, method 0 is stored and method 8 is deflate, so odd indexes expect 0 and even
			// ones 8.
			EXPECT_EQ(Entry.Method, Index % 2 ? 0 : 8);

			FString Digest;
			FString Error;
			ASSERT_TRUE(VerifyModArchiveEntry(Path, Entry, Digest, Error)) << ToDisplay(Error);
			EXPECT_EQ(ToUtf8(Digest), ToUtf8(Sha256Of(Expected)));

			const FString Destination = Output(FString::Printf(TEXT("entry%d.bin"), int32(Index)));
			FString Extracted;
			ASSERT_TRUE(ExtractModArchiveEntry(Path, Entry, &Destination, Error, &Extracted)) << ToDisplay(Error);
			EXPECT_EQ(ToUtf8(Extracted), ToUtf8(Digest));
			EXPECT_EQ(ReadBytes(Destination), Expected);
		}
	}
}

// Shows which parts of a runtime archive may be absent or spelled differently. The "translation
// only" row has no content.pak and passes because a translation catalog is present, and the last
// row shows that fixed names and extensions match in any case.
TEST_F(QuorvelArchive, AcceptsRuntimeLayouts)
{
	struct FCase
	{
		const char* Name;
		std::vector<std::string> Entries;
	};
	const FCase Cases[] = {
		{"minimal", {"manifest.json", "catalog.json", "content.pak"}},
		{"everything", {"manifest.json", "catalog.json", "content.pak", "signature.ed25519", "override.pak", "cover.png", "source.zip",
			"maps/" + std::string(64, 'a') + ".pak", "maps/" + std::string(63, '0') + "f.pak", "Translations/fr-FR.json"}},
		{"translation only", {"manifest.json", "catalog.json", "signature.ed25519", "Translations/de.json"}},
		{"names in any case", {"MANIFEST.JSON", "Catalog.Json", "Content.PAK", "MAPS/" + std::string(64, 'b') + ".PAK"}},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelZipBuilder Builder;
		for (const std::string& Name : Case.Entries)
		{
			// One byte per entry is enough, even for the JSON files and Paks, because inspection
			// judges names, sizes and structure and does not parse what an entry contains.
			Builder.Add(Name, "x");
		}
		const FInspection Inspection = Inspect(Write(Builder.Build().Bytes, TEXT("runtime.zip")), RuntimeLayout);
		EXPECT_TRUE(Inspection.bOk) << Case.Name << ": " << ToDisplay(Inspection.Error);
		EXPECT_EQ(Inspection.Entries.Num(), int32(Case.Entries.size())) << Case.Name;
	}
}

// Checks the name rule alone, without building an archive. Many rows come in pairs that differ in
// one detail, so that a rule made too loose or too strict fails on one side of the pair.
TEST_F(QuorvelArchive, ClassifiesNamesPerLayout)
{
	struct FCase
	{
		const char* Name;
		EQuorvelArchiveLayout Layout;
		bool bAllowed;
	};
	// Device names are matched per path segment, in any case, up to the first dot and without
	// trailing spaces: "Aux.tar.uasset" and "nul .uasset" are refused, while "COM0", "COM10" and
	// "Console" merely resemble one. After "Overrides/" comes a folder shaped like an identifier,
	// so "_Plugin9" passes but "9Plugin" and "Plug-in" do not. Map Paks need exactly 64 lowercase
	// hex digits; the refused rows have capitals or only 63 digits.
	const FCase Cases[] = {
		{"project.json", SourceLayout, true},
		{"PROJECT.JSON", SourceLayout, true},
		{"runtime.zip", SourceLayout, true},
		{"cover.png", SourceLayout, true},
		{"Content/A.uasset", SourceLayout, true},
		{"content/deep/B.UMAP", SourceLayout, true},
		{"Content/A.txt", SourceLayout, false},
		{"Overrides/Game/Public/Map.umap", SourceLayout, true},
		{"Overrides/_Plugin9/Public/Mesh.uasset", SourceLayout, true},
		{"Overrides/Engine/BasicShapes/Cube.uasset", SourceLayout, false},
		{"Overrides/engine/BasicShapes/Cube.uasset", SourceLayout, false},
		{"Overrides/Script/Engine.uasset", SourceLayout, false},
		{"Overrides/Transient/Private.uasset", SourceLayout, false},
		{"Overrides/../Outside.uasset", SourceLayout, false},
		{"Overrides//Outside.uasset", SourceLayout, false},
		{"Overrides/Plugin/../../Outside.uasset", SourceLayout, false},
		{"Overrides/Plugin/Public/Tool.exe", SourceLayout, false},
		{"Overrides/9Plugin/Mesh.uasset", SourceLayout, false},
		{"Overrides/Plug-in/Mesh.uasset", SourceLayout, false},
		{"Overrides/Plugin.uasset", SourceLayout, false},
		{"Translations/fr-FR.json", SourceLayout, true},
		{"Translations/../fr.json", SourceLayout, false},
		{"Translations/f.json", SourceLayout, false},
		{"Translations/fr-.json", SourceLayout, false},
		{"Translations/zh-Hans-CN.json", RuntimeLayout, true},
		{"../Content/A.uasset", SourceLayout, false},
		{"/Content/A.uasset", SourceLayout, false},
		{"C:/Content/A.uasset", SourceLayout, false},
		{"Content\\A.uasset", SourceLayout, false},
		{"Content/./A.uasset", SourceLayout, false},
		{"Content/A..B.uasset", SourceLayout, false},
		{"Content/CON.uasset", SourceLayout, false},
		{"Content/con/A.uasset", SourceLayout, false},
		{"Content/Aux.tar.uasset", SourceLayout, false},
		{"Content/nul .uasset", SourceLayout, false},
		{"Content/PRN/A.uasset", SourceLayout, false},
		{"Content/COM1.uasset", SourceLayout, false},
		{"Content/lpt9.uasset", SourceLayout, false},
		{"Content/COM0.uasset", SourceLayout, true},
		{"Content/COM10.uasset", SourceLayout, true},
		{"Content/Console.uasset", SourceLayout, true},
		{"Content/CONx/A.uasset", SourceLayout, true},
		{"Translations/con.json", RuntimeLayout, false},
		{"Translations/AUX.json", SourceLayout, false},
		{"manifest.json", RuntimeLayout, true},
		{"manifest.json", SourceLayout, false},
		{"project.json", RuntimeLayout, false},
		{"Content/A.uasset", RuntimeLayout, false},
		{"maps/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.pak", RuntimeLayout, true},
		{"maps/0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef.pak", RuntimeLayout, false},
		{"maps/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde.pak", RuntimeLayout, false},
		{"readme.txt", RuntimeLayout, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(ClassifyModArchivePath(Text(Case.Name), Case.Layout), Case.bAllowed)
			<< Case.Name << (Case.Layout == SourceLayout ? " (source)" : " (runtime)");
	}
}

// Sends bad names through a whole archive, where encoding and collisions between entries matter as
// well as the path rule. The expected message tells which of the three checks refused the name.
TEST_F(QuorvelArchive, RefusesHostileNames)
{
	struct FCase
	{
		const char* Label;
		std::vector<std::string> Names;
		EQuorvelArchiveLayout Layout;
		FString Expected;
	};
	// The message for a refused path ends with the name as the archive spells it, so in a
	// collision the expected text shows which of the two entries was blamed.
	auto Forbidden = [](const char* Name) { return FString(Msg::ForbiddenPath) + Text(Name); };
	// The length is passed explicitly because the constructor taking only a pointer would stop at
	// the zero byte and yield "Content/A". The 18 bytes are 9 before the zero, the zero itself and
	// 8 after it.
	const std::string Zero("Content/A\0B.uasset", 18);
	// Collisions ignore case and blame the later entry. Runtime rows hold at least three entries,
	// since fewer would be refused for their count before the name mattered. Malformed UTF-8 has
	// its own message: ED A0 80 would decode to the surrogate U+D800 and F4 90 80 80 to U+110000,
	// just past the last code point. C2 85 is well formed but decodes to a control character, so
	// it gets the other message.
	const FCase Cases[] = {
		{"parent folder", {"../Content/A.uasset"}, SourceLayout, Forbidden("../Content/A.uasset")},
		{"absolute", {"/Content/A.uasset"}, SourceLayout, Forbidden("/Content/A.uasset")},
		{"drive letter", {"C:/Content/A.uasset"}, SourceLayout, Forbidden("C:/Content/A.uasset")},
		{"backslash", {"Content\\..\\A.uasset"}, SourceLayout, Forbidden("Content\\..\\A.uasset")},
		{"device name", {"Content/CON.uasset"}, SourceLayout, Forbidden("Content/CON.uasset")},
		{"device folder", {"Content/lpt1/A.uasset"}, SourceLayout, Forbidden("Content/lpt1/A.uasset")},
		{"device catalog", {"manifest.json", "catalog.json", "Translations/nul.json"}, RuntimeLayout, Forbidden("Translations/nul.json")},
		{"duplicate", {"Content/A.uasset", "Content/A.uasset"}, SourceLayout, Forbidden("Content/A.uasset")},
		{"case collision", {"Content/A.uasset", "content/a.UASSET"}, SourceLayout, Forbidden("content/a.UASSET")},
		{"catalog collision", {"Translations/fr-FR.json", "Translations/FR-fr.json"}, SourceLayout, Forbidden("Translations/FR-fr.json")},
		{"runtime stray file", {"manifest.json", "catalog.json", "content.pak", "readme.txt"}, RuntimeLayout, Forbidden("readme.txt")},
		{"control byte", {"Content/A\x01.uasset"}, SourceLayout, Msg::NameNotAscii},
		{"control in UTF-8 name", {"Content/\xC3\xA9\x1F.uasset"}, SourceLayout, Msg::NameNotAscii},
		{"zero in UTF-8 name", {Zero + "\xC3\xA9"}, SourceLayout, Msg::NameNotAscii},
		{"C1 control", {"Content/\xC2\x85.uasset"}, SourceLayout, Msg::NameNotAscii},
		{"delete character", {"Content/A\x7F.uasset"}, SourceLayout, Msg::NameNotAscii},
		{"UTF-8 in runtime", {"manifest.json", "catalog.json", "Translations/\xC3\xA9.json"}, RuntimeLayout, Msg::NameNotAscii},
		{"overlong slash", {"Content/\xC0\xAF.uasset"}, SourceLayout, Msg::MalformedUtf8},
		{"surrogate", {"Content/\xED\xA0\x80.uasset"}, SourceLayout, Msg::MalformedUtf8},
		{"cut sequence", {"Content/A.uasset\xE2\x82"}, SourceLayout, Msg::MalformedUtf8},
		{"above U+10FFFF", {"Content/\xF4\x90\x80\x80.uasset"}, SourceLayout, Msg::MalformedUtf8},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelZipBuilder Builder;
		for (const std::string& Name : Case.Names)
		{
			Builder.Add(Name, "data");
		}
		const FInspection Inspection = Inspect(Write(Builder.Build().Bytes), Case.Layout);
		EXPECT_FALSE(Inspection.bOk) << Case.Label;
		EXPECT_EQ(ToUtf8(Inspection.Error), ToUtf8(Case.Expected)) << Case.Label;
	}

	// A name with a high byte but without the UTF-8 flag is refused as well.
	FQuorvelZipImage Image = FQuorvelZipBuilder().Add("Content/\xC3\xA9.uasset", "data").Build();
	// Clears the flags in the central directory only. The local header keeps its own copy, so the
	// refusal has to come from the directory, which is what inspection reads.
	Image.PutU16(Image.Entries[0].CentralHeaderOffset + FQuorvelZipImage::CentralFlags, 0);
	EXPECT_EQ(ToUtf8(Inspect(Write(Image.Bytes), SourceLayout).Error), ToUtf8(Msg::NameNotAscii));
}

// Damages one aspect of the directory or end records per case and expects inspection to refuse it
// with a specific message. A change in the order of the checks can therefore fail this test even
// if the archive is still refused.
TEST_F(QuorvelArchive, RefusesCorruptStructures)
{
	using FPatch = std::function<void(FQuorvelZipImage&)>;
	struct FCase
	{
		const char* Label;
		bool bZip64;
		FPatch Patch;
		FString Expected;
	};
	// Field positions are relative to the start of entry 1's directory header. The middle entry is
	// used so that the walk has already accepted one header and still has another to come.
	auto Central = [](FQuorvelZipImage& Image, uint64 Field) { return Image.Entries[1].CentralHeaderOffset + Field; };
	auto End = [](FQuorvelZipImage& Image, uint64 Field) { return Image.EndRecordOffset + Field; };
	// ZIP64 rows count from the end record: the 20-byte locator stands right before it, with its
	// signature at -20, the record offset at -12 and the disk count at -4. In entry 1's header the
	// extra block starts at 46 + 21, after the fixed part and the name, with its length 2 bytes
	// further on. That length is normally 24 for three 8-byte values; 25 runs past the extra field
	// and 16 leaves room for only two.
	const FCase Cases[] = {
		{"one stray byte after the end record", false, [](FQuorvelZipImage& I) { I.Bytes.push_back(0); }, Msg::EndRecordMissing},
		{"comment length past the end", false, [&](FQuorvelZipImage& I) { I.PutU16(End(I, FQuorvelZipImage::EndCommentLength), 1); },
			Msg::EndRecordMissing},
		{"end record not at the end", false,
			[](FQuorvelZipImage& I) { I.Bytes.insert(I.Bytes.end(), {'P', 'K', 5, 6, 0, 0}); }, Msg::EndRecordMissing},
		// The walk comes before the rule that the directory runs up to the end records: bytes before
		// the archive make the directory offset point at something that is no directory entry.
		{"archive after other bytes", false, [](FQuorvelZipImage& I) { I.Bytes.insert(I.Bytes.begin(), 64, 'x'); }, Msg::MalformedEntry},
		{"archive appended to an archive", false,
			[](FQuorvelZipImage& I)
			{
				// A vector may not insert a range of its own elements, so the bytes are copied
				// first. The end record's offsets now lead into the first copy, whose directory is
				// readable but no longer runs up to the last end record.
				const std::vector<uint8> Copy = I.Bytes;
				I.Bytes.insert(I.Bytes.begin(), Copy.begin(), Copy.end());
			},
			Msg::InvalidBounds},
		{"offsets shifted past a prefix", false,
			[](FQuorvelZipImage& I)
			{
				// The offsets are corrected for the 16 added bytes, so the directory parses where
				// the row with an unadjusted prefix fails. What remains wrong is that 16 bytes at
				// the front belong to no entry.
				const uint64 Shift = 16;
				for (const FQuorvelZipEntryLayout& Entry : I.Entries)
				{
					// These writes use positions recorded before the prefix exists, so they must
					// come before the insert at the end of this patch. Afterwards each target
					// would lie 16 bytes further on.
					I.PutU32(Entry.CentralHeaderOffset + FQuorvelZipImage::CentralLocalOffset, uint32(Entry.LocalHeaderOffset + Shift));
				}
				I.PutU32(I.EndRecordOffset + FQuorvelZipImage::EndDirectoryOffset, uint32(I.CentralDirectoryOffset + Shift));
				I.Bytes.insert(I.Bytes.begin(), Shift, 'x');
			},
			Msg::ContentsMismatch},
		{"this disk", false, [&](FQuorvelZipImage& I) { I.PutU16(End(I, FQuorvelZipImage::EndThisDisk), 1); }, Msg::MultiDisk},
		{"directory disk", false, [&](FQuorvelZipImage& I) { I.PutU16(End(I, FQuorvelZipImage::EndDirectoryDisk), 1); }, Msg::MultiDisk},
		{"entries on disk", false, [&](FQuorvelZipImage& I) { I.PutU16(End(I, FQuorvelZipImage::EndEntriesOnDisk), 2); }, Msg::MultiDisk},
		{"directory size short", false,
			[&](FQuorvelZipImage& I) { I.PutU32(End(I, FQuorvelZipImage::EndDirectorySize), uint32(I.CentralDirectorySize - 1)); },
			Msg::UnsafeEntry},
		{"directory past the end record", false,
			[&](FQuorvelZipImage& I) { I.PutU32(End(I, FQuorvelZipImage::EndDirectorySize), uint32(I.CentralDirectorySize + 1)); },
			Msg::InvalidBounds},
		{"one entry too few", false,
			[&](FQuorvelZipImage& I)
			{
				// Both counts drop from 3 to 2 together, because counts that differ are refused
				// earlier as a multi-disk archive. The walk then stops after two headers with part
				// of the directory left over.
				I.PutU16(End(I, FQuorvelZipImage::EndEntriesOnDisk), 2);
				I.PutU16(End(I, FQuorvelZipImage::EndTotalEntries), 2);
			},
			Msg::ContentsMismatch},
		{"one entry too many", false,
			[&](FQuorvelZipImage& I)
			{
				// With a count of 4 the walk looks for another header right after the third, where
				// the directory has already ended, and finds no entry signature there.
				I.PutU16(End(I, FQuorvelZipImage::EndEntriesOnDisk), 4);
				I.PutU16(End(I, FQuorvelZipImage::EndTotalEntries), 4);
			},
			Msg::MalformedEntry},
		{"directory signature", false, [&](FQuorvelZipImage& I) { I.PutU32(Central(I, 0), 0x02014b51); }, Msg::MalformedEntry},
		{"encrypted", false, [&](FQuorvelZipImage& I) { I.PutU16(Central(I, FQuorvelZipImage::CentralFlags), 1); }, Msg::UnsafeEntry},
		{"level hint bit 1", false, [&](FQuorvelZipImage& I) { I.PutU16(Central(I, FQuorvelZipImage::CentralFlags), 2); }, Msg::UnsafeEntry},
		{"level hint bit 2", false, [&](FQuorvelZipImage& I) { I.PutU16(Central(I, FQuorvelZipImage::CentralFlags), 4); }, Msg::UnsafeEntry},
		{"method 12", false, [&](FQuorvelZipImage& I) { I.PutU16(Central(I, FQuorvelZipImage::CentralMethod), 12); }, Msg::UnsafeEntry},
		{"disk start", false, [&](FQuorvelZipImage& I) { I.PutU16(Central(I, FQuorvelZipImage::CentralDiskStart), 1); }, Msg::UnsafeEntry},
		{"directory entry", false,
			[&](FQuorvelZipImage& I) { I.PutU32(Central(I, FQuorvelZipImage::CentralExternalAttributes), 0x41ED0000); }, Msg::UnsafeEntry},
		{"symbolic link", false,
			[&](FQuorvelZipImage& I) { I.PutU32(Central(I, FQuorvelZipImage::CentralExternalAttributes), 0xA1FF0000); }, Msg::UnsafeEntry},
		{"compression bomb", false,
			[&](FQuorvelZipImage& I) { I.PutU32(Central(I, FQuorvelZipImage::CentralUncompressedSize), 16 << 20); }, Msg::InvalidSize},
		{"stored sizes differ", false,
			[&](FQuorvelZipImage& I) { I.PutU32(I.Entries[2].CentralHeaderOffset + FQuorvelZipImage::CentralCompressedSize, 11); },
			Msg::InvalidSize},
		{"ZIP64 locator signature", true, [](FQuorvelZipImage& I) { I.PutU32(I.EndRecordOffset - 20, 0); }, Msg::InvalidZip64},
		{"ZIP64 disk count", true, [](FQuorvelZipImage& I) { I.PutU32(I.EndRecordOffset - 4, 2); }, Msg::InvalidZip64},
		{"ZIP64 record offset", true, [](FQuorvelZipImage& I) { I.PutU64(I.EndRecordOffset - 12, I.Zip64EndRecordOffset - 1); },
			Msg::InvalidZip64},
		{"ZIP64 record size", true, [](FQuorvelZipImage& I) { I.PutU64(I.Zip64EndRecordOffset + 4, 43); }, Msg::InvalidZip64},
		{"ZIP64 entries on disk", true, [](FQuorvelZipImage& I) { I.PutU64(I.Zip64EndRecordOffset + 24, 2); }, Msg::InvalidZip64},
		{"ZIP64 extra block overrun", true,
			[](FQuorvelZipImage& I) { I.PutU16(I.Entries[1].CentralHeaderOffset + 46 + 21 + 2, 25); }, Msg::InvalidSize},
		{"ZIP64 extra too short", true,
			[](FQuorvelZipImage& I) { I.PutU16(I.Entries[1].CentralHeaderOffset + 46 + 21 + 2, 16); }, Msg::InvalidSize},
		{"ZIP64 extra missing", true, [](FQuorvelZipImage& I) { I.PutU16(I.Entries[1].CentralHeaderOffset + 46 + 21, 0x0009); },
			Msg::InvalidSize},
	};
	for (const FCase& Case : Cases)
	{
		// Built anew for each case because a patch changes the image in place; otherwise the
		// damage would add up from row to row.
		FQuorvelZipImage Image = GoodSource().UseZip64(Case.bZip64).Build();
		Case.Patch(Image);
		const FInspection Inspection = Inspect(Write(Image.Bytes), SourceLayout);
		EXPECT_FALSE(Inspection.bOk) << Case.Label;
		EXPECT_EQ(ToUtf8(Inspection.Error), ToUtf8(Case.Expected)) << Case.Label;
	}

	// The untouched fixtures pass, so every refusal above comes from its one changed field.
	for (const bool bZip64 : {false, true})
	{
		const FInspection Inspection = Inspect(Write(GoodSource().UseZip64(bZip64).Build().Bytes), SourceLayout);
		EXPECT_TRUE(Inspection.bOk) << ToDisplay(Inspection.Error);
	}
}

// Covers faults that inspection cannot see because it reads only the directory: local headers that
// disagree with it, and data that does not match its declared size or CRC. Extraction must report
// them, leave the digest argument alone and remove what it had written.
TEST_F(QuorvelArchive, RefusesBadEntriesWhileExtractingAndLeavesNothingBehind)
{
	using FPatch = std::function<void(FQuorvelZipImage&)>;
	struct FCase
	{
		const char* Label;
		FPatch Patch;
		FString Expected;
		bool bInspects = true;
	};
	// Entry 1 is "Content/Weapon.uasset" (deflate, 2100 bytes), entry 2 "Content/Stored.uasset" (stored).
	auto Local = [](FQuorvelZipImage& I, uint64 Field) { return I.Entries[1].LocalHeaderOffset + Field; };
	// The size and CRC rows patch the directory, not the local header, because the directory's
	// values are the ones inspection returns and extraction works with.
	auto Central = [](FQuorvelZipImage& I, uint64 Field) { return I.Entries[1].CentralHeaderOffset + Field; };
	// Failures in the data itself share one message that ends with the entry's name, unlike the
	// header mismatches, which have fixed texts.
	const FString Corrupt = FString(Msg::EntryCorrupt) + TEXT("Content/Weapon.uasset");
	// The asset really inflates to 2100 bytes, so 2099 and 2101 miss by one on either side.
	// Changing the first letter of the local name to "c" shows that this comparison respects case,
	// although the collision rule ignores it. A first data byte of 0xFF selects deflate's reserved
	// block type, so inflating fails at once.
	const FCase Cases[] = {
		{"local signature", [&](FQuorvelZipImage& I) { I.PutU32(Local(I, 0), 0); }, Msg::LocalHeaderMismatch},
		{"local method", [&](FQuorvelZipImage& I) { I.PutU16(Local(I, FQuorvelZipImage::LocalMethod), 0); }, Msg::LocalHeaderMismatch},
		{"local encryption flag", [&](FQuorvelZipImage& I) { I.PutU16(Local(I, FQuorvelZipImage::LocalFlags), 1); }, Msg::LocalHeaderMismatch},
		{"local name length", [&](FQuorvelZipImage& I) { I.PutU16(Local(I, FQuorvelZipImage::LocalNameLength), 20); },
			Msg::LocalHeaderMismatch},
		{"local name", [&](FQuorvelZipImage& I) { I.Bytes[Local(I, FQuorvelZipImage::LocalName)] = 'c'; }, Msg::LocalNameMismatch},
		{"local header past the end", [&](FQuorvelZipImage& I) { I.PutU32(Central(I, FQuorvelZipImage::CentralLocalOffset), 0x00FFFFFF); },
			Msg::LocalHeaderMismatch},
		{"data past the end",
			[&](FQuorvelZipImage& I) { I.PutU32(Central(I, FQuorvelZipImage::CentralCompressedSize), uint32(I.Bytes.size())); },
			Msg::TruncatedEntry},
		{"CRC one bit off", [&](FQuorvelZipImage& I) { I.Bytes[Central(I, FQuorvelZipImage::CentralCrc)] ^= 1; }, Corrupt},
		{"inflates past its declared size", [&](FQuorvelZipImage& I) { I.PutU32(Central(I, FQuorvelZipImage::CentralUncompressedSize), 2099); },
			Corrupt},
		{"inflates short of its declared size",
			[&](FQuorvelZipImage& I) { I.PutU32(Central(I, FQuorvelZipImage::CentralUncompressedSize), 2101); }, Corrupt},
		{"truncated deflate stream",
			[&](FQuorvelZipImage& I) { I.PutU32(Central(I, FQuorvelZipImage::CentralCompressedSize), uint32(I.Entries[1].CompressedSize - 3)); },
			Corrupt},
		{"bytes after the deflate stream",
			[&](FQuorvelZipImage& I) { I.PutU32(Central(I, FQuorvelZipImage::CentralCompressedSize), uint32(I.Entries[1].CompressedSize + 4)); },
			Corrupt},
		{"deflate stream damaged", [&](FQuorvelZipImage& I) { I.Bytes[I.Entries[1].DataOffset] = 0xFF; }, Corrupt},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelZipImage Image = GoodSource().Build();
		Case.Patch(Image);
		const FString Path = Write(Image.Bytes);
		const FInspection Inspection = Inspect(Path, SourceLayout);
		// Inspection has to succeed here; otherwise the case would not reach the extraction code
		// it is meant to test.
		ASSERT_TRUE(Inspection.bOk) << Case.Label << ": " << ToDisplay(Inspection.Error);

		const FString Destination = Output(TEXT("Weapon.uasset"));
		// Created beforehand so that the listing below has a folder to look at even when
		// extraction fails before it opens its output.
		ASSERT_TRUE(IFileManager::Get().MakeDirectory(*(Temp / TEXT("out")), true));
		FString Error;
		// A marker value: if it survives, a failed extraction did not hand out a digest of partial
		// or wrong data.
		FString Digest = TEXT("unchanged");
		EXPECT_FALSE(ExtractModArchiveEntry(Path, Inspection.Entries[1], &Destination, Error, &Digest)) << Case.Label;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.Expected)) << Case.Label;
		EXPECT_EQ(ToUtf8(Digest), "unchanged") << Case.Label;
		EXPECT_TRUE(ListFolder(Temp / TEXT("out")).empty()) << Case.Label;

		FString VerifyError;
		// Checking without a destination must fail for the same reason as extracting, so a caller
		// may verify first and rely on the same message.
		EXPECT_FALSE(VerifyModArchiveEntry(Path, Inspection.Entries[1], Digest, VerifyError)) << Case.Label;
		EXPECT_EQ(ToUtf8(VerifyError), ToUtf8(Case.Expected)) << Case.Label;
	}
}

// Deals with trouble outside the archive's contents: a missing package, a destination that cannot
// be created and a destination that already exists.
TEST_F(QuorvelArchive, ExtractionReportsFilesItCannotOpenOrCreate)
{
	const FString Path = Write(GoodSource().Build().Bytes);
	const FInspection Inspection = Inspect(Path, SourceLayout);
	ASSERT_TRUE(Inspection.bOk) << ToDisplay(Inspection.Error);
	FString Error;
	// The entry comes from a good archive, so only the path is wrong and the message must be about
	// opening the file.
	EXPECT_FALSE(ExtractModArchiveEntry(Temp / TEXT("missing.umod"), Inspection.Entries[0], nullptr, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(Msg::CannotOpen));

	// A folder of that name stands where the file should go.
	const FString Blocked = Output(TEXT("blocked"));
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*Blocked, true));
	EXPECT_FALSE(ExtractModArchiveEntry(Path, Inspection.Entries[0], &Blocked, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(Msg::CannotCreateStaging));
	// Cleaning up after the failure must not remove the folder that was there before.
	EXPECT_TRUE(IFileManager::Get().DirectoryExists(*Blocked));

	// An existing file is written anew; a failed extraction over it leaves no file at all.
	const FString Existing = Output(TEXT("existing.uasset"));
	// The old text has 24 bytes and the entry 12, so a file that was overwritten without being cut
	// to length would show 12 leftover bytes in the comparison.
	WriteBytes(Existing, ToBytes("an older and longer file"));
	EXPECT_TRUE(ExtractModArchiveEntry(Path, Inspection.Entries[2], &Existing, Error)) << ToDisplay(Error);
	EXPECT_EQ(ReadBytes(Existing), ToBytes("stored bytes"));
	// Only this copy of the entry is changed, not the archive, so the data reads normally and the
	// failure appears at the CRC comparison, after output has been written over the existing file.
	FQuorvelArchiveEntry WrongCrc = Inspection.Entries[2];
	WrongCrc.Crc32 ^= 0x80000000u;
	EXPECT_FALSE(ExtractModArchiveEntry(Path, WrongCrc, &Existing, Error));
	EXPECT_FALSE(IFileManager::Get().FileExists(*Existing));

	// Only checking the entry writes nothing and needs no digest.
	EXPECT_TRUE(ExtractModArchiveEntry(Path, Inspection.Entries[1], nullptr, Error)) << ToDisplay(Error);
}

TEST_F(QuorvelArchive, InflatesHighlyCompressedEntriesCompletely)
{
	// 1 MiB of zeros deflates to about a kilobyte: one input chunk yields many output buffers, all of
	// which must come out before the stream counts as ended. With 64 KiB + 1 zeros the inflater takes
	// the whole input while filling the first output buffer and still holds the last byte.
	for (const uint64 Size : {uint64(64 * 1024 + 1), MiB, 3 * MiB})
	{
		FQuorvelZipBuilder Builder;
		Builder.Add("Content/Zeros.uasset", std::vector<uint8>(Size, 0));
		const FString Path = Write(Builder.Build().Bytes);
		const FInspection Inspection = Inspect(Path, SourceLayout);
		// The size of exactly 1 MiB belongs to the accepted side, although zeros shrink far beyond
		// 200:1, which fixes the point where the ratio rule begins.
		if (Size <= MiB)
		{
			ASSERT_TRUE(Inspection.bOk) << ToDisplay(Inspection.Error);
			FString Digest;
			FString Error;
			ASSERT_TRUE(VerifyModArchiveEntry(Path, Inspection.Entries[0], Digest, Error)) << ToDisplay(Error);
			// A digest over the full run of zeros reveals a lost tail, which a comparison of the
			// first bytes would not.
			EXPECT_EQ(ToUtf8(Digest), ToUtf8(Sha256Of(std::vector<uint8>(Size, 0))));
		}
		else
		{
			// Above 1 MiB the 200:1 ratio applies.
			EXPECT_EQ(ToUtf8(Inspection.Error), ToUtf8(Msg::InvalidSize));
		}
	}
}

TEST_F(QuorvelArchive, DigestsLargeEntriesOnAThreadWhileTheNextBlockIsRead)
{
	// Sizes around the digest pipe's block, where a block fills exactly as the stream ends, and one
	// of many blocks. A one-block entry costs no thread; a larger one hands its blocks to the pipe's
	// thread, and the result is the same bytes, CRC check and digest as with the thread refused.
	constexpr uint64 Block = uint64(FQuorvelDigestPipe::BlockBytes);
	struct FCase
	{
		const char* Name;
		uint64 Size;
		bool bThread;
	};
	// The sizes are derived from the pipe's own constant and follow it if the block size changes.
	// A block that is exactly full still needs no thread; one byte more forces a second block and
	// with it the thread.
	const FCase Cases[] = {
		{"one block less one byte", Block - 1, false},
		{"one block", Block, false},
		{"one block and one byte", Block + 1, true},
		{"many blocks", 3 * Block + 123, true},
	};
	for (const FCase& Case : Cases)
	{
		const std::vector<uint8> Bytes = Noise(Case.Size);
		FQuorvelZipBuilder Builder;
		Builder.Add("Content/Deflated.uasset", Bytes).Add("Content/Stored.uasset", Bytes, EQuorvelZipMethod::Stored);
		const FString Path = Write(Builder.Build().Bytes);
		const FInspection Inspection = Inspect(Path, SourceLayout);
		ASSERT_TRUE(Inspection.bOk) << Case.Name << ": " << ToDisplay(Inspection.Error);
		for (const bool bRefuse : {false, true})
		{
			int32 Requests = 0;
			// The hook sees requests for other threads too, so it compares the name before
			// counting or refusing. It counts before it returns, so a refused request is included
			// and the expected total is the same in both runs.
			FRunnableThread::SetCreateFailureHook([&Requests, bRefuse](const FString& Name) {
				Requests += Name == FQuorvelDigestPipe::ThreadName ? 1 : 0;
				return bRefuse && Name == FQuorvelDigestPipe::ThreadName;
			});
			for (const FQuorvelArchiveEntry& Entry : Inspection.Entries)
			{
				SCOPED_TRACE(std::string(Case.Name) + ", " + ToUtf8(Entry.Name) + (bRefuse ? ", thread refused" : ""));
				const FString Destination = Output(TEXT("entry.bin"));
				FString Digest;
				FString Error;
				ASSERT_TRUE(ExtractModArchiveEntry(Path, Entry, &Destination, Error, &Digest)) << ToDisplay(Error);
				EXPECT_EQ(ToUtf8(Digest), ToUtf8(Sha256Of(Bytes)));
				EXPECT_EQ(ReadBytes(Destination), Bytes);

				// A wrong CRC is still refused after every block went through the pipe.
				FQuorvelArchiveEntry WrongCrc = Entry;
				// One flipped bit in the copied entry leaves the archive readable, so the mismatch
				// can only show once the last block has been processed.
				WrongCrc.Crc32 ^= 1;
				Digest = TEXT("unchanged");
				EXPECT_FALSE(VerifyModArchiveEntry(Path, WrongCrc, Digest, Error));
				EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(Msg::EntryCorrupt) + Entry.Name));
				EXPECT_EQ(ToUtf8(Digest), "unchanged");
			}
			FRunnableThread::SetCreateFailureHook(nullptr);
			// One extraction and one check of each of the two entries.
			EXPECT_EQ(Requests, Case.bThread ? 4 : 0) << Case.Name;
		}
	}
}

// Tests the fixed caps of individual files at the last accepted size and one byte above it. The
// largest, 8 MiB + 1, is still far below the default payload limit, so that limit cannot cause the
// refusal.
TEST_F(QuorvelArchive, EnforcesSizeCapsAtTheirLimits)
{
	struct FCase
	{
		const char* Name;
		EQuorvelArchiveLayout Layout;
		uint64 Size;
		bool bAccepted;
	};
	const FCase Cases[] = {
		{"cover.png", SourceLayout, 2 * MiB, true},
		{"cover.png", SourceLayout, 2 * MiB + 1, false},
		{"project.json", SourceLayout, MiB, true},
		{"project.json", SourceLayout, MiB + 1, false},
		{"manifest.json", RuntimeLayout, MiB, true},
		{"manifest.json", RuntimeLayout, MiB + 1, false},
		{"catalog.json", RuntimeLayout, 8 * MiB, true},
		{"catalog.json", RuntimeLayout, 8 * MiB + 1, false},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelZipBuilder Builder;
		// Stored noise keeps compressed and uncompressed size equal, which leaves the cap as the
		// only size rule in question.
		Builder.Add(Case.Name, Noise(Case.Size), EQuorvelZipMethod::Stored);
		if (Case.Layout == RuntimeLayout)
		{
			// A runtime archive is refused without its required files, so the others are added
			// with one byte each.
			for (const char* Other : {"manifest.json", "catalog.json", "content.pak"})
			{
				// Skips the file under test, because adding it twice would be refused as a
				// duplicate. Wrapping one side in std::string makes this compare the text and not
				// two pointers.
				if (std::string(Other) != Case.Name)
				{
					Builder.Add(Other, "x");
				}
			}
		}
		const FInspection Inspection = Inspect(Write(Builder.Build().Bytes), Case.Layout);
		EXPECT_EQ(Inspection.bOk, Case.bAccepted) << Case.Name << " of " << Case.Size << ": " << ToDisplay(Inspection.Error);
		EXPECT_EQ(ToUtf8(Inspection.Error), Case.bAccepted ? std::string() : ToUtf8(Msg::InvalidSize)) << Case.Name << " of " << Case.Size;
	}
}

// Distinguishes the limit on a single entry from the limit on the sum, which allows 1 MiB more.
// One archive serves all rows and only the limit passed to inspection changes.
TEST_F(QuorvelArchive, EnforcesThePayloadLimit)
{
	struct FCase
	{
		const char* Label;
		int64 Limit;
		FString Expected;
	};
	// Three stored entries of 600 KiB each: 1800 KiB in all.
	const int64 Entry = 600 * 1024;
	// In KiB, the second row has a limit of 800 and allows a sum of 800 + 1024 = 1824, which
	// covers the 1800 in the archive. The third has a limit of 600, which each entry just meets,
	// but a sum of 600 + 1024 = 1624 is too little. In the last row each entry is one byte over.
	const FCase Cases[] = {
		{"every entry and the sum fit", 3 * Entry, FString()},
		{"entry at the limit, sum within limit + 1 MiB", Entry + 200 * 1024, FString()},
		{"sum above limit + 1 MiB", Entry, Msg::PayloadTooLarge},
		{"entry above the limit", Entry - 1, Msg::InvalidSize},
	};
	FQuorvelZipBuilder Builder;
	Builder.Add("Content/A.uasset", Noise(Entry), EQuorvelZipMethod::Stored)
		.Add("Content/B.uasset", Noise(Entry), EQuorvelZipMethod::Stored)
		.Add("Content/C.uasset", Noise(Entry), EQuorvelZipMethod::Stored);
	const FString Path = Write(Builder.Build().Bytes);
	for (const FCase& Case : Cases)
	{
		const FInspection Inspection = Inspect(Path, SourceLayout, Case.Limit);
		// An empty expected message stands for acceptance, so the same column drives both checks.
		EXPECT_EQ(Inspection.bOk, Case.Expected.IsEmpty()) << Case.Label;
		EXPECT_EQ(ToUtf8(Inspection.Error), ToUtf8(Case.Expected)) << Case.Label;
	}
}

TEST_F(QuorvelArchive, RefusesMissingTinyAndOversizedFiles)
{
	struct FCase
	{
		const char* Label;
		uint64 Size;
		int64 Limit;
		FString Expected;
	};
	// Zero bytes hold no end record, so a file the size rule lets through fails one step later.
	const uint64 Slack = 32 * MiB;
	// A ZIP end record takes at least 22 bytes, so 21 is too small to be an archive at all. The
	// upper bound is the limit plus 32 MiB: with a limit of 5, a file of 32 MiB + 5 gets through
	// to the search for the end record and one of 32 MiB + 6 does not.
	const FCase Cases[] = {
		{"21 bytes", 21, DefaultLimit, Msg::MissingOrTooLarge},
		{"22 bytes", 22, DefaultLimit, Msg::EndRecordMissing},
		{"limit + 32 MiB", Slack + 5, 5, Msg::EndRecordMissing},
		{"limit + 32 MiB + 1", Slack + 6, 5, Msg::MissingOrTooLarge},
		{"negative limit counts as 0", Slack + 1, -1000, Msg::MissingOrTooLarge},
	};
	for (const FCase& Case : Cases)
	{
		const FInspection Inspection = Inspect(Write(std::vector<uint8>(Case.Size, 0)), SourceLayout, Case.Limit);
		EXPECT_EQ(ToUtf8(Inspection.Error), ToUtf8(Case.Expected)) << Case.Label;
	}
	// A file that does not exist gives the same message as one of unsuitable size, so callers
	// cannot tell the two apart by the text.
	EXPECT_EQ(ToUtf8(Inspect(Temp / TEXT("missing.umod"), SourceLayout).Error), ToUtf8(Msg::MissingOrTooLarge));
}

TEST_F(QuorvelArchive, CountsEntriesAndTranslationCatalogs)
{
	struct FCase
	{
		const char* Label;
		std::vector<std::string> Names;
		EQuorvelArchiveLayout Layout;
		FString Expected;
	};
	// The number in each name keeps the entries distinct, and the form "xx-0" satisfies the rule
	// for translation names, so that only the count is being tested.
	auto Catalogs = [](int32 Count)
	{
		std::vector<std::string> Names;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Names.push_back("Translations/xx-" + std::to_string(Index) + ".json");
		}
		return Names;
	};
	// Takes the list by value and returns the extended copy, which lets it wrap a temporary list
	// inside the table below.
	auto With = [](std::vector<std::string> Names, std::initializer_list<std::string> More)
	{
		Names.insert(Names.end(), More);
		return Names;
	};
	// 64 translation catalogs plus manifest and catalog, then Count map Paks.
	auto Maps = [&](int32 Count)
	{
		std::vector<std::string> Names = Catalogs(64);
		Names.push_back("manifest.json");
		Names.push_back("catalog.json");
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// Room for 64 digits and the terminating zero. The format pads on the left and prints
			// lowercase, as map names require: index 10 becomes 63 zeros followed by "a".
			char Digits[65];
			std::snprintf(Digits, sizeof(Digits), "%064x", Index);
			Names.push_back(std::string("maps/") + Digits + ".pak");
		}
		return Names;
	};
	auto Assets = [](int32 Count)
	{
		std::vector<std::string> Names;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Names.push_back("Content/A" + std::to_string(Index) + ".uasset");
		}
		return Names;
	};
	// The largest runtime archive has 64 catalogs, 2 JSON files, 64 maps and 5 other files, 135 in
	// all; a 65th map makes 136. Going over 64 catalogs is a different error from going over the
	// total, as the 67-entry row shows. The last three rows have exactly three entries, enough to
	// pass the minimum count, so they fail for the file they lack.
	const FCase Cases[] = {
		{"64 catalogs", Catalogs(64), SourceLayout, FString()},
		{"65 catalogs", Catalogs(65), SourceLayout, Msg::ContentsMismatch},
		{"65 catalogs in a runtime", With(Catalogs(65), {"manifest.json", "catalog.json"}), RuntimeLayout, Msg::ContentsMismatch},
		{"8192 source entries", Assets(8192), SourceLayout, FString()},
		{"8193 source entries", Assets(8193), SourceLayout, Msg::InvalidBounds},
		{"two runtime entries", {"manifest.json", "catalog.json"}, RuntimeLayout, Msg::InvalidBounds},
		{"135 runtime entries", With(Maps(64), {"signature.ed25519", "override.pak", "cover.png", "source.zip", "content.pak"}), RuntimeLayout,
			FString()},
		{"136 runtime entries", With(Maps(65), {"signature.ed25519", "override.pak", "cover.png", "source.zip", "content.pak"}), RuntimeLayout,
			Msg::InvalidBounds},
		{"no content and no catalog", {"manifest.json", "catalog.json", "signature.ed25519"}, RuntimeLayout, Msg::ContentsMismatch},
		{"no catalog.json", {"manifest.json", "content.pak", "cover.png"}, RuntimeLayout, Msg::ContentsMismatch},
		{"no manifest", {"catalog.json", "content.pak", "override.pak"}, RuntimeLayout, Msg::ContentsMismatch},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelZipBuilder Builder;
		for (const std::string& Name : Case.Names)
		{
			// Empty stored entries keep the archives small even with 8193 names, and inspection
			// accepts a length of zero.
			Builder.Add(Name, "", EQuorvelZipMethod::Stored);
		}
		const FInspection Inspection = Inspect(Write(Builder.Build().Bytes), Case.Layout);
		EXPECT_EQ(Inspection.bOk, Case.Expected.IsEmpty()) << Case.Label;
		EXPECT_EQ(ToUtf8(Inspection.Error), ToUtf8(Case.Expected)) << Case.Label;
	}
}

// Follows a package the way it nests: the outer archive is inspected as a source package, its
// runtime.zip is extracted, and that file is then inspected as an archive of its own under the
// runtime layout.
TEST_F(QuorvelArchive, BuildsPackagesWithAnInnerRuntime)
{
	for (const bool bZip64 : {false, true})
	{
		FQuorvelPackageBuilder Package;
		Package.AddSource("project.json", "{}")
			.AddSource("Content/A.uasset", "asset", EQuorvelZipMethod::Stored)
			.AddRuntime("manifest.json", "{\"m\":1}")
			.AddRuntime("catalog.json", "{}")
			.AddRuntime("content.pak", "pak")
			.UseZip64(bZip64);
		const FString Path = Temp / TEXT("mod.umod");
		Package.Write(Path);

		const FInspection Outer = Inspect(Path, SourceLayout);
		ASSERT_TRUE(Outer.bOk) << ToDisplay(Outer.Error);
		// Two source files plus the runtime archive, which the builder appends last. The
		// extraction below relies on that position.
		ASSERT_EQ(Outer.Entries.Num(), 3);
		EXPECT_EQ(ToUtf8(Outer.Entries[2].Name), "runtime.zip");
		// The inner archive is stored, not compressed a second time.
		EXPECT_EQ(Outer.Entries[2].Method, 0);

		const FString Runtime = Output(TEXT("runtime.zip"));
		FString Error;
		ASSERT_TRUE(ExtractModArchiveEntry(Path, Outer.Entries[2], &Runtime, Error)) << ToDisplay(Error);
		// Builds the inner archive again for the comparison, so the builder has to produce the
		// same bytes for the same input on each call.
		EXPECT_EQ(ReadBytes(Runtime), Package.BuildRuntime().Bytes);
		const FInspection Inner = Inspect(Runtime, RuntimeLayout);
		ASSERT_TRUE(Inner.bOk) << ToDisplay(Inner.Error);
		FString Digest;
		ASSERT_TRUE(VerifyModArchiveEntry(Runtime, Inner.Entries[0], Digest, Error)) << ToDisplay(Error);
		EXPECT_EQ(ToUtf8(Digest), ToUtf8(QuorvelFiles::Sha256Text(TEXT("{\"m\":1}"))));
	}
}

TEST_F(QuorvelArchive, ReadsOnlyTheZip64ValuesWhoseFieldsOverflow)
{
	// The ZIP64 block lists its values in a fixed order but only for fields that hold 0xFFFFFFFF.
	// Here only the local header offset does, so the block's first value is that offset.
	FQuorvelZipImage Image = GoodSource().UseZip64().Build();
	const FQuorvelZipEntryLayout& Layout = Image.Entries[1];
	// Start of entry 1's extra block, after the 21 characters of its name. The block begins with a
	// 2-byte id and a 2-byte length, so its values stand at +4, +12 and +20.
	const uint64 Extra = Layout.CentralHeaderOffset + FQuorvelZipImage::CentralName + 21;
	// With real sizes in the two 32-bit fields, neither one refers to the ZIP64 block any more,
	// and the offset moves up from third place to first.
	Image.PutU32(Layout.CentralHeaderOffset + FQuorvelZipImage::CentralCompressedSize, uint32(Layout.CompressedSize));
	Image.PutU32(Layout.CentralHeaderOffset + FQuorvelZipImage::CentralUncompressedSize, 2100);
	Image.PutU64(Extra + 4, Layout.LocalHeaderOffset);
	// The unused places are zeroed so that a reader which always took the offset from the third
	// one would get 0 and fail the comparison below.
	Image.PutU64(Extra + 12, 0);
	Image.PutU64(Extra + 20, 0);
	const FString Path = Write(Image.Bytes);

	const FInspection Inspection = Inspect(Path, SourceLayout);
	ASSERT_TRUE(Inspection.bOk) << ToDisplay(Inspection.Error);
	const FQuorvelArchiveEntry& Entry = Inspection.Entries[1];
	EXPECT_EQ(Entry.LocalHeaderOffset, Layout.LocalHeaderOffset);
	EXPECT_EQ(Entry.CompressedSize, Layout.CompressedSize);
	EXPECT_EQ(Entry.UncompressedSize, 2100u);
	FString Digest;
	FString Error;
	// Verification starts at the offset just read, so success also proves that it leads to this
	// entry's local header and data.
	EXPECT_TRUE(VerifyModArchiveEntry(Path, Entry, Digest, Error)) << ToDisplay(Error);
}

// Compresses with the archive's own function and inflates with plain zlib, so an error shared by
// the project's deflate and inflate code could not hide itself.
TEST(QuorvelArchiveDeflate, RawDeflateInflatesBackToTheSameBytes)
{
	std::vector<uint8> Random(300 * 1024);
	uint32 State = 12345;
	for (uint8& Byte : Random)
	{
		State = State * 1103515245u + 12345u;
		// The top byte is the least regular part of the generator's state, which keeps the data
		// close to incompressible and the compressed output large.
		Byte = uint8(State >> 24);
	}
	const std::vector<std::pair<const char*, std::vector<uint8>>> Cases = {
		{"empty", {}},
		{"one byte", {42}},
		{"compressible, many output buffers", std::vector<uint8>(4 * 1024 * 1024, 'a')},
		{"incompressible, larger than one output buffer", Random},
	};
	for (const auto& [Name, Data] : Cases)
	{
		std::vector<uint8> Compressed;
		FString Error;
		ASSERT_TRUE(DeflateModArchiveBytes(Data, Compressed, Error)) << Name << ": " << ToUtf8(Error);
		// Inflated independently, as a raw stream without header.
		z_stream Stream{};
		// Negative window bits tell zlib to expect a raw stream; a stream wrapped in a zlib or
		// gzip header would fail here.
		ASSERT_EQ(inflateInit2(&Stream, -MAX_WBITS), Z_OK);
		// The spare byte gives the empty case a real buffer to point at. It also leaves room for a
		// stream that is one byte too long, which then shows up as a wrong size.
		std::vector<uint8> Inflated(Data.size() + 1);
		Stream.next_in = Compressed.data();
		Stream.avail_in = uInt(Compressed.size());
		Stream.next_out = Inflated.data();
		Stream.avail_out = uInt(Inflated.size());
		// All input and enough room for the output are supplied at once, so a single call has to
		// reach the end of the stream. Any other result means the compressed data is cut short,
		// damaged or too long.
		EXPECT_EQ(inflate(&Stream, Z_FINISH), Z_STREAM_END) << Name;
		// Cut to the number of bytes actually produced, so the comparison checks the length as
		// well as the content.
		Inflated.resize(Stream.total_out);
		inflateEnd(&Stream);
		EXPECT_EQ(Inflated, Data) << Name;
	}
}
