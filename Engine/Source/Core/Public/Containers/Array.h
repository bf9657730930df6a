/*
 * Holds a growable sequence in one contiguous block, tracked by a pointer, a count of live
 * elements and a capacity; slots from the count up to the capacity are raw memory. Adding
 * constructs in place and enlarges a full block, while removing closes the gap, destroys the
 * leftover tail and may give memory back. Trivially copyable elements are shifted as bytes where
 * possible, others through their move operations. Growing, shrinking, inserting and removing can
 * relocate elements, so pointers taken earlier must not be relied on afterwards. Index access is
 * range-checked, and with DO_CHECK range-for loops also watch for size changes.
 */
#pragma once

#include "CoreTypes.h"
#include "Algo/Sort.h"
#include "Containers/ContainerAllocationPolicies.h"
#include "Containers/ContainersFwd.h"
#include "HAL/UnrealMemory.h"
#include "Misc/AssertionMacros.h"
#include "Templates/UnrealTemplate.h"

#include <initializer_list>
#include <new>
#include <type_traits>

namespace UE::Core::Private
{
	// These do not return, so a caller needs no path after a failed check. The numbers are int64
	// so that a size too large for int32 can be passed on unchanged.
	[[noreturn]] CORE_API void OnArrayIndexOutOfBounds(int64 Index, int64 Num);
	[[noreturn]] CORE_API void OnInvalidArrayNum(int64 Num);
	[[noreturn]] CORE_API void OnArrayChangedDuringIteration();

	// Sort predicates of arrays of pointers receive the pointed-to objects, as in the engine.
	template <typename T, typename PredicateType>
	struct TDereferenceWrapper
	{
		// Held by reference, so the wrapper must not outlive the predicate; the sorts below build
		// it only for the length of the call.
		PredicateType& Predicate;
		FORCEINLINE bool operator()(T& A, T& B) { return Predicate(A, B); }
		FORCEINLINE bool operator()(const T& A, const T& B) const { return Predicate(A, B); }
	};

	// Chosen for arrays of pointers: the predicate compares *A with *B, so no pointer in the array
	// may be null when it is sorted.
	template <typename T, typename PredicateType>
	struct TDereferenceWrapper<T*, PredicateType>
	{
		PredicateType& Predicate;
		FORCEINLINE bool operator()(T* A, T* B) const { return Predicate(*A, *B); }
	};

	// Range-for iterator that fails when the array's size changes during the loop.
	template <typename ElementType>
	class TCheckedPointerIterator
	{
	public:
		TCheckedPointerIterator(const int32& InNum, ElementType* InPtr)
			: Ptr(InPtr), CurrentNum(InNum), InitialNum(InNum)
		{
		}
		FORCEINLINE ElementType& operator*() const { return *Ptr; }
		FORCEINLINE TCheckedPointerIterator& operator++()
		{
			++Ptr;
			return *this;
		}
		// A range-for loop evaluates this before every pass, which makes it the place for the
		// check. Only the count is compared, so a change that leaves it equal is not detected.
		FORCEINLINE bool operator!=(const TCheckedPointerIterator& Rhs) const
		{
			if (UNLIKELY(CurrentNum != InitialNum))
			{
				OnArrayChangedDuringIteration();
			}
			return Ptr != Rhs.Ptr;
		}
		FORCEINLINE bool operator==(const TCheckedPointerIterator& Rhs) const { return !(*this != Rhs); }

	private:
		ElementType* Ptr;
		// A reference to the array's own count, so it follows later changes, while InitialNum
		// keeps the value from the start of the loop.
		const int32& CurrentNum;
		int32 InitialNum;
	};
}

// Iterator with an index, for loops that remove as they go.
template <typename ContainerType, typename ElementType, typename SizeType>
class TIndexedContainerIterator
{
public:
	TIndexedContainerIterator(ContainerType& InContainer, SizeType StartIndex = 0)
		: Container(InContainer), Index(StartIndex)
	{
	}

	TIndexedContainerIterator& operator++()
	{
		++Index;
		return *this;
	}
	TIndexedContainerIterator& operator--()
	{
		--Index;
		return *this;
	}
	ElementType& operator*() const { return Container[Index]; }
	ElementType* operator->() const { return &Container[Index]; }
	// False past the end and also at -1, where RemoveCurrent leaves the iterator after removing
	// element 0, until the next ++.
	explicit operator bool() const { return Container.IsValidIndex(Index); }
	SizeType GetIndex() const { return Index; }
	void Reset() { Index = 0; }
	void SetToEnd() { Index = Container.Num(); }

	// Removes the current element keeping the order of the rest; the next ++ visits the element
	// that followed it.
	void RemoveCurrent()
	{
		Container.RemoveAt(Index);
		--Index;
	}
	// The element swapped in from the end takes the old index, and stepping back lets the next ++
	// visit it. At index 0 of [A, B, C], removal leaves [C, B], Index becomes -1 and ++ lands on
	// C.
	void RemoveCurrentSwap()
	{
		Container.RemoveAtSwap(Index);
		--Index;
	}

	bool operator==(const TIndexedContainerIterator& Rhs) const { return &Container == &Rhs.Container && Index == Rhs.Index; }
	bool operator!=(const TIndexedContainerIterator& Rhs) const { return !(*this == Rhs); }

private:
	ContainerType& Container;
	SizeType Index;
};

