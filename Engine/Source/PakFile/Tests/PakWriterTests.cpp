/*
 * Offers names to one FPakWriter and checks which it accepts and the exact error for the rest,
 * then checks the name length limit and the need for a mount point.
 */
#include "PakWriter.h"

#include "PakIndex.h"

#include <gtest/gtest.h>

#include "PakTestUtils.h"

using namespace PakTests;

TEST(PakWriter, RefusesNamesTheReaderWouldRefuse)
{
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Error; // null: accepted
	};
	// Added in order to one writer that already holds "Maps/A.umap".
	const FCase Cases[] = {
		{TEXT("Maps/B.umap"), nullptr},
		{TEXT("maps/a.UMAP"), PakIndex::ErrorDuplicateName},
		{TEXT("Maps"), PakIndex::ErrorFileFolderClash},
		{TEXT("Maps/A.umap/x"), PakIndex::ErrorFileFolderClash},
		{TEXT(""), PakIndex::ErrorName},
		{TEXT("/Abs.uasset"), PakIndex::ErrorName},
		{TEXT("a/../b"), PakIndex::ErrorName},
		{TEXT("./b"), PakIndex::ErrorName},
		{TEXT("a\\b"), PakIndex::ErrorName},
		{TEXT("C:b"), PakIndex::ErrorName},
		{TEXT("a/"), PakIndex::ErrorName},
		{TEXT("tab\there"), PakIndex::ErrorName},
		{u"lone\xD800surrogate", PakIndex::ErrorName},
		{u"\u00c4rger/caf\u00e9.uasset", nullptr},
	};
	FPakWriter Writer(TEXT("/Game/Content/"));
	FString Error;
	ASSERT_TRUE(Writer.AddFile(TEXT("Maps/A.umap"), Bytes("a"), Error));
	for (const FCase& Case : Cases)
	{
		// Emptied so that a message from an earlier case cannot satisfy this one.
		Error.Empty();
		const bool bAdded = Writer.AddFile(Case.Name, Bytes("x"), Error);
		EXPECT_EQ(bAdded, Case.Error == nullptr) << S(Case.Name);
		if (Case.Error != nullptr)
		{
			EXPECT_EQ(S(Error), S(FString(Case.Error) + TEXT(": ") + Case.Name)) << S(Case.Name);
		}
	}
	TArray<uint8> Out;
	// The refused names must not have spoiled the writer: it can still produce a Pak from the
	// accepted ones.
	EXPECT_TRUE(Writer.WriteToMemory(Out, Error)) << S(Error);

	// Each "n" is one byte in UTF-8, so here the character count equals the byte count.
	const FString LongName = FString::ChrN(1024, TEXT('n'));
	EXPECT_TRUE(Writer.AddFile(LongName, Bytes(""), Error)) << "1024 bytes";
	EXPECT_FALSE(Writer.AddFile(LongName + TEXT("n"), Bytes(""), Error)) << "1025 bytes";

	// An empty mount point is reported when the Pak is written, not when the writer is
	// constructed.
	FPakWriter NoMount(TEXT(""));
	EXPECT_FALSE(NoMount.WriteToMemory(Out, Error));
	EXPECT_EQ(S(Error), S(PakIndex::ErrorMountPoint));
}
