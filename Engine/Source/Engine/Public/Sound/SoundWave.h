#pragma once

#include "CoreMinimal.h"
#include "EditorFramework/AssetImportData.h"
#include "Sound/SoundBase.h"
#include "SoundWave.generated.h"

// The imported source bytes of a sound wave. Reading locks the bytes; a payload that is not
// available locks to null (tests make it unavailable).
class ENGINE_API FSoundWaveRawData
{
public:
	int64 GetBulkDataSize() const { return Bytes.Num(); }
	// Null while the payload is unavailable; otherwise the bytes until Unlock.
	const void* LockReadOnly() const;
	void Unlock() const;
	bool IsLocked() const { return bLocked; }

	void SetBytes(TArray<uint8> InBytes) { Bytes = MoveTemp(InBytes); }
	void SetPayloadAvailable(bool bAvailable) { bPayloadAvailable = bAvailable; }

private:
	TArray<uint8> Bytes;
	bool bPayloadAvailable = true;
	mutable bool bLocked = false;
};

// A sound made of one wave of imported samples.
UCLASS(BlueprintType)
class ENGINE_API USoundWave : public USoundBase
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Sound")
	bool bLooping = false;

	UPROPERTY(EditAnywhere, Category = "Sound")
	float Volume = 1.0f;

#if WITH_EDITORONLY_DATA
	// The imported samples; not reflected, the wave saves them itself.
	FSoundWaveRawData RawData;

	// The files the samples were imported from.
	UPROPERTY()
	TObjectPtr<UAssetImportData> AssetImportData = nullptr;
#endif
};
