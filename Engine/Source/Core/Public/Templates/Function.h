/*
 * Stores or refers to any callable with a matching signature behind one fixed type. The owning
 * wrappers share TFunctionBase, which keeps the callable in an FStorage and a pointer to a table
 * of operations generated for its concrete type; that pointer is also the bound flag. Construction
 * fills the storage and then sets the table, and later calls, copies, moves and destruction go
 * through the table. TFunctionRef keeps just an address and an invoker, so it allocates nothing
 * and owns nothing.
 */
#pragma once

#include "CoreTypes.h"
#include "Misc/AssertionMacros.h"
#include "Templates/UnrealTemplate.h"

#include "Templates/Invoke.h"
#include <new>
#include <type_traits>

// TFunction (copyable), TUniqueFunction (move-only) and TFunctionRef (non-owning). Calling an
// unbound TFunction or TUniqueFunction is a failed check.

template <typename FuncType>
class TFunction;
template <typename FuncType>
class TUniqueFunction;
template <typename FuncType>
class TFunctionRef;

namespace UE::Core::Private::Function
{
	[[noreturn]] CORE_API void OnUnboundCall();

	// Small callables live inside the function object; larger ones on the heap.
	inline constexpr SIZE_T InlineSize = 32;
	inline constexpr SIZE_T InlineAlignment = 16;

	struct alignas(InlineAlignment) FStorage
	{
		unsigned char Bytes[InlineSize];
	};

	// A hand-made virtual table: one constant instance exists per callable type and signature, and
	// the wrapper reaches its type-erased callable through these pointers.
	template <typename R, typename... ArgTypes>
	struct TOps
	{
		R (*Invoke)(FStorage& Storage, ArgTypes&&... Args);
		void (*Destroy)(FStorage& Storage);
		void (*Move)(FStorage& Dest, FStorage& Src);
		// Null for callables that cannot be copied.
		void (*Copy)(FStorage& Dest, const FStorage& Src);
	};

	// Decides where a callable lives, and must give the same answer in each operation on it. A
	// lambda capturing four 8-byte pointers takes 32 bytes and stays inline; a fifth makes 40 and
	// sends it to the heap. A move that may throw also means the heap, where moving the wrapper
	// moves just a pointer.
	template <typename T>
	inline constexpr bool bStoredInline = sizeof(T) <= InlineSize && alignof(T) <= InlineAlignment && std::is_nothrow_move_constructible_v<T>;

	template <typename T>
	FORCEINLINE T& GetCallable(FStorage& Storage)
	{
		if constexpr (bStoredInline<T>)
		{
			return *std::launder(reinterpret_cast<T*>(Storage.Bytes));
		}
		else
		{
			// For a heap callable the bytes hold a T*, hence the second dereference.
			return **std::launder(reinterpret_cast<T**>(Storage.Bytes));
		}
	}

	template <typename T>
	FORCEINLINE const T& GetCallable(const FStorage& Storage)
	{
		return GetCallable<T>(const_cast<FStorage&>(Storage));
	}

	template <typename T, typename ArgType>
	void Construct(FStorage& Storage, ArgType&& Arg)
	{
		if constexpr (bStoredInline<T>)
		{
			new (Storage.Bytes) T(Forward<ArgType>(Arg));
		}
		else
		{
			new (Storage.Bytes) T*(new T(Forward<ArgType>(Arg)));
		}
	}