// A dynamic array with int32 sizes. Elements live in one FMemory block; growing moves them.
template <typename InElementType, typename InAllocatorType>
class TArray
{
	// Lets arrays with different allocator parameters take over each other's block. That works
	// because the storage comes from FMemory whatever the allocator type is.
	template <typename OtherElementType, typename OtherAllocatorType>
	friend class TArray;

public:
	typedef InElementType ElementType;
	typedef InAllocatorType AllocatorType;
	typedef int32 SizeType;

	typedef TIndexedContainerIterator<TArray, ElementType, SizeType> TIterator;
	typedef TIndexedContainerIterator<const TArray, const ElementType, SizeType> TConstIterator;

#if DO_CHECK
	typedef UE::Core::Private::TCheckedPointerIterator<ElementType> RangedForIteratorType;
	typedef UE::Core::Private::TCheckedPointerIterator<const ElementType> RangedForConstIteratorType;
#else
	typedef ElementType* RangedForIteratorType;
	typedef const ElementType* RangedForConstIteratorType;
#endif

	FORCEINLINE TArray()
		: Data(nullptr), ArrayNum(0), ArrayMax(0)
	{
	}

	TArray(const ElementType* Ptr, SizeType Count)
		: TArray()
	{
		Append(Ptr, Count);
	}

	TArray(std::initializer_list<ElementType> InitList)
		: TArray()
	{
		Append(InitList.begin(), static_cast<SizeType>(InitList.size()));
	}

	TArray(const TArray& Other)
		: TArray()
	{
		Append(Other.Data, Other.ArrayNum);
	}

	TArray(const TArray& Other, SizeType ExtraSlack)
		: TArray()
	{
		// Reserving first puts the elements and the slack in a single allocation, since the Append
		// that follows finds enough room.
		Reserve(Other.ArrayNum + ExtraSlack);
		Append(Other.Data, Other.ArrayNum);
	}

	template <typename OtherElementType, typename OtherAllocatorType>
	explicit TArray(const TArray<OtherElementType, OtherAllocatorType>& Other)
		: TArray()
	{
		Reserve(Other.Num());
		for (const OtherElementType& Element : Other)
		{
			// Constructs straight into the reserved memory and raises the count after each
			// element, so the count covers only constructed slots.
			new (Data + ArrayNum) ElementType(Element);
			++ArrayNum;
		}
	}

	// Copies the elements of a view (Containers/ArrayView.h).
	template <typename OtherElementType>
	explicit TArray(const TArrayView<OtherElementType>& Other)
		: TArray()
	{
		Reserve(Other.Num());
		for (const OtherElementType& Element : Other)
		{
			new (Data + ArrayNum) ElementType(Element);
			++ArrayNum;
		}
	}

	TArray(TArray&& Other) noexcept
		: Data(Other.Data), ArrayNum(Other.ArrayNum), ArrayMax(Other.ArrayMax)
	{
		// The source must let go of the block, or both destructors would free it.
		Other.Data = nullptr;
		Other.ArrayNum = 0;
		Other.ArrayMax = 0;
	}

	template <typename OtherAllocatorType>
	TArray(TArray<ElementType, OtherAllocatorType>&& Other) noexcept
		: Data(Other.Data), ArrayNum(Other.ArrayNum), ArrayMax(Other.ArrayMax)
	{
		Other.Data = nullptr;
		Other.ArrayNum = 0;
		Other.ArrayMax = 0;
	}

	~TArray()
	{
		DestructItems(0, ArrayNum);
		FMemory::Free(Data);
	}

	TArray& operator=(std::initializer_list<ElementType> InitList)
	{
		Reset(static_cast<SizeType>(InitList.size()));
		Append(InitList.begin(), static_cast<SizeType>(InitList.size()));
		return *this;
	}

	TArray& operator=(const TArray& Other)
	{
		// Assigning an array to itself would otherwise destroy the elements before they are
		// copied.
		if (this != &Other)
		{
			Reset(Other.ArrayNum);
			Append(Other.Data, Other.ArrayNum);
		}
		return *this;
	}

	TArray& operator=(TArray&& Other) noexcept
	{
		if (this != &Other)
		{
			DestructItems(0, ArrayNum);
			FMemory::Free(Data);
			Data = Other.Data;
			ArrayNum = Other.ArrayNum;
			ArrayMax = Other.ArrayMax;
			Other.Data = nullptr;
			Other.ArrayNum = 0;
			Other.ArrayMax = 0;
		}
		return *this;
	}

	// Size and storage

	FORCEINLINE ElementType* GetData() { return Data; }
	FORCEINLINE const ElementType* GetData() const { return Data; }
	FORCEINLINE SizeType Num() const { return ArrayNum; }
	FORCEINLINE SizeType Max() const { return ArrayMax; }
	FORCEINLINE SizeType GetSlack() const { return ArrayMax - ArrayNum; }
	FORCEINLINE bool IsEmpty() const { return ArrayNum == 0; }
	FORCEINLINE static constexpr uint32 GetTypeSize() { return sizeof(ElementType); }
	// Counts the whole capacity, unused slots included.
	FORCEINLINE SIZE_T GetAllocatedSize() const { return static_cast<SIZE_T>(ArrayMax) * sizeof(ElementType); }
	FORCEINLINE bool IsValidIndex(SizeType Index) const { return Index >= 0 && Index < ArrayNum; }

	FORCEINLINE void CheckInvariants() const { checkSlow(ArrayNum >= 0 && ArrayMax >= ArrayNum); }

