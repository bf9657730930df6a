/*
 * Owns a heap object or array through one raw pointer and passes it to a deleter when the owner is
 * destroyed, reset or assigned over. Moving hands the pointer across and leaves the source null,
 * so two owners never delete the same object. The deleter is a private base class, which lets an
 * empty one take no space. MakeUnique pairs the allocation with the matching form: new with
 * delete, new[] with delete[].
 */
#pragma once

#include "CoreTypes.h"
#include "Misc/AssertionMacros.h"
#include "Templates/TypeHash.h"
#include "Templates/UnrealTemplate.h"

#include <type_traits>

template <typename T>
struct TDefaultDelete
{
	TDefaultDelete() = default;
	// Lets an owner of a derived type convert to an owner of its base. The delete then goes
	// through T*, so T needs a virtual destructor when U is a different class.
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TDefaultDelete(const TDefaultDelete<U>&)
	{
	}
	void operator()(T* Ptr) const
	{
		// Checked when this operator is instantiated, so an owner of a forward-declared type can
		// be declared as long as the code that destroys it sees the full type.
		static_assert(sizeof(T) > 0, "TUniquePtr cannot delete an incomplete type");
		delete Ptr;
	}
};

template <typename T>
struct TDefaultDelete<T[]>
{
	void operator()(T* Ptr) const
	{
		static_assert(sizeof(T) > 0, "TUniquePtr cannot delete an incomplete type");
		delete[] Ptr;
	}
};

// Sole ownership of an object; move-only.
template <typename T, typename Deleter = TDefaultDelete<T>>
class TUniquePtr : private Deleter
{
	// The converting move constructor reads and clears the private Ptr of another instantiation.
	template <typename OtherT, typename OtherDeleter>
	friend class TUniquePtr;

public:
	typedef T ElementType;

	constexpr TUniquePtr()
		: Ptr(nullptr)
	{
	}
	constexpr TUniquePtr(std::nullptr_t)
		: Ptr(nullptr)
	{
	}
	explicit TUniquePtr(T* InPtr)
		: Ptr(InPtr)
	{
	}
	TUniquePtr(T* InPtr, const Deleter& InDeleter)
		: Deleter(InDeleter), Ptr(InPtr)
	{
	}
	TUniquePtr(TUniquePtr&& Other)
		: Deleter(MoveTemp(Other.GetDeleter())), Ptr(Other.Ptr)
	{
		Other.Ptr = nullptr;
	}
	// Takes part in overload resolution only when OtherT* converts to T*, so unrelated types are
	// rejected at the call.
	template <typename OtherT, typename OtherDeleter, typename = std::enable_if_t<std::is_convertible_v<OtherT*, T*>>>
	TUniquePtr(TUniquePtr<OtherT, OtherDeleter>&& Other)
		: Deleter(MoveTemp(Other.GetDeleter())), Ptr(Other.Ptr)
	{
		Other.Ptr = nullptr;
	}
	TUniquePtr(const TUniquePtr&) = delete;
	TUniquePtr& operator=(const TUniquePtr&) = delete;

	TUniquePtr& operator=(TUniquePtr&& Other)
	{
		if (this != &Other)
		{
			// Reset comes before the deleter is replaced, so the old object is destroyed by the
			// deleter it was held with.
			Reset(Other.Release());
			GetDeleter() = MoveTemp(Other.GetDeleter());
		}
		return *this;
	}
	template <typename OtherT, typename OtherDeleter, typename = std::enable_if_t<std::is_convertible_v<OtherT*, T*>>>
	TUniquePtr& operator=(TUniquePtr<OtherT, OtherDeleter>&& Other)
	{
		Reset(Other.Release());
		GetDeleter() = MoveTemp(Other.GetDeleter());
		return *this;
	}
	TUniquePtr& operator=(std::nullptr_t)
	{
		Reset();
		return *this;
	}

	~TUniquePtr()
	{
		// The deleter is not called for null, so a custom one need not handle it.
		if (Ptr)
		{
			GetDeleter()(Ptr);
		}
	}

	FORCEINLINE bool IsValid() const { return Ptr != nullptr; }
	FORCEINLINE explicit operator bool() const { return Ptr != nullptr; }
	FORCEINLINE bool operator!() const { return Ptr == nullptr; }
	FORCEINLINE T* Get() const { return Ptr; }
	// Requires a non-null pointer; use Get() where null is allowed.
	FORCEINLINE T* operator->() const
	{
		checkSlow(Ptr != nullptr);
		return Ptr;
	}
	FORCEINLINE T& operator*() const
	{
		checkSlow(Ptr != nullptr);
		return *Ptr;
	}

