/*
 * Stores a texture's source pixels as one byte array and tracks textures being compiled. Mips lie
 * back to back, ordered by block, then layer, then mip, and offsets are not stored per mip but
 * recomputed by walking that order, so each function that walks it must agree on it. The array
 * holds either raw pixels or a zlib stream, as bPNGCompressed tells, and readers and writers of
 * mips go through the raw form. Block and layer 0 live in the plain members, further ones in
 * arrays.
 */
#include "Engine/Texture.h"

#include <zlib.h>

namespace
{
	// Deflated payloads start with the raw size (8 bytes, little-endian) so that inflating knows
	// the size to expect.
	constexpr int32 SizePrefix = 8;

	bool Deflate(TArrayView<const uint8> Raw, TArray<uint8>& OutCompressed)
	{
		// The worst-case size is reserved first; compress2 then replaces Bound with the length it
		// really wrote, and the array is trimmed to that plus the prefix.
		uLongf Bound = compressBound(static_cast<uLong>(Raw.Num()));
		OutCompressed.SetNumUninitialized(SizePrefix + static_cast<int32>(Bound));
		const uint64 RawSize = static_cast<uint64>(Raw.Num());
		FMemory::Memcpy(OutCompressed.GetData(), &RawSize, SizePrefix);
		if (compress2(OutCompressed.GetData() + SizePrefix, &Bound, Raw.GetData(), static_cast<uLong>(Raw.Num()), Z_BEST_COMPRESSION) != Z_OK)
		{
			return false;
		}
		OutCompressed.SetNum(SizePrefix + static_cast<int32>(Bound));
		return true;
	}

	bool Inflate(TArrayView<const uint8> Compressed, TArray<uint8>& OutRaw)
	{
		if (Compressed.Num() < SizePrefix)
		{
			return false;
		}
		uint64 RawSize = 0;
		FMemory::Memcpy(&RawSize, Compressed.GetData(), SizePrefix);
		// Array counts are int32, so a larger stored size is refused before the cast and the
		// allocation.
		if (RawSize > static_cast<uint64>(MAX_int32))
		{
			return false;
		}
		OutRaw.SetNumUninitialized(static_cast<int32>(RawSize));
		uLongf Size = static_cast<uLongf>(RawSize);
		// Besides a successful inflate, the output must fill the promised size exactly; a shorter
		// stream would leave uninitialised bytes at the end.
		return uncompress(OutRaw.GetData(), &Size, Compressed.GetData() + SizePrefix, static_cast<uLong>(Compressed.Num() - SizePrefix)) == Z_OK && Size == RawSize;
	}

	int64 MipSize(const FTextureSourceBlock& Block, int32 MipIndex, int32 BytesPerPixel)
	{
		// Each mip halves the side, rounding down but never below 1: a 5x2 block has mips of 5x2,
		// 2x1 and 1x1. The slice count is not halved. The 64-bit operands keep the product from
		// overflowing int32.
		const int64 Width = FMath::Max(1, Block.SizeX >> MipIndex);
		const int64 Height = FMath::Max(1, Block.SizeY >> MipIndex);
		return Width * Height * Block.NumSlices * BytesPerPixel;
	}
}

int32 FTextureSource::GetBytesPerPixel(ETextureSourceFormat InFormat)
{
	switch (InFormat)
	{
	case TSF_G8:
		return 1;
	case TSF_G16:
		return 2;
	case TSF_BGRA8:
	case TSF_BGRE8:
	case TSF_RGBA8_DEPRECATED:
	case TSF_RGBE8_DEPRECATED:
		return 4;
	case TSF_RGBA16:
	case TSF_RGBA16F:
		return 8;
	default:
		// Zero marks a format without a known pixel size; mips of such a layer take no room and
		// cannot be read or written.
		return 0;
	}
}

void FTextureSource::Init(int32 NewSizeX, int32 NewSizeY, int32 NewNumSlices, int32 NewNumMips, ETextureSourceFormat NewFormat, const uint8* Data)
{
	SizeX = NewSizeX;
	SizeY = NewSizeY;
	NumSlices = NewNumSlices;
	NumMips = NewNumMips;
	NumLayers = 1;
	Format = NewFormat;
	LayerFormat.Reset();
	Blocks.Reset();
	BlockDataOffsets = {0};
	bPNGCompressed = false;
	// The size is derived from the members set above, so they must all be in place first, with old
	// blocks and layers cleared.
	const int64 Size = GetRawPayloadSize();
	BulkData.SetNumZeroed(static_cast<int32>(Size));
	// Without Data the payload stays zeroed.
	if (Data && Size > 0)
	{
		FMemory::Memcpy(BulkData.GetData(), Data, Size);
	}
	ForceGenerateGuid();
}

