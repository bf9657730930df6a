#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// A byte stream that either loads or saves. Derived archives implement Serialize and, when they
// are seekable, Tell/TotalSize/Seek. A failed operation sets the error state, which stays set.
class CORE_API FArchive
{
public:
	FArchive() = default;
	FArchive(const FArchive&) = delete;
	FArchive& operator=(const FArchive&) = delete;
	virtual ~FArchive() = default;

	// Loading fills Data; saving writes it.
	virtual void Serialize(void* Data, int64 Length) { (void)Data; (void)Length; }
	virtual int64 Tell() { return INDEX_NONE; }
	virtual int64 TotalSize() { return INDEX_NONE; }
	virtual void Seek(int64 InPos) { (void)InPos; }
	virtual void Flush() {}
	// Finishes the archive (a writer flushes); true when no error happened.
	virtual bool Close() { return !ArIsError; }
	virtual FString GetArchiveName() const { return FString(TEXT("FArchive")); }

	bool AtEnd()
	{
		const int64 Pos = Tell();
		return Pos != INDEX_NONE && Pos >= TotalSize();
	}

	bool IsLoading() const { return ArIsLoading; }
	bool IsSaving() const { return ArIsSaving; }
	bool IsPersistent() const { return ArIsPersistent; }
	bool IsError() const { return ArIsError; }
	bool GetError() const { return ArIsError; }
	void SetError() { ArIsError = true; }
	void ClearError() { ArIsError = false; }

	// Whether this is an object archive (an FArchiveUObject), told without a cast.
	bool IsObjectArchive() const { return ArIsObjectArchive; }

	void SetIsLoading(bool bInIsLoading) { ArIsLoading = bInIsLoading; }
	void SetIsSaving(bool bInIsSaving) { ArIsSaving = bInIsSaving; }
	void SetIsPersistent(bool bInIsPersistent) { ArIsPersistent = bInIsPersistent; }

	// Little-endian bytes of fixed-size values.
	friend FArchive& operator<<(FArchive& Ar, uint8& Value) { Ar.Serialize(&Value, 1); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, int8& Value) { Ar.Serialize(&Value, 1); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, uint16& Value) { Ar.Serialize(&Value, 2); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, int16& Value) { Ar.Serialize(&Value, 2); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, uint32& Value) { Ar.Serialize(&Value, 4); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, int32& Value) { Ar.Serialize(&Value, 4); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, uint64& Value) { Ar.Serialize(&Value, 8); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, int64& Value) { Ar.Serialize(&Value, 8); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, float& Value) { Ar.Serialize(&Value, 4); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, double& Value) { Ar.Serialize(&Value, 8); return Ar; }

protected:
	bool ArIsLoading = false;
	bool ArIsSaving = false;
	bool ArIsPersistent = false;
	bool ArIsError = false;

private:
	// Set by FArchiveUObject's constructor alone, so that the flag proves the type.
	friend class FArchiveUObject;
	bool ArIsObjectArchive = false;
};
