/*
 * Tests the Pak writer and the index reader against each other and against fixed bytes. SamplePak
 * goes through FPakWriter and serves as the well-formed starting point, while RawPak calls
 * PakIndex::Write directly to get name lists the writer refuses. The fixture saves such bytes to a
 * scratch folder, and the tests open them with FPakFile on the physical platform file, without a
 * Pak layer in between.
 */
#include "IPlatformFilePak.h"

#include "PakIndex.h"
#include "PakWriter.h"

#include "HAL/PlatformFileManager.h"
#include "Logging/LogCapture.h"

#include "Templates/Function.h"

#include <cstring>
#include <gtest/gtest.h>

#include "PakTestUtils.h"

using namespace PakTests;

namespace
{
	// Mount point "../../../Game/Content/" (22 bytes) and two files:
	//   entry 1 at 46: name length @46, "A.uasset" @50, offset @58, size @66
	//   entry 2 at 74: name length @74, "Maps/B.umap" @78, offset @89, size @97
	// index size 81, data from 105: "abc" then "hello"; 113 bytes in all.
	TArray<uint8> SamplePak()
	{
		// The offsets listed above are used as plain numbers by the corruption cases, so changing
		// a name, the mount point or the contents here means recomputing them.
		FPakWriter Writer(TEXT("../../../Game/Content/"));
		FString Error;
		EXPECT_TRUE(Writer.AddFile(TEXT("A.uasset"), Bytes("abc"), Error));
		EXPECT_TRUE(Writer.AddFile(TEXT("Maps/B.umap"), Bytes("hello"), Error));
		TArray<uint8> Out;
		EXPECT_TRUE(Writer.WriteToMemory(Out, Error));
		return Out;
	}

	TArray<uint8> RawPak(std::initializer_list<const TCHAR*> Names)
	{
		TArray<PakIndex::FSource> Sources;
		for (const TCHAR* Name : Names)
		{
			// Entries carry no data, since these Paks serve to test names and counts.
			Sources.Add(PakIndex::FSource{FString(Name), TArrayView<const uint8>()});
		}
		return PakIndex::Write(TEXT("/Mount/"), Sources);
	}

	// Each test works in a scratch folder named after itself.
	class PakFile : public ::testing::Test
	{
	protected:
		FScopedLogCapture Logs;
		FScratchFolder Scratch{::testing::UnitTest::GetInstance()->current_test_info()->name()};
		IPlatformFile& Physical = FPlatformFileManager::GetPhysicalPlatformFile();

		// The default name is the same on every call, so a test that saves repeatedly reuses one
		// file.
		FString Save(const TArray<uint8>& Data, const char* Name = "test.pak")
		{
			WriteBytes(Scratch.Root / Name, Data);
			return F(Scratch.Root / Name);
		}
	};
}

TEST_F(PakFile, WriterLayoutIsPinned)
{
	FPakWriter Writer(TEXT("/M"));
	FString Error;
	ASSERT_TRUE(Writer.AddFile(TEXT("x"), Bytes("Z"), Error));
	TArray<uint8> Out;
	ASSERT_TRUE(Writer.WriteToMemory(Out, Error));
	// Spelled out by hand rather than built from the PakIndex helpers, so a layout change made in
	// writer and reader alike still fails here. The total is 24 + 23 + 1 = 48 bytes.
	const uint8 Expected[] = {
		'F', 'P', 'A', 'K',                     // magic
		1, 0, 0, 0,                             // version
		2, 0, 0, 0,                             // mount point length
		1, 0, 0, 0,                             // entry count
		23, 0, 0, 0, 0, 0, 0, 0,                // index size: 2 + 4 + 1 + 8 + 8
		'/', 'M',                               // mount point as written
		1, 0, 0, 0, 'x',                        // name
		47, 0, 0, 0, 0, 0, 0, 0,                // data offset: 24 + 23
		1, 0, 0, 0, 0, 0, 0, 0,                 // data size
		'Z',                                    // data
	};
	// Has to stop the test on a mismatch, because the loop below indexes Expected by the length of
	// Out.
	ASSERT_EQ(Out.Num(), static_cast<int32>(sizeof(Expected)));
	for (int32 Index = 0; Index < Out.Num(); ++Index)
	{
		EXPECT_EQ(Out[Index], Expected[Index]) << "byte " << Index;
	}
}