	FORCEINLINE void RangeCheck(SizeType Index) const
	{
		// One unsigned comparison covers both ends: -1 becomes 4294967295, which is larger than
		// any possible count.
		if (UNLIKELY(static_cast<uint32>(Index) >= static_cast<uint32>(ArrayNum)))
		{
			UE::Core::Private::OnArrayIndexOutOfBounds(Index, ArrayNum);
		}
	}

	FORCEINLINE ElementType& operator[](SizeType Index)
	{
		RangeCheck(Index);
		return Data[Index];
	}
	FORCEINLINE const ElementType& operator[](SizeType Index) const
	{
		RangeCheck(Index);
		return Data[Index];
	}

	FORCEINLINE ElementType& Last(SizeType IndexFromTheEnd = 0)
	{
		// On an empty array the index works out as 0 - 0 - 1 = -1, which the range check rejects.
		RangeCheck(ArrayNum - IndexFromTheEnd - 1);
		return Data[ArrayNum - IndexFromTheEnd - 1];
	}
	FORCEINLINE const ElementType& Last(SizeType IndexFromTheEnd = 0) const
	{
		RangeCheck(ArrayNum - IndexFromTheEnd - 1);
		return Data[ArrayNum - IndexFromTheEnd - 1];
	}
	FORCEINLINE ElementType& Top() { return Last(); }
	FORCEINLINE const ElementType& Top() const { return Last(); }

	// Grows to exactly Number, without the extra room that CalculateGrowth adds, and never shrinks
	// the block.
	void Reserve(SizeType Number)
	{
		CheckNum(Number);
		if (Number > ArrayMax)
		{
			ResizeTo(Number);
		}
	}

	// Destroys the elements and keeps room for NewSize of them.
	void Reset(SizeType NewSize = 0)
	{
		DestructItems(0, ArrayNum);
		ArrayNum = 0;
		// A block that is already large enough is kept, so an array can be refilled repeatedly
		// without reallocating.
		if (NewSize > ArrayMax)
		{
			ResizeTo(NewSize);
		}
	}

	// Destroys the elements and keeps room for exactly Slack of them.
	void Empty(SizeType Slack = 0)
	{
		CheckNum(Slack);
		DestructItems(0, ArrayNum);
		ArrayNum = 0;
		if (ArrayMax != Slack)
		{
			ResizeTo(Slack);
		}
	}

	// An empty array gives up its block altogether, as ResizeTo(0) frees it.
	void Shrink()
	{
		if (ArrayMax != ArrayNum)
		{
			ResizeTo(ArrayNum);
		}
	}

	// Added elements are value-initialised, so plain numbers and pointers start at zero.
	void SetNum(SizeType NewNum, bool bAllowShrinking = true)
	{
		CheckNum(NewNum);
		if (NewNum > ArrayNum)
		{
			AddDefaulted(NewNum - ArrayNum);
		}
		else if (NewNum < ArrayNum)
		{
			RemoveAt(NewNum, ArrayNum - NewNum, bAllowShrinking);
		}
	}

	void SetNumZeroed(SizeType NewNum, bool bAllowShrinking = true)
	{
		CheckNum(NewNum);
		if (NewNum > ArrayNum)
		{
			AddZeroed(NewNum - ArrayNum);
		}
		else if (NewNum < ArrayNum)
		{
			RemoveAt(NewNum, ArrayNum - NewNum, bAllowShrinking);
		}
	}

	// When growing, the new slots already count as elements, so the caller must fill them before
	// anything reads, moves or destroys them.
	void SetNumUninitialized(SizeType NewNum, bool bAllowShrinking = true)
	{
		CheckNum(NewNum);
		if (NewNum > ArrayNum)
		{
			AddUninitialized(NewNum - ArrayNum);
		}
		else if (NewNum < ArrayNum)
		{
			RemoveAt(NewNum, ArrayNum - NewNum, bAllowShrinking);
		}
	}

	// Element must not belong to this array, because Empty destroys the old contents before the
	// copies are made.
	void Init(const ElementType& Element, SizeType Number)
	{
		Empty(Number);
		for (SizeType Index = 0; Index < Number; ++Index)
		{
			new (Data + Index) ElementType(Element);
		}
		ArrayNum = Number;
	}

	// Adding

	// Adds Count elements whose memory the caller initialises; returns the first new index.
	SizeType AddUninitialized(SizeType Count = 1)
	{
		CheckNum(Count);
		const SizeType OldNum = ArrayNum;
		// Subtracting keeps the comparison within int32, where ArrayNum + Count could overflow.
		// The sum for CalculateGrowth is formed in int64 for the same reason.
		if (Count > ArrayMax - ArrayNum)
		{
			ResizeTo(CalculateGrowth(static_cast<int64>(ArrayNum) + Count));
		}
		ArrayNum += Count;
		return OldNum;
	}

	// No constructor runs, so this suits only types for which all-zero bytes form a valid object.
	SizeType AddZeroed(SizeType Count = 1)
	{
		const SizeType Index = AddUninitialized(Count);
		FMemory::Memzero(static_cast<void*>(Data + Index), static_cast<SIZE_T>(Count) * sizeof(ElementType));
		return Index;
	}

	SizeType AddDefaulted(SizeType Count = 1)
	{
		const SizeType Index = AddUninitialized(Count);
		for (SizeType It = Index; It < ArrayNum; ++It)
		{
			new (Data + It) ElementType();
		}
		return Index;
	}

