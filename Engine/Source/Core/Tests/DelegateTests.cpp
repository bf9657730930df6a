/*
 * Tests single-cast and multicast delegates: binding to functions, lambdas and objects, calling
 * them, and what happens once a target is gone. Small helper types supply the targets. FTestObject
 * dies when its shared flag is cleared, while FListener dies with its last shared pointer. The
 * tests record each call in an array or counter, then compare that record with the calls expected.
 * The multicast part also covers removal by handle or by object, and changes made while a
 * broadcast is running.
 */
#include "Delegates/Delegate.h"

#include "Containers/UnrealString.h"
#include "Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace DelegateTests
{
	// A stand-in object system: objects die when killed, and weak pointers to them go stale.
	struct FTestObject
	{
		// Weak pointers share this flag and not the object, so they can test it without touching
		// the object.
		std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
		TArray<int32> Seen;

		// Only clears the flag. The memory stays valid, so a test can still read Seen afterwards
		// to prove that nothing was called.
		void Kill() { *Alive = false; }
		void Record(int32 Value) { Seen.Add(Value); }
		int32 Twice(int32 Value) const { return Value * 2; }
	};

	struct FTestWeakObjectPtr
	{
		FTestObject* Object = nullptr;
		std::shared_ptr<bool> Alive;
		// Null both for a pointer that was never set, which has no flag, and for one whose object
		// was killed.
		FTestObject* Get() const { return Alive && *Alive ? Object : nullptr; }
	};

	// The result shares the object's own flag, so a later Kill reaches weak pointers made before
	// it. Object is dereferenced and must not be null.
	FTestWeakObjectPtr MakeWeakObjectPtr(FTestObject* Object)
	{
		return FTestWeakObjectPtr{Object, Object->Alive};
	}

	// The shared-from-this base lets BindSP below start from a plain FListener pointer and still
	// follow the shared lifetime.
	struct FListener : public TSharedFromThis<FListener>
	{
		TArray<int32> Seen;
		void Record(int32 Value) { Seen.Add(Value); }
	};

	// Payload values given at binding time come after the arguments of the call: Execute(5) with
	// payload 10 runs AddPayload(5, 10).
	int32 AddPayload(int32 Value, int32 Payload)
	{
		return Value + Payload;
	}

	DECLARE_DELEGATE_RetVal_OneParam(int32, FIntTransform, int32);
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnValue, int32);
	DECLARE_TS_MULTICAST_DELEGATE_TwoParams(FOnPair, int32, const FString&);

	class FOwner
	{
	public:
		// Listeners bind through OnChanged, and the owner raises the event through Fire.
		DECLARE_EVENT_OneParam(FOwner, FChanged, int32);
		FChanged& OnChanged() { return Changed; }
		void Fire(int32 Value) { Changed.Broadcast(Value); }

	private:
		FChanged Changed;
	};
}

using namespace DelegateTests;

TEST(Delegate, SingleCastBindingsExecute)
{
	FTestObject Object;
	TSharedRef<FListener> Listener = MakeShared<FListener>();
	int32 Captured = 0;

	struct FCase
	{
		const char* Name;
		FIntTransform Delegate;
		int32 Expected;
	};
	// Each delegate is executed with 5, so the results are 5 + 10, 5 + 1, 5 * 3, 5 * 2 twice and
	// -5.
	const FCase Cases[] = {
		{"static with payload", FIntTransform::CreateStatic(&AddPayload, 10), 15},
		{"lambda", FIntTransform::CreateLambda([](int32 V) { return V + 1; }), 6},
		{"lambda with payload", FIntTransform::CreateLambda([](int32 V, int32 P) { return V * P; }, 3), 15},
		{"raw const method", FIntTransform::CreateRaw(&Object, &FTestObject::Twice), 10},
		{"engine object", FIntTransform::CreateUObject(&Object, &FTestObject::Twice), 10},
		{"weak lambda", FIntTransform::CreateWeakLambda(&Object, [&Captured](int32 V) { Captured = V; return -V; }), -5},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_TRUE(Case.Delegate.IsBound()) << Case.Name;
		EXPECT_EQ(Case.Delegate.Execute(5), Case.Expected) << Case.Name;
	}
	EXPECT_EQ(Captured, 5);

	TDelegate<void(int32)> ToListener = TDelegate<void(int32)>::CreateSP(Listener, &FListener::Record);
	EXPECT_TRUE(ToListener.ExecuteIfBound(4));
	EXPECT_EQ(Listener->Seen, TArray<int32>({4}));
	EXPECT_TRUE(ToListener.IsBoundToObject(&Listener.Get()));
}

