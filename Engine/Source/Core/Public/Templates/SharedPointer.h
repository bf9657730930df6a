#pragma once

#include "CoreTypes.h"
#include "Misc/AssertionMacros.h"
#include "Templates/TypeHash.h"
#include "Templates/UnrealTemplate.h"

#include <memory>
#include <type_traits>

// The engine's shared pointers, built on std::shared_ptr. Reference counts are atomic in both
// modes. TSharedRef is never null; TWeakPtr does not keep its object alive.

enum class ESPMode : uint8
{
	NotThreadSafe = 0,
	ThreadSafe = 1,
	Fast = 1
};

template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedRef;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedPtr;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TWeakPtr;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedFromThis;

namespace UE::Core::Private
{
	[[noreturn]] CORE_API void OnNullSharedRef();

	struct FSharedAccess
	{
		template <typename T, ESPMode Mode>
		static const std::shared_ptr<T>& Get(const TSharedRef<T, Mode>& Ref) { return Ref.Ptr; }
		template <typename T, ESPMode Mode>
		static const std::shared_ptr<T>& Get(const TSharedPtr<T, Mode>& Ptr) { return Ptr.Ptr; }
		template <typename T, ESPMode Mode>
		static TSharedRef<T, Mode> MakeRef(std::shared_ptr<T>&& Ptr) { return TSharedRef<T, Mode>(MoveTemp(Ptr)); }
		template <typename T, ESPMode Mode>
		static TSharedPtr<T, Mode> MakePtr(std::shared_ptr<T>&& Ptr) { return TSharedPtr<T, Mode>(MoveTemp(Ptr)); }
	};
}

// What MakeShareable returns: a raw pointer on its way into a shared pointer.
template <typename ObjectType>
struct TRawPtrProxy
{
	ObjectType* Object;
};

template <typename ObjectType, typename DeleterType>
struct TRawPtrProxyWithDeleter
{
	ObjectType* Object;
	DeleterType Deleter;
};

template <typename ObjectType>
FORCEINLINE TRawPtrProxy<ObjectType> MakeShareable(ObjectType* InObject)
{
	return TRawPtrProxy<ObjectType>{InObject};
}

template <typename ObjectType, typename DeleterType>
FORCEINLINE TRawPtrProxyWithDeleter<ObjectType, std::decay_t<DeleterType>> MakeShareable(ObjectType* InObject, DeleterType&& InDeleter)
{
	return TRawPtrProxyWithDeleter<ObjectType, std::decay_t<DeleterType>>{InObject, Forward<DeleterType>(InDeleter)};
}

