/*
 * Checks that texture source data reads back byte for byte when raw, PNG-compressed, edited or
 * reloaded from a package, and that bad indexes and damaged payloads are refused. A small fixture
 * with a computed byte pattern supplies both the payload and the expected slices, so a wrong
 * offset shows up as a mismatch. A further test lays out several blocks and layers by hand and
 * compares the two ways of reading mips; another follows a pending build through the compiling
 * manager.
 */
#include "MountedContentTest.h"

#include "Engine/Texture.h"
#include "UObject/Package.h"

namespace
{
	// The fixture: 4x4, one slice, three mips, 8-bit BGRA; every byte differs from its neighbours.
	constexpr int32 MipSizes[] = {64, 16, 4};

	// The mips follow each other, largest first: 16, 4 and 1 pixels at 4 bytes each, 84 bytes in
	// all. The values wrap at 256 (index 37 gives 262, stored as 6), but as 7 is odd all 84 stay
	// distinct.
	TArray<uint8> FixturePixels()
	{
		TArray<uint8> Pixels;
		for (int32 Index = 0; Index < 64 + 16 + 4; ++Index)
		{
			Pixels.Add(static_cast<uint8>(Index * 7 + 3));
		}
		return Pixels;
	}

	// Skips the larger mips before the wanted one: mip 2 starts at 64 + 16 = 80 and is 4 bytes
	// long. MipIndex must be 0 to 2.
	TArray<uint8> ExpectedMip(int32 MipIndex)
	{
		const TArray<uint8> Pixels = FixturePixels();
		int32 Offset = 0;
		for (int32 Mip = 0; Mip < MipIndex; ++Mip)
		{
			Offset += MipSizes[Mip];
		}
		return TArray<uint8>(Pixels.GetData() + Offset, MipSizes[MipIndex]);
	}

	UTexture2D* NewFixture(UObject* Outer, FName Name = NAME_None)
	{
		UTexture2D* Texture = NewObject<UTexture2D>(Outer, Name, RF_Public | RF_Standalone);
		const TArray<uint8> Pixels = FixturePixels();
		Texture->Source.Init(4, 4, 1, 3, TSF_BGRA8, Pixels.GetData());
		return Texture;
	}

	// A fatal assertion in here leaves only this helper; the calling test carries on with its next
	// line.
	void ExpectFixtureMips(const FTextureSource& Source, const char* Context)
	{
		EXPECT_EQ(Source.GetNumBlocks(), 1) << Context;
		EXPECT_EQ(Source.GetNumLayers(), 1) << Context;
		EXPECT_EQ(Source.GetFormat(0), TSF_BGRA8) << Context;
		EXPECT_EQ(int32(TSF_BGRA8), 2) << "the engine's value";
		FTextureSourceBlock Block;
		Source.GetBlock(0, Block);
		// Joining the six fields into one string lets a single failure show the whole block.
		EXPECT_EQ(FString::Printf(TEXT("%d:%d:%d:%d:%d:%d"), Block.BlockX, Block.BlockY, Block.SizeX, Block.SizeY, Block.NumSlices, Block.NumMips), TEXT("0:0:4:4:1:3")) << Context;
		for (int32 Mip = 0; Mip < 3; ++Mip)
		{
			TArray<uint8> Data;
			ASSERT_TRUE(Source.GetMipData(Data, 0, 0, Mip)) << Context << " mip " << Mip;
			EXPECT_EQ(Data, ExpectedMip(Mip)) << Context << " mip " << Mip;
		}
	}

	class TexturePackages : public FMountedContentTest
	{
	protected:
		TexturePackages() : FMountedContentTest(TEXT("/TextureTest/"), TEXT("TextureContent")) {}
	};
}