	// The index is taken first: adding may move the elements, so Data is read only afterwards.
	ElementType& AddZeroed_GetRef()
	{
		const int32 Index = AddZeroed();
		return Data[Index];
	}
	ElementType& AddDefaulted_GetRef()
	{
		const int32 Index = AddDefaulted();
		return Data[Index];
	}

	template <typename... ArgsType>
	FORCEINLINE SizeType Emplace(ArgsType&&... Args)
	{
		if (ArrayNum == ArrayMax)
		{
			// The arguments may refer to elements of this array: construct before the old block goes.
			return EmplaceGrow(Forward<ArgsType>(Args)...);
		}
		// The existing elements stay where they are on this path, so arguments that refer to them
		// remain valid during construction.
		new (Data + ArrayNum) ElementType(Forward<ArgsType>(Args)...);
		return ArrayNum++;
	}

	template <typename... ArgsType>
	FORCEINLINE ElementType& Emplace_GetRef(ArgsType&&... Args)
	{
		// The index first: Emplace may move the elements, and Data must be read after it.
		const SizeType Index = Emplace(Forward<ArgsType>(Args)...);
		return Data[Index];
	}

	FORCEINLINE SizeType Add(const ElementType& Item) { return Emplace(Item); }
	FORCEINLINE SizeType Add(ElementType&& Item) { return Emplace(MoveTempIfPossible(Item)); }
	FORCEINLINE ElementType& Add_GetRef(const ElementType& Item) { return Emplace_GetRef(Item); }
	FORCEINLINE ElementType& Add_GetRef(ElementType&& Item) { return Emplace_GetRef(MoveTempIfPossible(Item)); }
	FORCEINLINE void Push(const ElementType& Item) { Emplace(Item); }
	FORCEINLINE void Push(ElementType&& Item) { Emplace(MoveTempIfPossible(Item)); }

	// Returns the index of the equal element already present or of the one added.
	SizeType AddUnique(const ElementType& Item)
	{
		// The search is linear and runs on each call, so building a large array this way takes
		// quadratic time.
		const SizeType Index = Find(Item);
		return Index != INDEX_NONE ? Index : Add(Item);
	}
	SizeType AddUnique(ElementType&& Item)
	{
		const SizeType Index = Find(Item);
		return Index != INDEX_NONE ? Index : Add(MoveTempIfPossible(Item));
	}

	void Append(const ElementType* Ptr, SizeType Count)
	{
		CheckNum(Count);
		if (Count == 0)
		{
			return;
		}
		check(Ptr != nullptr);
		// The Reserve further down may free the block that Ptr points into, so a source inside it
		// needs separate handling.
		if (Ptr >= Data && Ptr < Data + ArrayMax)
		{
			// Appending part of itself: copy from a stable source.
			TArray Copy(Ptr, Count);
			Append(MoveTemp(Copy));
			return;
		}
		Reserve(ArrayNum + Count);
		if constexpr (std::is_trivially_copyable_v<ElementType>)
		{
			FMemory::Memcpy(static_cast<void*>(Data + ArrayNum), static_cast<const void*>(Ptr), static_cast<SIZE_T>(Count) * sizeof(ElementType));
		}
		else
		{
			for (SizeType Index = 0; Index < Count; ++Index)
			{
				new (Data + ArrayNum + Index) ElementType(Ptr[Index]);
			}
		}
		ArrayNum += Count;
	}

	template <typename OtherElementType, typename OtherAllocatorType>
	void Append(const TArray<OtherElementType, OtherAllocatorType>& Source)
	{
		if constexpr (std::is_same_v<OtherElementType, ElementType>)
		{
			Append(Source.GetData(), Source.Num());
		}
		else
		{
			Reserve(ArrayNum + Source.Num());
			for (const OtherElementType& Element : Source)
			{
				Emplace(Element);
			}
		}
	}

	template <typename OtherAllocatorType>
	void Append(TArray<ElementType, OtherAllocatorType>&& Source)
	{
		// An array with no block takes over Source's block whole. One that is empty but has
		// reserved room keeps its own block and moves the elements into it.
		if (ArrayNum == 0 && Data == nullptr)
		{
			Data = Source.Data;
			ArrayNum = Source.ArrayNum;
			ArrayMax = Source.ArrayMax;
			Source.Data = nullptr;
			Source.ArrayNum = 0;
			Source.ArrayMax = 0;
			return;
		}
		Reserve(ArrayNum + Source.ArrayNum);
		for (SizeType Index = 0; Index < Source.ArrayNum; ++Index)
		{
			new (Data + ArrayNum + Index) ElementType(MoveTemp(Source.Data[Index]));
		}
		ArrayNum += Source.ArrayNum;
		// The moved-from elements still have to be destroyed; Reset does that and leaves Source
		// its block for reuse.
		Source.Reset();
	}

	template <typename OtherElementType>
	void Append(const TArrayView<OtherElementType>& Source)
	{
		// Constness is stripped so that a view of const elements also takes the direct path, with
		// its byte copy for trivially copyable types.
		if constexpr (std::is_same_v<std::remove_const_t<OtherElementType>, ElementType>)
		{
			Append(Source.GetData(), Source.Num());
		}
		else
		{
			Reserve(ArrayNum + Source.Num());
			for (const OtherElementType& Element : Source)
			{
				Emplace(Element);
			}
		}
	}

