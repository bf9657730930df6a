/*
 * Implements a fixed-size tuple of mixed types in two layouts: the general form inherits one
 * indexed storage base per element, while the two-element form holds named members directly. Both
 * offer the same Get, Num, ApplyAfter, comparison and hash interface, so MakeTuple, Tie and the
 * structured binding hooks work with either. In the general form, assignment, equality and hashing
 * expand an index sequence and reach the elements through Get.
 */
#pragma once

#include "CoreTypes.h"
#include "Templates/TypeHash.h"
#include "Templates/UnrealTemplate.h"

#include <cstddef>
#include <type_traits>
#include <utility>

// TTuple<Types...> with Get<Index>(); a tuple of two has the members Key and Value, which makes
// TPair<K, V> the element type of TMap.
template <typename... Types>
struct TTuple;

namespace UE::Core::Private
{
	// Index is part of the type so that repeated element types still give distinct bases.
	// TTuple<int32, int32, int32> would otherwise name the same direct base three times, which
	// does not compile.
	template <SIZE_T Index, typename T>
	struct TTupleElementStorage
	{
		T Value;

		TTupleElementStorage() = default;
		template <typename ArgType>
		explicit TTupleElementStorage(ArgType&& Arg)
			: Value(Forward<ArgType>(Arg))
		{
		}
	};

	template <typename Indices, typename... Types>
	struct TTupleStorage;

	// Indices and Types expand in step: for <A, B, C> the bases are <0, A>, <1, B> and <2, C>,
	// constructed in that order.
	template <SIZE_T... Indices, typename... Types>
	struct TTupleStorage<std::index_sequence<Indices...>, Types...> : TTupleElementStorage<Indices, Types>...
	{
		TTupleStorage() = default;
		// The leading int is a tag whose value is ignored; it keeps one-element construction from
		// competing with the copy and move constructors.
		template <typename... ArgTypes>
		explicit TTupleStorage(int, ArgTypes&&... Args)
			: TTupleElementStorage<Indices, Types>(Forward<ArgTypes>(Args))...
		{
		}
	};

	// Drops one leading type per step: index 2 of <A, B, C> becomes index 1 of <B, C>, then index
	// 0 of <C>, giving C. An index past the end runs out of types and lands on this undefined
	// primary template, so it fails to compile.
	template <SIZE_T Index, typename... Types>
	struct TTupleElementType;
	template <typename First, typename... Rest>
	struct TTupleElementType<0, First, Rest...>
	{
		typedef First Type;
	};
	template <SIZE_T Index, typename First, typename... Rest>
	struct TTupleElementType<Index, First, Rest...> : TTupleElementType<Index - 1, Rest...>
	{
	};
}

template <typename... Types>
struct TTuple : private UE::Core::Private::TTupleStorage<std::index_sequence_for<Types...>, Types...>
{
private:
	typedef UE::Core::Private::TTupleStorage<std::index_sequence_for<Types...>, Types...> Super;

public:
	// Elements of scalar type stay uninitialized after plain default initialization.
	TTuple() = default;

	// Needs one argument per element. The last condition stops a one-element tuple from treating a
	// non-const tuple of its own type as an element value, which would otherwise beat the copy
	// constructor. Empty tuples use the default constructor.
	template <typename... ArgTypes,
		typename = std::enable_if_t<sizeof...(ArgTypes) == sizeof...(Types) && sizeof...(Types) != 0 &&
			!(sizeof...(ArgTypes) == 1 && (std::is_same_v<std::decay_t<ArgTypes>, TTuple> || ...))>>
	explicit TTuple(ArgTypes&&... Args)
		: Super(0, Forward<ArgTypes>(Args)...)
	{
	}

	// Accepts different element types as long as the counts match, converting element by element.
	// This is what lets a Tie of three variables take the result of MakeTuple.
	template <typename... OtherTypes, typename = std::enable_if_t<sizeof...(OtherTypes) == sizeof...(Types)>>
	TTuple& operator=(const TTuple<OtherTypes...>& Other)
	{
		AssignImpl(Other, std::index_sequence_for<Types...>());
		return *this;
	}

