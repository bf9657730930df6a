#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/ContainerAllocationPolicies.h"
#include "Containers/ContainersFwd.h"
#include "Misc/AssertionMacros.h"
#include "Templates/TypeHash.h"
#include "Templates/UnrealTemplate.h"

#include <initializer_list>
#include <new>
#include <type_traits>

// Sets and maps keep insertion order in a sparse slot array:
// - an element occupies a slot; new elements always take the slot after the last one used, so
//   iteration follows insertion order;
// - removing leaves a hole and keeps the order of the rest; re-adding a removed key puts it last;
// - GetMaxIndex() is the slot count including holes, Num() the live count, IsValidIndex(i) tells
//   whether slot i holds an element;
// - when the slots are full and at least a quarter of them are holes, an add first compacts the
//   holes away (keeping order), so remove/add churn does not grow the storage without bound;
// - a hash index (chains per power-of-two bucket) finds keys.
// Adding a key that is already present keeps the stored element (its first spelling, for keys that
// compare ignoring case) and its position.

struct FScriptSetLayout
{
	int32 Size;
	int32 Alignment;
};

class FSetElementId
{
public:
	FORCEINLINE FSetElementId()
		: Index(INDEX_NONE)
	{
	}
	FORCEINLINE bool IsValidId() const { return Index != INDEX_NONE; }
	FORCEINLINE int32 AsInteger() const { return Index; }
	FORCEINLINE static FSetElementId FromInteger(int32 Integer)
	{
		FSetElementId Id;
		Id.Index = Integer;
		return Id;
	}
	FORCEINLINE friend bool operator==(const FSetElementId& A, const FSetElementId& B) { return A.Index == B.Index; }
	FORCEINLINE friend bool operator!=(const FSetElementId& A, const FSetElementId& B) { return A.Index != B.Index; }
	FORCEINLINE friend uint32 GetTypeHash(const FSetElementId& Id) { return static_cast<uint32>(Id.Index); }

private:
	int32 Index;
};

// The type-erased storage of every TSet and TMap: element slots, their stored hashes and the hash
// index. It neither constructs nor destroys elements; its owner does, and passes a relocation
// function (move-construct the destination from the source, then destroy the source) for moves.
class CORE_API FScriptSet
{
public:
	typedef void (*FRelocateFn)(void* Dest, void* Src);

	static FScriptSetLayout GetScriptLayout(int32 ElementSize, int32 ElementAlignment)
	{
		return FScriptSetLayout{ElementSize, ElementAlignment};
	}

	FScriptSet() = default;
	FScriptSet(const FScriptSet&) = delete;
	FScriptSet& operator=(const FScriptSet&) = delete;
	// Frees the storage only; the owner destroys the elements first.
	~FScriptSet();

