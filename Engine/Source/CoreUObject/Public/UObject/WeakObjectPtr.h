/*
 * Implements a weak object handle as two integers, a slot index and a serial number, and stores no
 * pointer. The untyped struct does the resolving, comparing and hashing. The typed template
 * inherits it privately, adds no data, and casts at its edges, so only pointers convertible to T
 * get in. Reads go through Get, so the answer can change between two calls if a collection runs in
 * between.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

// A reference that does not keep its object alive: it names the object's slot and the slot's
// serial number, so once the object is collected (or marked as garbage) it resolves to null and
// never dangles.
struct COREUOBJECT_API FWeakObjectPtr
{
	FWeakObjectPtr() = default;
	FWeakObjectPtr(const UObject* Object) { *this = Object; }
	FWeakObjectPtr& operator=(const UObject* Object);

	void Reset()
	{
		ObjectIndex = INDEX_NONE;
		ObjectSerialNumber = 0;
	}
	// Null when the object is gone; garbage objects resolve only when asked to.
	UObject* Get(bool bEvenIfPendingKill = false) const;
	bool IsValid(bool bEvenIfPendingKill = false) const { return Get(bEvenIfPendingKill) != nullptr; }
	// Set once and no longer resolvable.
	bool IsStale(bool bIncludingIfPendingKill = true) const;
	// Looks at the index alone: true when never set or after Reset, false when the object was set
	// and has since died.
	bool IsExplicitlyNull() const { return ObjectIndex == INDEX_NONE; }

	friend bool operator==(const FWeakObjectPtr& A, const FWeakObjectPtr& B)
	{
		// Compares identity, not liveness: two pointers to the same dead object stay equal, and
		// neither equals a null pointer.
		return A.ObjectIndex == B.ObjectIndex && A.ObjectSerialNumber == B.ObjectSerialNumber;
	}
	friend bool operator!=(const FWeakObjectPtr& A, const FWeakObjectPtr& B) { return !(A == B); }
	// Built from the two fields equality uses and not from the object, so a key keeps its hash
	// after its object dies. Index 5 with serial 3 gives 6.
	friend uint32 GetTypeHash(const FWeakObjectPtr& Ptr) { return static_cast<uint32>(Ptr.ObjectIndex) ^ static_cast<uint32>(Ptr.ObjectSerialNumber); }

	int32 ObjectIndex = INDEX_NONE;
	int32 ObjectSerialNumber = 0;
};

template <typename T>
struct TWeakObjectPtr : private FWeakObjectPtr
{
	TWeakObjectPtr() = default;
	TWeakObjectPtr(std::nullptr_t) {}
	// The inner cast checks the conversion to T before the type is dropped to UObject.
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr(U* Object)
		: FWeakObjectPtr(static_cast<const UObject*>(static_cast<const T*>(Object)))
	{
	}
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr(const TWeakObjectPtr<U>& Other)
		: FWeakObjectPtr(Other.AsBase())
	{
	}
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr& operator=(U* Object)
	{
		FWeakObjectPtr::operator=(static_cast<const UObject*>(static_cast<const T*>(Object)));
		return *this;
	}

	T* Get(bool bEvenIfPendingKill = false) const { return static_cast<T*>(FWeakObjectPtr::Get(bEvenIfPendingKill)); }
	T* operator->() const { return Get(); }
	T& operator*() const { return *Get(); }
	explicit operator bool() const { return Get() != nullptr; }
	using FWeakObjectPtr::IsExplicitlyNull;
	using FWeakObjectPtr::IsStale;
	using FWeakObjectPtr::IsValid;
	using FWeakObjectPtr::Reset;

	const FWeakObjectPtr& AsBase() const { return *this; }
	friend bool operator==(const TWeakObjectPtr& A, const TWeakObjectPtr& B) { return A.AsBase() == B.AsBase(); }
	friend bool operator!=(const TWeakObjectPtr& A, const TWeakObjectPtr& B) { return !(A == B); }
	friend uint32 GetTypeHash(const TWeakObjectPtr& Ptr) { return GetTypeHash(Ptr.AsBase()); }
};

static_assert(sizeof(TWeakObjectPtr<UObject>) == sizeof(FWeakObjectPtr), "A TWeakObjectPtr must have the layout of FWeakObjectPtr");

template <typename T>
TWeakObjectPtr<T> MakeWeakObjectPtr(T* Object)
{
	return TWeakObjectPtr<T>(Object);
}
