/*
 * Wraps functions, methods and functors of one signature behind a common callable, alone in
 * TDelegate or as a list in TMulticastDelegate. Each Bind method builds a lambda around its target
 * and hands it to the private Bind, which stores it with an optional liveness test, the target's
 * address and a new handle. The multicast keeps copies of such delegates in shared entries;
 * Broadcast takes a snapshot of the list under the lock and calls the entries without it. Removal
 * therefore both takes an entry out of the list and flags it, so that running broadcasts skip it.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Delegates/IDelegateInstance.h"
#include "Misc/AssertionMacros.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

// Delegates: single-cast TDelegate and multicast TMulticastDelegate.
//
// Bindings: static functions, lambdas, raw objects, shared-pointer objects (held weakly), engine
// objects (held weakly) and weak lambdas. A binding whose object is gone reports not bound and is
// never called. Copying a delegate copies its binding, handle included.
//
// Engine objects are held through MakeWeakObjectPtr(Object), found by argument-dependent lookup
// where the object type is declared; the object layer provides it, returning a weak pointer with
// Get() (nullptr once the object is gone).
//
// A multicast broadcast calls the bindings present when it starts, in the order they were added.
// A binding removed during a broadcast is not called afterwards; one added during a broadcast is
// first called by the next broadcast. Multicast delegates lock internally, so adding, removing and
// broadcasting from several threads is safe (the thread-safe kind is the same type).

namespace UE::Delegates::Private
{
	// Supplies the result when a weak target has died by the time of the call. A non-void RetType
	// must be default constructible for the weak bindings to compile.
	template <typename RetType>
	RetType DefaultReturn()
	{
		if constexpr (!std::is_void_v<RetType>)
		{
			return RetType();
		}
	}

	// Left undefined on purpose of matching: only the specialization for a function signature,
	// RetType(ParamTypes...), can be used.
	template <typename FuncType>
	struct TBinding;

	template <typename RetType, typename... ParamTypes>
	struct TBinding<RetType(ParamTypes...)>
	{
		TFunction<RetType(ParamTypes...)> Invoke;
		// Empty when the binding cannot go stale.
		TFunction<bool()> IsAlive;
		// The object a member or weak binding targets; nullptr for static functions and lambdas.
		const void* Object = nullptr;
		// Copied along with the binding, so a delegate and its copies compare as the same one in
		// TMulticastDelegate::Remove.
		FDelegateHandle Handle;

		bool IsSet() const { return Invoke.IsSet(); }
		// An empty IsAlive counts as alive, so for static, lambda and raw bindings this only tells
		// whether something was bound.
		bool IsSafeToExecute() const { return Invoke.IsSet() && (!IsAlive.IsSet() || IsAlive()); }
	};
}

template <typename FuncType>
class TDelegate;

template <typename RetType, typename... ParamTypes>
class TDelegate<RetType(ParamTypes...)>
{
	using FBinding = UE::Delegates::Private::TBinding<RetType(ParamTypes...)>;

public:
	using FuncType = RetType(ParamTypes...);
	using RetValType = RetType;

	TDelegate() = default;
	// Implicit, so nullptr can be passed or returned where an unbound delegate is meant.
	TDelegate(std::nullptr_t) {}

	// Creation.
	template <typename... VarTypes>
	[[nodiscard]] static TDelegate CreateStatic(RetType (*Function)(ParamTypes..., VarTypes...), VarTypes... Vars)
	{
		TDelegate Result;
		Result.BindStatic(Function, Vars...);
		return Result;
	}
	template <typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateLambda(FunctorType&& Functor, VarTypes... Vars)
	{
		TDelegate Result;
		Result.BindLambda(std::forward<FunctorType>(Functor), Vars...);
		return Result;
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateRaw(UserClass* Object, MethodType Method, VarTypes... Vars)
	{
		TDelegate Result;
		Result.BindRaw(Object, Method, Vars...);
		return Result;
	}
	template <typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const TSharedRef<UserClass, Mode>& Object, MethodType Method, VarTypes... Vars)
	{
		TDelegate Result;
		Result.BindSP(Object, Method, Vars...);
		return Result;
	}
	template <typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const TSharedPtr<UserClass, Mode>& Object, MethodType Method, VarTypes... Vars)
	{
		TDelegate Result;
		Result.BindSP(Object, Method, Vars...);
		return Result;
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(UserClass* Object, MethodType Method, VarTypes... Vars)
	{
		TDelegate Result;
		Result.BindSP(Object, Method, Vars...);
		return Result;
	}
	template <typename UserClass, ESPMode Mode, typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSPLambda(const TSharedRef<UserClass, Mode>& Object, FunctorType&& Functor, VarTypes... Vars)
	{
		TDelegate Result;
		Result.BindSPLambda(Object, std::forward<FunctorType>(Functor), Vars...);
		return Result;
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateUObject(UserClass* Object, MethodType Method, VarTypes... Vars)
	{
		TDelegate Result;
		Result.BindUObject(Object, Method, Vars...);
		return Result;
	}
	template <typename UserClass, typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateWeakLambda(UserClass* Object, FunctorType&& Functor, VarTypes... Vars)
	{
		TDelegate Result;
		Result.BindWeakLambda(Object, std::forward<FunctorType>(Functor), Vars...);
		return Result;
	}

	// Binding.
	template <typename... VarTypes>
	void BindStatic(RetType (*Function)(ParamTypes..., VarTypes...), VarTypes... Vars)
	{
		checkf(Function != nullptr, TEXT("BindStatic may only be called with a function"));
		// Vars are stored copies that follow the call's own arguments: with the signature
		// void(int32) and a function taking (int32, float), BindStatic(Function, 2.0f) and then
		// Execute(3) calls Function(3, 2.0f). They are passed as lvalues, not forwarded, so that
		// they survive for the next call.
		Bind([Function, Vars...](ParamTypes... Params) -> RetType { return Function(std::forward<ParamTypes>(Params)..., Vars...); }, nullptr, {});
	}
	template <typename FunctorType, typename... VarTypes>
	void BindLambda(FunctorType&& Functor, VarTypes... Vars)
	{
		// The lambda is mutable so that a functor may change its own captured state, which then
		// lasts from one call to the next.
		Bind([Functor = std::forward<FunctorType>(Functor), Vars...](ParamTypes... Params) mutable -> RetType
			{ return std::invoke(Functor, std::forward<ParamTypes>(Params)..., Vars...); },
			nullptr, {});
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
	void BindRaw(UserClass* Object, MethodType Method, VarTypes... Vars)
	{
		checkf(Object != nullptr, TEXT("BindRaw may only be called with an object"));
		// No liveness test is given, so IsBound stays true after the object is destroyed. The
		// owner must unbind or remove the binding before that happens.
		Bind([Object, Method, Vars...](ParamTypes... Params) -> RetType
			{ return std::invoke(Method, Object, std::forward<ParamTypes>(Params)..., Vars...); },
			Object, {});
	}
	template <typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	void BindSP(const TSharedRef<UserClass, Mode>& Object, MethodType Method, VarTypes... Vars)
	{
		TWeakPtr<UserClass, Mode> Weak(Object);
		Bind([Weak, Method, Vars...](ParamTypes... Params) -> RetType
			{
				// The pinned pointer keeps the object alive until the method returns, even if the
				// method drops the last other reference to it.
				const TSharedPtr<UserClass, Mode> Pinned = Weak.Pin();
				// Tested again although callers check IsBound first, because another thread may
				// release the object between that check and this call.
				if (!Pinned.IsValid())
				{
					return UE::Delegates::Private::DefaultReturn<RetType>();
				}
				return std::invoke(Method, Pinned.Get(), std::forward<ParamTypes>(Params)..., Vars...);
			},
			&Object.Get(), [Weak]() { return Weak.IsValid(); });
	}
	template <typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	void BindSP(const TSharedPtr<UserClass, Mode>& Object, MethodType Method, VarTypes... Vars)
	{
		checkf(Object.IsValid(), TEXT("BindSP may only be called with a valid shared pointer"));
		BindSP(Object.ToSharedRef(), Method, Vars...);
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
	void BindSP(UserClass* Object, MethodType Method, VarTypes... Vars)
	{
		checkf(Object != nullptr, TEXT("BindSP may only be called with an object"));
		// AsShared may return a reference to a base class, hence the cast back to UserClass. The
		// object must already be owned by a shared pointer for this to work.
		BindSP(StaticCastSharedRef<UserClass>(Object->AsShared()), Method, Vars...);
	}
	template <typename UserClass, ESPMode Mode, typename FunctorType, typename... VarTypes>
	void BindSPLambda(const TSharedRef<UserClass, Mode>& Object, FunctorType&& Functor, VarTypes... Vars)
	{
		TWeakPtr<UserClass, Mode> Weak(Object);
		// The functor does not receive the object as an argument; pinning only guards the call, so
		// a raw pointer to the object captured by the functor stays valid while it runs.
		Bind([Weak, Functor = std::forward<FunctorType>(Functor), Vars...](ParamTypes... Params) mutable -> RetType
			{
				const TSharedPtr<UserClass, Mode> Pinned = Weak.Pin();
				if (!Pinned.IsValid())
				{
					return UE::Delegates::Private::DefaultReturn<RetType>();
				}
				return std::invoke(Functor, std::forward<ParamTypes>(Params)..., Vars...);
			},
			&Object.Get(), [Weak]() { return Weak.IsValid(); });
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
	void BindUObject(UserClass* Object, MethodType Method, VarTypes... Vars)
	{
		checkf(Object != nullptr, TEXT("BindUObject may only be called with an object"));
		auto Weak = MakeWeakObjectPtr(Object);
		// Unlike BindSP, this holds only a plain pointer during the call and does nothing to keep
		// the object alive while the method runs.
		Bind([Weak, Method, Vars...](ParamTypes... Params) -> RetType
			{
				auto* Live = Weak.Get();
				if (!Live)
				{
					return UE::Delegates::Private::DefaultReturn<RetType>();
				}
				return std::invoke(Method, Live, std::forward<ParamTypes>(Params)..., Vars...);
			},
			Object, [Weak]() { return Weak.Get() != nullptr; });
	}
	template <typename UserClass, typename FunctorType, typename... VarTypes>
	void BindWeakLambda(UserClass* Object, FunctorType&& Functor, VarTypes... Vars)
	{
		checkf(Object != nullptr, TEXT("BindWeakLambda may only be called with an object"));
		auto Weak = MakeWeakObjectPtr(Object);
		// The object only decides whether the functor may still run; it is not passed on. A
		// functor that needs it has to capture it.
		Bind([Weak, Functor = std::forward<FunctorType>(Functor), Vars...](ParamTypes... Params) mutable -> RetType
			{
				if (!Weak.Get())
				{
					return UE::Delegates::Private::DefaultReturn<RetType>();
				}
				return std::invoke(Functor, std::forward<ParamTypes>(Params)..., Vars...);
			},
			Object, [Weak]() { return Weak.Get() != nullptr; });
	}

	// Assigning a fresh binding also clears the target and the handle, so GetHandle no longer
	// returns the old one.
	void Unbind() { Binding = FBinding(); }

	// Queries.
	bool IsBound() const { return Binding.IsSafeToExecute(); }
	// A null Object is refused because static and lambda bindings store nullptr as their target
	// and would otherwise match.
	bool IsBoundToObject(const void* Object) const { return Object != nullptr && Binding.Object == Object && IsBound(); }
	// The object the binding targets, even after it died; nullptr for static functions and lambdas.
	const void* GetObjectForRemoval() const { return Binding.Object; }
	FDelegateHandle GetHandle() const { return Binding.Handle; }

	RetType Execute(ParamTypes... Params) const
	{
		checkf(IsBound(), TEXT("Execute may only be called on a bound delegate (use ExecuteIfBound)"));
		return Binding.Invoke(std::forward<ParamTypes>(Params)...);
	}

	// Exists only for void signatures, since the bool result leaves no way to hand back a return
	// value. For other signatures, test IsBound and then call Execute.
	template <typename R = RetType>
	std::enable_if_t<std::is_void_v<R>, bool> ExecuteIfBound(ParamTypes... Params) const
	{
		if (!IsBound())
		{
			return false;
		}
		Binding.Invoke(std::forward<ParamTypes>(Params)...);
		return true;
	}

	TDelegate& operator=(std::nullptr_t)
	{
		Unbind();
		return *this;
	}

private:
	template <typename CallableType>
	void Bind(CallableType&& Callable, const void* Object, TFunction<bool()> IsAlive)
	{
		Binding.Invoke = TFunction<RetType(ParamTypes...)>(std::forward<CallableType>(Callable));
		Binding.IsAlive = MoveTemp(IsAlive);
		Binding.Object = Object;
		// Every bind draws a new handle, so rebinding a delegate makes a handle fetched earlier
		// stop matching it.
		Binding.Handle = FDelegateHandle(FDelegateHandle::GenerateNewHandle);
	}

	// TFunction's call operator is const but the callable may be mutable.
	mutable FBinding Binding;
};

// Only the void specialization below is defined, because a broadcast to several bindings has no
// single result to return.
template <typename FuncType>
class TMulticastDelegate;

template <typename... ParamTypes>
class TMulticastDelegate<void(ParamTypes...)>
{
public:
	using FDelegate = TDelegate<void(ParamTypes...)>;

	TMulticastDelegate() = default;
	TMulticastDelegate(const TMulticastDelegate& Other) { Entries = Other.CopyEntries(); }
	TMulticastDelegate& operator=(const TMulticastDelegate& Other)
	{
		if (this != &Other)
		{
			// Other's lock is released before this one's is taken. Holding both could deadlock
			// when two threads assign two delegates to each other.
			TArray<std::shared_ptr<FEntry>> Copied = Other.CopyEntries();
			std::lock_guard<std::recursive_mutex> Lock(Mutex);
			for (const std::shared_ptr<FEntry>& Entry : Entries)
			{
				// A broadcast still working through the old entries has its own snapshot, and this
				// flag is the only thing that makes it skip them.
				Entry->bRemoved = true;
			}
			Entries = MoveTemp(Copied);
		}
		return *this;
	}
	~TMulticastDelegate() = default;

	FDelegateHandle Add(const FDelegate& Delegate)
	{
		// An unbound or stale delegate is not stored; the caller gets a default-constructed
		// handle.
		if (!Delegate.IsBound())
		{
			return FDelegateHandle();
		}
		std::shared_ptr<FEntry> Entry = std::make_shared<FEntry>();
		Entry->Delegate = Delegate;
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		// Dropping dead bindings here keeps the list from growing without end when short-lived
		// objects keep binding and nobody removes them.
		CompactLocked();
		// Duplicates are not looked for. Adding the same delegate twice stores two entries with
		// one handle, and both are called.
		Entries.Add(Entry);
		return Delegate.GetHandle();
	}

	template <typename... VarTypes>
	FDelegateHandle AddStatic(void (*Function)(ParamTypes..., VarTypes...), VarTypes... Vars)
	{
		return Add(FDelegate::CreateStatic(Function, Vars...));
	}
	template <typename FunctorType, typename... VarTypes>
	FDelegateHandle AddLambda(FunctorType&& Functor, VarTypes... Vars)
	{
		return Add(FDelegate::CreateLambda(std::forward<FunctorType>(Functor), Vars...));
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
	FDelegateHandle AddRaw(UserClass* Object, MethodType Method, VarTypes... Vars)
	{
		return Add(FDelegate::CreateRaw(Object, Method, Vars...));
	}
	template <typename ObjectType, typename MethodType, typename... VarTypes>
	FDelegateHandle AddSP(const ObjectType& Object, MethodType Method, VarTypes... Vars)
	{
		// Object may be a shared reference, a shared pointer or a raw pointer; overload resolution
		// on CreateSP picks the matching form.
		return Add(FDelegate::CreateSP(Object, Method, Vars...));
	}
	template <typename UserClass, ESPMode Mode, typename FunctorType, typename... VarTypes>
	FDelegateHandle AddSPLambda(const TSharedRef<UserClass, Mode>& Object, FunctorType&& Functor, VarTypes... Vars)
	{
		return Add(FDelegate::CreateSPLambda(Object, std::forward<FunctorType>(Functor), Vars...));
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
	FDelegateHandle AddUObject(UserClass* Object, MethodType Method, VarTypes... Vars)
	{
		return Add(FDelegate::CreateUObject(Object, Method, Vars...));
	}
	template <typename UserClass, typename FunctorType, typename... VarTypes>
	FDelegateHandle AddWeakLambda(UserClass* Object, FunctorType&& Functor, VarTypes... Vars)
	{
		return Add(FDelegate::CreateWeakLambda(Object, std::forward<FunctorType>(Functor), Vars...));
	}

	// Returns true when a binding with that handle was removed.
	bool Remove(FDelegateHandle Handle)
	{
		if (!Handle.IsValid())
		{
			return false;
		}
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		for (int32 Index = 0; Index < Entries.Num(); ++Index)
		{
			if (Entries[Index]->Delegate.GetHandle() == Handle)
			{
				// Must come before RemoveAt, after which Index refers to the next entry or lies
				// past the end.
				Entries[Index]->bRemoved = true;
				Entries.RemoveAt(Index);
				// Stops at the first match, so a delegate added twice needs two calls.
				return true;
			}
		}
		return false;
	}

	// Removes every binding that targets the object; returns how many were removed.
	int32 RemoveAll(const void* Object)
	{
		// Static and lambda bindings have a null target, so without this test a null Object would
		// remove all of them.
		if (!Object)
		{
			return 0;
		}
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		return Entries.RemoveAll([Object](const std::shared_ptr<FEntry>& Entry)
			{
				// Compares addresses only, without asking whether the target still lives, so this
				// also works from the object's own destructor. The address must be the one seen at
				// binding: a pointer to another base class of the same object can differ and then
				// matches nothing.
				if (Entry->Delegate.GetObjectForRemoval() != Object)
				{
					return false;
				}
				Entry->bRemoved = true;
				return true;
			});
	}

	void Clear()
	{
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		for (const std::shared_ptr<FEntry>& Entry : Entries)
		{
			Entry->bRemoved = true;
		}
		Entries.Reset();
	}

	// Looks for one live binding instead of testing for an empty list, because entries with dead
	// targets stay until the next Add.
	bool IsBound() const
	{
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		for (const std::shared_ptr<FEntry>& Entry : Entries)
		{
			if (Entry->Delegate.IsBound())
			{
				return true;
			}
		}
		return false;
	}

	bool IsBoundToObject(const void* Object) const
	{
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		for (const std::shared_ptr<FEntry>& Entry : Entries)
		{
			if (Entry->Delegate.IsBoundToObject(Object))
			{
				return true;
			}
		}
		return false;
	}

	void Broadcast(ParamTypes... Params) const
	{
		// The snapshot shares ownership of the entries, so a binding that removes itself does not
		// destroy the functor that is running.
		TArray<std::shared_ptr<FEntry>> Snapshot;
		{
			// The lock covers only the copy. Bindings run unlocked, so they may add, remove or
			// broadcast again, but a Remove on another thread does not wait for a call already
			// under way.
			std::lock_guard<std::recursive_mutex> Lock(Mutex);
			Snapshot = Entries;
		}
		for (const std::shared_ptr<FEntry>& Entry : Snapshot)
		{
			// Read just before each call: with A, B and C bound, if A removes B and adds D, this
			// broadcast calls A and C, and the next one A, C and D.
			if (!Entry->bRemoved)
			{
				// Arguments are passed on as lvalues so that every binding sees the same values.
				Entry->Delegate.ExecuteIfBound(Params...);
			}
		}
	}

private:
	// Delegate is set before the entry joins a list and is not reassigned later, which lets
	// Broadcast use it without the lock. Only bRemoved changes afterwards, hence the atomic.
	struct FEntry
	{
		FDelegate Delegate;
		std::atomic<bool> bRemoved{false};
	};

	TArray<std::shared_ptr<FEntry>> CopyEntries() const
	{
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		TArray<std::shared_ptr<FEntry>> Result;
		for (const std::shared_ptr<FEntry>& Entry : Entries)
		{
			// New entries instead of shared ones give the copy its own bRemoved flags, so removing
			// from one multicast leaves the other alone. Handles stay the same, so a handle from
			// the original also works on the copy.
			std::shared_ptr<FEntry> Copy = std::make_shared<FEntry>();
			Copy->Delegate = Entry->Delegate;
			Result.Add(Copy);
		}
		return Result;
	}

	// Bindings whose object died are dropped when the list next changes.
	void CompactLocked()
	{
		// The caller must hold Mutex. Running broadcasts see the flag as well and skip the dropped
		// entry.
		Entries.RemoveAll([](const std::shared_ptr<FEntry>& Entry)
			{
				if (Entry->Delegate.IsBound())
				{
					return false;
				}
				Entry->bRemoved = true;
				return true;
			});
	}

	// Recursive because liveness tests and the destructors of bound functors can run under the
	// lock and may call back into this delegate on the same thread.
	mutable std::recursive_mutex Mutex;
	// Guarded by Mutex and kept in the order of adding, which is the order Broadcast calls them
	// in.
	TArray<std::shared_ptr<FEntry>> Entries;
};

// Multicast delegates already lock; the thread-safe kind is the same type.
template <typename FuncType>
using TTSMulticastDelegate = TMulticastDelegate<FuncType>;

#include "Delegates/DelegateCombinations.h"