	void Append(std::initializer_list<ElementType> InitList)
	{
		Append(InitList.begin(), static_cast<SizeType>(InitList.size()));
	}

	TArray& operator+=(const TArray& Other)
	{
		Append(Other);
		return *this;
	}
	TArray& operator+=(TArray&& Other)
	{
		Append(MoveTemp(Other));
		return *this;
	}
	TArray& operator+=(std::initializer_list<ElementType> InitList)
	{
		Append(InitList);
		return *this;
	}

	// Inserting

	SizeType InsertUninitialized(SizeType Index, SizeType Count = 1)
	{
		CheckNum(Count);
		// Index may equal ArrayNum, in which case nothing has to move and the new slots go at the
		// end.
		checkf(Index >= 0 && Index <= ArrayNum, TEXT("Array insert index out of bounds: %d into an array of size %d"), Index, ArrayNum);
		// Taken before the count grows, because OpenGap must move only the elements that existed
		// until now.
		const SizeType OldNum = ArrayNum;
		AddUninitialized(Count);
		OpenGap(Index, Count, OldNum);
		return Index;
	}

	SizeType InsertZeroed(SizeType Index, SizeType Count = 1)
	{
		InsertUninitialized(Index, Count);
		FMemory::Memzero(static_cast<void*>(Data + Index), static_cast<SIZE_T>(Count) * sizeof(ElementType));
		return Index;
	}

	SizeType InsertDefaulted(SizeType Index, SizeType Count = 1)
	{
		InsertUninitialized(Index, Count);
		for (SizeType It = Index; It < Index + Count; ++It)
		{
			new (Data + It) ElementType();
		}
		return Index;
	}

	template <typename... ArgsType>
	void EmplaceAt(SizeType Index, ArgsType&&... Args)
	{
		// Built before the gap opens: the arguments may refer to elements of this array, which
		// opening the gap can move.
		ElementType Temp(Forward<ArgsType>(Args)...);
		InsertUninitialized(Index, 1);
		new (Data + Index) ElementType(MoveTemp(Temp));
	}

	SizeType Insert(const ElementType& Item, SizeType Index)
	{
		EmplaceAt(Index, Item);
		return Index;
	}
	SizeType Insert(ElementType&& Item, SizeType Index)
	{
		EmplaceAt(Index, MoveTempIfPossible(Item));
		return Index;
	}
	SizeType Insert(const ElementType* Ptr, SizeType Count, SizeType Index)
	{
		// Copying first allows a range of this array to be inserted into the array itself.
		TArray Copy(Ptr, Count);
		return Insert(MoveTemp(Copy), Index);
	}
	SizeType Insert(const TArray& Items, SizeType Index)
	{
		TArray Copy(Items);
		return Insert(MoveTemp(Copy), Index);
	}
	SizeType Insert(TArray&& Items, SizeType Index)
	{
		// Opening the gap would change the very elements being read, so an array can be inserted
		// into itself only through the copying overload.
		check(&Items != this);
		const SizeType Count = Items.ArrayNum;
		InsertUninitialized(Index, Count);
		for (SizeType It = 0; It < Count; ++It)
		{
			new (Data + Index + It) ElementType(MoveTemp(Items.Data[It]));
		}
		Items.Reset();
		return Index;
	}
	SizeType Insert(std::initializer_list<ElementType> InitList, SizeType Index)
	{
		return Insert(InitList.begin(), static_cast<SizeType>(InitList.size()), Index);
	}

	// Removing

	// Removes Count elements at Index; the rest keep their order.
	void RemoveAt(SizeType Index, SizeType Count = 1, bool bAllowShrinking = true)
	{
		if (Count == 0)
		{
			return;
		}
		// The bound is written as ArrayNum - Count because Index + Count could overflow. With 5
		// elements and Count 2, the last valid Index is 3.
		checkf(Count > 0 && Index >= 0 && Index <= ArrayNum - Count, TEXT("Array RemoveAt out of bounds: index %d, count %d, array size %d"), Index, Count, ArrayNum);
		if constexpr (std::is_trivially_copyable_v<ElementType>)
		{
			// The two ranges overlap when the tail is longer than the gap, which Memmove handles
			// and Memcpy does not.
			FMemory::Memmove(static_cast<void*>(Data + Index), static_cast<const void*>(Data + Index + Count), static_cast<SIZE_T>(ArrayNum - Index - Count) * sizeof(ElementType));
		}
		else
		{
			// Shifts the tail down by assignment, then destroys the slots left over. Removing 2 at
			// index 1 from [A, B, C, D, E] assigns D and E to slots 1 and 2 and destroys slots 3
			// and 4.
			for (SizeType It = Index; It + Count < ArrayNum; ++It)
			{
				Data[It] = MoveTemp(Data[It + Count]);
			}
			DestructItems(ArrayNum - Count, Count);
		}
		ArrayNum -= Count;
		MaybeShrink(bAllowShrinking);
	}

