/*
 * Lets code read, search, slice and sort elements that are stored elsewhere, through a pointer and
 * a count that are cheap to pass by value. The converting constructors accept arrays, other views
 * and initializer lists, while the MakeArrayView overloads deduce the element type. Searches
 * funnel into IndexOfByKey or IndexOfByPredicate, and the sub-view methods return new views on the
 * same storage. A view does not own that storage, so the storage must outlive it and must not be
 * reallocated while the view is in use.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/ContainersFwd.h"
#include "Misc/AssertionMacros.h"

#include <initializer_list>
#include <type_traits>

// A non-owning view of contiguous elements: a pointer and an int32 count.
template <typename InElementType>
class TArrayView
{
public:
	typedef InElementType ElementType;
	typedef int32 SizeType;

	constexpr TArrayView()
		: DataPtr(nullptr), ArrayNum(0)
	{
	}

	constexpr TArrayView(ElementType* InData, SizeType InCount)
		: DataPtr(InData), ArrayNum(InCount)
	{
	}

	// Testing pointers to arrays admits added const, such as int32 to const int32, but rejects
	// derived to base, where a different element size would make DataPtr[Index] land between
	// objects.
	template <typename OtherElementType, typename Allocator,
		typename = std::enable_if_t<std::is_convertible_v<OtherElementType (*)[], ElementType (*)[]>>>
	TArrayView(TArray<OtherElementType, Allocator>& Other)
		: DataPtr(Other.GetData()), ArrayNum(Other.Num())
	{
	}

	// A const array hands out const elements, so this overload takes part only when ElementType is
	// const.
	template <typename OtherElementType, typename Allocator,
		typename = std::enable_if_t<std::is_convertible_v<const OtherElementType (*)[], ElementType (*)[]>>>
	TArrayView(const TArray<OtherElementType, Allocator>& Other)
		: DataPtr(Other.GetData()), ArrayNum(Other.Num())
	{
	}

	template <typename OtherElementType,
		typename = std::enable_if_t<std::is_convertible_v<OtherElementType (*)[], ElementType (*)[]>>>
	constexpr TArrayView(const TArrayView<OtherElementType>& Other)
		: DataPtr(Other.GetData()), ArrayNum(Other.Num())
	{
	}

	// N counts every element of the array, so a view of the literal "abc" has Num() 4, terminating
	// zero included.
	template <typename OtherElementType, SIZE_T N,
		typename = std::enable_if_t<std::is_convertible_v<OtherElementType (*)[], ElementType (*)[]>>>
	constexpr TArrayView(OtherElementType (&Array)[N])
		: DataPtr(Array), ArrayNum(static_cast<SizeType>(N))
	{
	}

	// Views of an initializer list live only until the end of the full expression, which is what
	// a function parameter of view type needs.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
	template <typename T = ElementType, typename = std::enable_if_t<std::is_const_v<T>>>
	constexpr TArrayView(std::initializer_list<std::remove_const_t<ElementType>> List)
		: DataPtr(List.begin()), ArrayNum(static_cast<SizeType>(List.size()))
	{
	}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

	// Constness of the elements comes from ElementType, not from the view object: a const view of
	// int32 still gives write access.
	FORCEINLINE ElementType* GetData() const { return DataPtr; }
	FORCEINLINE SizeType Num() const { return ArrayNum; }
	FORCEINLINE bool IsEmpty() const { return ArrayNum == 0; }
	FORCEINLINE bool IsValidIndex(SizeType Index) const { return Index >= 0 && Index < ArrayNum; }
	FORCEINLINE static constexpr SIZE_T GetTypeSize() { return sizeof(ElementType); }

	FORCEINLINE ElementType& operator[](SizeType Index) const
	{
		// The unsigned casts fold both range tests into one: index -1 becomes 4294967295, which is
		// above any non-negative ArrayNum.
		if (UNLIKELY(static_cast<uint32>(Index) >= static_cast<uint32>(ArrayNum)))
		{
			UE::Core::Private::OnArrayIndexOutOfBounds(Index, ArrayNum);
		}
		return DataPtr[Index];
	}

	// On an empty view Last() asks for index -1, which the range test in operator[] catches.
	ElementType& Last(SizeType IndexFromTheEnd = 0) const { return (*this)[ArrayNum - IndexFromTheEnd - 1]; }

	// Out-of-range requests are clamped, as for strings.
	TArrayView Slice(SizeType Index, SizeType InNum) const
	{
		// Comparing with ArrayNum - InNum avoids the sum Index + InNum, which could overflow. With
		// 5 elements, Slice(3, 2) passes because 3 <= 3, Slice(3, 3) fails because 3 > 2, and
		// Slice(5, 0) gives an empty view.
		checkf(Index >= 0 && InNum >= 0 && Index <= ArrayNum - InNum, TEXT("Array view slice out of bounds: index %d, count %d, view size %d"), Index, InNum, ArrayNum);
		return TArrayView(DataPtr + Index, InNum);
	}
	TArrayView Left(SizeType Count) const { return TArrayView(DataPtr, Clamp(Count)); }
	TArrayView LeftChop(SizeType Count) const { return TArrayView(DataPtr, ArrayNum - Clamp(Count)); }
	// With 5 elements, Right(2) starts at DataPtr + 3 with count 2, and Right(9) clamps to 5 and
	// gives the whole view.
	TArrayView Right(SizeType Count) const { return TArrayView(DataPtr + ArrayNum - Clamp(Count), Clamp(Count)); }
	TArrayView RightChop(SizeType Count) const { return TArrayView(DataPtr + Clamp(Count), ArrayNum - Clamp(Count)); }

	// Scans from the front, so the first of several equal elements wins; an empty view gives
	// INDEX_NONE. Key may be of any type that ElementType compares with through ==.
	template <typename KeyType>
	SizeType IndexOfByKey(const KeyType& Key) const
	{
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			if (DataPtr[Index] == Key)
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
			if (Predicate(DataPtr[Index]))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
	SizeType Find(const std::remove_const_t<ElementType>& Item) const { return IndexOfByKey(Item); }
	bool Find(const std::remove_const_t<ElementType>& Item, SizeType& Index) const
	{
		Index = IndexOfByKey(Item);
		return Index != INDEX_NONE;
	}
	template <typename KeyType>
	bool Contains(const KeyType& Key) const { return IndexOfByKey(Key) != INDEX_NONE; }
	template <typename PredicateType>
	bool ContainsByPredicate(PredicateType Predicate) const { return IndexOfByPredicate(MoveTemp(Predicate)) != INDEX_NONE; }
	template <typename PredicateType>
	ElementType* FindByPredicate(PredicateType Predicate) const
	{
		const SizeType Index = IndexOfByPredicate(MoveTemp(Predicate));
		return Index != INDEX_NONE ? DataPtr + Index : nullptr;
	}

	// Const because the pointer and count stay as they are, yet the viewed elements are reordered
	// in place and the owner sees the new order. ElementType must therefore be non-const.
	template <typename PredicateType>
	void Sort(const PredicateType& Predicate) const
	{
		UE::Core::Private::IntroSortInternal(DataPtr, ArrayNum, UE::Core::Private::TDereferenceWrapper<ElementType, const PredicateType>{Predicate});
	}
	template <typename PredicateType>
	void StableSort(const PredicateType& Predicate) const
	{
		UE::Core::Private::StableSortInternal(DataPtr, ArrayNum, UE::Core::Private::TDereferenceWrapper<ElementType, const PredicateType>{Predicate});
	}

	FORCEINLINE ElementType* begin() const { return DataPtr; }
	FORCEINLINE ElementType* end() const { return DataPtr + ArrayNum; }

private:
	// Limits a count to 0..ArrayNum; with 5 elements, -2 becomes 0, 3 stays 3 and 7 becomes 5.
	SizeType Clamp(SizeType Count) const { return Count < 0 ? 0 : (Count > ArrayNum ? ArrayNum : Count); }

	ElementType* DataPtr;
	SizeType ArrayNum;
};

template <typename ElementType>
FORCEINLINE TArrayView<ElementType> MakeArrayView(ElementType* Pointer, int32 Size)
{
	return TArrayView<ElementType>(Pointer, Size);
}

template <typename ElementType, typename Allocator>
FORCEINLINE TArrayView<ElementType> MakeArrayView(TArray<ElementType, Allocator>& Other)
{
	return TArrayView<ElementType>(Other);
}

template <typename ElementType, typename Allocator>
FORCEINLINE TArrayView<const ElementType> MakeArrayView(const TArray<ElementType, Allocator>& Other)
{
	return TArrayView<const ElementType>(Other);
}

template <typename ElementType, SIZE_T N>
FORCEINLINE TArrayView<ElementType> MakeArrayView(ElementType (&Array)[N])
{
	return TArrayView<ElementType>(Array);
}

// The result points into the list's temporary array, so use it within the same full expression and
// do not store it.
template <typename ElementType>
FORCEINLINE TArrayView<const ElementType> MakeArrayView(std::initializer_list<ElementType> List)
{
	return TArrayView<const ElementType>(List.begin(), static_cast<int32>(List.size()));
}
