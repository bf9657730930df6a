/*
 * Sorts contiguous ranges in place, with or without keeping equal elements in order. The Algo
 * functions reduce a C array or a container to a pointer and a count and hand these, with a
 * predicate, to one of two sorts. The unstable one partitions around a pivot and turns to heap
 * sort when its depth budget runs out; the stable one merges sorted halves through a buffer. Both
 * leave short runs to the same insertion sort.
 */
#pragma once

#include "HAL/Platform.h"
#include "HAL/UnrealMemory.h"
#include "Templates/UnrealTemplate.h"

#include <new>

// Sorting without <algorithm>: an introsort (unstable, like the engine's Sort) and a merge sort
// (stable). Predicates are "less than".
namespace UE::Core::Private
{
	// Elements move only past strictly greater ones, so equal elements keep their order;
	// MergeSortRange relies on this for its short runs.
	template <typename T, typename PredicateType>
	void InsertionSort(T* First, SSIZE_T Num, PredicateType& Predicate)
	{
		for (SSIZE_T Index = 1; Index < Num; ++Index)
		{
			if (!Predicate(First[Index], First[Index - 1]))
			{
				continue;
			}
			// The element is held aside because the shifts below overwrite its slot.
			T Temp = MoveTemp(First[Index]);
			SSIZE_T Hole = Index;
			do
			{
				First[Hole] = MoveTemp(First[Hole - 1]);
				--Hole;
			} while (Hole > 0 && Predicate(Temp, First[Hole - 1]));
			First[Hole] = MoveTemp(Temp);
		}
	}

	// Restores the max-heap below Root, provided both child subtrees are heaps already. Num is the
	// size of the heap, which HeapSort shrinks, not that of the whole array.
	template <typename T, typename PredicateType>
	void SiftDown(T* First, SSIZE_T Root, SSIZE_T Num, PredicateType& Predicate)
	{
		for (;;)
		{
			SSIZE_T Child = Root * 2 + 1;
			if (Child >= Num)
			{
				return;
			}
			if (Child + 1 < Num && Predicate(First[Child], First[Child + 1]))
			{
				++Child;
			}
			if (!Predicate(First[Root], First[Child]))
			{
				return;
			}
			::Swap(First[Root], First[Child]);
			Root = Child;
		}
	}

	template <typename T, typename PredicateType>
	void HeapSort(T* First, SSIZE_T Num, PredicateType& Predicate)
	{
		// Starts at the last element that has a child: with Num 10 that is index 4, whose child is
		// 9.
		for (SSIZE_T Index = Num / 2 - 1; Index >= 0; --Index)
		{
			SiftDown(First, Index, Num, Predicate);
		}
		// The largest element goes to the end, and the heap then shrinks by one to leave it there.
		for (SSIZE_T Last = Num - 1; Last > 0; --Last)
		{
			::Swap(First[0], First[Last]);
			SiftDown(First, 0, Last, Predicate);
		}
	}

