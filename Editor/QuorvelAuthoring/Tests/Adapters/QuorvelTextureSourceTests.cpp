/*
 * Checks how the source pixels of a texture become a digest, when that digest is cached, and how a
 * snapshot reports and traces it. The textures are built from known bytes, so the expected entries
 * and hashes can be worked out beside the capture. The tests then edit pixels, change the stored
 * form, cut the payload or start a compilation, and compare digests. The cache and the trace
 * variable outlive a test, so tests that capture a texture begin with an FTextureCacheScope.
 */
#include "Adapters/QuorvelAssetSnapshot.h"
#include "Adapters/QuorvelSourceText.h"
#include "Adapters/QuorvelTextureSource.h"
#include "QuorvelAdapterTestAssets.h"

#include "Engine/Texture.h"
#include "HAL/PlatformMisc.h"
#include "Logging/LogCapture.h"
#include "QuorvelLog.h"

#include <gtest/gtest.h>

using namespace QuorvelAdapterTests;

namespace
{
	// 4x4, one slice, three mips of 8-bit BGRA (64, 16 and 4 bytes); every byte differs from its
	// neighbours.
	TArray<uint8> Pixels()
	{
		TArray<uint8> Out;
		for (int32 Index = 0; Index < 64 + 16 + 4; ++Index)
		{
			// The value wraps at 256, so index 36 gives 255 and index 37 gives 6. A mip hashed
			// from a wrong offset therefore gives another digest.
			Out.Add(static_cast<uint8>(Index * 7 + 3));
		}
		return Out;
	}

	UTexture2D* MakeTexture(const TCHAR* Name, bool bPNG)
	{
		UTexture2D* Texture = MakeAsset<UTexture2D>(Name);
		const TArray<uint8> Data = Pixels();
		// The pointer carries no length, so the bytes must match the sizes: 4x4, 2x2 and 1x1
		// texels of 4 bytes are 64 + 16 + 4 = 84.
		Texture->Source.Init(4, 4, 1, 3, TSF_BGRA8, Data.GetData());
		EXPECT_TRUE(Texture->Source.SetPNGCompressed(bPNG));
		return Texture;
	}

	// Returns the digest, and the entries if asked for. A failed capture is recorded but does not
	// end the test, since gtest's ASSERT macros need a function returning void.
	FString Digest(UTexture* Texture, TArray<FString>* OutEntries = nullptr)
	{
		FString Out;
		TArray<FString> Entries;
		FString Error;
		EXPECT_TRUE(QuorvelAssetAdapters::CaptureTextureSource(Texture, Out, Entries, Error)) << TCHAR_TO_UTF8(*Error);
		if (OutEntries)
		{
			*OutEntries = Entries;
		}
		return Out;
	}

	// Changes one byte of the last mip; returns the earlier bytes.
	TArray<uint8> EditSmallestMip(UTexture* Texture, uint8 Value)
	{
		TArray<uint8> Mip;
		EXPECT_TRUE(Texture->Source.GetMipData(Mip, 0, 0, 2));
		TArray<uint8> Edited = Mip;
		// In the bytes from Pixels this is byte 81, 81 * 7 + 3 = 570, stored as 58. Value must
		// differ from it, or the edit changes nothing.
		Edited[1] = Value;
		EXPECT_TRUE(Texture->Source.SetMipData(0, 0, 2, Edited));
		return Mip;
	}

	// Empties the cache at both ends, so counts start at zero. The destructor also runs when an
	// ASSERT leaves the test early.
	struct FTextureCacheScope
	{
		FTextureCacheScope() { QuorvelAssetAdapters::ResetTextureSourceCache(); }
		~FTextureCacheScope()
		{
			QuorvelAssetAdapters::ResetTextureSourceCache();
			FPlatformMisc::SetEnvironmentVar(QuorvelAssetAdapters::TextureTraceVariable, TEXT(""));
		}
	};
}

