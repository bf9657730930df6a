#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "UObject/MathStructs.h"
#include "UObject/Object.h"
#include "Texture.generated.h"

class IImageWrapperModule;
class UAssetImportData;

// The pixel format of source data. The values are the engine's.
UENUM()
enum ETextureSourceFormat
{
	TSF_Invalid = 0,
	TSF_G8 = 1,
	TSF_BGRA8 = 2,
	TSF_BGRE8 = 3,
	TSF_RGBA16 = 4,
	TSF_RGBA16F = 5,
	TSF_RGBA8_DEPRECATED = 6,
	TSF_RGBE8_DEPRECATED = 7,
	TSF_G16 = 8,
};

// One block of source data: its place in the block grid, its size, slices and mip chain.
USTRUCT()
struct ENGINE_API FTextureSourceBlock
{
	GENERATED_BODY()

	UPROPERTY()
	int32 BlockX = 0;
	UPROPERTY()
	int32 BlockY = 0;
	UPROPERTY()
	int32 SizeX = 0;
	UPROPERTY()
	int32 SizeY = 0;
	UPROPERTY()
	int32 NumSlices = 0;
	UPROPERTY()
	int32 NumMips = 0;
};

// The authored pixels of a texture: one or more blocks (the first block's layout in the Base and
// Size members, further blocks in Blocks), each with every layer's slices and mip chain. The
// payload ("BulkData") holds, block after block, layer after layer, each mip's slices; when
// bPNGCompressed is set it is stored deflated and inflated on read. Choices of the stand-in: the
// compression is zlib's, and the payload is a reflected member so packages carry it.
USTRUCT()
struct ENGINE_API FTextureSource
{
	GENERATED_BODY()

	// Replaces the source with one block of NumLayers layers; Data (may be null for zeroes) holds
	// the raw mips in payload order.
	void Init(int32 NewSizeX, int32 NewSizeY, int32 NewNumSlices, int32 NewNumMips, ETextureSourceFormat NewFormat, const uint8* Data = nullptr);

	int32 GetNumBlocks() const { return 1 + Blocks.Num(); }
	int32 GetNumLayers() const { return NumLayers; }
	// Block 0 is the base block.
	void GetBlock(int32 BlockIndex, FTextureSourceBlock& OutBlock) const;
	// Layer 0's format is Format, further layers' come from LayerFormat.
	ETextureSourceFormat GetFormat(int32 LayerIndex = 0) const;
	bool IsPNGCompressed() const { return bPNGCompressed; }
	FGuid GetId() const { return Id; }
	// The size of the stored (possibly compressed) payload.
	int64 GetPayloadSize() const { return BulkData.Num(); }
	// Runs Operation on the stored payload as loaded.
	void OperateOnLoadedBulkData(TFunctionRef<void(TArrayView<const uint8> Payload)> Operation) const { Operation(BulkData); }

	// The decompressed bytes of one mip (all its slices); false when an index is out of range or
	// the payload cannot be inflated or is too short.
	bool GetMipData(TArray<uint8>& OutMipData, int32 BlockIndex, int32 LayerIndex, int32 MipIndex) const;
	// The payload decompressed once, for reading many mips: each is then a slice of it. The stand-in
	// stores no image formats, so ImageWrapperModule may be null.
	class FMipData;
	FMipData GetMipData(IImageWrapperModule* ImageWrapperModule) const;
	// Replaces one mip's bytes (of its exact size); false otherwise. Recompresses when stored as
	// PNG and gives the source a new GUID.
	bool SetMipData(int32 BlockIndex, int32 LayerIndex, int32 MipIndex, TArrayView<const uint8> MipData);
	// Stores the payload compressed or raw, the pixels unchanged.
	bool SetPNGCompressed(bool bCompressed);
	void ForceGenerateGuid() { Id = FGuid::NewGuid(); }

	// Bytes per pixel of a format; 0 for an invalid one.
	static int32 GetBytesPerPixel(ETextureSourceFormat InFormat);