TEST_F(PakFile, OpensWriterOutputWithMountPointAndFullNames)
{
	const FString Path = Save(SamplePak());
	FPakFile Pak(&Physical, *Path, false);
	ASSERT_TRUE(Pak.IsValid()) << S(Pak.GetLoadError());
	EXPECT_EQ(S(Pak.GetMountPoint()), "../../../Game/Content/");
	EXPECT_EQ(Pak.GetNumFiles(), 2);
	TArray<FString> Names;
	Pak.GetPrunedFilenames(Names);
	ASSERT_EQ(Names.Num(), 2);
	EXPECT_EQ(S(Names[0]), "../../../Game/Content/A.uasset");
	EXPECT_EQ(S(Names[1]), "../../../Game/Content/Maps/B.umap");

	// A mount point without its trailing "/" and with "\" gets both normalised.
	Pak.SetMountPoint(TEXT("C:\\Game\\Content"));
	// Cleared so that index 0 holds a name from the second call, made after the mount point
	// changed.
	Names.Reset();
	Pak.GetPrunedFilenames(Names);
	EXPECT_EQ(S(Names[0]), "C:/Game/Content/A.uasset");

	// The same file opened above as unsigned, so the refusal comes from the flag and not from the
	// contents.
	FPakFile Signed(&Physical, *Path, true);
	EXPECT_FALSE(Signed.IsValid());
	FPakFile Missing(&Physical, *(Path + TEXT(".none")), false);
	EXPECT_FALSE(Missing.IsValid());
	EXPECT_EQ(S(Missing.GetLoadError()), "Pak file could not be opened");
}