TEST(Texture, SourceMipsReadBackRawAndCompressed)
{
	UTexture2D* Texture = NewFixture(GetTransientPackage());
	ExpectFixtureMips(Texture->Source, "raw");
	EXPECT_EQ(Texture->Source.GetPayloadSize(), 84);

	const FGuid Id = Texture->Source.GetId();
	ASSERT_TRUE(Texture->Source.SetPNGCompressed(true));
	EXPECT_TRUE(Texture->Source.IsPNGCompressed());
	EXPECT_NE(Texture->Source.BulkData, FixturePixels()) << "the payload is stored compressed";
	ExpectFixtureMips(Texture->Source, "compressed");
	EXPECT_EQ(Texture->Source.GetId(), Id) << "compression keeps the pixels and the identity";
	// Starts at -1, so a callback that never ran cannot pass for one that saw an empty payload.
	int64 Seen = -1;
	Texture->Source.OperateOnLoadedBulkData([&Seen](TArrayView<const uint8> Payload) { Seen = Payload.Num(); });
	EXPECT_EQ(Seen, Texture->Source.GetPayloadSize());
}

TEST(Texture, MipEditsAndUnreadableMipsAreReported)
{
	for (const bool bCompressed : {false, true})
	{
		UTexture2D* Texture = NewFixture(GetTransientPackage());
		ASSERT_TRUE(Texture->Source.SetPNGCompressed(bCompressed));
		const FGuid Id = Texture->Source.GetId();
		TArray<uint8> Smallest = ExpectedMip(2);
		// Flips every bit of one byte, so the edited mip is certain to differ from the fixture.
		Smallest[0] ^= 0xFF;
		ASSERT_TRUE(Texture->Source.SetMipData(0, 0, 2, Smallest));
		TArray<uint8> Read;
		ASSERT_TRUE(Texture->Source.GetMipData(Read, 0, 0, 2));
		EXPECT_EQ(Read, Smallest);
		EXPECT_NE(Texture->Source.GetId(), Id) << "an edit gives the source a new identity";
		// Mip 2 takes 4 bytes, whereas the data of mip 1 has 16.
		EXPECT_FALSE(Texture->Source.SetMipData(0, 0, 2, ExpectedMip(1))) << "a mip of another size";

		struct FCase
		{
			const char* Name;
			int32 Block;
			int32 Layer;
			int32 Mip;
		};
		// Each case puts one index out of range: the fixture has block 0, layer 0 and mips 0 to 2.
		for (const FCase& Case : {FCase{"block", 1, 0, 0}, FCase{"layer", 0, 1, 0}, FCase{"mip", 0, 0, 3}, FCase{"negative mip", 0, 0, -1}})
		{
			EXPECT_FALSE(Texture->Source.GetMipData(Read, Case.Block, Case.Layer, Case.Mip)) << Case.Name;
		}
		// A damaged payload cannot be read, whichever way it is stored.
		Texture->Source.BulkData.SetNum(3);
		EXPECT_FALSE(Texture->Source.GetMipData(Read, 0, 0, 0)) << (bCompressed ? "compressed" : "raw");
	}
}

