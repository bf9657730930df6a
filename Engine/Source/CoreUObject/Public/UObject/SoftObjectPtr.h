/*
 * Refers to objects by path, so a reference can exist while its target is not in memory.
 * FSoftObjectPtr holds the path and a weak pointer, and the two templates wrap it without adding
 * state. They check the class on each fetch, one accepting instances of T and the other classes
 * derived from T. The path alone is the identity: comparison, hashing and null tests ignore the
 * weak pointer.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/WeakObjectPtr.h"

// A soft path with a cache of the object it last resolved to.
struct COREUOBJECT_API FSoftObjectPtr
{
	FSoftObjectPtr() = default;
	FSoftObjectPtr(const FSoftObjectPath& Path)
		: ObjectID(Path)
	{
	}
	// Fills the weak pointer as well as the path, while construction from a path leaves it empty.
	FSoftObjectPtr(const UObject* Object)
		: ObjectID(Object), WeakPtr(Object)
	{
	}

	UObject* Get() const;
	UObject* LoadSynchronous() const;
	const FSoftObjectPath& GetUniqueID() const { return ObjectID; }
	const FSoftObjectPath& ToSoftObjectPath() const { return ObjectID; }
	FString ToString() const { return ObjectID.ToString(); }
	bool IsNull() const { return ObjectID.IsNull(); }
	bool IsValid() const { return Get() != nullptr; }
	// Tells a path whose object is not available now from a null path, which is neither pending
	// nor valid.
	bool IsPending() const { return !IsNull() && !IsValid(); }
	void Reset()
	{
		ObjectID.Reset();
		// Cleared together with the path, or the pointer would still refer to the old object under
		// a null path.
		WeakPtr.Reset();
	}
	friend bool operator==(const FSoftObjectPtr& A, const FSoftObjectPtr& B) { return A.ObjectID == B.ObjectID; }
	friend bool operator!=(const FSoftObjectPtr& A, const FSoftObjectPtr& B) { return !(A == B); }
	// Uses the same path as operator==, so equal pointers hash alike and a change of the weak
	// pointer cannot disturb a map key.
	friend uint32 GetTypeHash(const FSoftObjectPtr& Ptr) { return GetTypeHash(Ptr.ObjectID); }

private:
	FSoftObjectPath ObjectID;
	// Mutable so that const members can update it.
	mutable FWeakObjectPtr WeakPtr;
};

template <typename T>
struct TSoftObjectPtr
{
	TSoftObjectPtr() = default;
	TSoftObjectPtr(std::nullptr_t) {}
	TSoftObjectPtr(const FSoftObjectPath& Path)
		: SoftObjectPtr(Path)
	{
	}
	TSoftObjectPtr(const T* Object)
		: SoftObjectPtr(static_cast<const UObject*>(Object))
	{
	}
	T* Get() const
	{
		UObject* Object = SoftObjectPtr.Get();
		// A path carries no type, so the class is checked before the static_cast, which does no
		// check itself.
		return Object && Object->IsA(T::StaticClass()) ? static_cast<T*>(Object) : nullptr;
	}
	T* LoadSynchronous() const
	{
		UObject* Object = SoftObjectPtr.LoadSynchronous();
		return Object && Object->IsA(T::StaticClass()) ? static_cast<T*>(Object) : nullptr;
	}
	T* operator->() const { return Get(); }
	bool IsNull() const { return SoftObjectPtr.IsNull(); }
	bool IsValid() const { return Get() != nullptr; }
	// Asks the untyped pointer: an object in memory that is not a T is not pending, although
	// IsValid() is false for it.
	bool IsPending() const { return SoftObjectPtr.IsPending(); }
	void Reset() { SoftObjectPtr.Reset(); }
	const FSoftObjectPath& ToSoftObjectPath() const { return SoftObjectPtr.ToSoftObjectPath(); }
	FString ToString() const { return SoftObjectPtr.ToString(); }
	FString GetLongPackageName() const { return ToSoftObjectPath().GetLongPackageName(); }
	FString GetAssetName() const { return ToSoftObjectPath().GetAssetName(); }
	friend bool operator==(const TSoftObjectPtr& A, const TSoftObjectPtr& B) { return A.SoftObjectPtr == B.SoftObjectPtr; }
	friend bool operator!=(const TSoftObjectPtr& A, const TSoftObjectPtr& B) { return !(A == B); }
	friend uint32 GetTypeHash(const TSoftObjectPtr& Ptr) { return GetTypeHash(Ptr.SoftObjectPtr); }

private:
	FSoftObjectPtr SoftObjectPtr;
};

template <typename T>
struct TSoftClassPtr
{
	TSoftClassPtr() = default;
	TSoftClassPtr(std::nullptr_t) {}
	TSoftClassPtr(const FSoftObjectPath& Path)
		: SoftObjectPtr(Path)
	{
	}
	TSoftClassPtr(const UClass* Class)
		: SoftObjectPtr(static_cast<const UObject*>(Class))
	{
	}
	// Null unless the path names a class derived from T.
	UClass* Get() const { return Checked(SoftObjectPtr.Get()); }
	UClass* LoadSynchronous() const { return Checked(SoftObjectPtr.LoadSynchronous()); }
	bool IsNull() const { return SoftObjectPtr.IsNull(); }
	bool IsValid() const { return Get() != nullptr; }
	bool IsPending() const { return SoftObjectPtr.IsPending(); }
	void Reset() { SoftObjectPtr.Reset(); }
	const FSoftObjectPath& ToSoftObjectPath() const { return SoftObjectPtr.ToSoftObjectPath(); }
	FString ToString() const { return SoftObjectPtr.ToString(); }
	friend bool operator==(const TSoftClassPtr& A, const TSoftClassPtr& B) { return A.SoftObjectPtr == B.SoftObjectPtr; }
	friend bool operator!=(const TSoftClassPtr& A, const TSoftClassPtr& B) { return !(A == B); }
	friend uint32 GetTypeHash(const TSoftClassPtr& Ptr) { return GetTypeHash(Ptr.SoftObjectPtr); }

private:
	static UClass* Checked(UObject* Object)
	{
		UClass* Class = Object && Object->IsA(UClass::StaticClass()) ? static_cast<UClass*>(Object) : nullptr;
		// The first test rejects objects that are not classes, such as an ordinary instance; this
		// one rejects classes outside T's hierarchy. T's own class passes.
		return Class && Class->IsChildOf(T::StaticClass()) ? Class : nullptr;
	}
	FSoftObjectPtr SoftObjectPtr;
};