void FTextureSource::GetBlock(int32 BlockIndex, FTextureSourceBlock& OutBlock) const
{
	if (BlockIndex == 0)
	{
		OutBlock.BlockX = BaseBlockX;
		OutBlock.BlockY = BaseBlockY;
		OutBlock.SizeX = SizeX;
		OutBlock.SizeY = SizeY;
		OutBlock.NumSlices = NumSlices;
		OutBlock.NumMips = NumMips;
		return;
	}
	// Blocks holds only the additional blocks, so block 1 is element 0. An index out of range
	// gives a default block.
	OutBlock = Blocks.IsValidIndex(BlockIndex - 1) ? Blocks[BlockIndex - 1] : FTextureSourceBlock();
}

ETextureSourceFormat FTextureSource::GetFormat(int32 LayerIndex) const
{
	if (LayerIndex == 0)
	{
		return Format;
	}
	// Unlike Blocks, LayerFormat is indexed by the layer number itself, so its element 0 is not
	// read here.
	return LayerFormat.IsValidIndex(LayerIndex) ? LayerFormat[LayerIndex].GetValue() : TSF_Invalid;
}

bool FTextureSource::LocateMip(int32 BlockIndex, int32 LayerIndex, int32 MipIndex, int64& OutOffset, int64& OutSize) const
{
	if (BlockIndex < 0 || BlockIndex >= GetNumBlocks() || LayerIndex < 0 || LayerIndex >= NumLayers)
	{
		return false;
	}
	// Sums the sizes of the mips stored before the wanted one. For one 4x4 TSF_BGRA8 block with
	// two mips, mip 0 has offset 0 and size 64, and mip 1 has offset 64 and size 16. A mip index
	// that the block lacks matches nothing and ends in false.
	int64 Offset = 0;
	for (int32 Block = 0; Block <= BlockIndex; ++Block)
	{
		FTextureSourceBlock Info;
		GetBlock(Block, Info);
		for (int32 Layer = 0; Layer < NumLayers; ++Layer)
		{
			const int32 BytesPerPixel = GetBytesPerPixel(GetFormat(Layer));
			for (int32 Mip = 0; Mip < Info.NumMips; ++Mip)
			{
				const int64 Size = MipSize(Info, Mip, BytesPerPixel);
				if (Block == BlockIndex && Layer == LayerIndex && Mip == MipIndex)
				{
					OutOffset = Offset;
					OutSize = Size;
					return BytesPerPixel > 0;
				}
				Offset += Size;
			}
		}
	}
	return false;
}

int64 FTextureSource::GetRawPayloadSize() const
{
	int64 Size = 0;
	for (int32 Block = 0; Block < GetNumBlocks(); ++Block)
	{
		FTextureSourceBlock Info;
		GetBlock(Block, Info);
		for (int32 Layer = 0; Layer < NumLayers; ++Layer)
		{
			for (int32 Mip = 0; Mip < Info.NumMips; ++Mip)
			{
				Size += MipSize(Info, Mip, GetBytesPerPixel(GetFormat(Layer)));
			}
		}
	}
	return Size;
}

bool FTextureSource::GetRawPayload(TArray<uint8>& OutRaw) const
{
	if (!bPNGCompressed)
	{
		OutRaw = BulkData;
		return true;
	}
	return Inflate(BulkData, OutRaw);
}

bool FTextureSource::GetMipData(TArray<uint8>& OutMipData, int32 BlockIndex, int32 LayerIndex, int32 MipIndex) const
{
	int64 Offset = 0;
	int64 Size = 0;
	TArray<uint8> Raw;
	// The bounds test catches a payload shorter than the dimensions call for. Each call copies or
	// inflates the whole payload, so reading many mips is cheaper through FMipData.
	if (!LocateMip(BlockIndex, LayerIndex, MipIndex, Offset, Size) || !GetRawPayload(Raw) || Offset + Size > Raw.Num())
	{
		return false;
	}
	OutMipData = TArray<uint8>(Raw.GetData() + Offset, static_cast<int32>(Size));
	return true;
}