// The payload read once gives every mip of every block and layer as the one-mip read does, and
// fails where it fails: indexes out of range, a layer without a pixel size, a damaged payload.
TEST(Texture, MipDataReadOnceSlicesAsTheOneMipRead)
{
	for (const bool bCompressed : {false, true})
	{
		const char* Context = bCompressed ? "compressed" : "raw";
		FTextureSource Source;
		Source.Init(4, 2, 2, 2, TSF_BGRA8);
		// Init described one block with one layer. The extra layers and the second block are
		// written into the fields directly, so the payload has to be sized and filled by hand to
		// match, before any compression.
		Source.NumLayers = 3;
		// The invalid format has no pixel size, so layer 2 adds nothing to the payload and cannot
		// be read.
		Source.LayerFormat = {TSF_BGRA8, TSF_G8, TSF_Invalid};
		FTextureSourceBlock& Second = Source.Blocks.AddDefaulted_GetRef();
		Second.BlockX = 1;
		Second.SizeX = 2;
		Second.SizeY = 2;
		Second.NumSlices = 1;
		Second.NumMips = 2;
		// Block 0: per layer (4x2 + 2x1) x 2 slices at 4 and 1 bytes; block 1: 2x2 + 1x1 at 4 and 1.
		const int32 Size = (8 + 2) * 2 * 4 + (8 + 2) * 2 + (4 + 1) * 4 + (4 + 1);
		// The sum is 80 + 20 + 20 + 5 = 125 bytes.
		Source.BulkData.SetNumUninitialized(Size);
		for (int32 Index = 0; Index < Size; ++Index)
		{
			Source.BulkData[Index] = static_cast<uint8>(Index * 13 + 1);
		}
		ASSERT_TRUE(Source.SetPNGCompressed(bCompressed)) << Context;

		for (const bool bDamaged : {false, true})
		{
			if (bDamaged)
			{
				// Raw, 123 of the 125 bytes remain. The last layer of block 1 has its 4-byte mip
				// at 120 and its 1-byte mip at 124, so both are cut off while the six mips before
				// them stay whole.
				Source.BulkData.SetNum(Source.BulkData.Num() - 2);
			}
			// Taken anew in each pass, after any damage, so both ways of reading work from the
			// same payload.
			const FTextureSource::FMipData Mips = Source.GetMipData(nullptr);
			int32 Readable = 0;
			// The three loops run one step past either end of the valid indexes, so refusals are
			// compared as well as successful reads.
			for (int32 Block = -1; Block <= 2; ++Block)
			{
				for (int32 Layer = -1; Layer <= 3; ++Layer)
				{
					for (int32 Mip = -1; Mip <= 2; ++Mip)
					{
						// A leftover byte in both arrays exposes a difference if one read replaces
						// the contents and the other appends to them.
						TArray<uint8> One = {9};
						TArray<uint8> Sliced = {9};
						const bool bOne = Source.GetMipData(One, Block, Layer, Mip);
						ASSERT_EQ(Mips.GetMipData(Sliced, Block, Layer, Mip), bOne) << Context << " " << Block << ":" << Layer << ":" << Mip;
						if (bOne)
						{
							++Readable;
							EXPECT_EQ(Sliced, One) << Context << " " << Block << ":" << Layer << ":" << Mip;
						}
					}
				}
			}
			// Two blocks, two readable layers, two mips each; after the damage the compressed payload
			// cannot be inflated and the raw one lacks bytes of the last two mips.
			EXPECT_EQ(Readable, bDamaged ? (bCompressed ? 0 : 6) : 8) << Context;
		}
	}
}

TEST(Texture, CompilingManagerFinishesPendingBuilds)
{
	UTexture2D* Texture = NewFixture(GetTransientPackage());
	// Read before the build starts, so textures that others left pending do not upset the
	// comparison.
	const int32 Before = FTextureCompilingManager::Get().GetNumRemainingTextures();
	Texture->BeginCompilation();
	EXPECT_TRUE(Texture->IsCompiling());
	EXPECT_EQ(FTextureCompilingManager::Get().GetNumRemainingTextures(), Before + 1);
	UTexture* Textures[] = {Texture};
	FTextureCompilingManager::Get().FinishCompilation(Textures);
	EXPECT_FALSE(Texture->IsCompiling());
	EXPECT_EQ(FTextureCompilingManager::Get().GetNumRemainingTextures(), Before);
}

TEST_F(TexturePackages, FixtureRoundTripsThroughAPackage)
{
	const TCHAR* PackageName = TEXT("/TextureTest/T_Fixture");
	// Lives outside the block because the texture it comes from is unloaded before the comparison.
	FGuid Id;
	{
		UPackage* Package = CreatePackage(PackageName);
		UTexture2D* Texture = NewFixture(Package, FName(TEXT("T_Fixture")));
		// Compressed before saving, so the checks after loading also cover the stored compression
		// state.
		ASSERT_TRUE(Texture->Source.SetPNGCompressed(true));
		Id = Texture->Source.GetId();
		ASSERT_NE(SaveUnloadAndLoad(Package, Texture), nullptr);
	}
	UTexture2D* Loaded = FindObject<UTexture2D>(nullptr, TEXT("/TextureTest/T_Fixture.T_Fixture"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_TRUE(Loaded->Source.IsPNGCompressed());
	EXPECT_EQ(Loaded->Source.GetId(), Id);
	ExpectFixtureMips(Loaded->Source, "loaded");
	EXPECT_EQ(UTexture2D::StaticClass()->GetPathName(), TEXT("/Script/Engine.Texture2D"));
}