template <typename ObjectType, ESPMode Mode>
class TSharedRef
{
	template <typename, ESPMode>
	friend class TSharedRef;
	template <typename, ESPMode>
	friend class TSharedPtr;
	template <typename, ESPMode>
	friend class TWeakPtr;
	friend struct UE::Core::Private::FSharedAccess;

public:
	typedef ObjectType ElementType;

	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	explicit TSharedRef(OtherType* InObject)
		: Ptr(CheckNotNull(InObject))
	{
	}
	template <typename OtherType, typename DeleterType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef(OtherType* InObject, DeleterType&& InDeleter)
		: Ptr(CheckNotNull(InObject), Forward<DeleterType>(InDeleter))
	{
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef(const TRawPtrProxy<OtherType>& Proxy)
		: Ptr(CheckNotNull(Proxy.Object))
	{
	}
	template <typename OtherType, typename DeleterType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef(const TRawPtrProxyWithDeleter<OtherType, DeleterType>& Proxy)
		: Ptr(CheckNotNull(Proxy.Object), Proxy.Deleter)
	{
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef(const TSharedRef<OtherType, Mode>& Other)
		: Ptr(Other.Ptr)
	{
	}
	// Aliasing: shares ownership with OtherSharedRef but points at InObject.
	template <typename OtherType>
	TSharedRef(const TSharedRef<OtherType, Mode>& OtherSharedRef, ObjectType* InObject)
		: Ptr(OtherSharedRef.Ptr, CheckNotNull(InObject))
	{
	}
	TSharedRef(const TSharedRef&) = default;
	TSharedRef(TSharedRef&& Other)
		: Ptr(Other.Ptr)
	{
		// A moved-from reference stays valid: TSharedRef is never null.
	}
	TSharedRef& operator=(const TSharedRef&) = default;
	TSharedRef& operator=(TSharedRef&& Other)
	{
		Ptr = Other.Ptr;
		return *this;
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef& operator=(const TRawPtrProxy<OtherType>& Proxy)
	{
		Ptr = std::shared_ptr<ObjectType>(CheckNotNull(Proxy.Object));
		return *this;
	}

	FORCEINLINE ObjectType& Get() const { return *Ptr; }
	FORCEINLINE ObjectType* operator->() const { return Ptr.get(); }
	FORCEINLINE ObjectType& operator*() const { return *Ptr; }
	FORCEINLINE constexpr bool IsValid() const { return true; }
	FORCEINLINE int32 GetSharedReferenceCount() const { return static_cast<int32>(Ptr.use_count()); }
	FORCEINLINE bool IsUnique() const { return Ptr.use_count() == 1; }

	TSharedPtr<ObjectType, Mode> ToSharedPtr() const { return TSharedPtr<ObjectType, Mode>(*this); }
	TWeakPtr<ObjectType, Mode> ToWeakPtr() const { return TWeakPtr<ObjectType, Mode>(*this); }

	template <typename OtherType>
	bool operator==(const TSharedRef<OtherType, Mode>& Other) const { return Ptr.get() == Other.Ptr.get(); }
	template <typename OtherType>
	bool operator!=(const TSharedRef<OtherType, Mode>& Other) const { return Ptr.get() != Other.Ptr.get(); }
	template <typename OtherType>
	bool operator<(const TSharedRef<OtherType, Mode>& Other) const { return Ptr.get() < Other.Ptr.get(); }

	friend uint32 GetTypeHash(const TSharedRef& Ref) { return PointerHash(Ref.Ptr.get()); }

private:
	explicit TSharedRef(std::shared_ptr<ObjectType>&& InPtr)
		: Ptr(MoveTemp(InPtr))
	{
		if (UNLIKELY(!Ptr))
		{
			UE::Core::Private::OnNullSharedRef();
		}
	}

	template <typename OtherType>
	static OtherType* CheckNotNull(OtherType* InObject)
	{
		if (UNLIKELY(InObject == nullptr))
		{
			UE::Core::Private::OnNullSharedRef();
		}
		return InObject;
	}

	std::shared_ptr<ObjectType> Ptr;
};

template <typename ObjectType, ESPMode Mode>
class TSharedPtr
{
	template <typename, ESPMode>
	friend class TSharedPtr;
	template <typename, ESPMode>
	friend class TSharedRef;
	template <typename, ESPMode>
	friend class TWeakPtr;
	friend struct UE::Core::Private::FSharedAccess;

public:
	typedef ObjectType ElementType;

	TSharedPtr() = default;
	TSharedPtr(std::nullptr_t)
	{
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	explicit TSharedPtr(OtherType* InObject)
		: Ptr(InObject)
	{
	}
	template <typename OtherType, typename DeleterType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(OtherType* InObject, DeleterType&& InDeleter)
		: Ptr(InObject, Forward<DeleterType>(InDeleter))
	{
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const TRawPtrProxy<OtherType>& Proxy)
		: Ptr(Proxy.Object)
	{
	}
	template <typename OtherType, typename DeleterType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const TRawPtrProxyWithDeleter<OtherType, DeleterType>& Proxy)
		: Ptr(Proxy.Object, Proxy.Deleter)
	{
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const TSharedPtr<OtherType, Mode>& Other)
		: Ptr(Other.Ptr)
	{
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(TSharedPtr<OtherType, Mode>&& Other)
		: Ptr(MoveTemp(Other.Ptr))
	{
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const TSharedRef<OtherType, Mode>& Other)
		: Ptr(Other.Ptr)
	{
	}
	// Aliasing: shares ownership with OwningPtr but points at InObject.
	template <typename OtherType>
	TSharedPtr(const TSharedPtr<OtherType, Mode>& OwningPtr, ObjectType* InObject)
		: Ptr(OwningPtr.Ptr, InObject)
	{
	}
	template <typename OtherType>
	TSharedPtr(const TSharedRef<OtherType, Mode>& OwningRef, ObjectType* InObject)
		: Ptr(OwningRef.Ptr, InObject)
	{
	}
	TSharedPtr(const TSharedPtr&) = default;
	TSharedPtr(TSharedPtr&&) = default;
	TSharedPtr& operator=(const TSharedPtr&) = default;
	TSharedPtr& operator=(TSharedPtr&&) = default;
	TSharedPtr& operator=(std::nullptr_t)
	{
		Ptr.reset();
		return *this;
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr& operator=(const TRawPtrProxy<OtherType>& Proxy)
	{
		Ptr = std::shared_ptr<ObjectType>(Proxy.Object);
		return *this;
	}

	// The pointer as a TSharedRef; it must be valid.
	TSharedRef<ObjectType, Mode> ToSharedRef() const&
	{
		checkf(IsValid(), TEXT("ToSharedRef called on a null TSharedPtr"));
		return UE::Core::Private::FSharedAccess::MakeRef<ObjectType, Mode>(std::shared_ptr<ObjectType>(Ptr));
	}
	TSharedRef<ObjectType, Mode> ToSharedRef() &&
	{
		checkf(IsValid(), TEXT("ToSharedRef called on a null TSharedPtr"));
		return UE::Core::Private::FSharedAccess::MakeRef<ObjectType, Mode>(MoveTemp(Ptr));
	}
	TWeakPtr<ObjectType, Mode> ToWeakPtr() const { return TWeakPtr<ObjectType, Mode>(*this); }

	FORCEINLINE ObjectType* Get() const { return Ptr.get(); }
	FORCEINLINE bool IsValid() const { return Ptr != nullptr; }
	FORCEINLINE explicit operator bool() const { return Ptr != nullptr; }
	FORCEINLINE ObjectType* operator->() const
	{
		checkf(Ptr != nullptr, TEXT("Dereferencing a null TSharedPtr"));
		return Ptr.get();
	}
	FORCEINLINE ObjectType& operator*() const
	{
		checkf(Ptr != nullptr, TEXT("Dereferencing a null TSharedPtr"));
		return *Ptr;
	}
	FORCEINLINE void Reset() { Ptr.reset(); }
	FORCEINLINE int32 GetSharedReferenceCount() const { return static_cast<int32>(Ptr.use_count()); }
	FORCEINLINE bool IsUnique() const { return Ptr.use_count() == 1; }

	template <typename OtherType>
	bool operator==(const TSharedPtr<OtherType, Mode>& Other) const { return Ptr.get() == Other.Ptr.get(); }
	template <typename OtherType>
	bool operator!=(const TSharedPtr<OtherType, Mode>& Other) const { return Ptr.get() != Other.Ptr.get(); }
	template <typename OtherType>
	bool operator==(const TSharedRef<OtherType, Mode>& Other) const { return Ptr.get() == Other.Ptr.get(); }
	template <typename OtherType>
	bool operator!=(const TSharedRef<OtherType, Mode>& Other) const { return Ptr.get() != Other.Ptr.get(); }
	bool operator==(std::nullptr_t) const { return Ptr == nullptr; }
	bool operator!=(std::nullptr_t) const { return Ptr != nullptr; }
	template <typename OtherType>
	bool operator<(const TSharedPtr<OtherType, Mode>& Other) const { return Ptr.get() < Other.Ptr.get(); }

	friend uint32 GetTypeHash(const TSharedPtr& SharedPtr) { return PointerHash(SharedPtr.Ptr.get()); }

private:
	explicit TSharedPtr(std::shared_ptr<ObjectType>&& InPtr)
		: Ptr(MoveTemp(InPtr))
	{
	}

	std::shared_ptr<ObjectType> Ptr;
};

template <typename ObjectType, ESPMode Mode>
class TWeakPtr
{
	template <typename, ESPMode>
	friend class TWeakPtr;

public:
	typedef ObjectType ElementType;

	TWeakPtr() = default;
	TWeakPtr(std::nullptr_t)
	{
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TSharedRef<OtherType, Mode>& SharedRef)
		: Weak(SharedRef.Ptr), Object(SharedRef.Ptr.get())
	{
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TSharedPtr<OtherType, Mode>& SharedPtr)
		: Weak(SharedPtr.Ptr), Object(SharedPtr.Ptr.get())
	{
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TWeakPtr<OtherType, Mode>& Other)
		: Weak(Other.Weak), Object(Other.Object)
	{
	}
	TWeakPtr(const TWeakPtr&) = default;
	TWeakPtr(TWeakPtr&& Other)
		: Weak(MoveTemp(Other.Weak)), Object(Other.Object)
	{
		Other.Object = nullptr;
	}
	TWeakPtr& operator=(const TWeakPtr&) = default;
	TWeakPtr& operator=(TWeakPtr&& Other)
	{
		if (this != &Other)
		{
			Weak = MoveTemp(Other.Weak);
			Object = Other.Object;
			Other.Object = nullptr;
		}
		return *this;
	}
	TWeakPtr& operator=(std::nullptr_t)
	{
		Reset();
		return *this;
	}

	// A shared pointer to the object, null once the object is gone.
	TSharedPtr<ObjectType, Mode> Pin() const
	{
		return UE::Core::Private::FSharedAccess::MakePtr<ObjectType, Mode>(Weak.lock());
	}
	FORCEINLINE bool IsValid() const { return Object != nullptr && !Weak.expired(); }
	FORCEINLINE void Reset()
	{
		Weak.reset();
		Object = nullptr;
	}
	// Compares with the object pointer even after the object died.
	FORCEINLINE bool HasSameObject(const void* InOtherPtr) const { return Object == InOtherPtr; }

	template <typename OtherType>
	bool operator==(const TWeakPtr<OtherType, Mode>& Other) const { return Object == Other.Object; }
	template <typename OtherType>
	bool operator!=(const TWeakPtr<OtherType, Mode>& Other) const { return Object != Other.Object; }
	bool operator==(std::nullptr_t) const { return !IsValid(); }
	bool operator!=(std::nullptr_t) const { return IsValid(); }

	friend uint32 GetTypeHash(const TWeakPtr& WeakPtr) { return PointerHash(WeakPtr.Object); }

private:
	std::weak_ptr<ObjectType> Weak;
	ObjectType* Object = nullptr;
};

// Lets an object owned by shared pointers hand out more of them (AsShared, SharedThis).
template <typename ObjectType, ESPMode Mode>
class TSharedFromThis : public std::enable_shared_from_this<ObjectType>
{
public:
	TSharedRef<ObjectType, Mode> AsShared()
	{
		return UE::Core::Private::FSharedAccess::MakeRef<ObjectType, Mode>(LockSelf());
	}
	TSharedRef<const ObjectType, Mode> AsShared() const
	{
		std::shared_ptr<const ObjectType> Self = this->weak_from_this().lock();
		checkf(Self != nullptr, TEXT("AsShared called on an object that no shared pointer owns (or during its construction or destruction)"));
		return UE::Core::Private::FSharedAccess::MakeRef<const ObjectType, Mode>(MoveTemp(Self));
	}
	TWeakPtr<ObjectType, Mode> AsWeak()
	{
		return TWeakPtr<ObjectType, Mode>(UE::Core::Private::FSharedAccess::MakePtr<ObjectType, Mode>(this->weak_from_this().lock()));
	}
	bool DoesSharedInstanceExist() const { return !this->weak_from_this().expired(); }

protected:
	TSharedFromThis() = default;
	TSharedFromThis(const TSharedFromThis&) = default;
	TSharedFromThis& operator=(const TSharedFromThis&) { return *this; }
	~TSharedFromThis() = default;

	template <typename OtherType>
	static TSharedRef<OtherType, Mode> SharedThis(OtherType* ThisPtr)
	{
		return TSharedRef<OtherType, Mode>(ThisPtr->AsShared(), ThisPtr);
	}
	template <typename OtherType>
	static TSharedRef<const OtherType, Mode> SharedThis(const OtherType* ThisPtr)
	{
		return TSharedRef<const OtherType, Mode>(ThisPtr->AsShared(), ThisPtr);
	}

private:
	std::shared_ptr<ObjectType> LockSelf()
	{
		std::shared_ptr<ObjectType> Self = this->weak_from_this().lock();
		checkf(Self != nullptr, TEXT("AsShared called on an object that no shared pointer owns (or during its construction or destruction)"));
		return Self;
	}
};

template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe, typename... ArgTypes>
FORCEINLINE TSharedRef<ObjectType, Mode> MakeShared(ArgTypes&&... Args)
{
	return UE::Core::Private::FSharedAccess::MakeRef<ObjectType, Mode>(std::make_shared<ObjectType>(Forward<ArgTypes>(Args)...));
}

template <typename CastToType, typename CastFromType, ESPMode Mode>
FORCEINLINE TSharedRef<CastToType, Mode> StaticCastSharedRef(const TSharedRef<CastFromType, Mode>& InSharedRef)
{
	return UE::Core::Private::FSharedAccess::MakeRef<CastToType, Mode>(std::static_pointer_cast<CastToType>(UE::Core::Private::FSharedAccess::Get(InSharedRef)));
}

template <typename CastToType, typename CastFromType, ESPMode Mode>
FORCEINLINE TSharedPtr<CastToType, Mode> StaticCastSharedPtr(const TSharedPtr<CastFromType, Mode>& InSharedPtr)
{
	return UE::Core::Private::FSharedAccess::MakePtr<CastToType, Mode>(std::static_pointer_cast<CastToType>(UE::Core::Private::FSharedAccess::Get(InSharedPtr)));
}

template <typename CastToType, typename CastFromType, ESPMode Mode>
FORCEINLINE TSharedRef<CastToType, Mode> ConstCastSharedRef(const TSharedRef<CastFromType, Mode>& InSharedRef)
{
	return UE::Core::Private::FSharedAccess::MakeRef<CastToType, Mode>(std::const_pointer_cast<CastToType>(UE::Core::Private::FSharedAccess::Get(InSharedRef)));
}

template <typename CastToType, typename CastFromType, ESPMode Mode>
FORCEINLINE TSharedPtr<CastToType, Mode> ConstCastSharedPtr(const TSharedPtr<CastFromType, Mode>& InSharedPtr)
{
	return UE::Core::Private::FSharedAccess::MakePtr<CastToType, Mode>(std::const_pointer_cast<CastToType>(UE::Core::Private::FSharedAccess::Get(InSharedPtr)));
}

template <typename CastToType, typename CastFromType, ESPMode Mode>
FORCEINLINE TWeakPtr<CastToType, Mode> StaticCastWeakPtr(const TWeakPtr<CastFromType, Mode>& InWeakPtr)
{
	return TWeakPtr<CastToType, Mode>(StaticCastSharedPtr<CastToType>(InWeakPtr.Pin()));
}
