/*
 * Guards a sound wave's imported bytes with a lock flag and, in builds with editor-only data,
 * registers the function that saves or loads them as a size followed by the bytes.
 */
#include "Sound/SoundWave.h"

#include "Serialization/Archive.h"
#include "UObject/ObjectSourceData.h"

const void* FSoundWaveRawData::LockReadOnly() const
{
	checkf(!bLocked, TEXT("FSoundWaveRawData::LockReadOnly may only be called while unlocked"));
	// An unavailable payload returns null without taking the lock, so the caller has nothing to
	// unlock.
	if (!bPayloadAvailable)
	{
		return nullptr;
	}
	bLocked = true;
	return Bytes.GetData();
}

void FSoundWaveRawData::Unlock() const
{
	bLocked = false;
}

namespace
{
	// The imported samples travel with the wave's package.
	void SerializeRawData(UObject& Object, FArchive& Ar)
	{
#if WITH_EDITORONLY_DATA
		FSoundWaveRawData& RawData = static_cast<USoundWave&>(Object).RawData;
		int64 Size = RawData.GetBulkDataSize();
		if (Ar.IsSaving() && Size == 0)
		{
			return;
		}
		Ar << Size;
		if (Ar.IsLoading())
		{
			// The size was just read from the archive, so it is checked before it sizes an
			// allocation.
			if (!FObjectSourceData::HasRoomFor(Ar, Size, 1))
			{
				return;
			}
			TArray<uint8> Bytes;
			Bytes.SetNumUninitialized(static_cast<int32>(Size));
			Ar.Serialize(Bytes.GetData(), Size);
			RawData.SetBytes(MoveTemp(Bytes));
			return;
		}
		const void* Bytes = RawData.LockReadOnly();
		if (!Bytes)
		{
			Ar.SetError();
			return;
		}
		Ar.Serialize(const_cast<void*>(Bytes), Size);
		RawData.Unlock();
#else
		(void)Object;
		(void)Ar;
#endif
	}

	// The comma expression runs the registration during static initialisation.
	const bool bRawDataRegistered = (FObjectSourceData::Register(TEXT("/Script/Engine.SoundWave"), &SerializeRawData), true);
}
