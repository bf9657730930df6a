/*
 * Small building blocks for moving, forwarding, swapping, guarding and comparing values. The move
 * and forward helpers are casts that run no code of their own; the constructor or assignment that
 * receives the result does the work. Swap, Exchange and CopyTemp are built on them.
 */
#pragma once

#include "HAL/Platform.h"

#include <type_traits>
#include <utility>

// MoveTemp refuses const arguments and rvalues, where a move would silently copy or do nothing.
template <typename T>
FORCEINLINE constexpr std::remove_reference_t<T>&& MoveTemp(T&& Obj) noexcept
{
	// T deduces to an lvalue reference only when the argument is an lvalue, which is what this
	// tests.
	static_assert(std::is_lvalue_reference_v<T>, "MoveTemp called on an rvalue");
	static_assert(!std::is_const_v<std::remove_reference_t<T>>, "MoveTemp called on a const object");
	return static_cast<std::remove_reference_t<T>&&>(Obj);
}

// Accepts what MoveTemp refuses. A const object yields a const rvalue, which normally ends up
// copied.
template <typename T>
FORCEINLINE constexpr std::remove_reference_t<T>&& MoveTempIfPossible(T&& Obj) noexcept
{
	return static_cast<std::remove_reference_t<T>&&>(Obj);
}

// T must be spelled out by the caller. With T = X& the result collapses to X&; with T = X it is
// X&&.
template <typename T>
FORCEINLINE constexpr T&& Forward(std::remove_reference_t<T>& Obj) noexcept
{
	return static_cast<T&&>(Obj);
}

template <typename T>
FORCEINLINE constexpr T&& Forward(std::remove_reference_t<T>&& Obj) noexcept
{
	return static_cast<T&&>(Obj);
}

// Copies an lvalue but moves from a non-const rvalue; decay drops const and references from the
// result type.
template <typename T>
FORCEINLINE std::decay_t<T> CopyTemp(T&& Val)
{
	return std::decay_t<T>(Forward<T>(Val));
}

template <typename T>
FORCEINLINE void Swap(T& A, T& B)
{
	T Temp = MoveTemp(A);
	A = MoveTemp(B);
	B = MoveTemp(Temp);
}

// U defaults to T so that a braced value such as {} can be passed.
template <typename T, typename U = T>
FORCEINLINE T Exchange(T& Target, U&& NewValue)
{
	T Old = MoveTemp(Target);
	Target = Forward<U>(NewValue);
	return Old;
}

template <typename T>
FORCEINLINE constexpr const T& AsConst(T& Ref)
{
	return Ref;
}

// Sets a variable for the lifetime of the guard and restores it afterwards.
template <typename RefType, typename AssignedType = RefType>
struct TGuardValue
{
	// OldValue is copied before the assignment. The guard keeps a reference, so the variable must
	// outlive it.
	TGuardValue(RefType& ReferenceValue, const AssignedType& NewValue)
		: RefValue(ReferenceValue), OldValue(ReferenceValue)
	{
		RefValue = NewValue;
	}
	~TGuardValue()
	{
		RefValue = OldValue;
	}
	TGuardValue(const TGuardValue&) = delete;
	TGuardValue& operator=(const TGuardValue&) = delete;

	// Gives the saved value, not the current one.
	const AssignedType& operator*() const { return OldValue; }

private:
	RefType& RefValue;
	AssignedType OldValue;
};

template <typename T>
struct TIdentity
{
	typedef T Type;
};

// The engine's non-copyable base classes.
class FNoncopyable
{
protected:
	FNoncopyable() = default;
	~FNoncopyable() = default;

private:
	// Declaring the copy operations also suppresses the implicit moves, so derived classes are not
	// movable by default either.
	FNoncopyable(const FNoncopyable&) = delete;
	FNoncopyable& operator=(const FNoncopyable&) = delete;
};

#define UE_NONCOPYABLE(TypeName) \
	TypeName(TypeName&&) = delete; \
	TypeName(const TypeName&) = delete; \
	TypeName& operator=(const TypeName&) = delete; \
	TypeName& operator=(TypeName&&) = delete;

template <typename T = void>
struct TLess
{
	FORCEINLINE bool operator()(const T& A, const T& B) const { return A < B; }
};

// Deduces both operand types separately, so mixed types compare without first converting to a
// common T.
template <>
struct TLess<void>
{
	template <typename T, typename U>
	FORCEINLINE bool operator()(T&& A, U&& B) const { return Forward<T>(A) < Forward<U>(B); }
};

// Needs just operator<, with the operands swapped.
template <typename T = void>
struct TGreater
{
	FORCEINLINE bool operator()(const T& A, const T& B) const { return B < A; }
};

template <>
struct TGreater<void>
{
	template <typename T, typename U>
	FORCEINLINE bool operator()(T&& A, U&& B) const { return Forward<U>(B) < Forward<T>(A); }
};

// Rounds up; Alignment must be a non-zero power of two. Align(13, 8) is 20 & ~7 = 16, and 16 stays
// 16.
template <typename T>
FORCEINLINE constexpr T Align(T Val, uint64 Alignment)
{
	return (T)(((uint64)Val + Alignment - 1) & ~(Alignment - 1));
}
