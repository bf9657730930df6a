/*
 * Moves strings, names, texts, fields and objects in and out of archives, with object and field
 * references stored as path strings. The stream operators pass names, objects and fields to the
 * archive's own hooks when GetObjectArchive finds an object archive, and otherwise write the text
 * form themselves. Loading turns the text back into a pointer by lookup, so a target that cannot
 * be found loads as null. Bad input is reported through the archive's error state, which callers
 * check after reading. The memory archives, the string proxy and the reference replacer plug into
 * these same paths.
 */
#include "Serialization/ArchiveUObject.h"
#include "Serialization/ArchiveReplaceObjectRef.h"

#include "UObject/FieldPath.h"

#include "UObject/Object.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace UE::CoreUObject::Private
{
	// Reads or writes an element count and, on load, rejects one that cannot be true before the
	// caller allocates for it. A count may not be negative, exceed MaxSerializeItemSize once
	// multiplied by the element size (taken as at least 1), or exceed the bytes left, since an
	// element is taken to need at least one stored byte.
	bool SerializeCount(FArchive& Ar, int32& Count, int64 ElementSize)
	{
		Ar << Count;
		if (!Ar.IsLoading())
		{
			return !Ar.IsError();
		}
		// An archive that cannot tell its size reports INDEX_NONE, and then just the item size
		// limit applies.
		const int64 Left = Ar.TotalSize() == INDEX_NONE ? MAX_int64 : Ar.TotalSize() - Ar.Tell();
		if (Ar.IsError() || Count < 0 || static_cast<int64>(Count) * FMath::Max<int64>(1, ElementSize) > FArchiveUObject::MaxSerializeItemSize ||
			static_cast<int64>(Count) > Left)
		{
			Ar.SetError();
			Count = 0;
			return false;
		}
		return true;
	}
}

bool IsSaveGameArchive(const FArchive& Ar)
{
	const FArchiveUObject* ObjectArchive = GetObjectArchive(Ar);
	return ObjectArchive && ObjectArchive->IsSaveGame();
}

bool IsObjectReferenceCollectorArchive(const FArchive& Ar)
{
	const FArchiveUObject* ObjectArchive = GetObjectArchive(Ar);
	return ObjectArchive && ObjectArchive->IsObjectReferenceCollector();
}

// The sign of the stored count gives the width: "abc" is saved as 4 and four bytes, while three
// characters with one at 128 or above are saved as -4 and four TCHARs. Both counts include the
// terminator, and an empty string is a bare 0.
FArchive& operator<<(FArchive& Ar, FString& Value)
{
	if (Ar.IsLoading())
	{
		int32 Count = 0;
		Ar << Count;
		const bool bWide = Count < 0;
		// Widened before negating, because the smallest int32 has no positive int32 counterpart.
		const int64 Units = bWide ? -static_cast<int64>(Count) : Count;
		const int64 Left = Ar.TotalSize() == INDEX_NONE ? MAX_int64 : Ar.TotalSize() - Ar.Tell();
		const int64 Bytes = Units * (bWide ? 2 : 1);
		if (Ar.IsError() || Bytes > FArchiveUObject::MaxSerializeItemSize || Bytes > Left)
		{
			Ar.SetError();
			Value.Empty();
			return Ar;
		}
		Value.Empty();
		if (Units == 0)
		{
			return Ar;
		}
		// Sized once and exactly: a saved string can be megabytes long.
		TArray<TCHAR>& Chars = Value.GetCharArray();
		Chars.Reserve(static_cast<int32>(Units));
		Chars.SetNumZeroed(static_cast<int32>(Units));
		if (bWide)
		{
			Ar.Serialize(Chars.GetData(), Bytes);
		}
		else
		{
			// The narrow units are read into the upper half of the string's own storage and widened
			// in place from the front: unit I is written to bytes 2I and 2I+1, which never lie past
			// byte Units+I, the one it is read from, so no unit is overwritten before it is read.
			uint8* const Narrow = reinterpret_cast<uint8*>(Chars.GetData()) + Units;
			Ar.Serialize(Narrow, Units);
			TCHAR* const Wide = Chars.GetData();
			int64 Index = 0;
#if defined(__SSE2__) || defined(_M_X64)
			// Sixteen units per step, loaded before they are stored; a step's stores (bytes 2I to
			// 2I+31) end below the next step's loads (from byte Units+I+16) while I <= Units-16.
			for (; Units - Index >= 16; Index += 16)
			{
				const __m128i Sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Narrow + Index));
				_mm_storeu_si128(reinterpret_cast<__m128i*>(Wide + Index), _mm_unpacklo_epi8(Sixteen, _mm_setzero_si128()));
				_mm_storeu_si128(reinterpret_cast<__m128i*>(Wide + Index + 8), _mm_unpackhi_epi8(Sixteen, _mm_setzero_si128()));
			}
#endif
			for (; Index < Units; ++Index)
			{
				Wide[Index] = static_cast<TCHAR>(Narrow[Index]);
			}
		}
		// The stored count includes the terminator; a malformed one is replaced.
		Chars.Last() = 0;
		// A lone terminator is an empty string, so the one-element array is dropped.
		if (Chars.Num() == 1)
		{
			Value.Empty();
		}
		return Ar;
	}
	const int32 Len = Value.Len();
	if (Len == 0)
	{
		int32 Zero = 0;
		return Ar << Zero;
	}
	bool bNarrow = true;
	for (TCHAR Char : Value)
	{
		bNarrow &= Char < 128;
	}
	int32 Count = bNarrow ? Len + 1 : -(Len + 1);
	Ar << Count;
	if (bNarrow)
	{
		// Sized once: a saved string can be megabytes long.
		TArray<uint8> Narrow;
		Narrow.Reserve(Len + 1);
		Narrow.SetNumUninitialized(Len + 1);
		const TCHAR* Chars = *Value;
		uint8* Out = Narrow.GetData();
		for (int32 Index = 0; Index < Len; ++Index)
		{
			Out[Index] = static_cast<uint8>(Chars[Index]);
		}
		Out[Len] = 0;
		Ar.Serialize(Narrow.GetData(), Narrow.Num());
	}
	else
	{
		Ar.Serialize(const_cast<TCHAR*>(*Value), static_cast<int64>(Len + 1) * sizeof(TCHAR));
	}
	return Ar;
}

