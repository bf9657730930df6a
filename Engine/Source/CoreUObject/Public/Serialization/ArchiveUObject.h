#pragma once

#include "CoreMinimal.h"
#include "Internationalization/Text.h"
#include "Serialization/Archive.h"

class UObject;
class FField;

// The archive state that objects need beyond Core's FArchive: the save-game filter, a limit on
// the size of one item, and the way names and object references travel (overridable, e.g. as
// strings by FObjectAndNameAsStringProxyArchive).
class COREUOBJECT_API FArchiveUObject : public FArchive
{
public:
	// The largest single item (string, array) an archive accepts: 64 MiB.
	static constexpr int64 MaxSerializeItemSize = 64 * 1024 * 1024;

	FArchiveUObject() { ArIsObjectArchive = true; }

	bool IsSaveGame() const { return ArIsSaveGame; }
	void SetIsSaveGame(bool bInIsSaveGame) { ArIsSaveGame = bInIsSaveGame; }

	// Names as their text by default.
	virtual void SerializeName(FName& Name);
	// Objects as their path name by default, found in memory on load.
	virtual void SerializeObject(UObject*& Object);
	// Fields (properties) as their path name by default, found in memory on load.
	virtual void SerializeField(FField*& Field);
	// Whether an object reference read by a property's tagged value may load the package of an
	// object that is not in memory. A proxy made without bLoadIfFindFails says no.
	virtual bool LoadsMissingObjects() const { return true; }

	// A reference-visiting archive reads and writes nothing: UObject::Serialize hands it every
	// object reference the object holds (reflected properties, the bytecode operands of a type,
	// what AddReferencedObjects reports) as UObject*&, so the archive may read or replace each.
	bool IsObjectReferenceCollector() const { return ArIsObjectReferenceCollector; }

	bool ArIsSaveGame = false;
	bool ArIsObjectReferenceCollector = false;
};

// Ar as an object archive; null when it is not one.
inline FArchiveUObject* GetObjectArchive(FArchive& Ar)
{
	return Ar.IsObjectArchive() ? static_cast<FArchiveUObject*>(&Ar) : nullptr;
}
inline const FArchiveUObject* GetObjectArchive(const FArchive& Ar)
{
	return Ar.IsObjectArchive() ? static_cast<const FArchiveUObject*>(&Ar) : nullptr;
}

// Whether Ar filters to CPF_SaveGame properties (false for archives that are not object archives).
COREUOBJECT_API bool IsSaveGameArchive(const FArchive& Ar);
// Whether Ar visits object references (false for archives that are not object archives).
COREUOBJECT_API bool IsObjectReferenceCollectorArchive(const FArchive& Ar);

// Strings: int32 count (negative for UTF-16 units, positive for one byte per character) including
// a terminating zero, then the characters. A count beyond the item limit or the data sets the
// error.
COREUOBJECT_API FArchive& operator<<(FArchive& Ar, FString& Value);
// Bools travel as 32-bit values.
COREUOBJECT_API FArchive& operator<<(FArchive& Ar, bool& Value);
COREUOBJECT_API FArchive& operator<<(FArchive& Ar, FName& Value);
// Texts travel as their export text form.
COREUOBJECT_API FArchive& operator<<(FArchive& Ar, FText& Value);
COREUOBJECT_API FArchive& operator<<(FArchive& Ar, UObject*& Value);
COREUOBJECT_API FArchive& operator<<(FArchive& Ar, FField*& Value);

namespace UE::CoreUObject::Private
{
	// Reads a count and checks it against the item limit and the bytes left.
	COREUOBJECT_API bool SerializeCount(FArchive& Ar, int32& Count, int64 ElementSize);
}

template <typename T>
FArchive& operator<<(FArchive& Ar, TArray<T>& Array)
{
	int32 Count = Array.Num();
	if (!UE::CoreUObject::Private::SerializeCount(Ar, Count, static_cast<int64>(sizeof(T))))
	{
		return Ar;
	}
	if (Ar.IsLoading())
	{
		Array.Empty(Count);
		Array.SetNum(Count);
	}
	for (T& Element : Array)
	{
		Ar << Element;
		if (Ar.IsError())
		{
			break;
		}
	}
	return Ar;
}