	UPROPERTY()
	FGuid Id;
	UPROPERTY()
	int32 BaseBlockX = 0;
	UPROPERTY()
	int32 BaseBlockY = 0;
	UPROPERTY()
	int32 SizeX = 0;
	UPROPERTY()
	int32 SizeY = 0;
	UPROPERTY()
	int32 NumSlices = 0;
	UPROPERTY()
	int32 NumMips = 0;
	UPROPERTY()
	int32 NumLayers = 1;
	UPROPERTY()
	bool bPNGCompressed = false;
	UPROPERTY()
	bool bGuidIsHash = false;
	UPROPERTY()
	FName CompressionFormat;
	UPROPERTY()
	TEnumAsByte<ETextureSourceFormat> Format = TSF_Invalid;
	UPROPERTY()
	TArray<TEnumAsByte<ETextureSourceFormat>> LayerFormat;
	UPROPERTY()
	TArray<FTextureSourceBlock> Blocks;
	UPROPERTY()
	TArray<int64> BlockDataOffsets;
	UPROPERTY()
	TArray<uint8> BulkData;

private:
	// The raw payload (inflated when compressed); false when it cannot be inflated.
	bool GetRawPayload(TArray<uint8>& OutRaw) const;
	// Offset and size of a mip inside the raw payload; false for an index out of range.
	bool LocateMip(int32 BlockIndex, int32 LayerIndex, int32 MipIndex, int64& OutOffset, int64& OutSize) const;
	int64 GetRawPayloadSize() const;
};

// The decompressed payload of a texture source, as it was when read.
class ENGINE_API FTextureSource::FMipData
{
public:
	// The bytes of one mip (all its slices); false where FTextureSource::GetMipData gives false.
	bool GetMipData(TArray<uint8>& OutMipData, int32 BlockIndex, int32 LayerIndex, int32 MipIndex) const;

private:
	friend struct FTextureSource;
	FMipData() = default;

	TArray<uint8> Raw;
	bool bReadable = false;
	// Offset and size of each mip in the raw payload, block after block, layer after layer (size
	// -1 where the layer's format has no pixel size); the first mip of each block.
	TArray<int64> Offsets;
	TArray<int64> Sizes;
	TArray<int32> BlockFirst;
	TArray<int32> BlockMips;
	int32 NumLayers = 0;
};

// A texture asset. Its source can be built asynchronously: while IsCompiling() its derived data is
// not final, and the texture compiling manager finishes it.
UCLASS(Abstract)
class ENGINE_API UTexture : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FTextureSource Source;
	UPROPERTY()
	FGuid LightingGuid;
#if WITH_EDITORONLY_DATA
	// The file the texture was imported from and the options used, kept for reimport.
	UPROPERTY(VisibleAnywhere, Instanced, Category = "ImportSettings")
	TObjectPtr<UAssetImportData> AssetImportData = nullptr;
#endif

	bool IsCompiling() const { return bCompiling; }
	// Starts an asynchronous build that only FTextureCompilingManager finishes (tests leave it
	// pending to see who waits for it).
	void BeginCompilation();
	void FinishCompilation() { bCompiling = false; }

private:
	bool bCompiling = false;
};

UCLASS()
class ENGINE_API UTexture2D : public UTexture
{
	GENERATED_BODY()

public:
	UPROPERTY()
	int32 FirstResourceMemMip = 0;

	// The size the texture had when imported; kept for builds without source.
	FIntPoint GetImportedSize() const { return ImportedSize; }

private:
	UPROPERTY()
	FIntPoint ImportedSize;
};

// Finishes textures' asynchronous builds.
class ENGINE_API FTextureCompilingManager
{
public:
	static FTextureCompilingManager& Get();
	// Finishes the builds of the given textures; returns once none of them is compiling.
	void FinishCompilation(TArrayView<UTexture* const> Textures);
	// Textures being built.
	int32 GetNumRemainingTextures() const { return Compiling.Num(); }

private:
	friend class UTexture;
	TArray<TWeakObjectPtr<UTexture>> Compiling;
};

// Complete types for the reflected references above.
#include "EditorFramework/AssetImportData.h"
