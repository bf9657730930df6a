#pragma once

#include "CoreMinimal.h"

// The type-erased form of every TArray: data pointer, then the int32 count, then the int32
// capacity. Reflection code grows and shrinks arrays whose element type is known only at run time
// through it; elements are moved by their bytes, as TArray moves them. It neither constructs nor
// destroys elements: its user does.
class FScriptArray
{
public:
	FScriptArray() = default;
	FScriptArray(const FScriptArray&) = delete;
	FScriptArray& operator=(const FScriptArray&) = delete;
	// Frees the storage only.
	~FScriptArray() { FMemory::Free(Data); }

	FORCEINLINE void* GetData() { return Data; }
	FORCEINLINE const void* GetData() const { return Data; }
	FORCEINLINE int32 Num() const { return ArrayNum; }
	FORCEINLINE int32 Max() const { return ArrayMax; }
	FORCEINLINE bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < ArrayNum; }

	// Makes room for Count elements at Index (moving the tail up) and returns Index.
	int32 Insert(int32 Index, int32 Count, int32 ElementSize, int32 Alignment)
	{
		checkf(Count >= 0 && Index >= 0 && Index <= ArrayNum, TEXT("FScriptArray::Insert may only be called with an index in [0, %d] and a count >= 0"), ArrayNum);
		Reserve(ArrayNum + Count, ElementSize, Alignment);
		uint8* Bytes = static_cast<uint8*>(Data);
		FMemory::Memmove(Bytes + static_cast<SIZE_T>(Index + Count) * ElementSize, Bytes + static_cast<SIZE_T>(Index) * ElementSize,
			static_cast<SIZE_T>(ArrayNum - Index) * ElementSize);
		ArrayNum += Count;
		return Index;
	}

	int32 Add(int32 Count, int32 ElementSize, int32 Alignment) { return Insert(ArrayNum, Count, ElementSize, Alignment); }

	// Forgets Count elements at Index (already destroyed) and closes the gap.
	void Remove(int32 Index, int32 Count, int32 ElementSize)
	{
		checkf(Count >= 0 && Index >= 0 && Index + Count <= ArrayNum, TEXT("FScriptArray::Remove may only be called with a range inside [0, %d)"), ArrayNum);
		uint8* Bytes = static_cast<uint8*>(Data);
		FMemory::Memmove(Bytes + static_cast<SIZE_T>(Index) * ElementSize, Bytes + static_cast<SIZE_T>(Index + Count) * ElementSize,
			static_cast<SIZE_T>(ArrayNum - Index - Count) * ElementSize);
		ArrayNum -= Count;
	}

	void Reserve(int32 Number, int32 ElementSize, int32 Alignment)
	{
		if (Number <= ArrayMax)
		{
			return;
		}
		int32 NewMax = ArrayMax < 4 ? 4 : ArrayMax;
		while (NewMax < Number)
		{
			checkf(NewMax <= MAX_int32 / 2, TEXT("FScriptArray grew beyond the int32 range"));
			NewMax *= 2;
		}
		void* NewData = FMemory::Malloc(static_cast<SIZE_T>(NewMax) * ElementSize, static_cast<uint32>(Alignment));
		if (Data)
		{
			FMemory::Memcpy(NewData, Data, static_cast<SIZE_T>(ArrayNum) * ElementSize);
			FMemory::Free(Data);
		}
		Data = NewData;
		ArrayMax = NewMax;
	}

	// Forgets every element (already destroyed) and frees the storage unless Slack is asked for.
	void Empty(int32 Slack, int32 ElementSize, int32 Alignment)
	{
		ArrayNum = 0;
		if (Slack == 0)
		{
			FMemory::Free(Data);
			Data = nullptr;
			ArrayMax = 0;
			return;
		}
		Reserve(Slack, ElementSize, Alignment);
	}

private:
	void* Data = nullptr;
	int32 ArrayNum = 0;
	int32 ArrayMax = 0;
};

static_assert(sizeof(FScriptArray) == sizeof(TArray<int32>), "A TArray must have the layout of FScriptArray");