	template <typename T, typename PredicateType>
	void IntroSortRange(T* Lo, T* Hi, int32 DepthLeft, PredicateType& Predicate)
	{
		while (Hi - Lo > 16)
		{
			if (DepthLeft == 0)
			{
				HeapSort(Lo, Hi - Lo, Predicate);
				return;
			}
			--DepthLeft;

			// Median of three: afterwards *Lo <= pivot <= *(Hi - 1), which bound both scans.
			T* Mid = Lo + (Hi - Lo) / 2;
			if (Predicate(*Mid, *Lo))
			{
				::Swap(*Mid, *Lo);
			}
			if (Predicate(*(Hi - 1), *Mid))
			{
				::Swap(*(Hi - 1), *Mid);
				if (Predicate(*Mid, *Lo))
				{
					::Swap(*Mid, *Lo);
				}
			}
			// The pivot is parked next to the last element, which is known not to be less than it,
			// so the scans cover only what lies between Lo and Hi - 2.
			T* Pivot = Hi - 2;
			if (Mid != Pivot)
			{
				::Swap(*Mid, *Pivot);
			}
			T* Left = Lo;
			T* Right = Pivot;
			for (;;)
			{
				// The predicate must be strict. With "<=" an element equal to the pivot, or the
				// pivot itself, would not stop the scans and they could leave the range.
				while (Predicate(*++Left, *Pivot))
				{
				}
				while (Predicate(*Pivot, *--Right))
				{
				}
				if (Left >= Right)
				{
					break;
				}
				::Swap(*Left, *Right);
			}
			// Left now rests on the first element not less than the pivot. This swap puts the
			// pivot in its final place, so both remaining ranges leave it out.
			if (Left != Pivot)
			{
				::Swap(*Left, *Pivot);
			}
			// Recursing into the smaller side and looping on the larger keeps the call stack
			// logarithmic in the element count.
			if (Left - Lo < Hi - (Left + 1))
			{
				IntroSortRange(Lo, Left, DepthLeft, Predicate);
				Lo = Left + 1;
			}
			else
			{
				IntroSortRange(Left + 1, Hi, DepthLeft, Predicate);
				Hi = Left;
			}
		}
		InsertionSort(Lo, Hi - Lo, Predicate);
	}

	template <typename T, typename PredicateType>
	void IntroSortInternal(T* First, SSIZE_T Num, PredicateType Predicate)
	{
		// Allows two levels per halving of Num: 100 halves six times before reaching 1, giving 12.
		// For 0 or 1 elements the depth stays 0 and nothing is moved.
		int32 Depth = 0;
		for (SSIZE_T N = Num; N > 1; N >>= 1)
		{
			Depth += 2;
		}
		IntroSortRange(First, First + Num, Depth, Predicate);
	}

	// Buffer is raw memory with room for at least Num / 2 elements. Both recursive calls can share
	// it because each is done with it before the merge here begins.
	template <typename T, typename PredicateType>
	void MergeSortRange(T* First, SSIZE_T Num, T* Buffer, PredicateType& Predicate)
	{
		if (Num <= 16)
		{
			InsertionSort(First, Num, Predicate);
			return;
		}
		const SSIZE_T Mid = Num / 2;
		MergeSortRange(First, Mid, Buffer, Predicate);
		MergeSortRange(First + Mid, Num - Mid, Buffer, Predicate);
		// The halves are already in order across the boundary, so no merge is needed.
		if (!Predicate(First[Mid], First[Mid - 1]))
		{
			return;
		}
		for (SSIZE_T Index = 0; Index < Mid; ++Index)
		{
			// Constructed in place, since the buffer holds no live objects to assign to.
			new (Buffer + Index) T(MoveTemp(First[Index]));
		}
		SSIZE_T Left = 0;
		SSIZE_T Right = Mid;
		SSIZE_T Out = 0;
		// Out equals Left + (Right - Mid), so it never passes Right and no unread element of the
		// right run is overwritten.
		while (Left < Mid && Right < Num)
		{
			// Equal elements take the left run first, which keeps the sort stable.
			if (Predicate(First[Right], Buffer[Left]))
			{
				First[Out++] = MoveTemp(First[Right++]);
			}
			else
			{
				First[Out++] = MoveTemp(Buffer[Left++]);
			}
		}
		// Only the left run needs draining; what remains of the right run is already in its place.
		while (Left < Mid)
		{
			First[Out++] = MoveTemp(Buffer[Left++]);
		}
		// Moved-from elements still need destroying, which also leaves the buffer raw for the next
		// merge.
		for (SSIZE_T Index = 0; Index < Mid; ++Index)
		{
			Buffer[Index].~T();
		}
	}

	template <typename T, typename PredicateType>
	void StableSortInternal(T* First, SSIZE_T Num, PredicateType Predicate)
	{
		if (Num <= 16)
		{
			InsertionSort(First, Num, Predicate);
			return;
		}
		// Only a left half is ever buffered: 100 elements need 50 slots and get 51.
		T* Buffer = static_cast<T*>(FMemory::Malloc(sizeof(T) * (Num / 2 + 1), alignof(T)));
		MergeSortRange(First, Num, Buffer, Predicate);
		FMemory::Free(Buffer);
	}