TEST(Delegate, CopyKeepsTheBindingAndUnbindClears)
{
	FIntTransform Original = FIntTransform::CreateLambda([](int32 V) { return V + 100; });
	// Save, replace and restore a binding, as a scope that swaps a hook does.
	const FIntTransform Saved = Original;
	// Rebinding must not reach the saved copy: 1 - 100 = -99 here, and 1 + 100 = 101 again after
	// the restore.
	Original.BindLambda([](int32 V) { return V - 100; });
	EXPECT_EQ(Original.Execute(1), -99);
	Original = Saved;
	EXPECT_EQ(Original.Execute(1), 101);
	// The handle travels with the binding, so a restored delegate still has the identity it was
	// saved with.
	EXPECT_EQ(Original.GetHandle(), Saved.GetHandle());

	Original.Unbind();
	EXPECT_FALSE(Original.IsBound());
	TDelegate<void()> Empty;
	EXPECT_FALSE(Empty.ExecuteIfBound());
}

TEST(Delegate, DeadTargetsReportNotBound)
{
	FTestObject Object;
	TDelegate<void(int32)> ToObject = TDelegate<void(int32)>::CreateUObject(&Object, &FTestObject::Record);
	bool bWeakLambdaRan = false;
	TDelegate<void()> Weak = TDelegate<void()>::CreateWeakLambda(&Object, [&bWeakLambdaRan] { bWeakLambdaRan = true; });
	TDelegate<void(int32)> ToListener;
	{
		// The only strong reference lives in this inner scope, so the listener is destroyed at its
		// end while ToListener remains.
		TSharedPtr<FListener> Listener = MakeShared<FListener>();
		ToListener.BindSP(Listener.Get(), &FListener::Record);
		EXPECT_TRUE(ToListener.IsBound());
	}
	Object.Kill();

	EXPECT_FALSE(ToObject.IsBound());
	EXPECT_FALSE(ToObject.ExecuteIfBound(1));
	EXPECT_FALSE(Weak.ExecuteIfBound());
	EXPECT_FALSE(bWeakLambdaRan);
	EXPECT_FALSE(ToListener.IsBound());
	EXPECT_TRUE(Object.Seen.IsEmpty());
}

TEST(Delegate, ExecuteOnUnboundIsFatal)
{
	FIntTransform Unbound;
	FFatalErrorInfo Info;
	EXPECT_TRUE(FScopedFatalCapture::Run([&Unbound] { (void)Unbound.Execute(1); }, Info));
}

TEST(MulticastDelegate, HandlesAreUniqueAndRemoveOneBinding)
{
	FOnValue OnValue;
	TArray<FString> Calls;
	// Bindings are expected to run in the order they were added, since Calls is compared as an
	// ordered list.
	const FDelegateHandle First = OnValue.AddLambda([&Calls](int32 V) { Calls.Add(FString::Printf(TEXT("first %d"), V)); });
	const FDelegateHandle Second = OnValue.AddLambda([&Calls](int32 V) { Calls.Add(FString::Printf(TEXT("second %d"), V)); });
	EXPECT_TRUE(First.IsValid());
	EXPECT_NE(First, Second);

	OnValue.Broadcast(1);
	EXPECT_TRUE(OnValue.Remove(First));
	EXPECT_FALSE(OnValue.Remove(First));
	OnValue.Broadcast(2);
	EXPECT_EQ(Calls, TArray<FString>({TEXT("first 1"), TEXT("second 1"), TEXT("second 2")}));

	// Resetting this copy doesn't affect the binding, which stays until Clear. An invalid handle
	// matches nothing, so Remove returns false.
	FDelegateHandle Reset = Second;
	Reset.Reset();
	EXPECT_FALSE(Reset.IsValid());
	EXPECT_FALSE(OnValue.Remove(Reset));
	OnValue.Clear();
	EXPECT_FALSE(OnValue.IsBound());
}

