/*
 * Builds package file summaries byte by byte and reads them back, to fix which headers the reader
 * accepts and what it reports about their versions. Each test sets fields of FSummaryBytes, Build
 * turns them into bytes, and Read runs those through a memory reader and returns whether the
 * archive stayed free of errors. A newer engine version still reads and is reported separately,
 * while a broken or unknown layout sets the error.
 */
#include "Serialization/ArchiveUObject.h"
#include "UObject/PackageFileSummary.h"

#include <gtest/gtest.h>

using namespace UE::CoreUObject::PackageFormat;

namespace
{
	// A summary as written by SavePackage, with each field settable, in either byte order.
	struct FSummaryBytes
	{
		uint32 Tag = PackageFileTag;
		int32 Legacy = LegacyFileVersion;
		int32 UE4 = CurrentUE4Version;
		int32 UE5 = CurrentUE5Version;
		uint16 Major = 5;
		uint16 Minor = 0;
		int32 BodySize = 0;
		bool bSwapped = false;
		int32 TruncateTo = -1;

		TArray<uint8> Build() const
		{
			TArray<uint8> Bytes;
			auto Put = [this, &Bytes](uint64 Value, int32 Size)
			{
				for (int32 Index = 0; Index < Size; ++Index)
				{
					// With Value 0x0102 and Size 2, the shifts are 0 then 8 and give 02 01;
					// swapped they are 8 then 0 and give 01 02.
					const int32 Shift = bSwapped ? 8 * (Size - 1 - Index) : 8 * Index;
					Bytes.Add(static_cast<uint8>(Value >> Shift));
				}
			};
			Put(Tag, 4);
			Put(static_cast<uint32>(Legacy), 4);
			// The layout depends on Legacy: -4 leaves out this field, and the engine-5 version
			// below is written only from -8 downwards, so -7 has the first but not the second.
			if (Legacy != -4)
			{
				Put(static_cast<uint32>(LegacyUE3Version), 4);
			}
			Put(static_cast<uint32>(UE4), 4);
			if (Legacy <= -8)
			{
				Put(static_cast<uint32>(UE5), 4);
			}
			Put(0, 4);
			Put(Major, 2);
			Put(Minor, 2);
			Put(3, 2);
			Put(1234, 4);
			Put(static_cast<uint32>(BodySize), 4);
			if (TruncateTo >= 0)
			{
				// Zero is a valid length that gives an empty file; only a negative TruncateTo
				// keeps all bytes.
				Bytes.SetNum(TruncateTo);
			}
			return Bytes;
		}
	};

	bool Read(const FSummaryBytes& Input, FPackageFileSummary& Out)
	{
		const TArray<uint8> Bytes = Input.Build();
		FMemoryReader Reader(Bytes);
		Reader << Out;
		return !Reader.IsError();
	}
}

TEST(PackageFileSummary, ReadsTheFieldsInEitherByteOrder)
{
	for (const bool bSwapped : {false, true})
	{
		FSummaryBytes Input;
		Input.bSwapped = bSwapped;
		Input.BodySize = 77;
		FPackageFileSummary Summary;
		ASSERT_TRUE(Read(Input, Summary)) << bSwapped;
		EXPECT_EQ(Summary.Tag, PackageFileTag);
		EXPECT_EQ(Summary.bByteSwapped, bSwapped);
		EXPECT_EQ(Summary.LegacyFileVersion, -8);
		EXPECT_EQ(Summary.GetFileVersionUE(), GetCurrentPackageFileVersion());
		EXPECT_EQ(Summary.SavedByEngineVersion.GetMajor(), 5);
		EXPECT_EQ(Summary.SavedByEngineVersion.GetPatch(), 3);
		EXPECT_EQ(Summary.SavedByEngineVersion.GetChangelist(), 1234u);
		EXPECT_EQ(Summary.BodySize, 77);
		EXPECT_FALSE(Summary.IsFileVersionTooNew());
	}
	// The default layout adds up to 38 bytes: seven fields of four bytes before and after three
	// version parts of two, plus the changelist.
	EXPECT_EQ(FPackageFileSummary::WrittenSize, static_cast<int32>(FSummaryBytes().Build().Num()));
}

TEST(PackageFileSummary, RefusesWhatItCannotReadAndReportsNewerVersions)
{
	struct FCase
	{
		const char* Name;
		FSummaryBytes Input;
		bool bReads;
		bool bTooNew;
	};
	FSummaryBytes BadTag;
	BadTag.Tag = 0;
	FSummaryBytes Short;
	// Bytes 20 to 23 hold the field after the engine-5 version, so 23 bytes end one byte inside
	// it.
	Short.TruncateTo = 23;
	FSummaryBytes OldLayout;
	OldLayout.Legacy = 864;
	FSummaryBytes NewerLayout;
	NewerLayout.Legacy = -9;
	FSummaryBytes NegativeBody;
	NegativeBody.BodySize = -1;
	FSummaryBytes NewerUE5;
	NewerUE5.UE5 = NewerUE5Version;
	FSummaryBytes NewerUE4;
	NewerUE4.UE4 = NewerUE4Version;
	FSummaryBytes Legacy4;
	Legacy4.Legacy = -4;
	FSummaryBytes Legacy7;
	Legacy7.Legacy = -7;
	const FCase Cases[] = {
		{"wrong tag", BadTag, false, false},
		{"cut short", Short, false, false},
		{"legacy version not negative", OldLayout, false, false},
		{"legacy version newer than this engine", NewerLayout, false, false},
		{"negative body size", NegativeBody, false, false},
		{"newer engine-5 version", NewerUE5, true, true},
		{"newer engine-4 version", NewerUE4, true, true},
		{"legacy -4 has no engine-3 version", Legacy4, true, false},
		{"legacy -7 has no engine-5 version", Legacy7, true, false},
	};
	for (const FCase& Case : Cases)
	{
		FPackageFileSummary Summary;
		EXPECT_EQ(Read(Case.Input, Summary), Case.bReads) << Case.Name;
		// The version is compared only after a successful read, as a refused summary has no result
		// to rely on.
		if (Case.bReads)
		{
			EXPECT_EQ(Summary.IsFileVersionTooNew(), Case.bTooNew) << Case.Name;
		}
	}
	FPackageFileSummary Summary;
	ASSERT_TRUE(Read(Legacy7, Summary));
	EXPECT_EQ(Summary.FileVersionUE.FileVersionUE5, 0) << "a version that is not read counts as 0";
}
