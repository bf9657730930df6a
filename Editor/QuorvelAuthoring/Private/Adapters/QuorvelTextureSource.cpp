/*
 * Computes a digest of a texture's source pixels and remembers it, so that a PNG-stored source
 * whose bytes have not changed need not be decompressed again. CaptureTextureSource first asks
 * FastDigest for a digest of the header lines and the stored payload, and returns the cached
 * result when that digest still matches. Otherwise ReadMipEntries decompresses and hashes each
 * mip, the joined entries are hashed into the pixel digest, and Store keeps the result. An empty
 * fast digest means "do not cache" and turns off both the lookup and the store.
 */
#include "Adapters/QuorvelTextureSource.h"

#include "Adapters/QuorvelSourceText.h"
#include "Engine/Texture.h"
#include "HAL/PlatformMisc.h"
#include "Misc/CoreMisc.h"
#include "QuorvelLog.h"
#include "UObject/WeakObjectPtr.h"

namespace
{
	using namespace QuorvelAssetAdapters;

	// One cached capture. FastDigest is the key that validates it; PixelDigest and MipEntries are
	// handed back unchanged on a hit.
	struct FTextureSourceEntry
	{
		TWeakObjectPtr<UTexture> Texture;
		FString FastDigest;
		FString PixelDigest;
		TArray<FString> MipEntries;
	};

	// Process-wide, game thread only. Keyed by the texture's address; the weak pointer tells a
	// live entry from one whose texture is gone (and whose address may be reused).
	TMap<const UTexture*, FTextureSourceEntry>& Cache()
	{
		static TMap<const UTexture*, FTextureSourceEntry> Entries;
		return Entries;
	}

	// The block's position, size, slices and mips: a 1024 x 512 block at the origin with one slice
	// and 11 mips gives "0:0:1024:512:1:11".
	FString BlockLine(const FTextureSourceBlock& Info)
	{
		return FString::Printf(TEXT("%d:%d:%d:%d:%d:%d"), Info.BlockX, Info.BlockY, Info.SizeX, Info.SizeY, Info.NumSlices, Info.NumMips);
	}

	// The layout in front of the payload digest. Equal payload bytes under another block layout or
	// layer format must not hit the cache, so both are written here.
	FString HeaderLines(const FTextureSource& Source)
	{
		TArray<FString> Lines;
		Lines.Add(FString::Printf(TEXT("%d:%d:PNG"), Source.GetNumBlocks(), Source.GetNumLayers()));
		for (int32 Block = 0; Block < Source.GetNumBlocks(); ++Block)
		{
			FTextureSourceBlock Info;
			Source.GetBlock(Block, Info);
			Lines.Add(BlockLine(Info));
		}
		for (int32 Layer = 0; Layer < Source.GetNumLayers(); ++Layer)
		{
			Lines.Add(FString::FromInt(static_cast<int32>(Source.GetFormat(Layer))));
		}
		return FString::Join(Lines, TEXT("\n"));
	}

	// Empty off the game thread, for a source not stored as PNG, or for a payload
	// DigestTexturePayload rejects. The first case also keeps CaptureTextureSource away from the
	// unsynchronised cache on other threads.
	FString FastDigest(const FTextureSource& Source)
	{
		FString Digest;
		if (!IsInGameThread() || !Source.IsPNGCompressed())
		{
			return Digest;
		}
		const FString Header = HeaderLines(Source);
		const int64 Recorded = Source.GetPayloadSize();
		Source.OperateOnLoadedBulkData([&](TArrayView<const uint8> Payload) { DigestTexturePayload(Header, Recorded, Payload, Digest); });
		return Digest;
	}

	// On failure OutEntries keeps the entries read so far, so the caller passes a scratch array.
	bool ReadMipEntries(const FTextureSource& Source, TArray<FString>& OutEntries)
	{
		// One decompression of the payload for all the mips.
		const FTextureSource::FMipData Mips = Source.GetMipData(nullptr);
		TArray<uint8> Mip;
		for (int32 Block = 0; Block < Source.GetNumBlocks(); ++Block)
		{
			FTextureSourceBlock Info;
			Source.GetBlock(Block, Info);
			OutEntries.Add(BlockLine(Info));
			for (int32 Layer = 0; Layer < Source.GetNumLayers(); ++Layer)
			{
				const int32 Format = static_cast<int32>(Source.GetFormat(Layer));
				// Block, then layer, then mip: the entries are later joined unsorted, so changing
				// this order changes the pixel digest of a texture with several of them.
				for (int32 MipIndex = 0; MipIndex < Info.NumMips; ++MipIndex)
				{
					if (!Mips.GetMipData(Mip, Block, Layer, MipIndex))
					{
						return false;
					}
					OutEntries.Add(FString::Printf(TEXT("%d:%d:%d:%d:"), Block, Layer, MipIndex, Format) + Sha256BytesText(Mip.GetData(), Mip.Num()));
				}
			}
		}
		return true;
	}