	// The caller becomes responsible for destroying the object; the deleter stays behind in this
	// owner.
	[[nodiscard]] T* Release()
	{
		T* Result = Ptr;
		Ptr = nullptr;
		return Result;
	}
	void Reset(T* InPtr = nullptr)
	{
		// Resetting to the pointer already held does nothing; deleting it would leave Ptr
		// dangling.
		if (Ptr != InPtr)
		{
			T* Old = Ptr;
			// Ptr is updated before the old object is deleted, so a destructor that reaches back
			// to this owner sees the new value.
			Ptr = InPtr;
			if (Old)
			{
				GetDeleter()(Old);
			}
		}
	}

	Deleter& GetDeleter() { return static_cast<Deleter&>(*this); }
	const Deleter& GetDeleter() const { return static_cast<const Deleter&>(*this); }

	template <typename U, typename D>
	bool operator==(const TUniquePtr<U, D>& Rhs) const { return Ptr == Rhs.Get(); }
	bool operator==(std::nullptr_t) const { return Ptr == nullptr; }

	// Hashes the address just as GetTypeHash does for a raw T*, so an owner and its raw pointer
	// give the same hash.
	friend uint32 GetTypeHash(const TUniquePtr& Unique) { return PointerHash(Unique.Ptr); }

private:
	T* Ptr;
};

// The array form offers indexing in place of * and ->. It has no converting moves, since an array
// of derived objects cannot be indexed or deleted through a base pointer.
template <typename T, typename Deleter>
class TUniquePtr<T[], Deleter> : private Deleter
{
public:
	typedef T ElementType;

	constexpr TUniquePtr()
		: Ptr(nullptr)
	{
	}
	constexpr TUniquePtr(std::nullptr_t)
		: Ptr(nullptr)
	{
	}
	explicit TUniquePtr(T* InPtr)
		: Ptr(InPtr)
	{
	}
	TUniquePtr(TUniquePtr&& Other)
		: Deleter(MoveTemp(Other.GetDeleter())), Ptr(Other.Ptr)
	{
		Other.Ptr = nullptr;
	}
	TUniquePtr(const TUniquePtr&) = delete;
	TUniquePtr& operator=(const TUniquePtr&) = delete;
	TUniquePtr& operator=(TUniquePtr&& Other)
	{
		if (this != &Other)
		{
			Reset(Other.Release());
		}
		return *this;
	}
	TUniquePtr& operator=(std::nullptr_t)
	{
		Reset();
		return *this;
	}
	~TUniquePtr()
	{
		if (Ptr)
		{
			GetDeleter()(Ptr);
		}
	}

	FORCEINLINE bool IsValid() const { return Ptr != nullptr; }
	FORCEINLINE explicit operator bool() const { return Ptr != nullptr; }
	FORCEINLINE bool operator!() const { return Ptr == nullptr; }
	FORCEINLINE T* Get() const { return Ptr; }
	// The length is not stored, so the caller must keep Index within the allocated size.
	FORCEINLINE T& operator[](SIZE_T Index) const { return Ptr[Index]; }

	[[nodiscard]] T* Release()
	{
		T* Result = Ptr;
		Ptr = nullptr;
		return Result;
	}
	void Reset(T* InPtr = nullptr)
	{
		if (Ptr != InPtr)
		{
			T* Old = Ptr;
			Ptr = InPtr;
			if (Old)
			{
				GetDeleter()(Old);
			}
		}
	}

	Deleter& GetDeleter() { return static_cast<Deleter&>(*this); }
	bool operator==(std::nullptr_t) const { return Ptr == nullptr; }

private:
	T* Ptr;
};

// Parentheses rather than braces pick the constructor, and with no arguments they
// value-initialise: MakeUnique<int32>() holds 0.
template <typename T, typename... ArgTypes>
FORCEINLINE std::enable_if_t<!std::is_array_v<T>, TUniquePtr<T>> MakeUnique(ArgTypes&&... Args)
{
	return TUniquePtr<T>(new T(Forward<ArgTypes>(Args)...));
}

// An array of Size value-initialised elements.
template <typename T>
FORCEINLINE std::enable_if_t<std::is_unbounded_array_v<T>, TUniquePtr<T>> MakeUnique(SIZE_T Size)
{
	// Strips the [] from T. A fixed extent such as int32[4] matches neither overload.
	typedef std::remove_extent_t<T> ElementType;
	return TUniquePtr<T>(new ElementType[Size]());
}