	// Removes Count elements at Index and fills the gap from the end; order is not kept.
	void RemoveAtSwap(SizeType Index, SizeType Count = 1, bool bAllowShrinking = true)
	{
		if (Count == 0)
		{
			return;
		}
		checkf(Count > 0 && Index >= 0 && Index <= ArrayNum - Count, TEXT("Array RemoveAtSwap out of bounds: index %d, count %d, array size %d"), Index, Count, ArrayNum);
		const SizeType NumAfter = ArrayNum - Index - Count;
		// No more elements move than lie behind the gap. Removing 2 at index 2 from [A, B, C, D,
		// E] gives NumAfter = 1, so only E moves, into slot 2, and the result is [A, B, E].
		const SizeType NumToMove = NumAfter < Count ? NumAfter : Count;
		for (SizeType It = 0; It < NumToMove; ++It)
		{
			Data[Index + It] = MoveTemp(Data[ArrayNum - NumToMove + It]);
		}
		DestructItems(ArrayNum - Count, Count);
		ArrayNum -= Count;
		MaybeShrink(bAllowShrinking);
	}

	// Removes every element for which the predicate holds, keeping the order of the rest.
	template <typename PredicateType>
	SizeType RemoveAll(const PredicateType& Predicate)
	{
		// Compacts in one pass: Read visits each element and Write marks where the next kept one
		// goes. Removing the even numbers from [1, 2, 3, 4] moves 3 to slot 1, ends with Write at
		// 2 and destroys two tail slots. The capacity stays as it was.
		SizeType Write = 0;
		for (SizeType Read = 0; Read < ArrayNum; ++Read)
		{
			if (Predicate(Data[Read]))
			{
				continue;
			}
			// Until something has been removed, elements are already in place, and a type's move
			// assignment need not cope with moving onto itself.
			if (Write != Read)
			{
				Data[Write] = MoveTemp(Data[Read]);
			}
			++Write;
		}
		const SizeType Removed = ArrayNum - Write;
		DestructItems(Write, Removed);
		ArrayNum = Write;
		return Removed;
	}

	template <typename PredicateType>
	SizeType RemoveAllSwap(const PredicateType& Predicate, bool bAllowShrinking = true)
	{
		SizeType Removed = 0;
		for (SizeType Index = 0; Index < ArrayNum;)
		{
			if (Predicate(Data[Index]))
			{
				// Index does not advance, because the element swapped in from the end has not been
				// tested yet. Shrinking waits until after the loop, so the block is resized at
				// most once.
				RemoveAtSwap(Index, 1, false);
				++Removed;
			}
			else
			{
				++Index;
			}
		}
		MaybeShrink(bAllowShrinking);
		return Removed;
	}

	// Removes every element equal to Item; returns how many.
	SizeType Remove(const ElementType& Item)
	{
		// RemoveAll moves elements while it compares, so an Item inside this array could change
		// halfway through; a copy is compared instead.
		if (&Item >= Data && &Item < Data + ArrayNum)
		{
			const ElementType Copy(Item);
			return Remove(Copy);
		}
		return RemoveAll([&Item](const ElementType& Element) { return Element == Item; });
	}

	SizeType RemoveSwap(const ElementType& Item, bool bAllowShrinking = true)
	{
		if (&Item >= Data && &Item < Data + ArrayNum)
		{
			const ElementType Copy(Item);
			return RemoveSwap(Copy, bAllowShrinking);
		}
		return RemoveAllSwap([&Item](const ElementType& Element) { return Element == Item; }, bAllowShrinking);
	}

	// Removes the first element equal to Item, keeping order; returns 0 or 1.
	SizeType RemoveSingle(const ElementType& Item)
	{
		// Item may lie in this array without being copied, because it is not read again once Find
		// has returned.
		const SizeType Index = Find(Item);
		if (Index == INDEX_NONE)
		{
			return 0;
		}
		RemoveAt(Index);
		return 1;
	}

	SizeType RemoveSingleSwap(const ElementType& Item, bool bAllowShrinking = true)
	{
		const SizeType Index = Find(Item);
		if (Index == INDEX_NONE)
		{
			return 0;
		}
		RemoveAtSwap(Index, 1, bAllowShrinking);
		return 1;
	}

	ElementType Pop(bool bAllowShrinking = true)
	{
		// Index 0 is valid exactly when the array is not empty, so this rejects popping from an
		// empty one.
		RangeCheck(0);
		ElementType Result = MoveTemp(Data[ArrayNum - 1]);
		RemoveAt(ArrayNum - 1, 1, bAllowShrinking);
		return Result;
	}

	// Searching

