#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPtr.h"

// A lazy pointer names its object by a persistent id and never loads it. The id chosen here is
// the object's path name at the time the pointer was set (the text form is that path, null is
// "None", as for object references), so the pointer:
// - resolves to the object while it lives (in memory only, a weak cache in front);
// - goes null once the object is collected, and never dangles;
// - survives text export and import and package save and load: the object loaded at the saved
//   path is the one it resolves to.
// A renamed object is no longer found through pointers set before the rename.
struct COREUOBJECT_API FLazyObjectPtr
{
	FLazyObjectPtr() = default;
	FLazyObjectPtr(const UObject* Object)
		: Target(Object)
	{
	}
	explicit FLazyObjectPtr(const FSoftObjectPath& Path)
		: Target(Path)
	{
	}
	FLazyObjectPtr& operator=(const UObject* Object)
	{
		Target = FSoftObjectPtr(Object);
		return *this;
	}

	// The object, if it is in memory; nothing is loaded.
	UObject* Get() const { return Target.Get(); }
	const FSoftObjectPath& GetUniqueID() const { return Target.GetUniqueID(); }
	bool IsNull() const { return Target.IsNull(); }
	bool IsValid() const { return Target.IsValid(); }
	// Has an id but its object is not in memory.
	bool IsPending() const { return Target.IsPending(); }
	void Reset() { Target.Reset(); }

	friend bool operator==(const FLazyObjectPtr& A, const FLazyObjectPtr& B) { return A.Target == B.Target; }
	friend bool operator!=(const FLazyObjectPtr& A, const FLazyObjectPtr& B) { return !(A == B); }
	friend uint32 GetTypeHash(const FLazyObjectPtr& Ptr) { return GetTypeHash(Ptr.Target); }

private:
	FSoftObjectPtr Target;
};

template <typename T>
struct TLazyObjectPtr
{
	TLazyObjectPtr() = default;
	TLazyObjectPtr(std::nullptr_t) {}
	TLazyObjectPtr(const T* Object)
		: Ptr(static_cast<const UObject*>(Object))
	{
	}
	TLazyObjectPtr& operator=(const T* Object)
	{
		Ptr = static_cast<const UObject*>(Object);
		return *this;
	}

	// Null unless the object is in memory and a T.
	T* Get() const
	{
		UObject* Object = Ptr.Get();
		return Object && Object->IsA(T::StaticClass()) ? static_cast<T*>(Object) : nullptr;
	}
	T* operator->() const { return Get(); }
	explicit operator bool() const { return Get() != nullptr; }
	bool IsNull() const { return Ptr.IsNull(); }
	bool IsValid() const { return Get() != nullptr; }
	bool IsPending() const { return Ptr.IsPending(); }
	void Reset() { Ptr.Reset(); }
	const FSoftObjectPath& GetUniqueID() const { return Ptr.GetUniqueID(); }

	friend bool operator==(const TLazyObjectPtr& A, const TLazyObjectPtr& B) { return A.Ptr == B.Ptr; }
	friend bool operator!=(const TLazyObjectPtr& A, const TLazyObjectPtr& B) { return !(A == B); }
	friend uint32 GetTypeHash(const TLazyObjectPtr& Value) { return GetTypeHash(Value.Ptr); }

private:
	FLazyObjectPtr Ptr;
};

static_assert(sizeof(TLazyObjectPtr<UObject>) == sizeof(FLazyObjectPtr), "A TLazyObjectPtr must have the layout of FLazyObjectPtr");