TEST(MulticastDelegate, RemoveAllByObjectAndStaleBindings)
{
	FOnValue OnValue;
	FTestObject Kept;
	FTestObject Removed;
	FTestObject Dying;
	OnValue.AddRaw(&Kept, &FTestObject::Record);
	OnValue.AddUObject(&Removed, &FTestObject::Record);
	// The lambda belongs to Removed through the first argument, so RemoveAll counts it with the
	// method binding and returns 2.
	OnValue.AddWeakLambda(&Removed, [&Removed](int32 V) { Removed.Record(V * 10); });
	OnValue.AddUObject(&Dying, &FTestObject::Record);

	EXPECT_EQ(OnValue.RemoveAll(&Removed), 2);
	EXPECT_FALSE(OnValue.IsBoundToObject(&Removed));
	Dying.Kill();
	OnValue.Broadcast(7);

	EXPECT_EQ(Kept.Seen, TArray<int32>({7}));
	EXPECT_TRUE(Removed.Seen.IsEmpty());
	EXPECT_TRUE(Dying.Seen.IsEmpty());
	EXPECT_FALSE(OnValue.IsBoundToObject(&Dying));
	// The binding to Kept is still there, so the delegate as a whole counts as bound even though
	// Dying is dead.
	EXPECT_TRUE(OnValue.IsBound());
}

TEST(MulticastDelegate, ChangesDuringBroadcast)
{
	FOnValue OnValue;
	TArray<FString> Calls;
	// Declared before the first lambda, which captures it by reference and reads the handle
	// assigned further down.
	FDelegateHandle Later;
	OnValue.AddLambda([&](int32 V)
		{
			Calls.Add(FString::Printf(TEXT("a%d"), V));
			// Removing a binding not yet called skips it; an added one waits for the next broadcast.
			OnValue.Remove(Later);
			// Each broadcast adds one more binding. Broadcast 1 gives just a1, as b is removed and
			// the new one waits; broadcast 2 gives a2 and new2, while the one added during it
			// waits in turn.
			OnValue.AddLambda([&Calls](int32 W) { Calls.Add(FString::Printf(TEXT("new%d"), W)); });
		});
	Later = OnValue.AddLambda([&Calls](int32 V) { Calls.Add(FString::Printf(TEXT("b%d"), V)); });

	OnValue.Broadcast(1);
	EXPECT_EQ(Calls, TArray<FString>({TEXT("a1")}));
	Calls.Reset();
	OnValue.Broadcast(2);
	EXPECT_EQ(Calls, TArray<FString>({TEXT("a2"), TEXT("new2")}));
}

TEST(MulticastDelegate, SharedPointerBindingsStopWhenReleased)
{
	FOnPair OnPair;
	TSharedPtr<FListener> Listener = MakeShared<FListener>();
	// The lambda holds a plain pointer on purpose: a captured shared pointer would keep the
	// listener alive and the binding would never expire.
	OnPair.AddSPLambda(Listener.ToSharedRef(), [Raw = Listener.Get()](int32 V, const FString&) { Raw->Record(V); });
	OnPair.Broadcast(1, TEXT("x"));
	EXPECT_EQ(Listener->Seen, TArray<int32>({1}));
	Listener.Reset();
	EXPECT_FALSE(OnPair.IsBound());
	// Must call nothing, because the pointer captured by the lambda no longer leads to a live
	// listener.
	OnPair.Broadcast(2, TEXT("y"));

	FOwner Owner;
	int32 Last = 0;
	Owner.OnChanged().AddLambda([&Last](int32 V) { Last = V; });
	Owner.Fire(9);
	EXPECT_EQ(Last, 9);
}

TEST(MulticastDelegate, CopyIsIndependent)
{
	FOnValue Original;
	int32 Count = 0;
	Original.AddLambda([&Count](int32) { ++Count; });
	// The copy has its own list of bindings, so clearing the original leaves it intact. Both
	// lambdas would raise the same Count, and the final 1 shows that only the copy still called.
	FOnValue Copy = Original;
	Original.Clear();
	Copy.Broadcast(0);
	Original.Broadcast(0);
	EXPECT_EQ(Count, 1);
}