	template <typename RangeType>
	FORCEINLINE auto RangeData(RangeType& Range)
	{
		if constexpr (std::is_array_v<RangeType>)
		{
			return &Range[0];
		}
		else
		{
			return Range.GetData();
		}
	}

	template <typename RangeType>
	FORCEINLINE SSIZE_T RangeNum(RangeType& Range)
	{
		if constexpr (std::is_array_v<RangeType>)
		{
			return sizeof(Range) / sizeof(Range[0]);
		}
		else
		{
			return Range.Num();
		}
	}

	// Runs the projection on both elements at every comparison and caches nothing, so a costly
	// projection is paid for many times. It is called as a plain function, which rules out member
	// pointers.
	template <typename ProjectionType, typename PredicateType>
	struct TProjectedLess
	{
		ProjectionType Projection;
		PredicateType Predicate;

		template <typename T>
		FORCEINLINE bool operator()(T& A, T& B)
		{
			return Predicate(Projection(A), Projection(B));
		}
	};
}

namespace Algo
{
	template <typename RangeType>
	FORCEINLINE void Sort(RangeType&& Range)
	{
		UE::Core::Private::IntroSortInternal(UE::Core::Private::RangeData(Range), UE::Core::Private::RangeNum(Range), TLess<>());
	}

	template <typename RangeType, typename PredicateType>
	FORCEINLINE void Sort(RangeType&& Range, PredicateType Predicate)
	{
		UE::Core::Private::IntroSortInternal(UE::Core::Private::RangeData(Range), UE::Core::Private::RangeNum(Range), MoveTemp(Predicate));
	}

	// Predicate receives the projected keys, not the elements.
	template <typename RangeType, typename ProjectionType, typename PredicateType = TLess<>>
	FORCEINLINE void SortBy(RangeType&& Range, ProjectionType Projection, PredicateType Predicate = PredicateType())
	{
		UE::Core::Private::IntroSortInternal(UE::Core::Private::RangeData(Range), UE::Core::Private::RangeNum(Range),
			UE::Core::Private::TProjectedLess<ProjectionType, PredicateType>{MoveTemp(Projection), MoveTemp(Predicate)});
	}

	template <typename RangeType>
	FORCEINLINE void StableSort(RangeType&& Range)
	{
		UE::Core::Private::StableSortInternal(UE::Core::Private::RangeData(Range), UE::Core::Private::RangeNum(Range), TLess<>());
	}

	template <typename RangeType, typename PredicateType>
	FORCEINLINE void StableSort(RangeType&& Range, PredicateType Predicate)
	{
		UE::Core::Private::StableSortInternal(UE::Core::Private::RangeData(Range), UE::Core::Private::RangeNum(Range), MoveTemp(Predicate));
	}

	template <typename RangeType, typename ProjectionType, typename PredicateType = TLess<>>
	FORCEINLINE void StableSortBy(RangeType&& Range, ProjectionType Projection, PredicateType Predicate = PredicateType())
	{
		UE::Core::Private::StableSortInternal(UE::Core::Private::RangeData(Range), UE::Core::Private::RangeNum(Range),
			UE::Core::Private::TProjectedLess<ProjectionType, PredicateType>{MoveTemp(Projection), MoveTemp(Predicate)});
	}

	// Looks for a neighbour less than the one before it, so equal neighbours pass, as do ranges of
	// 0 or 1 elements.
	template <typename RangeType, typename PredicateType = TLess<>>
	bool IsSorted(const RangeType& Range, PredicateType Predicate = PredicateType())
	{
		const auto* Data = UE::Core::Private::RangeData(Range);
		const SSIZE_T Num = UE::Core::Private::RangeNum(Range);
		for (SSIZE_T Index = 1; Index < Num; ++Index)
		{
			if (Predicate(Data[Index], Data[Index - 1]))
			{
				return false;
			}
		}
		return true;
	}
}