TEST(QuorvelTextureSource, MipEntriesAreTheBlockLineAndOneDigestPerMip)
{
	FTextureCacheScope Scope;
	UTexture2D* Texture = MakeTexture(TEXT("T_Entries"), false);
	const TArray<uint8> Data = Pixels();
	// The block line ends with the width, height, slices and mips given to Init. Each mip line has
	// the mip index as its third number; the offsets 64 and 80 add up the sizes of the mips
	// before.
	const TArray<FString> Expected = {TEXT("0:0:4:4:1:3"), TEXT("0:0:0:2:") + QuorvelAssetAdapters::Sha256BytesText(Data.GetData(), 64),
		TEXT("0:0:1:2:") + QuorvelAssetAdapters::Sha256BytesText(Data.GetData() + 64, 16),
		TEXT("0:0:2:2:") + QuorvelAssetAdapters::Sha256BytesText(Data.GetData() + 80, 4)};
	TArray<FString> Entries;
	EXPECT_EQ(Digest(Texture, &Entries), QuorvelAssetAdapters::Sha256Text(FString::Join(Expected, TEXT("\n"))));
	EXPECT_EQ(Entries, Expected);
	EXPECT_EQ(QuorvelAssetAdapters::GetTextureSourceCacheNum(), 0) << "a raw source is never cached";

	UTexture2D* Stored = MakeTexture(TEXT("T_EntriesPNG"), true);
	EXPECT_EQ(Digest(Stored), Digest(Texture)) << "the stored form does not enter the digest";
	EXPECT_EQ(QuorvelAssetAdapters::GetTextureSourceCacheNum(), 1);
	EXPECT_EQ(Digest(Stored), Digest(Texture)) << "the cached digest equals the direct one";
}

// Runs the same edits on a PNG source, which is cached, and on a raw one, which is not. Writing
// the old bytes back must bring the first digest back, so the digest follows content and not the
// count of writes.
TEST(QuorvelTextureSource, CachedDigestNeverAnswersForChangedPixels)
{
	FTextureCacheScope Scope;
	for (const bool bPNG : {true, false})
	{
		UTexture2D* Texture = MakeTexture(bPNG ? TEXT("T_EditPNG") : TEXT("T_EditRaw"), bPNG);
		const FString First = Digest(Texture);
		EXPECT_EQ(Digest(Texture), First) << "repeated";
		const TArray<uint8> Earlier = EditSmallestMip(Texture, 0xEE);
		const FString Edited = Digest(Texture);
		EXPECT_NE(Edited, First) << "one byte of the smallest mip, png " << bPNG;
		EXPECT_EQ(Digest(Texture), Edited) << "edited, repeated";
		ASSERT_TRUE(Texture->Source.SetMipData(0, 0, 2, Earlier));
		EXPECT_EQ(Digest(Texture), First) << "written back, png " << bPNG;

		// Neither a new source GUID nor another stored form changes the pixels.
		Texture->Source.ForceGenerateGuid();
		EXPECT_EQ(Digest(Texture), First);
		ASSERT_TRUE(Texture->Source.SetPNGCompressed(!bPNG));
		EXPECT_EQ(Digest(Texture), First);
	}
}

TEST(QuorvelTextureSource, UnreadablePixelsFailAndCacheNothing)
{
	FTextureCacheScope Scope;
	UTexture2D* Texture = MakeTexture(TEXT("T_Unreadable"), true);
	// A PNG signature alone takes eight bytes, so five cannot be decoded.
	Texture->Source.BulkData.SetNum(5);
	FString Out = TEXT("kept");
	TArray<FString> Entries;
	FString Error;
	EXPECT_FALSE(QuorvelAssetAdapters::CaptureTextureSource(Texture, Out, Entries, Error));
	EXPECT_EQ(Error, TEXT("cannot read texture source pixels"));
	EXPECT_EQ(QuorvelAssetAdapters::GetTextureSourceCacheNum(), 0);
	TArray<FQuorvelAssetFieldInfo> Fields;
	EXPECT_FALSE(QuorvelAssetAdapters::Snapshot(Texture, FQuorvelAssetRule(), Fields, Error));
	EXPECT_EQ(Error, TEXT("QV2411: ") + Texture->GetPathName() + TEXT(" :: cannot read texture source pixels"));
	EXPECT_TRUE(Fields.IsEmpty());
}

