#include "Sound/SoundWave.h"

const void* FSoundWaveRawData::LockReadOnly() const
{
	checkf(!bLocked, TEXT("FSoundWaveRawData::LockReadOnly may only be called while unlocked"));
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
