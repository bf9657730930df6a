/*
 * Implements associative containers on top of a TSet of key/value pairs in which only the key is
 * hashed and compared. TMapBase owns that set and supplies lookup, iteration, sorting and the
 * protected insertion helpers. TMap exposes the helpers that search before inserting, so a key
 * occurs once, while TMultiMap exposes the one that inserts without searching. References,
 * pointers and iterators lead straight into the set's storage, so adding, removing, sorting or
 * compacting can invalidate them.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/Set.h"
#include "Misc/AssertionMacros.h"
#include "Templates/Tuple.h"
#include "Templates/UnrealTemplate.h"

#include <initializer_list>
#include <type_traits>

// Maps are sets of TPair<Key, Value> keyed by Key; see Containers/Set.h for the order rules.
// Setting the value of a key that is present keeps the stored key and its position.

// Where the key and the value sit in a map element (a TPair<Key, Value>), for code that handles
// maps whose types are known only at run time (FScriptSet holds the elements).
struct FScriptMapLayout
{
	int32 KeyOffset;
	// Distance in bytes from the start of the pair, with any padding after the key included.
	int32 ValueOffset;
	FScriptSetLayout SetLayout;
};

// Computes the layout a compiler gives a struct of key then value, and has to agree with the real
// TPair. Alignments must be above zero, as they are divisors. A 4-byte key aligned to 4 with an
// 8-byte value aligned to 8 gives ValueOffset (4 + 7) / 8 * 8 = 8 and Size (8 + 8 + 7) / 8 * 8 =
// 16.
inline FScriptMapLayout GetScriptMapLayout(int32 KeySize, int32 KeyAlignment, int32 ValueSize, int32 ValueAlignment)
{
	const int32 Alignment = KeyAlignment > ValueAlignment ? KeyAlignment : ValueAlignment;
	const int32 ValueOffset = (KeySize + ValueAlignment - 1) / ValueAlignment * ValueAlignment;
	// Rounding the size up to the larger alignment keeps consecutive elements aligned. An 8-byte
	// key aligned to 8 with a 4-byte value aligned to 4 ends at byte 12 and is padded to 16.
	const int32 Size = (ValueOffset + ValueSize + Alignment - 1) / Alignment * Alignment;
	return FScriptMapLayout{0, ValueOffset, FScriptSetLayout{Size, Alignment}};
}

// Tells the set to look only at the Key of a pair. Keys that Matches treats as equal must also
// have equal hashes, or a lookup can miss a stored key.
template <typename KeyType, typename ValueType, bool bInAllowDuplicateKeys>
struct TDefaultMapKeyFuncs : BaseKeyFuncs<TPair<KeyType, ValueType>, KeyType, bInAllowDuplicateKeys>
{
	typedef const KeyType& KeyInitType;
	typedef const TPair<KeyType, ValueType>& ElementInitType;

	static FORCEINLINE KeyInitType GetSetKey(ElementInitType Element) { return Element.Key; }
	static FORCEINLINE bool Matches(KeyInitType A, KeyInitType B) { return A == B; }
	static FORCEINLINE uint32 GetKeyHash(KeyInitType Key) { return GetTypeHash(Key); }
};

// Adds nothing to its base; it is the name that the default KeyFuncs argument of TMap and
// TMultiMap refers to.
template <typename KeyType, typename ValueType, bool bInAllowDuplicateKeys>
struct TDefaultMapHashableKeyFuncs : TDefaultMapKeyFuncs<KeyType, ValueType, bInAllowDuplicateKeys>
{
};

template <typename KeyType, typename ValueType, typename SetAllocator, typename KeyFuncs>
class TMapBase
{
public:
	typedef TPair<KeyType, ValueType> ElementType;
	// Despite the name this is a const reference, so a key argument cannot be null.
	typedef const KeyType& KeyConstPointerType;
	typedef TSet<ElementType, KeyFuncs, SetAllocator> ElementSetType;

	TMapBase() = default;
	TMapBase(const TMapBase&) = default;
	TMapBase(TMapBase&&) = default;
	TMapBase& operator=(const TMapBase&) = default;
	TMapBase& operator=(TMapBase&&) = default;

	// Size

	FORCEINLINE int32 Num() const { return Pairs.Num(); }
	FORCEINLINE bool IsEmpty() const { return Pairs.IsEmpty(); }
	// Removals can leave holes, so a loop over indices up to GetMaxIndex() has to test
	// IsValidIndex() before using each one.
	FORCEINLINE int32 GetMaxIndex() const { return Pairs.GetMaxIndex(); }
	FORCEINLINE bool IsValidIndex(int32 Index) const { return Pairs.IsValidIndex(Index); }
	FORCEINLINE void Empty(int32 ExpectedNumElements = 0) { Pairs.Empty(ExpectedNumElements); }
	FORCEINLINE void Reset() { Pairs.Reset(); }
	FORCEINLINE void Reserve(int32 Number) { Pairs.Reserve(Number); }
	FORCEINLINE void Compact() { Pairs.Compact(); }
	// Compact, CompactStable and Shrink all forward to the same set call, so they have the same
	// effect.
	FORCEINLINE void CompactStable() { Pairs.Compact(); }
	FORCEINLINE void Shrink() { Pairs.Compact(); }

	// Searching

	FORCEINLINE ValueType* Find(KeyConstPointerType Key)
	{
		ElementType* Pair = Pairs.Find(Key);
		// The pointer leads into the set's own storage; do not keep it across a call that adds or
		// removes pairs.
		return Pair ? &Pair->Value : nullptr;
	}
	FORCEINLINE const ValueType* Find(KeyConstPointerType Key) const
	{
		const ElementType* Pair = Pairs.Find(Key);
		return Pair ? &Pair->Value : nullptr;
	}
	FORCEINLINE bool Contains(KeyConstPointerType Key) const { return Pairs.Contains(Key); }

	// A copy of the value, or a default-constructed value when the key is missing.
	ValueType FindRef(KeyConstPointerType Key) const
	{
		const ElementType* Pair = Pairs.Find(Key);
		// A missing key cannot be told from a stored default value here; use Find or Contains when
		// that matters.
		return Pair ? Pair->Value : ValueType();
	}

	ValueType& FindChecked(KeyConstPointerType Key)
	{
		ElementType* Pair = Pairs.Find(Key);
		checkf(Pair != nullptr, TEXT("TMap::FindChecked: the key is not in the map"));
		return Pair->Value;
	}
	const ValueType& FindChecked(KeyConstPointerType Key) const
	{
		const ElementType* Pair = Pairs.Find(Key);
		checkf(Pair != nullptr, TEXT("TMap::FindChecked: the key is not in the map"));
		return Pair->Value;
	}

	// The first key (in map order) whose value equals Value.
	const KeyType* FindKey(const ValueType& Value) const
	{
		// Values are not hashed, so this walks the pairs one by one and costs time in proportion
		// to the map's size.
		for (const ElementType& Pair : Pairs)
		{
			if (Pair.Value == Value)
			{
				return &Pair.Key;
			}
		}
		return nullptr;
	}

	template <typename PredicateType>
	TMapBase FilterByPredicate(PredicateType Predicate) const
	{
		TMapBase Result;
		for (const ElementType& Pair : Pairs)
		{
			if (Predicate(Pair))
			{
				// No search for an existing key is needed: the pairs come from a map that already
				// keeps the same rule on duplicates.
				Result.Pairs.AddNew(Pair);
			}
		}
		return Result;
	}

	// Arrays, in map order

	template <typename Allocator>
	int32 GenerateKeyArray(TArray<KeyType, Allocator>& OutArray) const
	{
		// Discards what the caller had in the array and makes room for every pair, so the loop
		// need not grow it.
		OutArray.Reset(Pairs.Num());
		for (const ElementType& Pair : Pairs)
		{
			OutArray.Add(Pair.Key);
		}
		return OutArray.Num();
	}

	template <typename Allocator>
	int32 GenerateValueArray(TArray<ValueType, Allocator>& OutArray) const
	{
		OutArray.Reset(Pairs.Num());
		for (const ElementType& Pair : Pairs)
		{
			OutArray.Add(Pair.Value);
		}
		return OutArray.Num();
	}

	// Distinct keys, in map order.
	template <typename Allocator>
	int32 GetKeys(TArray<KeyType, Allocator>& OutKeys) const
	{
		OutKeys.Reset();
		// Matters for maps with duplicate keys: pairs (A,1), (B,2), (A,3) give A, B and the result
		// 2. Keys are told apart by the default key functions of TSet, not by the map's KeyFuncs.
		TSet<KeyType> Seen;
		for (const ElementType& Pair : Pairs)
		{
			bool bAlreadyIn = false;
			Seen.Add(Pair.Key, &bAlreadyIn);
			if (!bAlreadyIn)
			{
				OutKeys.Add(Pair.Key);
			}
		}
		return OutKeys.Num();
	}
	// The set drops repeated keys by itself, so the result is the number of distinct keys, not of
	// pairs.
	int32 GetKeys(TSet<KeyType>& OutKeys) const
	{
		OutKeys.Reset();
		for (const ElementType& Pair : Pairs)
		{
			OutKeys.Add(Pair.Key);
		}
		return OutKeys.Num();
	}

	// Ordering (reorders the pairs and removes the holes)

	template <typename PredicateType>
	void KeySort(const PredicateType& Predicate)
	{
		// Capturing Predicate by reference is enough because the sort finishes before this call
		// returns. Element ids and pointers taken before the sort may afterwards lead to other
		// pairs.
		Pairs.Sort([&Predicate](const ElementType& A, const ElementType& B) { return Predicate(A.Key, B.Key); });
	}
	template <typename PredicateType>
	void KeyStableSort(const PredicateType& Predicate)
	{
		// Pairs whose keys compare as equal keep their relative order, which shows in maps with
		// duplicate keys.
		Pairs.StableSort([&Predicate](const ElementType& A, const ElementType& B) { return Predicate(A.Key, B.Key); });
	}
	template <typename PredicateType>
	void ValueSort(const PredicateType& Predicate)
	{
		Pairs.Sort([&Predicate](const ElementType& A, const ElementType& B) { return Predicate(A.Value, B.Value); });
	}
	template <typename PredicateType>
	void ValueStableSort(const PredicateType& Predicate)
	{
		Pairs.StableSort([&Predicate](const ElementType& A, const ElementType& B) { return Predicate(A.Value, B.Value); });
	}

	// Same pairs, whatever their order or holes.
	bool OrderIndependentCompareEqual(const TMapBase& Other) const
	{
		// With unique keys, equal counts make a one-way check sufficient: once each pair here is
		// found in Other, Other has no room for an extra one.
		if (Num() != Other.Num())
		{
			return false;
		}
		for (const ElementType& Pair : Pairs)
		{
			const ValueType* OtherValue = Other.Find(Pair.Key);
			if (!OtherValue || !(*OtherValue == Pair.Value))
			{
				return false;
			}
		}
		return true;
	}

	// Iteration

	template <bool bConst>
	class TBaseIterator
	{
	public:
		// bConst selects the set iterator and the constness of pair and value together, so one
		// body serves both iterator kinds.
		typedef std::conditional_t<bConst, typename ElementSetType::TConstIterator, typename ElementSetType::TIterator> PairItType;
		typedef std::conditional_t<bConst, const ElementType, ElementType> PairType;
		typedef std::conditional_t<bConst, const ValueType, ValueType> ItValueType;

		explicit TBaseIterator(const PairItType& InElementIt)
			: PairIt(InElementIt)
		{
		}
		FORCEINLINE TBaseIterator& operator++()
		{
			++PairIt;
			return *this;
		}
		FORCEINLINE explicit operator bool() const { return static_cast<bool>(PairIt); }
		FORCEINLINE bool operator!() const { return !static_cast<bool>(PairIt); }
		FORCEINLINE bool operator==(const TBaseIterator& Rhs) const { return PairIt == Rhs.PairIt; }
		FORCEINLINE bool operator!=(const TBaseIterator& Rhs) const { return PairIt != Rhs.PairIt; }
		// Const even in the mutable iterator, because the pair is filed under the hash of its key.
		// The same holds for a pair reached through operator*: change its Value freely, but not
		// its Key.
		FORCEINLINE const KeyType& Key() const { return PairIt->Key; }
		FORCEINLINE ItValueType& Value() const { return PairIt->Value; }
		FORCEINLINE PairType& operator*() const { return *PairIt; }
		FORCEINLINE PairType* operator->() const { return &*PairIt; }
		FORCEINLINE FSetElementId GetId() const { return PairIt.GetId(); }

	protected:
		PairItType PairIt;
	};

	// Only the mutable iterator can remove, since removal changes the set it walks.
	class TIterator : public TBaseIterator<false>
	{
	public:
		explicit TIterator(TMapBase& InMap)
			: TBaseIterator<false>(InMap.Pairs.CreateIterator())
		{
		}
		explicit TIterator(const typename ElementSetType::TIterator& It)
			: TBaseIterator<false>(It)
		{
		}
		// The next ++ moves to the pair that followed the removed one.
		void RemoveCurrent() { this->PairIt.RemoveCurrent(); }
	};

	class TConstIterator : public TBaseIterator<true>
	{
	public:
		explicit TConstIterator(const TMapBase& InMap)
			: TBaseIterator<true>(InMap.Pairs.CreateConstIterator())
		{
		}
		explicit TConstIterator(const typename ElementSetType::TConstIterator& It)
			: TBaseIterator<true>(It)
		{
		}
	};

	FORCEINLINE TIterator CreateIterator() { return TIterator(*this); }
	FORCEINLINE TConstIterator CreateConstIterator() const { return TConstIterator(*this); }

	// Range-based for uses the set's own iterators and yields whole pairs; CreateIterator wraps
	// such an iterator to offer Key() and Value().
	FORCEINLINE typename ElementSetType::TIterator begin() { return Pairs.begin(); }
	FORCEINLINE typename ElementSetType::TIterator end() { return Pairs.end(); }
	FORCEINLINE typename ElementSetType::TConstIterator begin() const { return Pairs.begin(); }
	FORCEINLINE typename ElementSetType::TConstIterator end() const { return Pairs.end(); }

	// Id must belong to a pair that is still in the map, such as one from GetId() of an iterator.
	FORCEINLINE ElementType& Get(FSetElementId Id) { return Pairs[Id]; }
	FORCEINLINE const ElementType& Get(FSetElementId Id) const { return Pairs[Id]; }

protected:
	template <typename KeyArgType, typename... ValueArgTypes>
	ValueType& SetValue(KeyArgType&& InKey, ValueArgTypes&&... ValueArgs)
	{
		// Decided at compile time: maps with unique keys search first and overwrite, the others
		// insert straight away.
		if constexpr (!KeyFuncs::bAllowDuplicateKeys)
		{
			// The key is hashed once, for the search and the new slot.
			const uint32 Hash = KeyFuncs::GetKeyHash(InKey);
			const int32 Existing = Pairs.FindIndexByKeyHash(Hash, InKey);
			if (Existing != INDEX_NONE)
			{
				ValueType& Value = Pairs.GetElement(Existing)->Value;
				// The new value is built first and then assigned over the old one. With no
				// ValueArgs that is ValueType(), so on an int32 map holding A = 5, Add(A) leaves A
				// = 0. InKey is not moved from on this path.
				Value = ValueType(Forward<ValueArgTypes>(ValueArgs)...);
				return Value;
			}
			// Key and value become temporaries before the call starts, so arguments that refer to
			// elements of this same map are read before the storage can grow.
			const int32 Index = Pairs.AddNewWithHash(Hash, KeyType(Forward<KeyArgType>(InKey)), ValueType(Forward<ValueArgTypes>(ValueArgs)...));
			return Pairs.GetElement(Index)->Value;
		}
		else
		{
			return AddPair(Forward<KeyArgType>(InKey), Forward<ValueArgTypes>(ValueArgs)...);
		}
	}

	// Inserts without looking for the key, so an equal key gets a second pair. A caller that needs
	// unique keys must search first.
	template <typename KeyArgType, typename... ValueArgTypes>
	ValueType& AddPair(KeyArgType&& InKey, ValueArgTypes&&... ValueArgs)
	{
		const int32 Index = Pairs.AddNew(ElementType(KeyType(Forward<KeyArgType>(InKey)), ValueType(Forward<ValueArgTypes>(ValueArgs)...)));
		return Pairs.GetElement(Index)->Value;
	}

	// The key is hashed once, for the search and the new slot; the value is made only when added.
	template <typename KeyArgType, typename... ValueArgTypes>
	ValueType& FindOrAddImpl(KeyArgType&& InKey, ValueArgTypes&&... ValueArgs)
	{
		const uint32 Hash = KeyFuncs::GetKeyHash(InKey);
		const int32 Existing = Pairs.FindIndexByKeyHash(Hash, InKey);
		if (Existing != INDEX_NONE)
		{
			// The stored value is returned untouched and ValueArgs go unused, unlike in SetValue:
			// with A = 5 stored, FindOrAdd(A, 9) returns 5, while Add(A, 9) stores 9.
			return Pairs.GetElement(Existing)->Value;
		}
		const int32 Index = Pairs.AddNewWithHash(Hash, KeyType(Forward<KeyArgType>(InKey)), ValueType(Forward<ValueArgTypes>(ValueArgs)...));
		return Pairs.GetElement(Index)->Value;
	}

	// The map's only state; the order, the holes and the hash lookup all belong to this set.
	ElementSetType Pairs;
};

template <typename InKeyType, typename InValueType, typename SetAllocator, typename KeyFuncs>
class TMap : public TMapBase<InKeyType, InValueType, SetAllocator, KeyFuncs>
{
	typedef TMapBase<InKeyType, InValueType, SetAllocator, KeyFuncs> Super;
	// The search-then-overwrite path of SetValue and the equality test both count on a key
	// occurring once.
	static_assert(!KeyFuncs::bAllowDuplicateKeys, "TMap cannot be instantiated with KeyFuncs that allow duplicate keys");

public:
	typedef InKeyType KeyType;
	typedef InValueType ValueType;
	typedef typename Super::ElementType ElementType;
	typedef typename Super::KeyConstPointerType KeyConstPointerType;

	TMap() = default;
	TMap(const TMap&) = default;
	TMap(TMap&&) = default;
	TMap& operator=(const TMap&) = default;
	TMap& operator=(TMap&&) = default;

	TMap(std::initializer_list<TPair<KeyType, ValueType>> InitList)
	{
		// An upper bound, since repeated keys share a pair: {A,1}, {B,2}, {A,3} reserves 3 but
		// ends as A = 3, B = 2, with A still first.
		this->Reserve(static_cast<int32>(InitList.size()));
		for (const auto& Element : InitList)
		{
			Add(Element.Key, Element.Value);
		}
	}

	// Sets the value of a key; returns it. A present key keeps its stored spelling and position.
	FORCEINLINE ValueType& Add(const KeyType& InKey, const ValueType& InValue) { return this->SetValue(InKey, InValue); }
	// A named rvalue reference is itself an lvalue, so without the cast the value would be copied
	// instead of moved.
	FORCEINLINE ValueType& Add(const KeyType& InKey, ValueType&& InValue) { return this->SetValue(InKey, MoveTempIfPossible(InValue)); }
	FORCEINLINE ValueType& Add(KeyType&& InKey, const ValueType& InValue) { return this->SetValue(MoveTempIfPossible(InKey), InValue); }
	FORCEINLINE ValueType& Add(KeyType&& InKey, ValueType&& InValue) { return this->SetValue(MoveTempIfPossible(InKey), MoveTempIfPossible(InValue)); }
	// Sets the key's value to a default-constructed one.
	FORCEINLINE ValueType& Add(const KeyType& InKey) { return this->SetValue(InKey); }
	FORCEINLINE ValueType& Add(KeyType&& InKey) { return this->SetValue(MoveTempIfPossible(InKey)); }
	FORCEINLINE ValueType& Add(const TTuple<KeyType, ValueType>& InKeyValue) { return this->SetValue(InKeyValue.Key, InKeyValue.Value); }
	FORCEINLINE ValueType& Add(TTuple<KeyType, ValueType>&& InKeyValue) { return this->SetValue(MoveTemp(InKeyValue.Key), MoveTemp(InKeyValue.Value)); }

	template <typename KeyArgType, typename... ValueArgTypes>
	FORCEINLINE ValueType& Emplace(KeyArgType&& InKey, ValueArgTypes&&... ValueArgs)
	{
		return this->SetValue(Forward<KeyArgType>(InKey), Forward<ValueArgTypes>(ValueArgs)...);
	}

	// A missing key gets a default-constructed value, and the returned reference lets the caller
	// fill it in. Take what you need from it before the next insertion.
	FORCEINLINE ValueType& FindOrAdd(const KeyType& Key) { return this->FindOrAddImpl(Key); }
	FORCEINLINE ValueType& FindOrAdd(KeyType&& Key) { return this->FindOrAddImpl(MoveTempIfPossible(Key)); }
	// Value is used only when the key is missing; an rvalue passed for a present key is not moved
	// from.
	template <typename ValueArgType>
	ValueType& FindOrAdd(const KeyType& Key, ValueArgType&& Value)
	{
		return this->FindOrAddImpl(Key, Forward<ValueArgType>(Value));
	}
	template <typename ValueArgType>
	ValueType& FindOrAdd(KeyType&& Key, ValueArgType&& Value)
	{
		return this->FindOrAddImpl(MoveTempIfPossible(Key), Forward<ValueArgType>(Value));
	}

	// Removes the key; returns 1 when it was present, else 0.
	FORCEINLINE int32 Remove(KeyConstPointerType InKey) { return this->Pairs.Remove(InKey); }

	bool RemoveAndCopyValue(KeyConstPointerType Key, ValueType& OutRemovedValue)
	{
		const FSetElementId Id = this->Pairs.FindId(Key);
		if (!Id.IsValidId())
		{
			// OutRemovedValue keeps what it held before when the key is missing.
			return false;
		}
		// The value has to be moved out before Remove destroys the pair. Removing by Id also saves
		// a second search for the key.
		OutRemovedValue = MoveTemp(this->Pairs[Id].Value);
		this->Pairs.Remove(Id);
		return true;
	}

	ValueType FindAndRemoveChecked(KeyConstPointerType Key)
	{
		const FSetElementId Id = this->Pairs.FindId(Key);
		// Has to come before the Id is used, because an invalid Id refers to no pair.
		checkf(Id.IsValidId(), TEXT("TMap::FindAndRemoveChecked: the key is not in the map"));
		ValueType Result = MoveTemp(this->Pairs[Id].Value);
		this->Pairs.Remove(Id);
		return Result;
	}

	void Append(const TMap& OtherMap)
	{
		// The sum is an upper bound, as shared keys do not add pairs. Appending {A = 2, B = 3} to
		// {A = 1} reserves 3 and ends with 2 pairs, A taking the value from OtherMap.
		this->Reserve(this->Num() + OtherMap.Num());
		for (const ElementType& Pair : OtherMap)
		{
			Add(Pair.Key, Pair.Value);
		}
	}
	void Append(TMap&& OtherMap)
	{
		this->Reserve(this->Num() + OtherMap.Num());
		for (ElementType& Pair : OtherMap)
		{
			Add(MoveTemp(Pair.Key), MoveTemp(Pair.Value));
		}
		// The loop may have moved keys out of OtherMap, leaving pairs that no longer match the
		// hashes they are filed under, so they are dropped. OtherMap must be a different map, or
		// this would clear the result.
		OtherMap.Reset();
	}

	// The value of a key that must be present.
	FORCEINLINE ValueType& operator[](KeyConstPointerType Key) { return this->FindChecked(Key); }
	// Unlike in std::map, indexing does not insert: a missing key fails the check in FindChecked.
	FORCEINLINE const ValueType& operator[](KeyConstPointerType Key) const { return this->FindChecked(Key); }

	TArray<ElementType> Array() const { return this->Pairs.Array(); }

	// Equal when both hold the same pairs, whatever their order or holes.
	friend bool operator==(const TMap& A, const TMap& B) { return A.OrderIndependentCompareEqual(B); }
	friend bool operator!=(const TMap& A, const TMap& B) { return !A.OrderIndependentCompareEqual(B); }

	// Hides the base version so that callers get a TMap rather than a TMapBase. Pairs go through
	// Add, in map order.
	template <typename PredicateType>
	TMap FilterByPredicate(PredicateType Predicate) const
	{
		TMap Result;
		for (const ElementType& Pair : *this)
		{
			if (Predicate(Pair))
			{
				Result.Add(Pair.Key, Pair.Value);
			}
		}
		return Result;
	}
};

// A map that keeps every pair added, including several values per key (in insertion order).
template <typename KeyType, typename ValueType, typename SetAllocator = FDefaultSetAllocator,
	typename KeyFuncs = TDefaultMapHashableKeyFuncs<KeyType, ValueType, true>>
class TMultiMap : public TMapBase<KeyType, ValueType, SetAllocator, KeyFuncs>
{
	// Equal keys must be allowed in the set, because Add here inserts without searching.
	static_assert(KeyFuncs::bAllowDuplicateKeys, "TMultiMap needs KeyFuncs that allow duplicate keys");

public:
	typedef typename TMapBase<KeyType, ValueType, SetAllocator, KeyFuncs>::ElementType ElementType;

	ValueType& Add(const KeyType& InKey, const ValueType& InValue) { return this->AddPair(InKey, InValue); }
	ValueType& Add(const KeyType& InKey, ValueType&& InValue) { return this->AddPair(InKey, MoveTempIfPossible(InValue)); }
	template <typename KeyArgType, typename... ValueArgTypes>
	ValueType& Emplace(KeyArgType&& InKey, ValueArgTypes&&... ValueArgs)
	{
		return this->AddPair(Forward<KeyArgType>(InKey), Forward<ValueArgTypes>(ValueArgs)...);
	}
	// Unique means the key and value together: with (A,1) stored, adding (A,1) returns the stored
	// value, while (A,2) still adds a second pair for A.
	ValueType& AddUnique(const KeyType& InKey, const ValueType& InValue)
	{
		if (ValueType* Found = FindPair(InKey, InValue))
		{
			return *Found;
		}
		return this->AddPair(InKey, InValue);
	}

	// Values of the key, in insertion order.
	template <typename Allocator>
	void MultiFind(const KeyType& Key, TArray<ValueType, Allocator>& OutValues) const
	{
		// Walks every pair rather than looking up the hash, so the cost grows with the whole map.
		// Matches are appended, and values already in OutValues stay.
		for (const ElementType& Pair : this->Pairs)
		{
			if (KeyFuncs::Matches(Pair.Key, Key))
			{
				OutValues.Add(Pair.Value);
			}
		}
	}

	int32 Num(const KeyType& Key) const
	{
		int32 Count = 0;
		for (const ElementType& Pair : this->Pairs)
		{
			Count += KeyFuncs::Matches(Pair.Key, Key) ? 1 : 0;
		}
		return Count;
	}
	// Declared again because Num(const KeyType&) hides the base class's Num() in this class.
	int32 Num() const { return this->Pairs.Num(); }

	// Returns the first match in map order, or nullptr. Keys are compared by KeyFuncs::Matches,
	// but values by ==.
	ValueType* FindPair(const KeyType& Key, const ValueType& Value)
	{
		for (ElementType& Pair : this->Pairs)
		{
			if (KeyFuncs::Matches(Pair.Key, Key) && Pair.Value == Value)
			{
				return &Pair.Value;
			}
		}
		return nullptr;
	}

	int32 Remove(const KeyType& Key) { return this->Pairs.Remove(Key); }
	// Removes each pair that matches both key and value: from (A,1), (A,2), (A,1), Remove(A, 1)
	// leaves (A,2) and returns 2. Key and Value are read again after a removal, so they must not
	// refer to a pair in this map.
	int32 Remove(const KeyType& Key, const ValueType& Value)
	{
		int32 NumRemoved = 0;
		for (auto It = this->Pairs.CreateIterator(); It; ++It)
		{
			if (KeyFuncs::Matches(It->Key, Key) && It->Value == Value)
			{
				It.RemoveCurrent();
				++NumRemoved;
			}
		}
		return NumRemoved;
	}
	// Stops at the first match in map order, so further copies of the same pair remain; returns 1
	// or 0.
	int32 RemoveSingle(const KeyType& Key, const ValueType& Value)
	{
		for (auto It = this->Pairs.CreateIterator(); It; ++It)
		{
			if (KeyFuncs::Matches(It->Key, Key) && It->Value == Value)
			{
				It.RemoveCurrent();
				return 1;
			}
		}
		return 0;
	}
};