TEST(QuorvelTextureSource, FastDigestNeedsThePayloadOfTheRecordedSize)
{
	const uint8 Payload[] = {1, 2, 3};
	FString Fast;
	QuorvelAssetAdapters::DigestTexturePayload(TEXT("1:1:PNG"), 4, Payload, Fast);
	EXPECT_EQ(Fast, FString()) << "another size";
	QuorvelAssetAdapters::DigestTexturePayload(TEXT("1:1:PNG"), 3, Payload, Fast);
	EXPECT_EQ(Fast, QuorvelAssetAdapters::Sha256Text(TEXT("1:1:PNG")) + TEXT(":") + QuorvelAssetAdapters::Sha256BytesText(Payload, 3));
	// Two SHA-256 texts of 64 hex digits and a colon: 64 + 1 + 64 = 129.
	EXPECT_EQ(Fast.Len(), 129);
	FString Empty;
	QuorvelAssetAdapters::DigestTexturePayload(TEXT("1:1:PNG"), 0, TArrayView<const uint8>(), Empty);
	EXPECT_EQ(Empty, QuorvelAssetAdapters::Sha256Text(TEXT("1:1:PNG")) + TEXT(":") + QuorvelAssetAdapters::Sha256BytesText(nullptr, 0)) << "an empty payload counts";
}

TEST(QuorvelTextureSource, CaptureWaitsForACompilingTexture)
{
	FTextureCacheScope Scope;
	UTexture2D* Texture = MakeTexture(TEXT("T_Compiling"), false);
	// Taken before the compilation starts, as the value the later capture must match once it has
	// waited.
	const FString Expected = Digest(Texture);
	Texture->BeginCompilation();
	EXPECT_EQ(Digest(Texture), Expected);
	EXPECT_FALSE(Texture->IsCompiling());
}

TEST(QuorvelTextureSource, SnapshotTracesTheNamedTextureInAnyCase)
{
	FTextureCacheScope Scope;
	UTexture2D* Texture = MakeTexture(TEXT("T_Traced"), true);
	UTexture2D* Other = MakeTexture(TEXT("T_NotTraced"), true);
	FPlatformMisc::SetEnvironmentVar(QuorvelAssetAdapters::TextureTraceVariable, *Texture->GetPathName().ToUpper());
	FScopedLogCapture Log;
	TArray<FQuorvelAssetFieldInfo> Fields;
	FString Error;
	FQuorvelAssetRule Rule;
	ASSERT_TRUE(QuorvelAssetAdapters::Snapshot(Texture, Rule, Fields, Error)) << TCHAR_TO_UTF8(*Error);
	ASSERT_TRUE(QuorvelAssetAdapters::Snapshot(Other, Rule, Fields, Error)) << TCHAR_TO_UTF8(*Error);
	TArray<FString> Entries;
	// This direct capture runs while the log is still recorded, and the single line expected below
	// shows that it adds no trace of its own.
	const FString Pixels = Digest(Texture, &Entries);
	const TArray<FString> Lines = Log.GetMessages(LogQuorvel.GetCategoryName());
	ASSERT_EQ(Lines.Num(), 1);
	const FString Expected = FString::Printf(TEXT("Quorvel TextureSource trace: object=%s pointer=%p sourceId=%s blocks=1 layers=1 pngCompressed=1 digest=%s mips=%s"),
		*Texture->GetPathName(), static_cast<const void*>(Texture), *Texture->Source.GetId().ToString(), *Pixels, *FString::Join(Entries, TEXT(";")));
	EXPECT_EQ(Lines[0], Expected);
	// Fields was last passed to the snapshot of Other, but both textures hold the same bytes, so
	// the digest compared below is the same for either.
	const FQuorvelAssetFieldInfo* Record = Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path == TEXT("$Semantic.Pixels"); });
	ASSERT_NE(Record, nullptr);
	EXPECT_EQ(Record->Signature, TEXT("TextureSource.v1"));
	EXPECT_EQ(Record->BaselineValue, Pixels);
}