	template <SIZE_T Index>
	FORCEINLINE auto& Get() &
	{
		typedef typename UE::Core::Private::TTupleElementType<Index, Types...>::Type ElementType;
		return static_cast<UE::Core::Private::TTupleElementStorage<Index, ElementType>&>(*this).Value;
	}
	template <SIZE_T Index>
	FORCEINLINE const auto& Get() const&
	{
		typedef typename UE::Core::Private::TTupleElementType<Index, Types...>::Type ElementType;
		return static_cast<const UE::Core::Private::TTupleElementStorage<Index, ElementType>&>(*this).Value;
	}
	template <SIZE_T Index>
	FORCEINLINE auto&& Get() &&
	{
		typedef typename UE::Core::Private::TTupleElementType<Index, Types...>::Type ElementType;
		return MoveTemp(static_cast<UE::Core::Private::TTupleElementStorage<Index, ElementType>&>(*this).Value);
	}

	static constexpr SIZE_T Num() { return sizeof...(Types); }

	// Passes the elements to Func as const arguments in index order and returns its result
	// unchanged, references included.
	template <typename FuncType>
	decltype(auto) ApplyAfter(FuncType&& Func) const
	{
		return ApplyImpl(Forward<FuncType>(Func), std::index_sequence_for<Types...>());
	}

	bool operator==(const TTuple& Other) const { return EqualImpl(Other, std::index_sequence_for<Types...>()); }
	bool operator!=(const TTuple& Other) const { return !(*this == Other); }
	bool operator<(const TTuple& Other) const { return LessImpl<0>(Other); }

	friend uint32 GetTypeHash(const TTuple& Tuple) { return Tuple.HashImpl(std::index_sequence_for<Types...>()); }

private:
	template <typename OtherTuple, SIZE_T... Indices>
	void AssignImpl(const OtherTuple& Other, std::index_sequence<Indices...>)
	{
		((Get<Indices>() = Other.template Get<Indices>()), ...);
	}

	template <typename FuncType, SIZE_T... Indices>
	decltype(auto) ApplyImpl(FuncType&& Func, std::index_sequence<Indices...>) const
	{
		return Func(Get<Indices>()...);
	}
	// Stops at the first mismatch; two empty tuples compare equal.
	template <SIZE_T... Indices>
	bool EqualImpl(const TTuple& Other, std::index_sequence<Indices...>) const
	{
		return ((Get<Indices>() == Other.template Get<Indices>()) && ...);
	}
	// Lexicographic order using only operator< on the elements. For (1, 5, 0) < (1, 3, 9), index 0
	// ties, then 3 < 5 at index 1 gives false and index 2 is never read. The if constexpr ends the
	// recursion before Get is instantiated past the last element.
	template <SIZE_T Index>
	bool LessImpl(const TTuple& Other) const
	{
		if constexpr (Index == sizeof...(Types))
		{
			return false;
		}
		else
		{
			if (Get<Index>() < Other.template Get<Index>())
			{
				return true;
			}
			if (Other.template Get<Index>() < Get<Index>())
			{
				return false;
			}
			return LessImpl<Index + 1>(Other);
		}
	}
	// Folds from left to right, so element order affects the result; an empty tuple hashes to 0.
	template <SIZE_T... Indices>
	uint32 HashImpl(std::index_sequence<Indices...>) const
	{
		uint32 Hash = 0;
		((Hash = HashCombine(Hash, GetTypeHash(Get<Indices>()))), ...);
		return Hash;
	}
};

template <typename KeyType, typename ValueType>
struct TTuple<KeyType, ValueType>
{
	KeyType Key;
	ValueType Value;

	TTuple() = default;

	// Not explicit, unlike the general form, so a braced key and value converts to a pair.
	template <typename KeyArgType, typename ValueArgType>
	TTuple(KeyArgType&& InKey, ValueArgType&& InValue)
		: Key(Forward<KeyArgType>(InKey)), Value(Forward<ValueArgType>(InValue))
	{
	}