	FORCEINLINE int32 Num() const { return NumLive; }
	FORCEINLINE int32 GetMaxIndex() const { return MaxIndex; }
	FORCEINLINE bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < MaxIndex && Slots[Index].bAlive; }
	FORCEINLINE uint32 GetStoredHash(int32 Index) const { return Slots[Index].Hash; }
	FORCEINLINE void* GetData(int32 Index, const FScriptSetLayout& Layout) { return Elements + static_cast<SIZE_T>(Index) * Layout.Size; }
	FORCEINLINE const void* GetData(int32 Index, const FScriptSetLayout& Layout) const { return Elements + static_cast<SIZE_T>(Index) * Layout.Size; }

	// Index of the first live slot at or after Index, or GetMaxIndex().
	FORCEINLINE int32 NextValidIndex(int32 Index) const
	{
		while (Index < MaxIndex && !Slots[Index].bAlive)
		{
			++Index;
		}
		return Index;
	}

	// First slot with this hash for which Matches(SlotIndex) holds, or INDEX_NONE.
	template <typename MatchType>
	FORCEINLINE int32 FindIndex(uint32 Hash, MatchType&& Matches) const
	{
		if (NumLive == 0)
		{
			return INDEX_NONE;
		}
		for (int32 Index = Buckets[Hash & (NumBuckets - 1)]; Index != INDEX_NONE; Index = Slots[Index].HashNext)
		{
			if (Slots[Index].Hash == Hash && Matches(Index))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	// Takes the next slot, indexes it under Hash and returns it; the caller constructs the element.
	int32 AddUninitialized(const FScriptSetLayout& Layout, uint32 Hash, FRelocateFn Relocate);
	// Frees a slot whose element the caller has destroyed.
	void RemoveAt(int32 Index);
	void Reserve(const FScriptSetLayout& Layout, int32 Number, FRelocateFn Relocate);
	// Removes the holes, keeping the order of the elements.
	void Compact(const FScriptSetLayout& Layout, FRelocateFn Relocate);
	// Forgets every slot (the caller destroyed the elements) and keeps room for Slack elements.
	void Empty(const FScriptSetLayout& Layout, int32 Slack, FRelocateFn Relocate);
	// Forgets every slot and keeps the memory.
	void Reset();
	void MoveFrom(FScriptSet& Other);

private:
	struct FSlot
	{
		uint32 Hash;
		int32 HashNext;
		bool bAlive;
	};

	void ResizeStorage(const FScriptSetLayout& Layout, int32 NewCapacity, FRelocateFn Relocate);
	void Rehash();
	void Unlink(int32 Index);

	uint8* Elements = nullptr;
	FSlot* Slots = nullptr;
	int32* Buckets = nullptr;
	int32 NumBuckets = 0;
	int32 Capacity = 0;
	int32 MaxIndex = 0;
	int32 NumLive = 0;
};

namespace UE::Core::Private
{
	template <typename T>
	void RelocateElement(void* Dest, void* Src)
	{
		T* Source = static_cast<T*>(Src);
		new (Dest) T(MoveTemp(*Source));
		Source->~T();
	}
}

template <typename InElementType, typename InKeyType, bool bInAllowDuplicateKeys = false>
struct BaseKeyFuncs
{
	typedef InKeyType KeyType;
	typedef const InKeyType& KeyInitType;
	typedef const InElementType& ElementInitType;

	enum
	{
		bAllowDuplicateKeys = bInAllowDuplicateKeys
	};
};

// Elements are their own keys, compared with == and hashed with GetTypeHash.
template <typename ElementType, bool bInAllowDuplicateKeys>
struct DefaultKeyFuncs : BaseKeyFuncs<ElementType, ElementType, bInAllowDuplicateKeys>
{
	typedef typename BaseKeyFuncs<ElementType, ElementType, bInAllowDuplicateKeys>::KeyInitType KeyInitType;
	typedef typename BaseKeyFuncs<ElementType, ElementType, bInAllowDuplicateKeys>::ElementInitType ElementInitType;

	static FORCEINLINE KeyInitType GetSetKey(ElementInitType Element) { return Element; }
	static FORCEINLINE bool Matches(KeyInitType A, KeyInitType B) { return A == B; }
	static FORCEINLINE uint32 GetKeyHash(KeyInitType Key) { return GetTypeHash(Key); }
};

template <typename InElementType, typename KeyFuncs, typename Allocator>
class TSet
{
	template <typename, typename, typename, typename>
	friend class TMapBase;

public:
	typedef InElementType ElementType;
	typedef typename KeyFuncs::KeyInitType KeyInitType;
	typedef typename KeyFuncs::ElementInitType ElementInitType;

	TSet() = default;

	TSet(const TSet& Other)
	{
		CopyFrom(Other);
	}
	TSet(TSet&& Other) noexcept
	{
		Storage.MoveFrom(Other.Storage);
	}
	TSet(std::initializer_list<ElementType> InitList)
	{
		Append(InitList);
	}
	explicit TSet(const TArray<ElementType>& Array)
	{
		Append(Array);
	}
	explicit TSet(TArray<ElementType>&& Array)
	{
		Append(MoveTemp(Array));
	}
	~TSet()
	{
		DestroyAll();
	}

	TSet& operator=(const TSet& Other)
	{
		if (this != &Other)
		{
			Empty(Other.Num());
			CopyFrom(Other);
		}
		return *this;
	}
	TSet& operator=(TSet&& Other) noexcept
	{
		if (this != &Other)
		{
			DestroyAll();
			Storage.MoveFrom(Other.Storage);
		}
		return *this;
	}
	TSet& operator=(std::initializer_list<ElementType> InitList)
	{
		Empty(static_cast<int32>(InitList.size()));
		Append(InitList);
		return *this;
	}

	// Size

	FORCEINLINE int32 Num() const { return Storage.Num(); }
	FORCEINLINE bool IsEmpty() const { return Storage.Num() == 0; }
	FORCEINLINE int32 GetMaxIndex() const { return Storage.GetMaxIndex(); }
	FORCEINLINE bool IsValidIndex(int32 Index) const { return Storage.IsValidIndex(Index); }
	FORCEINLINE bool IsValidId(FSetElementId Id) const { return Storage.IsValidIndex(Id.AsInteger()); }

	void Empty(int32 ExpectedNumElements = 0)
	{
		DestroyElements();
		Storage.Empty(Layout(), ExpectedNumElements, &UE::Core::Private::RelocateElement<ElementType>);
	}
	void Reset()
	{
		DestroyElements();
		Storage.Reset();
	}
	void Reserve(int32 Number) { Storage.Reserve(Layout(), Number, &UE::Core::Private::RelocateElement<ElementType>); }
	void Compact() { Storage.Compact(Layout(), &UE::Core::Private::RelocateElement<ElementType>); }
	void CompactStable() { Compact(); }
	void Shrink() { Compact(); }

	// Adding

	FORCEINLINE FSetElementId Add(const ElementType& InElement, bool* bIsAlreadyInSetPtr = nullptr) { return Emplace(InElement, bIsAlreadyInSetPtr); }
	FORCEINLINE FSetElementId Add(ElementType&& InElement, bool* bIsAlreadyInSetPtr = nullptr) { return Emplace(MoveTempIfPossible(InElement), bIsAlreadyInSetPtr); }

	template <typename ArgType>
	FSetElementId Emplace(ArgType&& Arg, bool* bIsAlreadyInSetPtr = nullptr)
	{
		if constexpr (!KeyFuncs::bAllowDuplicateKeys)
		{
			if constexpr (std::is_same_v<std::decay_t<ArgType>, ElementType>)
			{
				const int32 Existing = FindIndexByKey(KeyFuncs::GetSetKey(Arg));
				if (Existing != INDEX_NONE)
				{
					SetAlreadyInSet(bIsAlreadyInSetPtr, true);
					return FSetElementId::FromInteger(Existing);
				}
			}
			else
			{
				// Build the element first to learn its key.
				ElementType Element(Forward<ArgType>(Arg));
				const int32 Existing = FindIndexByKey(KeyFuncs::GetSetKey(Element));
				if (Existing != INDEX_NONE)
				{
					SetAlreadyInSet(bIsAlreadyInSetPtr, true);
					return FSetElementId::FromInteger(Existing);
				}
				SetAlreadyInSet(bIsAlreadyInSetPtr, false);
				return FSetElementId::FromInteger(AddNew(MoveTemp(Element)));
			}
		}
		SetAlreadyInSet(bIsAlreadyInSetPtr, false);
		return FSetElementId::FromInteger(AddNew(Forward<ArgType>(Arg)));
	}

	template <typename OtherAllocator>
	void Append(const TArray<ElementType, OtherAllocator>& InElements)
	{
		Reserve(Num() + InElements.Num());
		for (const ElementType& Element : InElements)
		{
			Add(Element);
		}
	}
	template <typename OtherAllocator>
	void Append(TArray<ElementType, OtherAllocator>&& InElements)
	{
		Reserve(Num() + InElements.Num());
		for (ElementType& Element : InElements)
		{
			Add(MoveTempIfPossible(Element));
		}
		InElements.Reset();
	}
	void Append(const TSet& OtherSet)
	{
		Reserve(Num() + OtherSet.Num());
		for (const ElementType& Element : OtherSet)
		{
			Add(Element);
		}
	}
	void Append(std::initializer_list<ElementType> InitList)
	{
		Reserve(Num() + static_cast<int32>(InitList.size()));
		for (const ElementType& Element : InitList)
		{
			Add(Element);
		}
	}

	// Removing

	void Remove(FSetElementId ElementId)
	{
		RemoveAtIndex(ElementId.AsInteger());
	}

	// Removes every element with this key; returns how many.
	int32 Remove(KeyInitType Key)
	{
		int32 NumRemoved = 0;
		for (;;)
		{
			const int32 Index = FindIndexByKey(Key);
			if (Index == INDEX_NONE)
			{
				break;
			}
			RemoveAtIndex(Index);
			++NumRemoved;
			if constexpr (!KeyFuncs::bAllowDuplicateKeys)
			{
				break;
			}
		}
		return NumRemoved;
	}

	// Searching

	FORCEINLINE FSetElementId FindId(KeyInitType Key) const { return FSetElementId::FromInteger(FindIndexByKey(Key)); }
	FORCEINLINE bool Contains(KeyInitType Key) const { return FindIndexByKey(Key) != INDEX_NONE; }
	FORCEINLINE ElementType* Find(KeyInitType Key)
	{
		const int32 Index = FindIndexByKey(Key);
		return Index != INDEX_NONE ? GetElement(Index) : nullptr;
	}
	FORCEINLINE const ElementType* Find(KeyInitType Key) const
	{
		const int32 Index = FindIndexByKey(Key);
		return Index != INDEX_NONE ? GetElement(Index) : nullptr;
	}
	ElementType& FindChecked(KeyInitType Key)
	{
		ElementType* Element = Find(Key);
		checkf(Element != nullptr, TEXT("TSet::FindChecked: the key is not in the set"));
		return *Element;
	}
	const ElementType& FindChecked(KeyInitType Key) const
	{
		const ElementType* Element = Find(Key);
		checkf(Element != nullptr, TEXT("TSet::FindChecked: the key is not in the set"));
		return *Element;
	}

	FORCEINLINE ElementType& operator[](FSetElementId Id)
	{
		CheckId(Id);
		return *GetElement(Id.AsInteger());
	}
	FORCEINLINE const ElementType& operator[](FSetElementId Id) const
	{
		CheckId(Id);
		return *GetElement(Id.AsInteger());
	}
	FORCEINLINE ElementType& Get(FSetElementId Id) { return (*this)[Id]; }
	FORCEINLINE const ElementType& Get(FSetElementId Id) const { return (*this)[Id]; }

	// Set algebra (results in the order of this set)

	TSet Intersect(const TSet& Other) const
	{
		TSet Result;
		for (const ElementType& Element : *this)
		{
			if (Other.Contains(KeyFuncs::GetSetKey(Element)))
			{
				Result.Add(Element);
			}
		}
		return Result;
	}
	TSet Union(const TSet& Other) const
	{
		TSet Result(*this);
		Result.Append(Other);
		return Result;
	}
	TSet Difference(const TSet& Other) const
	{
		TSet Result;
		for (const ElementType& Element : *this)
		{
			if (!Other.Contains(KeyFuncs::GetSetKey(Element)))
			{
				Result.Add(Element);
			}
		}
		return Result;
	}
	bool Includes(const TSet& Other) const
	{
		for (const ElementType& Element : Other)
		{
			if (!Contains(KeyFuncs::GetSetKey(Element)))
			{
				return false;
			}
		}
		return true;
	}

	TArray<ElementType> Array() const
	{
		TArray<ElementType> Result;
		Result.Reserve(Num());
		for (const ElementType& Element : *this)
		{
			Result.Add(Element);
		}
		return Result;
	}

	// Reorders the elements (and removes the holes).
	template <typename PredicateType>
	void Sort(const PredicateType& Predicate)
	{
		TArray<ElementType> Sorted = TakeAll();
		Sorted.Sort(Predicate);
		Append(MoveTemp(Sorted));
	}
	template <typename PredicateType>
	void StableSort(const PredicateType& Predicate)
	{
		TArray<ElementType> Sorted = TakeAll();
		Sorted.StableSort(Predicate);
		Append(MoveTemp(Sorted));
	}

	// Equal when both hold the same keys, whatever their order or holes.
	friend bool operator==(const TSet& A, const TSet& B)
	{
		return A.Num() == B.Num() && A.Includes(B);
	}
	friend bool operator!=(const TSet& A, const TSet& B) { return !(A == B); }

	// Iteration

	template <bool bConst>
	class TBaseIterator
	{
	public:
		typedef std::conditional_t<bConst, const TSet, TSet> SetType;
		typedef std::conditional_t<bConst, const ElementType, ElementType> ItElementType;

		TBaseIterator(SetType& InSet, int32 StartIndex)
			: Set(&InSet), Index(InSet.Storage.NextValidIndex(StartIndex))
		{
		}
		FORCEINLINE TBaseIterator& operator++()
		{
			Index = Set->Storage.NextValidIndex(Index + 1);
			return *this;
		}
		FORCEINLINE explicit operator bool() const { return Index < Set->Storage.GetMaxIndex(); }
		FORCEINLINE bool operator!() const { return !static_cast<bool>(*this); }
		FORCEINLINE ItElementType& operator*() const { return *Set->GetElement(Index); }
		FORCEINLINE ItElementType* operator->() const { return Set->GetElement(Index); }
		FORCEINLINE FSetElementId GetId() const { return FSetElementId::FromInteger(Index); }
		FORCEINLINE bool operator==(const TBaseIterator& Rhs) const { return Index == Rhs.Index && Set == Rhs.Set; }
		FORCEINLINE bool operator!=(const TBaseIterator& Rhs) const { return !(*this == Rhs); }

	protected:
		SetType* Set;
		int32 Index;
	};

	class TIterator : public TBaseIterator<false>
	{
	public:
		TIterator(TSet& InSet, int32 StartIndex = 0)
			: TBaseIterator<false>(InSet, StartIndex)
		{
		}
		// The next ++ moves to the element that followed the removed one.
		void RemoveCurrent() { this->Set->RemoveAtIndex(this->Index); }
	};

	class TConstIterator : public TBaseIterator<true>
	{
	public:
		TConstIterator(const TSet& InSet, int32 StartIndex = 0)
			: TBaseIterator<true>(InSet, StartIndex)
		{
		}
	};

	FORCEINLINE TIterator CreateIterator() { return TIterator(*this); }
	FORCEINLINE TConstIterator CreateConstIterator() const { return TConstIterator(*this); }

	FORCEINLINE TIterator begin() { return TIterator(*this, 0); }
	FORCEINLINE TIterator end() { return TIterator(*this, Storage.GetMaxIndex()); }
	FORCEINLINE TConstIterator begin() const { return TConstIterator(*this, 0); }
	FORCEINLINE TConstIterator end() const { return TConstIterator(*this, Storage.GetMaxIndex()); }

private:
	static constexpr FScriptSetLayout Layout() { return FScriptSetLayout{static_cast<int32>(sizeof(ElementType)), static_cast<int32>(alignof(ElementType))}; }

	FORCEINLINE ElementType* GetElement(int32 Index) { return static_cast<ElementType*>(Storage.GetData(Index, Layout())); }
	FORCEINLINE const ElementType* GetElement(int32 Index) const { return static_cast<const ElementType*>(Storage.GetData(Index, Layout())); }

	FORCEINLINE void CheckId(FSetElementId Id) const
	{
		checkf(Storage.IsValidIndex(Id.AsInteger()), TEXT("Invalid set element id %d (slots: %d)"), Id.AsInteger(), Storage.GetMaxIndex());
	}

	static FORCEINLINE void SetAlreadyInSet(bool* Ptr, bool bValue)
	{
		if (Ptr)
		{
			*Ptr = bValue;
		}
	}

	template <typename ComparableKey>
	FORCEINLINE int32 FindIndexByKey(const ComparableKey& Key) const
	{
		return Storage.FindIndex(KeyFuncs::GetKeyHash(Key),
			[this, &Key](int32 Index) { return KeyFuncs::Matches(KeyFuncs::GetSetKey(*GetElement(Index)), Key); });
	}

	template <typename ComparableKey>
	FORCEINLINE int32 FindIndexByKeyHash(uint32 Hash, const ComparableKey& Key) const
	{
		return Storage.FindIndex(Hash,
			[this, &Key](int32 Index) { return KeyFuncs::Matches(KeyFuncs::GetSetKey(*GetElement(Index)), Key); });
	}

	// Adds an element built from Args whose key hashes to Hash (the caller hashed it already).
	template <typename... ArgTypes>
	int32 AddNewWithHash(uint32 Hash, ArgTypes&&... Args)
	{
		// Construct outside the storage first: the arguments may live in this set.
		ElementType Element(Forward<ArgTypes>(Args)...);
		const int32 Index = Storage.AddUninitialized(Layout(), Hash, &UE::Core::Private::RelocateElement<ElementType>);
		new (Storage.GetData(Index, Layout())) ElementType(MoveTemp(Element));
		return Index;
	}

	template <typename ArgType>
	int32 AddNew(ArgType&& Arg)
	{
		// Construct outside the storage first: the argument may live in this set.
		ElementType Element(Forward<ArgType>(Arg));
		const uint32 Hash = KeyFuncs::GetKeyHash(KeyFuncs::GetSetKey(Element));
		const int32 Index = Storage.AddUninitialized(Layout(), Hash, &UE::Core::Private::RelocateElement<ElementType>);
		new (Storage.GetData(Index, Layout())) ElementType(MoveTemp(Element));
		return Index;
	}

	void RemoveAtIndex(int32 Index)
	{
		checkf(Storage.IsValidIndex(Index), TEXT("Invalid set element id %d (slots: %d)"), Index, Storage.GetMaxIndex());
		GetElement(Index)->~ElementType();
		Storage.RemoveAt(Index);
	}

	void CopyFrom(const TSet& Other)
	{
		Reserve(Other.Num());
		for (const ElementType& Element : Other)
		{
			AddNew(Element);
		}
	}

	TArray<ElementType> TakeAll()
	{
		TArray<ElementType> Result;
		Result.Reserve(Num());
		for (ElementType& Element : *this)
		{
			Result.Add(MoveTemp(Element));
		}
		Reset();
		return Result;
	}

	void DestroyElements()
	{
		if constexpr (!std::is_trivially_destructible_v<ElementType>)
		{
			for (int32 Index = Storage.NextValidIndex(0); Index < Storage.GetMaxIndex(); Index = Storage.NextValidIndex(Index + 1))
			{
				GetElement(Index)->~ElementType();
			}
		}
	}

	void DestroyAll()
	{
		DestroyElements();
		Storage.Reset();
	}

	FScriptSet Storage;
};

// Every TSet and TMap is exactly an FScriptSet, so reflection code can treat one through the other.
static_assert(sizeof(TSet<int32>) == sizeof(FScriptSet), "A TSet must have the layout of FScriptSet");