	SizeType Find(const ElementType& Item) const
	{
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			if (Data[Index] == Item)
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	FORCEINLINE bool Find(const ElementType& Item, SizeType& Index) const
	{
		Index = Find(Item);
		return Index != INDEX_NONE;
	}

	SizeType FindLast(const ElementType& Item) const
	{
		// SizeType is signed, so the loop can end at -1. An empty array starts there and returns
		// INDEX_NONE.
		for (SizeType Index = ArrayNum - 1; Index >= 0; --Index)
		{
			if (Data[Index] == Item)
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	FORCEINLINE bool FindLast(const ElementType& Item, SizeType& Index) const
	{
		Index = FindLast(Item);
		return Index != INDEX_NONE;
	}

	template <typename PredicateType>
	SizeType FindLastByPredicate(PredicateType Predicate) const
	{
		for (SizeType Index = ArrayNum - 1; Index >= 0; --Index)
		{
			if (Predicate(Data[Index]))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	// Key may be of any type that an element can be compared with through ==, so a lookup needs no
	// temporary element.
	template <typename KeyType>
	SizeType IndexOfByKey(const KeyType& Key) const
	{
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			if (Data[Index] == Key)
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	template <typename PredicateType>
	SizeType IndexOfByPredicate(PredicateType Predicate) const
	{
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			if (Predicate(Data[Index]))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	// The pointer leads into the block and holds only until the array next resizes or shifts its
	// elements.
	template <typename KeyType>
	ElementType* FindByKey(const KeyType& Key)
	{
		const SizeType Index = IndexOfByKey(Key);
		return Index != INDEX_NONE ? Data + Index : nullptr;
	}
	template <typename KeyType>
	const ElementType* FindByKey(const KeyType& Key) const
	{
		const SizeType Index = IndexOfByKey(Key);
		return Index != INDEX_NONE ? Data + Index : nullptr;
	}

	template <typename PredicateType>
	ElementType* FindByPredicate(PredicateType Predicate)
	{
		const SizeType Index = IndexOfByPredicate(MoveTemp(Predicate));
		return Index != INDEX_NONE ? Data + Index : nullptr;
	}
	template <typename PredicateType>
	const ElementType* FindByPredicate(PredicateType Predicate) const
	{
		const SizeType Index = IndexOfByPredicate(MoveTemp(Predicate));
		return Index != INDEX_NONE ? Data + Index : nullptr;
	}

	// The matches are copied in their present order into a new array; this one is left as it was.
	template <typename PredicateType>
	TArray FilterByPredicate(PredicateType Predicate) const
	{
		TArray Result;
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			if (Predicate(Data[Index]))
			{
				Result.Add(Data[Index]);
			}
		}
		return Result;
	}

	template <typename ComparisonType>
	bool Contains(const ComparisonType& Item) const
	{
		return IndexOfByKey(Item) != INDEX_NONE;
	}

	template <typename PredicateType>
	FORCEINLINE bool ContainsByPredicate(PredicateType Predicate) const
	{
		return IndexOfByPredicate(MoveTemp(Predicate)) != INDEX_NONE;
	}

	// Ordering

	// Unstable, as the engine's: equal elements may change places.
	void Sort()
	{
		// The default order also goes through the wrapper, so an array of pointers is ordered by
		// the pointed-to objects and not by address.
		Sort(TLess<>());
	}
	// The predicate must be a strict ordering that returns false for equal elements, as TLess
	// does; <= would not qualify.
	template <typename PredicateType>
	void Sort(const PredicateType& Predicate)
	{
		UE::Core::Private::IntroSortInternal(Data, ArrayNum, UE::Core::Private::TDereferenceWrapper<ElementType, const PredicateType>{Predicate});
	}

	void StableSort()
	{
		StableSort(TLess<>());
	}
	template <typename PredicateType>
	void StableSort(const PredicateType& Predicate)
	{
		UE::Core::Private::StableSortInternal(Data, ArrayNum, UE::Core::Private::TDereferenceWrapper<ElementType, const PredicateType>{Predicate});
	}

	void Swap(SizeType FirstIndex, SizeType SecondIndex)
	{
		RangeCheck(FirstIndex);
		RangeCheck(SecondIndex);
		if (FirstIndex != SecondIndex)
		{
			::Swap(Data[FirstIndex], Data[SecondIndex]);
		}
	}
	// Has the same range checks and effect as Swap.
	FORCEINLINE void SwapMemory(SizeType FirstIndex, SizeType SecondIndex) { Swap(FirstIndex, SecondIndex); }

	// Comparison

	bool operator==(const TArray& Other) const
	{
		// Capacity plays no part in equality. Elements need only operator==, since a difference is
		// tested by negating it.
		if (ArrayNum != Other.ArrayNum)
		{
			return false;
		}
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			if (!(Data[Index] == Other.Data[Index]))
			{
				return false;
			}
		}
		return true;
	}
	bool operator!=(const TArray& Other) const { return !(*this == Other); }

	// Iteration

	TIterator CreateIterator() { return TIterator(*this); }
	TConstIterator CreateConstIterator() const { return TConstIterator(*this); }

#if DO_CHECK
	// ArrayNum is passed by reference, so the iterator sees the live count, whereas the end
	// pointer is fixed when the loop starts.
	FORCEINLINE RangedForIteratorType begin() { return RangedForIteratorType(ArrayNum, Data); }
	FORCEINLINE RangedForConstIteratorType begin() const { return RangedForConstIteratorType(ArrayNum, Data); }
	FORCEINLINE RangedForIteratorType end() { return RangedForIteratorType(ArrayNum, Data + ArrayNum); }
	FORCEINLINE RangedForConstIteratorType end() const { return RangedForConstIteratorType(ArrayNum, Data + ArrayNum); }
#else
	FORCEINLINE RangedForIteratorType begin() { return Data; }
	FORCEINLINE RangedForConstIteratorType begin() const { return Data; }
	FORCEINLINE RangedForIteratorType end() { return Data + ArrayNum; }
	FORCEINLINE RangedForConstIteratorType end() const { return Data + ArrayNum; }
#endif

private:
	// Takes int64 so that a sum beyond int32 arrives whole and is rejected before it is narrowed.
	static FORCEINLINE void CheckNum(int64 Number)
	{
		if (UNLIKELY(Number < 0 || Number > MAX_int32))
		{
			UE::Core::Private::OnInvalidArrayNum(Number);
		}
	}

	// Adding one element at a time to an empty array gives capacities of 5, 13 and 25: 1 + 0 + 4,
	// then 6 + 3 + 4, then 14 + 7 + 4.
	static SizeType CalculateGrowth(int64 Needed)
	{
		CheckNum(Needed);
		// Grow by about half again, with a floor that keeps small arrays from reallocating often.
		int64 NewMax = Needed + Needed / 2 + 4;
		// Clamping still leaves room for Needed, which CheckNum has already limited to MAX_int32.
		if (NewMax > MAX_int32)
		{
			NewMax = MAX_int32;
		}
		return static_cast<SizeType>(NewMax);
	}

	// Does not touch ArrayNum, so a caller that keeps using the array must set the count itself.
	// For trivially destructible types it does nothing.
	void DestructItems(SizeType Index, SizeType Count)
	{
		if constexpr (!std::is_trivially_destructible_v<ElementType>)
		{
			for (SizeType It = Index; It < Index + Count; ++It)
			{
				Data[It].~ElementType();
			}
		}
	}

	// Moves the elements to a block of NewMax (>= ArrayNum) elements.
	void ResizeTo(SizeType NewMax)
	{
		if (NewMax == ArrayMax)
		{
			return;
		}
		// There are no live elements here, since NewMax may not be below ArrayNum. The null Data
		// also lets a later Append of an rvalue array take over its block.
		if (NewMax == 0)
		{
			FMemory::Free(Data);
			Data = nullptr;
			ArrayMax = 0;
			return;
		}
		if constexpr (std::is_trivially_copyable_v<ElementType>)
		{
			// Realloc may move the block as plain bytes, which is enough for these types. Others
			// need their move constructor and so get a new block.
			Data = static_cast<ElementType*>(FMemory::Realloc(Data, static_cast<SIZE_T>(NewMax) * sizeof(ElementType), alignof(ElementType)));
		}
		else
		{
			ElementType* NewData = static_cast<ElementType*>(FMemory::Malloc(static_cast<SIZE_T>(NewMax) * sizeof(ElementType), alignof(ElementType)));
			RelocateTo(NewData);
			Data = NewData;
		}
		ArrayMax = NewMax;
	}

	// Destroys each old element right after moving it and then frees the old block. Data still
	// points there on return, so the caller must set Data and ArrayMax next.
	void RelocateTo(ElementType* NewData)
	{
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			new (NewData + Index) ElementType(MoveTemp(Data[Index]));
			Data[Index].~ElementType();
		}
		FMemory::Free(Data);
	}

	// Kept out of line so that the inlined Emplace holds little more than the capacity test and
	// the construction.
	template <typename... ArgsType>
	FORCENOINLINE SizeType EmplaceGrow(ArgsType&&... Args)
	{
		const SizeType NewMax = CalculateGrowth(static_cast<int64>(ArrayNum) + 1);
		ElementType* NewData = static_cast<ElementType*>(FMemory::Malloc(static_cast<SIZE_T>(NewMax) * sizeof(ElementType), alignof(ElementType)));
		new (NewData + ArrayNum) ElementType(Forward<ArgsType>(Args)...);
		if constexpr (std::is_trivially_copyable_v<ElementType>)
		{
			FMemory::Memcpy(static_cast<void*>(NewData), static_cast<const void*>(Data), static_cast<SIZE_T>(ArrayNum) * sizeof(ElementType));
			FMemory::Free(Data);
		}
		else
		{
			RelocateTo(NewData);
		}
		Data = NewData;
		ArrayMax = NewMax;
		return ArrayNum++;
	}

	// Moves [Index, OldNum) up by Count; the vacated slots are left unconstructed.
	void OpenGap(SizeType Index, SizeType Count, SizeType OldNum)
	{
		if constexpr (std::is_trivially_copyable_v<ElementType>)
		{
			FMemory::Memmove(static_cast<void*>(Data + Index + Count), static_cast<const void*>(Data + Index), static_cast<SIZE_T>(OldNum - Index) * sizeof(ElementType));
		}
		else
		{
			// Runs from the top down, so that each target slot is either past the old end or
			// already vacated. Opening one slot at index 1 of [A, B, C] moves C to slot 3, then B
			// to slot 2, and leaves slot 1 raw.
			for (SizeType It = OldNum - 1; It >= Index; --It)
			{
				new (Data + It + Count) ElementType(MoveTemp(Data[It]));
				Data[It].~ElementType();
			}
		}
	}

	// A block of 40 shrinks once fewer than 10 elements remain, and then to the exact count;
	// blocks of 16 or fewer are kept. The low limit stops alternating adds and removes from
	// reallocating each time.
	void MaybeShrink(bool bAllowShrinking)
	{
		// Give memory back only when most of the block is unused.
		if (bAllowShrinking && ArrayMax > 16 && ArrayNum < ArrayMax / 4)
		{
			ResizeTo(ArrayNum);
		}
	}

	// Null when the array holds no block. Between calls 0 <= ArrayNum <= ArrayMax holds, and
	// exactly the first ArrayNum slots count as elements.
	ElementType* Data;
	SizeType ArrayNum;
	SizeType ArrayMax;
};

// These free functions let generic code get a pointer and a count without calling the container's
// own methods.
template <typename InElementType, typename InAllocatorType>
FORCEINLINE InElementType* GetData(TArray<InElementType, InAllocatorType>& Array)
{
	return Array.GetData();
}
template <typename InElementType, typename InAllocatorType>
FORCEINLINE const InElementType* GetData(const TArray<InElementType, InAllocatorType>& Array)
{
	return Array.GetData();
}
template <typename InElementType, typename InAllocatorType>
FORCEINLINE int32 GetNum(const TArray<InElementType, InAllocatorType>& Array)
{
	return Array.Num();
}