	template <typename T, bool bCopyable, typename R, typename... ArgTypes>
	struct TOpsFor
	{
		static R Invoke(FStorage& Storage, ArgTypes&&... Args)
		{
			if constexpr (std::is_void_v<R>)
			{
				::Invoke(GetCallable<T>(Storage), Forward<ArgTypes>(Args)...);
			}
			else
			{
				return ::Invoke(GetCallable<T>(Storage), Forward<ArgTypes>(Args)...);
			}
		}
		static void Destroy(FStorage& Storage)
		{
			if constexpr (bStoredInline<T>)
			{
				GetCallable<T>(Storage).~T();
			}
			else
			{
				delete &GetCallable<T>(Storage);
			}
		}
		// Leaves nothing to destroy in Src: an inline callable is moved and its source destroyed,
		// a heap one changes hands by pointer. The caller must clear the source's Ops afterwards,
		// or the callable would be destroyed twice.
		static void Move(FStorage& Dest, FStorage& Src)
		{
			if constexpr (bStoredInline<T>)
			{
				new (Dest.Bytes) T(MoveTemp(GetCallable<T>(Src)));
				GetCallable<T>(Src).~T();
			}
			else
			{
				new (Dest.Bytes) T*(&GetCallable<T>(Src));
			}
		}
		static void Copy(FStorage& Dest, const FStorage& Src)
		{
			Construct<T>(Dest, GetCallable<T>(Src));
		}

		static constexpr TOps<R, ArgTypes...> MakeOps()
		{
			// The branch is resolved at compile time so that Copy is not instantiated for a
			// move-only callable, where it would not compile.
			if constexpr (bCopyable)
			{
				return {&Invoke, &Destroy, &Move, &Copy};
			}
			else
			{
				return {&Invoke, &Destroy, &Move, nullptr};
			}
		}

		static constexpr TOps<R, ArgTypes...> Ops = MakeOps();
	};

	// Lets a null function or member pointer produce an unbound wrapper instead of one that would
	// crash when called.
	template <typename T>
	FORCEINLINE bool IsNullCallable(const T& Callable)
	{
		if constexpr (std::is_pointer_v<T> || std::is_member_pointer_v<T>)
		{
			return Callable == nullptr;
		}
		else
		{
			return false;
		}
	}

	// bUnique changes just the compile-time demand for copyability; the storage and the operation
	// table are the same in both kinds, which is what lets a TFunction hand its callable to a
	// TUniqueFunction.
	template <bool bUnique, typename R, typename... ArgTypes>
	class TFunctionBase
	{
		template <bool, typename, typename...>
		friend class TFunctionBase;

	public:
		TFunctionBase() = default;

		// The unused int keeps this greedy template from competing with the copy and move
		// constructors.
		template <typename FunctorType>
		explicit TFunctionBase(int, FunctorType&& Functor)
		{
			typedef std::decay_t<FunctorType> T;
			if (IsNullCallable(Functor))
			{
				return;
			}
			if constexpr (!bUnique)
			{
				static_assert(std::is_copy_constructible_v<T>, "TFunction needs a copyable callable; use TUniqueFunction for move-only ones");
			}
			Construct<T>(Storage, Forward<FunctorType>(Functor));
			Ops = &TOpsFor<T, std::is_copy_constructible_v<T>, R, ArgTypes...>::Ops;
		}

		TFunctionBase(const TFunctionBase& Other)
		{
			if (Other.Ops)
			{
				Other.Ops->Copy(Storage, Other.Storage);
				Ops = Other.Ops;
			}
		}
		TFunctionBase(TFunctionBase&& Other)
		{
			StealFrom(Other);
		}
		template <bool bOtherUnique>
		explicit TFunctionBase(TFunctionBase<bOtherUnique, R, ArgTypes...>&& Other)
		{
			StealFrom(Other);
		}
		~TFunctionBase()
		{
			Reset();
		}

		TFunctionBase& operator=(const TFunctionBase& Other)
		{
			if (this != &Other)
			{
				// The copy is made before the old callable is dropped, so a copy that throws
				// leaves this object as it was.
				TFunctionBase Temp(Other);
				Reset();
				StealFrom(Temp);
			}
			return *this;
		}
		TFunctionBase& operator=(TFunctionBase&& Other)
		{
			if (this != &Other)
			{
				Reset();
				StealFrom(Other);
			}
			return *this;
		}