// Stored as a full uint32. On load a value above 1 sets the error and yields false.
FArchive& operator<<(FArchive& Ar, bool& Value)
{
	uint32 Wide = Value ? 1 : 0;
	Ar << Wide;
	if (Ar.IsLoading())
	{
		if (Wide > 1)
		{
			Ar.SetError();
		}
		Value = Wide == 1;
	}
	return Ar;
}

FArchive& operator<<(FArchive& Ar, FName& Value)
{
	if (FArchiveUObject* ObjectArchive = GetObjectArchive(Ar))
	{
		ObjectArchive->SerializeName(Value);
		return Ar;
	}
	FString Text = Value.ToString();
	Ar << Text;
	if (Ar.IsLoading())
	{
		// Text too long for a name loads as None.
		Value = Text.Len() < NAME_SIZE ? FName(*Text) : FName();
	}
	return Ar;
}

// Goes through the text form that a text property exports and imports. After a read error the
// value is left as it was, and text that does not parse sets the error.
FArchive& operator<<(FArchive& Ar, FText& Value)
{
	static FTextProperty* TextProperty = new FTextProperty(FFieldVariant(), FName(TEXT("Text")), RF_NoFlags, 0, CPF_None);
	FString Text;
	if (Ar.IsSaving())
	{
		TextProperty->ExportTextItem(Text, &Value, nullptr, nullptr, PPF_None);
	}
	Ar << Text;
	if (Ar.IsLoading() && !Ar.IsError() && !TextProperty->ImportText_Direct(*Text, &Value, nullptr, PPF_None))
	{
		Ar.SetError();
	}
	return Ar;
}

// Without an object archive the reference is its path name, with an empty path for null. Loading
// looks among existing objects and loads nothing.
FArchive& operator<<(FArchive& Ar, UObject*& Value)
{
	if (FArchiveUObject* ObjectArchive = GetObjectArchive(Ar))
	{
		ObjectArchive->SerializeObject(Value);
		return Ar;
	}
	FString Path = Value ? Value->GetPathName() : FString();
	Ar << Path;
	if (Ar.IsLoading())
	{
		Value = Path.IsEmpty() ? nullptr : StaticFindObject(nullptr, nullptr, *Path);
	}
	return Ar;
}

FArchive& operator<<(FArchive& Ar, FField*& Value)
{
	if (FArchiveUObject* ObjectArchive = GetObjectArchive(Ar))
	{
		ObjectArchive->SerializeField(Value);
		return Ar;
	}
	FString Path = Value ? Value->GetPathName() : FString();
	Ar << Path;
	if (Ar.IsLoading())
	{
		FFieldPath FieldPath;
		FieldPath.Generate(Path);
		Value = Path.IsEmpty() ? nullptr : FieldPath.Get();
	}
	return Ar;
}