	// Assigns member-wise; Tie(A, B) = MakeTuple(1, 2) writes through references.
	template <typename OtherKeyType, typename OtherValueType>
	TTuple& operator=(const TTuple<OtherKeyType, OtherValueType>& Other)
	{
		Key = Other.Key;
		Value = Other.Value;
		return *this;
	}

	template <SIZE_T Index>
	FORCEINLINE auto& Get() &
	{
		// Without this check, any index above 0 would silently return Value.
		static_assert(Index < 2, "Tuple index out of range");
		// The branch must be resolved at compile time, because Key and Value may differ in type
		// and auto allows a single deduced return type.
		if constexpr (Index == 0)
		{
			return Key;
		}
		else
		{
			return Value;
		}
	}
	template <SIZE_T Index>
	FORCEINLINE const auto& Get() const&
	{
		static_assert(Index < 2, "Tuple index out of range");
		if constexpr (Index == 0)
		{
			return Key;
		}
		else
		{
			return Value;
		}
	}
	template <SIZE_T Index>
	FORCEINLINE auto&& Get() &&
	{
		static_assert(Index < 2, "Tuple index out of range");
		if constexpr (Index == 0)
		{
			return MoveTemp(Key);
		}
		else
		{
			return MoveTemp(Value);
		}
	}

	static constexpr SIZE_T Num() { return 2; }

	template <typename FuncType>
	decltype(auto) ApplyAfter(FuncType&& Func) const
	{
		return Func(Key, Value);
	}

	bool operator==(const TTuple& Other) const { return Key == Other.Key && Value == Other.Value; }
	bool operator!=(const TTuple& Other) const { return !(*this == Other); }
	bool operator<(const TTuple& Other) const
	{
		if (Key < Other.Key)
		{
			return true;
		}
		if (Other.Key < Key)
		{
			return false;
		}
		return Value < Other.Value;
	}

	friend uint32 GetTypeHash(const TTuple& Tuple) { return HashCombine(GetTypeHash(Tuple.Key), GetTypeHash(Tuple.Value)); }
};

template <typename KeyType, typename ValueType>
using TPair = TTuple<KeyType, ValueType>;

// Decay makes the tuple own its values: references and const are dropped, and array arguments are
// stored as pointers.
template <typename... Types>
FORCEINLINE TTuple<std::decay_t<Types>...> MakeTuple(Types&&... Args)
{
	return TTuple<std::decay_t<Types>...>(Forward<Types>(Args)...);
}

// Holds references rather than copies, so the arguments must outlive the returned tuple.
template <typename... Types>
FORCEINLINE TTuple<Types&...> Tie(Types&... Args)
{
	return TTuple<Types&...>(Args...);
}

// Structured bindings: auto [Key, Value] = Pair;
template <typename... Types>
struct std::tuple_size<TTuple<Types...>> : std::integral_constant<std::size_t, sizeof...(Types)>
{
};

template <std::size_t Index, typename... Types>
struct std::tuple_element<Index, TTuple<Types...>>
{
	using type = typename UE::Core::Private::TTupleElementType<Index, Types...>::Type;
};

// Structured bindings find these lowercase overloads by argument-dependent lookup.
template <std::size_t Index, typename... Types>
FORCEINLINE decltype(auto) get(TTuple<Types...>& Tuple)
{
	return Tuple.template Get<Index>();
}
template <std::size_t Index, typename... Types>
FORCEINLINE decltype(auto) get(const TTuple<Types...>& Tuple)
{
	return Tuple.template Get<Index>();
}
template <std::size_t Index, typename... Types>
FORCEINLINE decltype(auto) get(TTuple<Types...>&& Tuple)
{
	// A named rvalue reference is an lvalue, so MoveTemp is needed to select the && overload of
	// Get.
	return MoveTemp(Tuple).template Get<Index>();
}