		FORCEINLINE bool IsSet() const { return Ops != nullptr; }
		FORCEINLINE explicit operator bool() const { return Ops != nullptr; }
		FORCEINLINE void CheckCallable() const
		{
			if (UNLIKELY(Ops == nullptr))
			{
				OnUnboundCall();
			}
		}

		// Callable on a const wrapper even when the stored callable changes its own state, as a
		// mutable lambda does; constness is not passed on to it.
		R operator()(ArgTypes... Args) const
		{
			CheckCallable();
			return Ops->Invoke(const_cast<FStorage&>(Storage), Forward<ArgTypes>(Args)...);
		}

		void Reset()
		{
			if (Ops)
			{
				const TOps<R, ArgTypes...>* OldOps = Ops;
				// Cleared before the destructor runs, so a callable whose destruction reaches back
				// into this wrapper finds it unbound and cannot be destroyed a second time.
				Ops = nullptr;
				OldOps->Destroy(Storage);
			}
		}

	private:
		template <bool bOtherUnique>
		void StealFrom(TFunctionBase<bOtherUnique, R, ArgTypes...>& Other)
		{
			if (Other.Ops)
			{
				Other.Ops->Move(Storage, Other.Storage);
				Ops = Other.Ops;
				Other.Ops = nullptr;
			}
		}

		// Holds a live callable, or the pointer to one, exactly while Ops is set; otherwise its
		// bytes are meaningless.
		FStorage Storage;
		const TOps<R, ArgTypes...>* Ops = nullptr;
	};

	// Rejects the wrapper's own type, so that copies and moves do not wrap a wrapper in itself,
	// and requires that an lvalue of the callable accepts the arguments and gives something
	// convertible to R.
	template <typename T, typename FuncType, typename R, typename... ArgTypes>
	inline constexpr bool bIsCompatibleCallable =
		!std::is_same_v<std::decay_t<T>, FuncType> && std::is_invocable_r_v<R, std::decay_t<T>&, ArgTypes...>;
}

template <typename R, typename... ArgTypes>
class TFunction<R(ArgTypes...)> : public UE::Core::Private::Function::TFunctionBase<false, R, ArgTypes...>
{
	typedef UE::Core::Private::Function::TFunctionBase<false, R, ArgTypes...> Super;

public:
	TFunction() = default;
	TFunction(std::nullptr_t)
	{
	}
	template <typename FunctorType,
		typename = std::enable_if_t<UE::Core::Private::Function::bIsCompatibleCallable<FunctorType, TFunction, R, ArgTypes...>>>
	TFunction(FunctorType&& Functor)
		: Super(0, Forward<FunctorType>(Functor))
	{
	}
	TFunction(const TFunction&) = default;
	TFunction(TFunction&&) = default;
	TFunction& operator=(const TFunction&) = default;
	TFunction& operator=(TFunction&&) = default;
	TFunction& operator=(std::nullptr_t)
	{
		this->Reset();
		return *this;
	}
	template <typename FunctorType,
		typename = std::enable_if_t<UE::Core::Private::Function::bIsCompatibleCallable<FunctorType, TFunction, R, ArgTypes...>>>
	TFunction& operator=(FunctorType&& Functor)
	{
		*this = TFunction(Forward<FunctorType>(Functor));
		return *this;
	}
};