void FArchiveUObject::SerializeField(FField*& Field)
{
	FString Path = Field ? Field->GetPathName() : FString();
	*this << Path;
	if (IsLoading())
	{
		FFieldPath FieldPath;
		FieldPath.Generate(Path);
		Field = Path.IsEmpty() ? nullptr : FieldPath.Get();
	}
}

void FArchiveUObject::SerializeName(FName& Name)
{
	FString Text = Name.ToString();
	*this << Text;
	if (IsLoading())
	{
		Name = Text.Len() < 1024 ? FName(*Text) : FName();
	}
}

void FArchiveUObject::SerializeObject(UObject*& Object)
{
	FString Path = Object ? Object->GetPathName() : FString();
	*this << Path;
	if (IsLoading())
	{
		Object = Path.IsEmpty() ? nullptr : StaticFindObject(nullptr, nullptr, *Path);
	}
}

// Writes at Offset and grows the buffer just when the end passes its current size, so writing over
// earlier bytes never shortens it. The end must fit an int32, the array's index type.
void FMemoryWriter::Serialize(void* Data, int64 Length)
{
	if (Length <= 0 || IsError())
	{
		return;
	}
	const int64 End = Offset + Length;
	if (End > MAX_int32)
	{
		SetError();
		return;
	}
	if (End > Bytes.Num())
	{
		Bytes.SetNumZeroed(static_cast<int32>(End));
	}
	FMemory::Memcpy(Bytes.GetData() + Offset, Data, static_cast<SIZE_T>(Length));
	Offset = End;
}

void FMemoryReader::Serialize(void* Data, int64 Length)
{
	if (Length <= 0)
	{
		return;
	}
	if (IsError() || Offset + Length > TotalSize())
	{
		SetError();
		// A read past the end copies nothing and zeroes the destination, so callers that go on see
		// zeros, not uninitialized memory.
		FMemory::Memzero(Data, static_cast<SIZE_T>(Length));
		return;
	}
	FMemory::Memcpy(Data, Bytes.GetData() + Offset, static_cast<SIZE_T>(Length));
	Offset += Length;
}

void FMemoryReader::Seek(int64 InPos)
{
	// The position just past the last byte is valid.
	if (InPos < 0 || InPos > TotalSize())
	{
		SetError();
		return;
	}
	Offset = InPos;
}

void FObjectAndNameAsStringProxyArchive::Serialize(void* Data, int64 Length)
{
	InnerArchive.Serialize(Data, Length);
	if (InnerArchive.IsError())
	{
		// The inner archive holds the error, so it is copied here for callers that check the
		// proxy.
		SetError();
	}
}

void FObjectAndNameAsStringProxyArchive::SerializeName(FName& Name)
{
	FString Text = Name.ToString();
	InnerArchive << Text;
	if (IsLoading())
	{
		Name = Text.Len() < 1024 ? FName(*Text) : FName();
	}
	if (InnerArchive.IsError())
	{
		SetError();
	}
}

void FObjectAndNameAsStringProxyArchive::SerializeObject(UObject*& Object)
{
	FString Path = Object ? Object->GetPathName() : FString();
	InnerArchive << Path;
	if (InnerArchive.IsError())
	{
		SetError();
	}
	if (!IsLoading())
	{
		return;
	}
	if (Path.IsEmpty())
	{
		Object = nullptr;
		return;
	}
	Object = StaticFindObject(nullptr, nullptr, *Path);
	// A path with no object in memory is loaded just when bLoadIfFindFails is set; otherwise the
	// reference becomes null.
	if (!Object && bLoadIfFindFails)
	{
		Object = StaticLoadObject(nullptr, nullptr, *Path, nullptr, LOAD_Quiet);
	}
}

// The whole replacement pass runs inside this constructor, so Count is final when it returns.
// Virtual calls made during it reach this class's SerializeObject, not an override in a derived
// class.
FArchiveReplaceObjectRefBase::FArchiveReplaceObjectRefBase(UObject* InSearchObject, const TMap<UObject*, UObject*>& InReplacementMap)
	: SearchObject(InSearchObject), ReplacementMap(InReplacementMap)
{
	checkf(InSearchObject, TEXT("FArchiveReplaceObjectRef may only be made with an object to search"));
	ArIsObjectReferenceCollector = true;
	SearchObject->Serialize(*this);
}

// Makes one lookup per visited reference and does not follow chains: with A to B and B to C in the
// map, a reference to A becomes B. A null replacement clears the reference and is counted too.
void FArchiveReplaceObjectRefBase::SerializeObject(UObject*& Object)
{
	if (UObject* const* Replacement = Object ? ReplacementMap.Find(Object) : nullptr)
	{
		Object = *Replacement;
		++Count;
	}
}
