/*
 * Implements shared ownership of objects through a separate reference controller. Each pointer
 * pairs an object address with a controller, and the two may describe different addresses, which
 * is how conversions, casts and aliasing work: they copy the controller, add a count and change
 * just the address. Raw pointers enter through NewController, while MakeShared builds controller
 * and object together; both start with a count of one that the first pointer adopts. Weak pointers
 * get back to the object through Pin, and objects deriving from TSharedFromThis are told of their
 * first owner so that they can make further pointers to themselves.
 */
#pragma once

#include "CoreTypes.h"
#include "HAL/UnrealMemory.h"
#include "Misc/AssertionMacros.h"
#include "Templates/TypeHash.h"
#include "Templates/UnrealTemplate.h"

#include <new>
#include <type_traits>

// The engine's shared pointers. TSharedRef is never null; TWeakPtr does not keep its object alive.
// Reference counts are atomic in both modes. A reference controller holds the counts: the object
// dies when the last shared reference goes, the controller when the last weak one does (shared
// references together hold one weak reference). MakeShared puts the object inside its controller.

enum class ESPMode : uint8
{
	NotThreadSafe = 0,
	ThreadSafe = 1,
	// Equal in value to ThreadSafe, so pointers with either mode are the same type. NotThreadSafe
	// pointers are a distinct type, and the converting constructors do not cross from one mode to
	// another.
	Fast = 1
};