FTextureSource::FMipData FTextureSource::GetMipData(IImageWrapperModule*) const
{
	FMipData Data;
	Data.bReadable = GetRawPayload(Data.Raw);
	Data.NumLayers = NumLayers;
	int64 Offset = 0;
	for (int32 Block = 0; Block < GetNumBlocks(); ++Block)
	{
		FTextureSourceBlock Info;
		GetBlock(Block, Info);
		// Records where the block's entries start in the flat Offsets and Sizes arrays, since
		// blocks may differ in mip count.
		Data.BlockFirst.Add(Data.Offsets.Num());
		Data.BlockMips.Add(Info.NumMips);
		for (int32 Layer = 0; Layer < NumLayers; ++Layer)
		{
			const int32 BytesPerPixel = GetBytesPerPixel(GetFormat(Layer));
			for (int32 Mip = 0; Mip < Info.NumMips; ++Mip)
			{
				const int64 Size = MipSize(Info, Mip, BytesPerPixel);
				Data.Offsets.Add(Offset);
				// A size of -1 marks a mip of unknown format, which FMipData::GetMipData refuses.
				Data.Sizes.Add(BytesPerPixel > 0 ? Size : -1);
				Offset += Size;
			}
		}
	}
	return Data;
}

bool FTextureSource::FMipData::GetMipData(TArray<uint8>& OutMipData, int32 BlockIndex, int32 LayerIndex, int32 MipIndex) const
{
	if (!bReadable || !BlockFirst.IsValidIndex(BlockIndex) || LayerIndex < 0 || LayerIndex >= NumLayers || MipIndex < 0 || MipIndex >= BlockMips[BlockIndex])
	{
		return false;
	}
	// Entries follow the storage order. With 2 layers of 3 mips, block 0 fills entries 0 to 5,
	// layer 1 mip 2 is 0 + 1 * 3 + 2 = 5, and block 1 starts at 6.
	const int32 Index = BlockFirst[BlockIndex] + LayerIndex * BlockMips[BlockIndex] + MipIndex;
	const int64 Offset = Offsets[Index];
	const int64 Size = Sizes[Index];
	if (Size < 0 || Offset + Size > Raw.Num())
	{
		return false;
	}
	// The caller's buffer is reused: reading mip after mip allocates once.
	OutMipData.SetNumUninitialized(static_cast<int32>(Size));
	FMemory::Memcpy(OutMipData.GetData(), Raw.GetData() + Offset, static_cast<SIZE_T>(Size));
	return true;
}

bool FTextureSource::SetMipData(int32 BlockIndex, int32 LayerIndex, int32 MipIndex, TArrayView<const uint8> MipData)
{
	int64 Offset = 0;
	int64 Size = 0;
	TArray<uint8> Raw;
	if (!LocateMip(BlockIndex, LayerIndex, MipIndex, Offset, Size) || Size != MipData.Num() || !GetRawPayload(Raw) || Offset + Size > Raw.Num())
	{
		return false;
	}
	// The edit is made on a copy, so BulkData stays as it was if deflating fails.
	FMemory::Memcpy(Raw.GetData() + Offset, MipData.GetData(), Size);
	if (bPNGCompressed)
	{
		TArray<uint8> Compressed;
		if (!Deflate(Raw, Compressed))
		{
			return false;
		}
		BulkData = MoveTemp(Compressed);
	}
	else
	{
		BulkData = MoveTemp(Raw);
	}
	// The pixels may have changed, so the source gets a new id. SetPNGCompressed keeps the id
	// because it only changes how the same pixels are stored.
	ForceGenerateGuid();
	return true;
}

bool FTextureSource::SetPNGCompressed(bool bCompressed)
{
	if (bCompressed == bPNGCompressed)
	{
		return true;
	}
	TArray<uint8> Raw;
	if (!GetRawPayload(Raw))
	{
		return false;
	}
	if (!bCompressed)
	{
		BulkData = MoveTemp(Raw);
	}
	else if (!Deflate(Raw, BulkData))
	{
		return false;
	}
	// The flag changes only after the payload has been converted, as it tells GetRawPayload how to
	// read BulkData.
	bPNGCompressed = bCompressed;
	CompressionFormat = bCompressed ? FName(TEXT("PNG")) : NAME_None;
	return true;
}

void UTexture::BeginCompilation()
{
	// The flag keeps a texture from being listed twice.
	if (!bCompiling)
	{
		bCompiling = true;
		FTextureCompilingManager::Get().Compiling.Add(this);
	}
}

FTextureCompilingManager& FTextureCompilingManager::Get()
{
	static FTextureCompilingManager Manager;
	return Manager;
}

void FTextureCompilingManager::FinishCompilation(TArrayView<UTexture* const> Textures)
{
	for (UTexture* Texture : Textures)
	{
		if (Texture)
		{
			Texture->FinishCompilation();
		}
	}
	// Drops destroyed textures as well, and any listed texture that has stopped compiling, even if
	// it was not passed in.
	Compiling.RemoveAll([](const TWeakObjectPtr<UTexture>& Texture) { return !Texture.IsValid() || !Texture->IsCompiling(); });
}