template <typename T>
FArchive& operator<<(FArchive& Ar, TSet<T>& Set)
{
	int32 Count = Set.Num();
	if (!UE::CoreUObject::Private::SerializeCount(Ar, Count, static_cast<int64>(sizeof(T))))
	{
		return Ar;
	}
	if (Ar.IsLoading())
	{
		Set.Empty(Count);
		for (int32 Index = 0; Index < Count && !Ar.IsError(); ++Index)
		{
			T Element{};
			Ar << Element;
			Set.Add(MoveTemp(Element));
		}
		return Ar;
	}
	for (const T& Element : Set)
	{
		T Copy = Element;
		Ar << Copy;
	}
	return Ar;
}

// Writes into a byte array (from Offset, growing it).
class COREUOBJECT_API FMemoryWriter : public FArchiveUObject
{
public:
	explicit FMemoryWriter(TArray<uint8>& InBytes, bool bIsPersistent = false, bool bSetOffset = false)
		: Bytes(InBytes), Offset(bSetOffset ? InBytes.Num() : 0)
	{
		SetIsSaving(true);
		SetIsPersistent(bIsPersistent);
	}
	void Serialize(void* Data, int64 Length) override;
	int64 Tell() override { return Offset; }
	int64 TotalSize() override { return Bytes.Num(); }
	void Seek(int64 InPos) override { Offset = InPos; }
	FString GetArchiveName() const override { return TEXT("FMemoryWriter"); }

private:
	TArray<uint8>& Bytes;
	int64 Offset;
};

// Reads from a byte array; reading past the end (or past the limit) sets the error and gives
// zeroes. Callers check AtEnd() for bytes left unread.
class COREUOBJECT_API FMemoryReader : public FArchiveUObject
{
public:
	explicit FMemoryReader(const TArray<uint8>& InBytes, bool bIsPersistent = false)
		: Bytes(InBytes), LimitSize(InBytes.Num())
	{
		SetIsLoading(true);
		SetIsPersistent(bIsPersistent);
	}
	void Serialize(void* Data, int64 Length) override;
	int64 Tell() override { return Offset; }
	int64 TotalSize() override { return FMath::Min(static_cast<int64>(Bytes.Num()), LimitSize); }
	void Seek(int64 InPos) override;
	void SetLimitSize(int64 NewLimitSize) { LimitSize = NewLimitSize; }
	FString GetArchiveName() const override { return TEXT("FMemoryReader"); }

private:
	const TArray<uint8>& Bytes;
	int64 Offset = 0;
	int64 LimitSize;
};

// Passes bytes to an inner archive; names and object references travel as strings. Objects are
// found in memory, and loaded only when bLoadIfFindFails is set.
class COREUOBJECT_API FObjectAndNameAsStringProxyArchive : public FArchiveUObject
{
public:
	FObjectAndNameAsStringProxyArchive(FArchive& InInnerArchive, bool bInLoadIfFindFails)
		: InnerArchive(InInnerArchive), bLoadIfFindFails(bInLoadIfFindFails)
	{
		SetIsLoading(InInnerArchive.IsLoading());
		SetIsSaving(InInnerArchive.IsSaving());
		SetIsPersistent(InInnerArchive.IsPersistent());
		ArIsSaveGame = IsSaveGameArchive(InInnerArchive);
	}
	void Serialize(void* Data, int64 Length) override;
	int64 Tell() override { return InnerArchive.Tell(); }
	int64 TotalSize() override { return InnerArchive.TotalSize(); }
	void Seek(int64 InPos) override { InnerArchive.Seek(InPos); }
	void SerializeName(FName& Name) override;
	void SerializeObject(UObject*& Object) override;
	bool LoadsMissingObjects() const override { return bLoadIfFindFails; }

	FArchive& InnerArchive;
	bool bLoadIfFindFails;
};