template <typename R, typename... ArgTypes>
class TUniqueFunction<R(ArgTypes...)> : public UE::Core::Private::Function::TFunctionBase<true, R, ArgTypes...>
{
	typedef UE::Core::Private::Function::TFunctionBase<true, R, ArgTypes...> Super;

public:
	TUniqueFunction() = default;
	TUniqueFunction(std::nullptr_t)
	{
	}
	// A TFunction of the same signature is excluded here and goes to the two constructors below,
	// which take over its callable directly. Wrapped as an ordinary functor, an unbound one would
	// count as bound.
	template <typename FunctorType,
		typename = std::enable_if_t<UE::Core::Private::Function::bIsCompatibleCallable<FunctorType, TUniqueFunction, R, ArgTypes...> &&
			!std::is_same_v<std::decay_t<FunctorType>, TFunction<R(ArgTypes...)>>>>
	TUniqueFunction(FunctorType&& Functor)
		: Super(0, Forward<FunctorType>(Functor))
	{
	}
	TUniqueFunction(TFunction<R(ArgTypes...)>&& Other)
		: Super(static_cast<UE::Core::Private::Function::TFunctionBase<false, R, ArgTypes...>&&>(Other))
	{
	}
	// Copies the TFunction first and then steals from the copy, so the source keeps its callable.
	TUniqueFunction(const TFunction<R(ArgTypes...)>& Other)
		: Super(static_cast<UE::Core::Private::Function::TFunctionBase<false, R, ArgTypes...>&&>(TFunction<R(ArgTypes...)>(Other)))
	{
	}
	TUniqueFunction(const TUniqueFunction&) = delete;
	TUniqueFunction& operator=(const TUniqueFunction&) = delete;
	TUniqueFunction(TUniqueFunction&&) = default;
	TUniqueFunction& operator=(TUniqueFunction&&) = default;
	TUniqueFunction& operator=(std::nullptr_t)
	{
		this->Reset();
		return *this;
	}
	template <typename FunctorType,
		typename = std::enable_if_t<UE::Core::Private::Function::bIsCompatibleCallable<FunctorType, TUniqueFunction, R, ArgTypes...>>>
	TUniqueFunction& operator=(FunctorType&& Functor)
	{
		*this = TUniqueFunction(Forward<FunctorType>(Functor));
		return *this;
	}
};

// Refers to a callable that outlives it; cheap to pass, never null.
template <typename R, typename... ArgTypes>
class TFunctionRef<R(ArgTypes...)>
{
public:
	// Stores the address of the argument, not the argument. A temporary lambda lasts until the end
	// of the full call expression, which suits a function parameter but not a reference kept for
	// later.
	template <typename FunctorType,
		typename = std::enable_if_t<UE::Core::Private::Function::bIsCompatibleCallable<FunctorType, TFunctionRef, R, ArgTypes...>>>
	TFunctionRef(FunctorType&& Functor)
		: Callable(const_cast<void*>(static_cast<const void*>(&Functor))),
		  Invoker(&InvokeImpl<std::remove_reference_t<FunctorType>>)
	{
		if constexpr (std::is_pointer_v<std::decay_t<FunctorType>>)
		{
			checkf(Functor != nullptr, TEXT("TFunctionRef cannot refer to a null function pointer"));
		}
		else if constexpr (std::is_base_of_v<UE::Core::Private::Function::TFunctionBase<false, R, ArgTypes...>, std::decay_t<FunctorType>> ||
			std::is_base_of_v<UE::Core::Private::Function::TFunctionBase<true, R, ArgTypes...>, std::decay_t<FunctorType>>)
		{
			// An unbound wrapper is caught here, when the reference is made, rather than at the
			// later call.
			Functor.CheckCallable();
		}
	}
	TFunctionRef(const TFunctionRef&) = default;
	TFunctionRef& operator=(const TFunctionRef&) = delete;

	FORCEINLINE R operator()(ArgTypes... Args) const
	{
		return Invoker(Callable, Forward<ArgTypes>(Args)...);
	}

private:
	// Casts the erased address back to the type the constructor saw, const included, so a const
	// functor is called as const.
	template <typename FunctorType>
	static R InvokeImpl(void* Obj, ArgTypes&&... Args)
	{
		if constexpr (std::is_void_v<R>)
		{
			::Invoke(*static_cast<FunctorType*>(Obj), Forward<ArgTypes>(Args)...);
		}
		else
		{
			return ::Invoke(*static_cast<FunctorType*>(Obj), Forward<ArgTypes>(Args)...);
		}
	}

	void* Callable;
	R (*Invoker)(void*, ArgTypes&&...);
};