TEST_F(PakFile, RefusesMalformedFilesWithTheirFault)
{
	struct FCase
	{
		const char* Name;
		// Changes the sample in place, or replaces it with another Pak.
		TFunction<void(TArray<uint8>&)> Corrupt;
		const TCHAR* Error;
	};
	// Most values sit just past a limit of the 113-byte sample. Index size 90 ends at 24 + 90 =
	// 114; size 21 is one short of the 22-byte mount point; three entries need at least 3 * 21 =
	// 63 bytes where 59 remain. Data offset 104 is one before the data, and size 6 at offset 108
	// ends at 114. In the wrapping case 108 + (2^64 - 51) comes round to 57, which a plain sum
	// would accept. Name length 1000 is within 1..1024, so the end of the index is what refuses
	// it.
	const FCase Cases[] = {
		{"empty file", [](TArray<uint8>& D) { D.Reset(); }, PakIndex::ErrorTooSmall},
		{"cut inside the header", [](TArray<uint8>& D) { D.SetNum(23); }, PakIndex::ErrorTooSmall},
		{"wrong magic", [](TArray<uint8>& D) { D[0] = 'X'; }, PakIndex::ErrorMagic},
		{"version 2", [](TArray<uint8>& D) { PatchU32(D, 4, 2); }, PakIndex::ErrorVersion},
		{"mount point length 0", [](TArray<uint8>& D) { PatchU32(D, 8, 0); }, PakIndex::ErrorMountPointLength},
		{"mount point length 1025", [](TArray<uint8>& D) { PatchU32(D, 8, 1025); }, PakIndex::ErrorMountPointLength},
		{"index beyond the file", [](TArray<uint8>& D) { PatchU64(D, 16, 90); }, PakIndex::ErrorIndexSize},
		{"index size near 2^64", [](TArray<uint8>& D) { PatchU64(D, 16, ~0ull); }, PakIndex::ErrorIndexSize},
		{"index smaller than the mount point", [](TArray<uint8>& D) { PatchU64(D, 16, 21); }, PakIndex::ErrorIndexSize},
		{"file cut inside the index", [](TArray<uint8>& D) { D.SetNum(60); }, PakIndex::ErrorIndexSize},
		{"entry count above what the index holds", [](TArray<uint8>& D) { PatchU32(D, 12, 3); }, PakIndex::ErrorEntryCount},
		{"entry count 2^32-1", [](TArray<uint8>& D) { PatchU32(D, 12, ~0u); }, PakIndex::ErrorEntryCount},
		{"fewer entries than the index holds", [](TArray<uint8>& D) { PatchU32(D, 12, 1); }, PakIndex::ErrorIndexTrailing},
		{"index ends inside the last entry", [](TArray<uint8>& D) { PatchU64(D, 16, 80); }, PakIndex::ErrorIndexTruncated},
		{"control character in the mount point", [](TArray<uint8>& D) { D[24] = 0x01; }, PakIndex::ErrorMountPoint},
		{"bad UTF-8 in the mount point", [](TArray<uint8>& D) { D[24] = 0xFF; }, PakIndex::ErrorMountPoint},
		{"name length 0", [](TArray<uint8>& D) { PatchU32(D, 46, 0); }, PakIndex::ErrorNameLength},
		{"name length past the index", [](TArray<uint8>& D) { PatchU32(D, 74, 1000); }, PakIndex::ErrorIndexTruncated},
		{"name climbs with ..", [](TArray<uint8>& D) { std::memcpy(&D[50], "../uasse", 8); }, PakIndex::ErrorName},
		{"name with a leading /", [](TArray<uint8>& D) { D[50] = '/'; }, PakIndex::ErrorName},
		{"name with a drive colon", [](TArray<uint8>& D) { D[51] = ':'; }, PakIndex::ErrorName},
		{"name with a backslash", [](TArray<uint8>& D) { D[82] = '\\'; }, PakIndex::ErrorName},
		{"name with a NUL", [](TArray<uint8>& D) { D[52] = 0; }, PakIndex::ErrorName},
		{"name with an empty component", [](TArray<uint8>& D) { std::memcpy(&D[78], "Maps//umap", 10); }, PakIndex::ErrorName},
		{"data inside the index", [](TArray<uint8>& D) { PatchU64(D, 58, 104); }, PakIndex::ErrorEntryRange},
		{"data past the end", [](TArray<uint8>& D) { PatchU64(D, 97, 6); }, PakIndex::ErrorEntryRange},
		{"offset plus size wraps", [](TArray<uint8>& D) { PatchU64(D, 89, 108); PatchU64(D, 97, ~0ull - 50); }, PakIndex::ErrorEntryRange},
		{"offset past the end", [](TArray<uint8>& D) { PatchU64(D, 89, ~0ull); PatchU64(D, 97, 0); }, PakIndex::ErrorEntryRange},
		{"file cut inside the data", [](TArray<uint8>& D) { D.SetNum(112); }, PakIndex::ErrorEntryRange},
		{"names differing only in case", [](TArray<uint8>& D) { D = RawPak({TEXT("Dir/A.uasset"), TEXT("dir/a.UASSET")}); }, PakIndex::ErrorDuplicateName},
		{"a name that is a file and a folder", [](TArray<uint8>& D) { D = RawPak({TEXT("Maps"), TEXT("maps/B.umap")}); }, PakIndex::ErrorFileFolderClash},
	};
	for (const FCase& Case : Cases)
	{
		// Built afresh for each case so that one corruption does not carry over into the next.
		TArray<uint8> Data = SamplePak();
		// Guards the hard-coded offsets: if the sample's size changes, the test stops here instead
		// of patching the wrong fields.
		ASSERT_EQ(Data.Num(), 113);
		Case.Corrupt(Data);
		const FString Path = Save(Data);
		FPakFile Pak(&Physical, *Path, false);
		EXPECT_FALSE(Pak.IsValid()) << Case.Name;
		// Comparing the message, not just the failure, shows that the intended check refused the
		// file and not another one that happened to fail first.
		EXPECT_EQ(S(Pak.GetLoadError()), S(Case.Error)) << Case.Name;
		// A refused Pak must not expose entries read before the fault was met.
		EXPECT_EQ(Pak.GetNumFiles(), 0) << Case.Name;
	}

	// The untouched sample and an empty Pak open.
	FPakFile Sample(&Physical, *Save(SamplePak()), false);
	EXPECT_TRUE(Sample.IsValid()) << S(Sample.GetLoadError());
	// An entry count of zero is valid: this Pak is the 24-byte header and the 7 bytes of
	// "/Mount/", 31 bytes in all.
	FPakFile Empty(&Physical, *Save(RawPak({})), false);
	EXPECT_TRUE(Empty.IsValid()) << S(Empty.GetLoadError());
	EXPECT_EQ(Empty.GetNumFiles(), 0);
}