	void Store(UTexture* Texture, const FString& Fast, const FString& Digest, const TArray<FString>& MipEntries)
	{
		TMap<const UTexture*, FTextureSourceEntry>& Entries = Cache();
		// At the limit, entries of destroyed textures go first, and the whole cache goes if that
		// frees nothing. With 4096 entries of which 10 are dead, 4086 stay and the new one makes
		// 4087; with none dead, the new one is the sole entry.
		if (Entries.Num() >= TextureSourceCacheMaxEntries)
		{
			for (auto It = Entries.CreateIterator(); It; ++It)
			{
				if (!It.Value().Texture.IsValid())
				{
					It.RemoveCurrent();
				}
			}
			Entries.Shrink();
			if (Entries.Num() >= TextureSourceCacheMaxEntries)
			{
				Entries.Empty();
			}
		}
		Entries.Add(Texture, FTextureSourceEntry{Texture, Fast, Digest, MipEntries});
	}
}

// A rejected payload leaves OutFastDigest as it came, so callers pass it in empty. An accepted one
// gives 64 digits, ":" and 64 digits, 129 units.
void QuorvelAssetAdapters::DigestTexturePayload(const FString& HeaderLines, int64 RecordedPayloadSize, TArrayView<const uint8> Payload, FString& OutFastDigest)
{
	if (Payload.Num() != RecordedPayloadSize || (Payload.Num() > 0 && Payload.GetData() == nullptr))
	{
		return;
	}
	OutFastDigest = Sha256Text(HeaderLines) + TEXT(":") + Sha256BytesText(Payload.GetData(), Payload.Num());
}

// A failure sets OutError and leaves both results untouched; success leaves OutError as it was.
bool QuorvelAssetAdapters::CaptureTextureSource(UTexture* Texture, FString& OutDigest, TArray<FString>& OutMipEntries, FString& OutError)
{
	check(Texture != nullptr);
	if (Texture->IsCompiling())
	{
		UTexture* const Textures[] = {Texture};
		FTextureCompilingManager::Get().FinishCompilation(Textures);
	}
	const FTextureSource& Source = Texture->Source;
	const FString Fast = FastDigest(Source);
	if (!Fast.IsEmpty())
	{
		const FTextureSourceEntry* Entry = Cache().Find(Texture);
		// The address alone proves nothing, as a new texture may reuse it: the old weak pointer
		// then no longer resolves to Texture, and the entry is passed over.
		if (Entry != nullptr && Entry->Texture.Get() == Texture && Entry->FastDigest.Equals(Fast, ESearchCase::IgnoreCase))
		{
			OutDigest = Entry->PixelDigest;
			OutMipEntries = Entry->MipEntries;
			return true;
		}
	}
	TArray<FString> MipEntries;
	if (!ReadMipEntries(Source, MipEntries))
	{
		OutError = TexturePixelsError;
		return false;
	}
	OutDigest = Sha256Text(FString::Join(MipEntries, TEXT("\n")));
	if (!Fast.IsEmpty())
	{
		Store(Texture, Fast, OutDigest, MipEntries);
	}
	// Moved last, because the digest and Store above still read the local array.
	OutMipEntries = MoveTemp(MipEntries);
	return true;
}

// The variable is read on each call, so the path and the long line are built only when a trace is
// wanted and the log category is active.
void QuorvelAssetAdapters::TraceTextureSource(const UTexture* Texture, const FString& Digest, const TArray<FString>& MipEntries)
{
	const FString Wanted = FPlatformMisc::GetEnvironmentVariable(TextureTraceVariable);
	if (Wanted.IsEmpty() || !UE_LOG_ACTIVE(LogQuorvel, Log))
	{
		return;
	}
	const FString Path = Texture->GetPathName();
	if (!Wanted.Equals(Path, ESearchCase::IgnoreCase))
	{
		return;
	}
	const FTextureSource& Source = Texture->Source;
	UE_LOG(LogQuorvel, Log, TEXT("Quorvel TextureSource trace: object=%s pointer=%p sourceId=%s blocks=%d layers=%d pngCompressed=%d digest=%s mips=%s"), *Path,
		static_cast<const void*>(Texture), *Source.GetId().ToString(EGuidFormats::Digits), Source.GetNumBlocks(), Source.GetNumLayers(), Source.IsPNGCompressed() ? 1 : 0,
		*Digest, *FString::Join(MipEntries, TEXT(";")));
}

// Counts entries whose texture is already gone too, since Store prunes them at the limit and not
// before.
int32 QuorvelAssetAdapters::GetTextureSourceCacheNum()
{
	return Cache().Num();
}

void QuorvelAssetAdapters::ResetTextureSourceCache()
{
	Cache().Empty();
}