// The default mode is given in these forward declarations because a template's default argument
// may be given just once; the definitions below must not repeat it.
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

	// Keeps both counts in one 64-bit word, so that a single atomic load can tell whether the
	// caller holds the last reference of either kind. Derived controllers supply DestroyObject,
	// which ends the object's life but not the controller's.
	class FReferenceControllerBase
	{
	public:
		FReferenceControllerBase() = default;
		FReferenceControllerBase(const FReferenceControllerBase&) = delete;
		FReferenceControllerBase& operator=(const FReferenceControllerBase&) = delete;

		// Controllers (and the objects MakeShared puts inside them) come from the engine allocator.
		static void* operator new(std::size_t Size) { return FMemory::Malloc(Size); }
		// Chosen by the compiler when the controller is over-aligned, as it becomes when
		// MakeShared stores an over-aligned object inside it.
		static void* operator new(std::size_t Size, std::align_val_t Alignment) { return FMemory::Malloc(Size, static_cast<uint32>(Alignment)); }
		static void operator delete(void* Ptr) { FMemory::Free(Ptr); }
		static void operator delete(void* Ptr, std::align_val_t) { FMemory::Free(Ptr); }

		FORCEINLINE int32 GetSharedReferenceCount() const { return SharedPart(__atomic_load_n(&Counts, __ATOMIC_RELAXED)); }
		// Relaxed order is enough for adding, because the caller already holds a reference that
		// keeps the controller alive; the ordering that destruction needs is in the releases.
		FORCEINLINE void AddSharedReference() { __atomic_add_fetch(&Counts, OneShared, __ATOMIC_RELAXED); }
		FORCEINLINE void AddWeakReference() { __atomic_add_fetch(&Counts, OneWeak, __ATOMIC_RELAXED); }

		// Adds a shared reference unless the object is already gone.
		bool ConditionallyAddSharedReference()
		{
			uint64 Current = __atomic_load_n(&Counts, __ATOMIC_RELAXED);
			while (SharedPart(Current) > 0)
			{
				// A failed exchange stores the present value in Current, so the loop tests the
				// shared count again before retrying. The count can therefore never rise from
				// zero, and a dying object is not revived. The weak form may fail without cause,
				// which costs one more turn.
				if (__atomic_compare_exchange_n(&Counts, &Current, Current + OneShared, true, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
				{
					return true;
				}
			}
			return false;
		}

		FORCEINLINE void ReleaseSharedReference()
		{
			// One shared and no weak pointer, seen together in one load: the caller holds the only
			// reference of any kind, and a new one can only be made from an existing one, so no
			// other thread can reach this controller any more and the atomic decrement can be
			// skipped. The acquire load orders every earlier release of a reference before the
			// destruction, as the decrement would.
			if (__atomic_load_n(&Counts, __ATOMIC_ACQUIRE) == (OneShared | OneWeak))
			{
				// Leaves the same state the slower path reaches after its decrement: no shared
				// reference, and the one weak reference that the shared ones held together.
				__atomic_store_n(&Counts, OneWeak, __ATOMIC_RELAXED);
				DestroyObjectAndController();
				return;
			}
			ReleaseSharedReferenceShared();
		}

		void ReleaseWeakReference()
		{
			// Compares the whole word with zero. The weak half cannot run out while shared
			// references exist, since they hold one weak reference until the object has been
			// destroyed.
			if (__atomic_sub_fetch(&Counts, OneWeak, __ATOMIC_ACQ_REL) == 0)
			{
				delete this;
			}
		}

	protected:
		// Protected, so that outside code ends a controller by releasing references and not by
		// deleting it.
		virtual ~FReferenceControllerBase() = default;
		virtual void DestroyObject() = 0;
		// Both steps of the last release in one call.
		virtual void DestroyObjectAndController()
		{
			DestroyObject();
			delete this;
		}

	private:
		// The shared count in the low half, the weak count (shared references together hold one
		// weak reference) in the high half.
		static constexpr uint64 OneShared = 1;
		// With these units a new controller holds 0x100000001. One more shared pointer and one
		// weak pointer make it 0x200000002: two shared, and two weak counting the one the shared
		// references hold.
		static constexpr uint64 OneWeak = uint64(1) << 32;
		static FORCEINLINE int32 SharedPart(uint64 Value) { return static_cast<int32>(static_cast<uint32>(Value)); }

		// For an object deriving from TSharedFromThis the last release starts at shared 1, weak 2.
		// The decrement gives 0 and 2, destroying the object also destroys its WeakThis and leaves
		// weak 1, and the load below then deletes the controller directly. An outside weak pointer
		// would leave weak 2, so the controller stays until that pointer goes.
		void ReleaseSharedReferenceShared()
		{
			// The subtraction returns the new value, so exactly one of several racing threads sees
			// zero and destroys the object.
			if (SharedPart(__atomic_sub_fetch(&Counts, OneShared, __ATOMIC_ACQ_REL)) == 0)
			{
				DestroyObject();
				// With no weak pointer left, no other thread can reach this controller any more
				// (a new weak reference needs a live shared one or an existing weak one), so the
				// last atomic step can be skipped.
				if (__atomic_load_n(&Counts, __ATOMIC_ACQUIRE) == OneWeak)
				{
					delete this;
					return;
				}
				ReleaseWeakReference();
			}
		}

		uint64 Counts = OneShared | OneWeak;
	};

	// Remembers the pointer with the type it had when it was handed over, together with the
	// deleter, so the shared pointer's own type does not matter at destruction.
	template <typename ObjectType, typename DeleterType>
	class TReferenceControllerWithDeleter final : public FReferenceControllerBase
	{
	public:
		TReferenceControllerWithDeleter(ObjectType* InObject, DeleterType&& InDeleter)
			: Object(InObject), Deleter(MoveTemp(InDeleter))
		{
		}

	private:
		virtual void DestroyObject() override { Deleter(Object); }

		ObjectType* Object;
		DeleterType Deleter;
	};

	template <typename ObjectType>
	struct TDefaultSharedDeleter
	{
		void operator()(ObjectType* Object) const
		{
			// Deleting an incomplete type would compile but could skip its destructor; sizeof
			// turns that into a compile error.
			static_assert(sizeof(ObjectType) > 0, "A shared pointer cannot delete an incomplete type");
			delete Object;
		}
	};

	// MakeShared: the object lives inside the controller (one allocation).
	template <typename ObjectType>
	class TIntrusiveReferenceController final : public FReferenceControllerBase
	{
	public:
		template <typename... ArgTypes>
		explicit TIntrusiveReferenceController(ArgTypes&&... Args)
		{
			new (static_cast<void*>(Storage)) ObjectType(Forward<ArgTypes>(Args)...);
		}

		// The bytes were declared as unsigned char, so launder is needed to get a valid pointer to
		// the object built in them.
		ObjectType* GetObjectPtr() { return std::launder(reinterpret_cast<ObjectType*>(Storage)); }

	private:
		// The object is exactly an ObjectType, so its destructor is called without a virtual
		// dispatch, and so is this final class's.
		virtual void DestroyObject() override { DestroyInPlace(); }
		virtual void DestroyObjectAndController() override
		{
			// Does both steps here without the inner virtual call of the base version. The object
			// must go first, because its storage is part of the controller being deleted.
			DestroyInPlace();
			delete this;
		}
		FORCEINLINE void DestroyInPlace()
		{
			using FObject = std::remove_cv_t<ObjectType>;
			const_cast<FObject*>(GetObjectPtr())->FObject::~FObject();
		}

		// Raw bytes rather than an ObjectType member, so that the object can be destroyed while
		// the controller lives on for weak pointers. Its memory is therefore not returned until
		// the last weak pointer goes.
		alignas(ObjectType) unsigned char Storage[sizeof(ObjectType)];
	};

	// A null object gets no controller, so an empty pointer allocates nothing and a custom deleter
	// is never called with null.
	template <typename ObjectType, typename DeleterType = TDefaultSharedDeleter<ObjectType>>
	FReferenceControllerBase* NewController(ObjectType* Object, DeleterType&& Deleter = DeleterType())
	{
		return Object ? new TReferenceControllerWithDeleter<ObjectType, std::decay_t<DeleterType>>(Object, Forward<DeleterType>(Deleter)) : nullptr;
	}

	struct FSharedAccess;

	// Lets shared pointers made from an object that derives from TSharedFromThis record themselves
	// in it; for other objects it does nothing.
	template <typename SharedPtrType, typename ObjectType, typename OtherType, ESPMode Mode>
	FORCEINLINE void EnableSharedFromThis(const SharedPtrType* SharedPtr, const ObjectType* Object, const TSharedFromThis<OtherType, Mode>* Shareable)
	{
		// Shareable is null when a null raw pointer of a shareable type was passed in.
		if (Shareable)
		{
			Shareable->UpdateWeakReferenceInternal(SharedPtr, const_cast<ObjectType*>(Object));
		}
	}
	// A C-style variadic parameter is the worst match in overload resolution, so this is picked
	// just when the object has no TSharedFromThis base to convert to.
	FORCEINLINE void EnableSharedFromThis(...)
	{
	}
}

// What MakeShareable returns: a raw pointer on its way into a shared pointer.
template <typename ObjectType>
struct TRawPtrProxy
{
	// Owns nothing yet: the object has no controller until a shared pointer is made from the
	// proxy, and a proxy that is dropped leaks it. Two pointers made from one proxy would each
	// delete the object.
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

// May be empty. Object answers the questions about null and equality, while Controller alone
// decides ownership, so the two have to be copied, cleared and swapped together.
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

	FORCEINLINE TSharedPtr() = default;
	FORCEINLINE TSharedPtr(std::nullptr_t)
	{
	}
	// Starts a new ownership group, so a raw pointer may be wrapped just once; further pointers
	// must be copied from the first. The controller keeps OtherType, so a TSharedPtr to a base
	// made from a derived pointer still deletes the derived type, even without a virtual
	// destructor.
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	explicit TSharedPtr(OtherType* InObject)
		: Object(InObject), Controller(UE::Core::Private::NewController(InObject))
	{
		// Runs in the body because both members must be set before the object can record this
		// pointer as its owner.
		UE::Core::Private::EnableSharedFromThis(this, InObject, InObject);
	}
	template <typename OtherType, typename DeleterType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(OtherType* InObject, DeleterType&& InDeleter)
		: Object(InObject), Controller(UE::Core::Private::NewController(InObject, Forward<DeleterType>(InDeleter)))
	{
		UE::Core::Private::EnableSharedFromThis(this, InObject, InObject);
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const TRawPtrProxy<OtherType>& Proxy)
		: TSharedPtr(Proxy.Object)
	{
	}
	// The proxy is const, so its deleter is copied into a temporary that the controller can move
	// from.
	template <typename OtherType, typename DeleterType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const TRawPtrProxyWithDeleter<OtherType, DeleterType>& Proxy)
		: TSharedPtr(Proxy.Object, DeleterType(Proxy.Deleter))
	{
	}
	// Needed beside the converting template below, since a template is never the copy constructor
	// and a member-wise copy would take the controller without counting itself.
	FORCEINLINE TSharedPtr(const TSharedPtr& Other)
		: Object(Other.Object), Controller(Other.Controller)
	{
		AddShared();
	}
	FORCEINLINE TSharedPtr(TSharedPtr&& Other)
		: Object(Other.Object), Controller(Other.Controller)
	{
		// The reference moves without touching the counts; clearing the source keeps its
		// destructor from releasing it.
		Other.Object = nullptr;
		Other.Controller = nullptr;
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	FORCEINLINE TSharedPtr(const TSharedPtr<OtherType, Mode>& Other)
		: Object(Other.Object), Controller(Other.Controller)
	{
		AddShared();
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	FORCEINLINE TSharedPtr(TSharedPtr<OtherType, Mode>&& Other)
		: Object(Other.Object), Controller(Other.Controller)
	{
		Other.Object = nullptr;
		Other.Controller = nullptr;
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	FORCEINLINE TSharedPtr(const TSharedRef<OtherType, Mode>& Other)
		: Object(Other.Object), Controller(Other.Controller)
	{
		AddShared();
	}
	// Aliasing: shares ownership with OwningPtr but points at InObject.
	template <typename OtherType>
	TSharedPtr(const TSharedPtr<OtherType, Mode>& OwningPtr, ObjectType* InObject)
		: Object(InObject), Controller(OwningPtr.Controller)
	{
		AddShared();
	}
	template <typename OtherType>
	TSharedPtr(const TSharedRef<OtherType, Mode>& OwningRef, ObjectType* InObject)
		: Object(InObject), Controller(OwningRef.Controller)
	{
		AddShared();
	}
	FORCEINLINE ~TSharedPtr()
	{
		if (Controller)
		{
			Controller->ReleaseSharedReference();
		}
	}

	TSharedPtr& operator=(const TSharedPtr& Other)
	{
		// The new reference is taken before the old one is released, which happens when Copy dies.
		// Assigning a pointer to itself therefore cannot drop the last reference on the way.
		TSharedPtr Copy(Other);
		SwapWith(Copy);
		return *this;
	}
	TSharedPtr& operator=(TSharedPtr&& Other)
	{
		if (this != &Other)
		{
			// Empties Other first, then swaps, so the old object is released at the end of this
			// block, when this pointer already shows its new value to any destructor that reads
			// it.
			TSharedPtr Moved(MoveTemp(Other));
			SwapWith(Moved);
		}
		return *this;
	}
	TSharedPtr& operator=(std::nullptr_t)
	{
		Reset();
		return *this;
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr& operator=(const TRawPtrProxy<OtherType>& Proxy)
	{
		TSharedPtr Made(Proxy);
		SwapWith(Made);
		return *this;
	}

	// The pointer as a TSharedRef; it must be valid.
	TSharedRef<ObjectType, Mode> ToSharedRef() const
	{
		checkf(IsValid(), TEXT("ToSharedRef called on a null TSharedPtr"));
		// Uses the aliasing constructor, which adds a reference of its own; this pointer keeps the
		// one it has.
		return TSharedRef<ObjectType, Mode>(*this, Object);
	}
	TWeakPtr<ObjectType, Mode> ToWeakPtr() const { return TWeakPtr<ObjectType, Mode>(*this); }

	FORCEINLINE ObjectType* Get() const { return Object; }
	FORCEINLINE bool IsValid() const { return Object != nullptr; }
	FORCEINLINE explicit operator bool() const { return Object != nullptr; }
	FORCEINLINE ObjectType* operator->() const
	{
		checkf(Object != nullptr, TEXT("Dereferencing a null TSharedPtr"));
		return Object;
	}
	FORCEINLINE ObjectType& operator*() const
	{
		checkf(Object != nullptr, TEXT("Dereferencing a null TSharedPtr"));
		return *Object;
	}
	FORCEINLINE void Reset() { *this = TSharedPtr(); }
	// A relaxed snapshot: other threads may change the count before the caller uses it. An empty
	// pointer reports 0.
	FORCEINLINE int32 GetSharedReferenceCount() const { return Controller ? Controller->GetSharedReferenceCount() : 0; }
	// Weak pointers do not count here, so one of them may still be pinned just after this returns
	// true.
	FORCEINLINE bool IsUnique() const { return GetSharedReferenceCount() == 1; }

	// Equality, order and hash look at the object address and ignore the controller, so pointers
	// that alias different parts of one owned object compare as different.
	template <typename OtherType>
	bool operator==(const TSharedPtr<OtherType, Mode>& Other) const { return Object == Other.Object; }
	template <typename OtherType>
	bool operator!=(const TSharedPtr<OtherType, Mode>& Other) const { return Object != Other.Object; }
	template <typename OtherType>
	bool operator==(const TSharedRef<OtherType, Mode>& Other) const { return Object == Other.Object; }
	template <typename OtherType>
	bool operator!=(const TSharedRef<OtherType, Mode>& Other) const { return Object != Other.Object; }
	bool operator==(std::nullptr_t) const { return Object == nullptr; }
	bool operator!=(std::nullptr_t) const { return Object != nullptr; }
	template <typename OtherType>
	bool operator<(const TSharedPtr<OtherType, Mode>& Other) const { return Object < Other.Object; }

	friend uint32 GetTypeHash(const TSharedPtr& SharedPtr) { return PointerHash(SharedPtr.Object); }

private:
	// Takes over one shared reference the caller already holds.
	TSharedPtr(ObjectType* InObject, UE::Core::Private::FReferenceControllerBase* InController, int)
		: Object(InObject), Controller(InController)
	{
	}

	FORCEINLINE void AddShared()
	{
		if (Controller)
		{
			Controller->AddSharedReference();
		}
	}
	FORCEINLINE void SwapWith(TSharedPtr& Other)
	{
		::Swap(Object, Other.Object);
		::Swap(Controller, Other.Controller);
	}

	// Can be set while Controller is null, when the aliasing constructor is given an empty owner.
	// Such a pointer is valid to use but keeps nothing alive, and its count is 0.
	ObjectType* Object = nullptr;
	UE::Core::Private::FReferenceControllerBase* Controller = nullptr;
};

// Both members are non-null from construction to destruction, which is why the accessors, copies
// and destructor below carry no null tests. Code added here must keep that true, also for an
// object that has been moved from.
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

	// CheckNotNull does not return for null, so no reference with a null Controller can come out
	// of this constructor.
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	explicit TSharedRef(OtherType* InObject)
		: Object(CheckNotNull(InObject)), Controller(UE::Core::Private::NewController(InObject))
	{
		UE::Core::Private::EnableSharedFromThis(this, InObject, InObject);
	}
	template <typename OtherType, typename DeleterType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef(OtherType* InObject, DeleterType&& InDeleter)
		: Object(CheckNotNull(InObject)), Controller(UE::Core::Private::NewController(InObject, Forward<DeleterType>(InDeleter)))
	{
		UE::Core::Private::EnableSharedFromThis(this, InObject, InObject);
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef(const TRawPtrProxy<OtherType>& Proxy)
		: TSharedRef(Proxy.Object)
	{
	}
	template <typename OtherType, typename DeleterType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef(const TRawPtrProxyWithDeleter<OtherType, DeleterType>& Proxy)
		: TSharedRef(Proxy.Object, DeleterType(Proxy.Deleter))
	{
	}
	FORCEINLINE TSharedRef(const TSharedRef& Other)
		: Object(Other.Object), Controller(Other.Controller)
	{
		Controller->AddSharedReference();
	}
	// A moved-from reference stays valid: TSharedRef is never null, so a move copies.
	FORCEINLINE TSharedRef(TSharedRef&& Other)
		: TSharedRef(static_cast<const TSharedRef&>(Other))
	{
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	FORCEINLINE TSharedRef(const TSharedRef<OtherType, Mode>& Other)
		: Object(Other.Object), Controller(Other.Controller)
	{
		Controller->AddSharedReference();
	}
	// Aliasing: shares ownership with OtherSharedRef but points at InObject.
	template <typename OtherType>
	TSharedRef(const TSharedRef<OtherType, Mode>& OtherSharedRef, ObjectType* InObject)
		: Object(CheckNotNull(InObject)), Controller(OtherSharedRef.Controller)
	{
		Controller->AddSharedReference();
	}
	template <typename OtherType>
	TSharedRef(const TSharedPtr<OtherType, Mode>& OtherSharedPtr, ObjectType* InObject)
		: Object(CheckNotNull(InObject)), Controller(OtherSharedPtr.Controller)
	{
		// The pointer given as owner may have no controller even when InObject is not null, so
		// this needs its own test beside CheckNotNull. ToSharedRef comes through here.
		if (UNLIKELY(!Controller))
		{
			UE::Core::Private::OnNullSharedRef();
		}
		Controller->AddSharedReference();
	}
	FORCEINLINE ~TSharedRef()
	{
		Controller->ReleaseSharedReference();
	}

	TSharedRef& operator=(const TSharedRef& Other)
	{
		// The previous object is released when Copy goes out of scope, after both members have
		// been swapped.
		TSharedRef Copy(Other);
		::Swap(Object, Copy.Object);
		::Swap(Controller, Copy.Controller);
		return *this;
	}
	TSharedRef& operator=(TSharedRef&& Other)
	{
		// Passes on to the copy assignment, so Other keeps its object and its reference.
		return *this = static_cast<const TSharedRef&>(Other);
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef& operator=(const TRawPtrProxy<OtherType>& Proxy)
	{
		return *this = TSharedRef(Proxy);
	}

	FORCEINLINE ObjectType& Get() const { return *Object; }
	FORCEINLINE ObjectType* operator->() const { return Object; }
	FORCEINLINE ObjectType& operator*() const { return *Object; }
	FORCEINLINE constexpr bool IsValid() const { return true; }
	FORCEINLINE int32 GetSharedReferenceCount() const { return Controller->GetSharedReferenceCount(); }
	FORCEINLINE bool IsUnique() const { return GetSharedReferenceCount() == 1; }

	TSharedPtr<ObjectType, Mode> ToSharedPtr() const { return TSharedPtr<ObjectType, Mode>(*this); }
	TWeakPtr<ObjectType, Mode> ToWeakPtr() const { return TWeakPtr<ObjectType, Mode>(*this); }

	template <typename OtherType>
	bool operator==(const TSharedRef<OtherType, Mode>& Other) const { return Object == Other.Object; }
	template <typename OtherType>
	bool operator!=(const TSharedRef<OtherType, Mode>& Other) const { return Object != Other.Object; }
	template <typename OtherType>
	bool operator<(const TSharedRef<OtherType, Mode>& Other) const { return Object < Other.Object; }

	friend uint32 GetTypeHash(const TSharedRef& Ref) { return PointerHash(Ref.Object); }

private:
	template <typename OtherType>
	static OtherType* CheckNotNull(OtherType* InObject)
	{
		// OnNullSharedRef is declared noreturn, so past this test InObject is known not to be
		// null.
		if (UNLIKELY(InObject == nullptr))
		{
			UE::Core::Private::OnNullSharedRef();
		}
		return InObject;
	}

	// Takes over one shared reference the caller already holds.
	TSharedRef(ObjectType* InObject, UE::Core::Private::FReferenceControllerBase* InController, int)
		: Object(InObject), Controller(InController)
	{
	}

	ObjectType* Object;
	UE::Core::Private::FReferenceControllerBase* Controller;
};

// Holds a weak reference, which keeps the controller readable but not the object alive. Object may
// therefore dangle and must not be dereferenced; Pin is the way to reach it.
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
		: Object(SharedRef.Object), Controller(SharedRef.Controller)
	{
		AddWeak();
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TSharedPtr<OtherType, Mode>& SharedPtr)
		: Object(SharedPtr.Object), Controller(SharedPtr.Controller)
	{
		AddWeak();
	}
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TWeakPtr<OtherType, Mode>& Other)
		: Object(Other.Object), Controller(Other.Controller)
	{
		AddWeak();
	}
	TWeakPtr(const TWeakPtr& Other)
		: Object(Other.Object), Controller(Other.Controller)
	{
		AddWeak();
	}
	TWeakPtr(TWeakPtr&& Other)
		: Object(Other.Object), Controller(Other.Controller)
	{
		Other.Object = nullptr;
		Other.Controller = nullptr;
	}
	~TWeakPtr()
	{
		if (Controller)
		{
			Controller->ReleaseWeakReference();
		}
	}

	TWeakPtr& operator=(const TWeakPtr& Other)
	{
		TWeakPtr Copy(Other);
		SwapWith(Copy);
		return *this;
	}
	TWeakPtr& operator=(TWeakPtr&& Other)
	{
		if (this != &Other)
		{
			TWeakPtr Moved(MoveTemp(Other));
			SwapWith(Moved);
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
		// The count is tested and raised in one atomic step, so the object cannot die between the
		// test and its use. The reference gained is handed to the private constructor, which must
		// not add another.
		if (Controller && Controller->ConditionallyAddSharedReference())
		{
			return TSharedPtr<ObjectType, Mode>(Object, Controller, 0);
		}
		return TSharedPtr<ObjectType, Mode>();
	}
	// Just a snapshot when other threads hold references: the object may die right after a true
	// result. Call Pin and test what it returns before using the object.
	FORCEINLINE bool IsValid() const { return Object != nullptr && Controller && Controller->GetSharedReferenceCount() > 0; }
	FORCEINLINE void Reset() { *this = TWeakPtr(); }
	// Compares with the object pointer, even after the object died.
	FORCEINLINE bool HasSameObject(const void* InOtherPtr) const { return Object == InOtherPtr; }

	// Compares addresses, so two weak pointers to the same dead object stay equal. The comparison
	// with nullptr below asks IsValid instead: an expired pointer equals nullptr yet differs from
	// a default TWeakPtr, whose address is null.
	template <typename OtherType>
	bool operator==(const TWeakPtr<OtherType, Mode>& Other) const { return Object == Other.Object; }
	template <typename OtherType>
	bool operator!=(const TWeakPtr<OtherType, Mode>& Other) const { return Object != Other.Object; }
	bool operator==(std::nullptr_t) const { return !IsValid(); }
	bool operator!=(std::nullptr_t) const { return IsValid(); }

	// Hashes the stored address, which does not change when the object dies, so an expired pointer
	// can still be found in and removed from a hashed container.
	friend uint32 GetTypeHash(const TWeakPtr& WeakPtr) { return PointerHash(WeakPtr.Object); }

private:
	FORCEINLINE void AddWeak()
	{
		if (Controller)
		{
			Controller->AddWeakReference();
		}
	}
	FORCEINLINE void SwapWith(TWeakPtr& Other)
	{
		::Swap(Object, Other.Object);
		::Swap(Controller, Other.Controller);
	}

	ObjectType* Object = nullptr;
	UE::Core::Private::FReferenceControllerBase* Controller = nullptr;
};

// Lets an object owned by shared pointers hand out more of them (AsShared, SharedThis). The first
// shared pointer made from the object records itself here as a weak pointer.
template <typename ObjectType, ESPMode Mode>
class TSharedFromThis
{
public:
	TSharedRef<ObjectType, Mode> AsShared()
	{
		// Pin gives null before the first shared pointer has recorded itself and again once the
		// shared count has reached zero, so constructors and destructors cannot use AsShared.
		TSharedPtr<ObjectType, Mode> Shared = WeakThis.Pin();
		checkf(Shared.IsValid(), TEXT("AsShared called on an object that no shared pointer owns (or during its construction or destruction)"));
		return MoveTemp(Shared).ToSharedRef();
	}
	TSharedRef<const ObjectType, Mode> AsShared() const
	{
		TSharedPtr<const ObjectType, Mode> Shared = WeakThis.Pin();
		checkf(Shared.IsValid(), TEXT("AsShared called on an object that no shared pointer owns (or during its construction or destruction)"));
		return MoveTemp(Shared).ToSharedRef();
	}
	TWeakPtr<ObjectType, Mode> AsWeak() { return WeakThis; }
	TWeakPtr<const ObjectType, Mode> AsWeak() const { return WeakThis; }
	bool DoesSharedInstanceExist() const { return WeakThis.IsValid(); }

	// Called by shared pointers as they take ownership.
	template <typename SharedPtrType, typename OtherType>
	void UpdateWeakReferenceInternal(const SharedPtrType* InSharedPtr, OtherType* InObject) const
	{
		// Keeps the first owner while it is alive; a later pointer to the same object does not
		// replace it.
		if (!WeakThis.IsValid())
		{
			// The aliasing pointer is a temporary: it raises shared from 1 to 2, the weak pointer
			// made from it raises weak from 1 to 2, and its end brings shared back to 1. The
			// object thus refers to itself without keeping itself alive.
			WeakThis = TSharedPtr<ObjectType, Mode>(*InSharedPtr, static_cast<ObjectType*>(InObject));
		}
	}

protected:
	TSharedFromThis() = default;
	// Does not copy WeakThis: the copy is a new object with owners of its own, and taking the
	// source's record would make AsShared return the source. The assignment below leaves the
	// record alone for the same reason.
	TSharedFromThis(const TSharedFromThis&)
	{
	}
	TSharedFromThis& operator=(const TSharedFromThis&) { return *this; }
	~TSharedFromThis() = default;

	template <typename OtherType>
	static TSharedRef<OtherType, Mode> SharedThis(OtherType* ThisPtr)
	{
		// AsShared gives a reference to the base type named in TSharedFromThis; aliasing it with
		// ThisPtr restores the caller's derived type while sharing the same controller.
		return TSharedRef<OtherType, Mode>(ThisPtr->AsShared(), ThisPtr);
	}
	template <typename OtherType>
	static TSharedRef<const OtherType, Mode> SharedThis(const OtherType* ThisPtr)
	{
		return TSharedRef<const OtherType, Mode>(ThisPtr->AsShared(), ThisPtr);
	}

private:
	// Mutable so that the first owner can record itself even when it points to a const object.
	mutable TWeakPtr<ObjectType, Mode> WeakThis;
};

namespace UE::Core::Private
{
	// The single friend through which the free functions below reach the private constructors and
	// Object members.
	struct FSharedAccess
	{
		template <typename ObjectType, ESPMode Mode, typename... ArgTypes>
		static TSharedRef<ObjectType, Mode> MakeShared(ArgTypes&&... Args)
		{
			auto* Controller = new TIntrusiveReferenceController<ObjectType>(Forward<ArgTypes>(Args)...);
			ObjectType* Object = Controller->GetObjectPtr();
			// Adopts the reference a new controller starts with, so the count is 1 here without an
			// atomic step. The object's constructor has already finished, and its owner is
			// recorded on the next line.
			TSharedRef<ObjectType, Mode> Shared(Object, Controller, 0);
			EnableSharedFromThis(&Shared, Object, Object);
			return Shared;
		}

		// As MakeShared, for a caller that keeps the result in a TSharedPtr: the new object's one
		// reference goes straight into it, without the count steps of a TSharedRef conversion.
		template <typename ObjectType, ESPMode Mode, typename... ArgTypes>
		static TSharedPtr<ObjectType, Mode> MakeSharedPtr(ArgTypes&&... Args)
		{
			auto* Controller = new TIntrusiveReferenceController<ObjectType>(Forward<ArgTypes>(Args)...);
			ObjectType* Object = Controller->GetObjectPtr();
			TSharedPtr<ObjectType, Mode> Shared(Object, Controller, 0);
			EnableSharedFromThis(&Shared, Object, Object);
			return Shared;
		}

		// A static_cast with no run-time check: for a cast to a derived type the caller must know
		// that the object really is one.
		template <typename ToType, typename FromType, ESPMode Mode>
		static ToType* ObjectOf(const TSharedRef<FromType, Mode>& Ref) { return static_cast<ToType*>(Ref.Object); }
		template <typename ToType, typename FromType, ESPMode Mode>
		static ToType* ObjectOf(const TSharedPtr<FromType, Mode>& Ptr) { return static_cast<ToType*>(Ptr.Object); }
		template <typename ToType, typename FromType, ESPMode Mode>
		static ToType* ConstObjectOf(const TSharedRef<FromType, Mode>& Ref) { return const_cast<ToType*>(Ref.Object); }
		template <typename ToType, typename FromType, ESPMode Mode>
		static ToType* ConstObjectOf(const TSharedPtr<FromType, Mode>& Ptr) { return const_cast<ToType*>(Ptr.Object); }
	};
}

template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe, typename... ArgTypes>
FORCEINLINE TSharedRef<ObjectType, Mode> MakeShared(ArgTypes&&... Args)
{
	return UE::Core::Private::FSharedAccess::MakeShared<ObjectType, Mode>(Forward<ArgTypes>(Args)...);
}

// The result shares the controller of the source and adds one reference, so either may outlive the
// other and the object is still destroyed as the type it was created with.
template <typename CastToType, typename CastFromType, ESPMode Mode>
FORCEINLINE TSharedRef<CastToType, Mode> StaticCastSharedRef(const TSharedRef<CastFromType, Mode>& InSharedRef)
{
	return TSharedRef<CastToType, Mode>(InSharedRef, UE::Core::Private::FSharedAccess::ObjectOf<CastToType>(InSharedRef));
}

// A null pointer casts to null and keeps the null controller, so no test is needed.
template <typename CastToType, typename CastFromType, ESPMode Mode>
FORCEINLINE TSharedPtr<CastToType, Mode> StaticCastSharedPtr(const TSharedPtr<CastFromType, Mode>& InSharedPtr)
{
	return TSharedPtr<CastToType, Mode>(InSharedPtr, UE::Core::Private::FSharedAccess::ObjectOf<CastToType>(InSharedPtr));
}

template <typename CastToType, typename CastFromType, ESPMode Mode>
FORCEINLINE TSharedRef<CastToType, Mode> ConstCastSharedRef(const TSharedRef<CastFromType, Mode>& InSharedRef)
{
	return TSharedRef<CastToType, Mode>(InSharedRef, UE::Core::Private::FSharedAccess::ConstObjectOf<CastToType>(InSharedRef));
}

template <typename CastToType, typename CastFromType, ESPMode Mode>
FORCEINLINE TSharedPtr<CastToType, Mode> ConstCastSharedPtr(const TSharedPtr<CastFromType, Mode>& InSharedPtr)
{
	return TSharedPtr<CastToType, Mode>(InSharedPtr, UE::Core::Private::FSharedAccess::ConstObjectOf<CastToType>(InSharedPtr));
}

// Pins the object for the length of the cast, so the address is converted while the object is
// alive. If it is already gone, the result is an empty weak pointer that no longer remembers the
// old address.
template <typename CastToType, typename CastFromType, ESPMode Mode>
FORCEINLINE TWeakPtr<CastToType, Mode> StaticCastWeakPtr(const TWeakPtr<CastFromType, Mode>& InWeakPtr)
{
	return TWeakPtr<CastToType, Mode>(StaticCastSharedPtr<CastToType>(InWeakPtr.Pin()));
}
