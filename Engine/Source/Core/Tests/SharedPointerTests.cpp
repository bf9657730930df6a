/*
 * Checks shared, weak and from-this pointers by watching reference counts and the number of
 * objects alive. FBase counts its live instances in a static that the tests share, so a test that
 * compares it needs it back at zero first. The single-threaded tests cover ownership, casts and
 * the cases of a last release; the threaded ones hammer the counters and race a release against
 * pins, with FCanary marking a destroyed object. The death test runs misuse in child processes and
 * matches the message each one prints.
 */
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Templates/SharedPointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
	struct FBase : public TSharedFromThis<FBase>
	{
		// A plain integer, so objects of this type must not be made or destroyed on several
		// threads at once; the race test uses FCanary and its atomics instead.
		static int32 Live;
		int32 Value = 0;
		FBase() { ++Live; }
		explicit FBase(int32 InValue) : Value(InValue) { ++Live; }
		virtual ~FBase() { --Live; }

		TSharedRef<FBase> Self() { return AsShared(); }
	};
	int32 FBase::Live = 0;

	struct FDerived : public FBase
	{
		explicit FDerived(int32 InValue) : FBase(InValue) {}
		// AsShared would give a TSharedRef<FBase>; SharedThis goes by the static type of this and
		// so yields the derived one.
		TSharedRef<FDerived> DerivedSelf() { return SharedThis(this); }
	};
}

TEST(SharedPointer, OwnershipAndWeakPointers)
{
	{
		TSharedRef<FBase> Ref = MakeShared<FBase>(1);
		EXPECT_EQ(Ref->Value, 1);
		EXPECT_TRUE(Ref.IsUnique());
		TSharedPtr<FBase> Ptr = Ref;
		EXPECT_EQ(Ref.GetSharedReferenceCount(), 2);
		TWeakPtr<FBase> Weak = Ptr;
		EXPECT_TRUE(Weak.IsValid());
		EXPECT_EQ(Weak.Pin().Get(), Ptr.Get());
		Ptr.Reset();
		EXPECT_FALSE(Ptr.IsValid());
		EXPECT_TRUE(Weak.IsValid());
		EXPECT_EQ(FBase::Live, 1);
		TSharedPtr<FBase> Null;
		EXPECT_FALSE(Null);
		EXPECT_TRUE(Null == nullptr);
	}
	EXPECT_EQ(FBase::Live, 0);

	// Declared outside the block so that it outlives the object and can be pinned afterwards,
	// which has to give null.
	TWeakPtr<FBase> Stale;
	{
		TSharedPtr<FBase> Ptr = MakeShareable(new FBase(2));
		Stale = Ptr;
		EXPECT_TRUE(Stale.HasSameObject(Ptr.Get()));
	}
	EXPECT_FALSE(Stale.IsValid());
	EXPECT_FALSE(Stale.Pin().IsValid());
	EXPECT_EQ(FBase::Live, 0);
}

TEST(SharedPointer, SharedFromThisAndCasts)
{
	TSharedRef<FDerived> Derived = MakeShared<FDerived>(5);
	TSharedRef<FBase> Base = Derived;
	EXPECT_EQ(Base->Self(), Base);
	EXPECT_EQ(Derived->DerivedSelf(), Derived);
	EXPECT_TRUE(Derived->DoesSharedInstanceExist());
	TSharedRef<FDerived> Back = StaticCastSharedRef<FDerived>(Base);
	EXPECT_EQ(Back->Value, 5);
	TSharedPtr<FBase> BasePtr = Base;
	TSharedPtr<FDerived> BackPtr = StaticCastSharedPtr<FDerived>(BasePtr);
	EXPECT_EQ(BackPtr.Get(), Derived.ToSharedPtr().Get());
	TSharedPtr<const FBase> ConstPtr = BasePtr;
	TSharedPtr<FBase> Mutable = ConstCastSharedPtr<FBase>(ConstPtr);
	EXPECT_EQ(Mutable, BasePtr);
	EXPECT_EQ(BasePtr.ToSharedRef(), Base);

	// Construction from a raw pointer must also set up the link that AsShared relies on, or Self()
	// would fail its check.
	TSharedPtr<FBase> FromRaw(new FDerived(6));
	EXPECT_EQ(FromRaw->Self()->Value, 6);

	bool bDeleted = false;
	{
		// A custom deleter replaces the default delete, so it has to free the integer itself; the
		// flag lives outside the block to be read after the release.
		TSharedPtr<int32> Custom = MakeShareable(new int32(3), [&bDeleted](int32* Ptr) { bDeleted = true; delete Ptr; });
	}
	EXPECT_TRUE(bDeleted);

	TMap<TSharedPtr<FBase>, int32> Map;
	Map.Add(BasePtr, 1);
	// The lookup key was reached through casts, yet it finds the entry because it refers to the
	// same object.
	EXPECT_EQ(Map.FindRef(StaticCastSharedPtr<FBase>(BackPtr)), 1);
}

TEST(SharedPointer, AssignmentAndWeakLifetimes)
{
	FBase::Live = 0;
	TWeakPtr<FBase> Outliving;
	{
		TSharedPtr<FBase> A = MakeShared<FBase>(1);
		TSharedPtr<FBase> B = MakeShareable(new FDerived(2));
		Outliving = B;
		A = B;  // the first object dies here
		EXPECT_EQ(FBase::Live, 1);
		TSharedPtr<FBase>& Alias = A;
		A = Alias;  // self-assignment keeps the count
		EXPECT_EQ(A.GetSharedReferenceCount(), 2);
		TWeakPtr<FBase> FromThis = B->AsWeak();
		EXPECT_EQ(FromThis.Pin(), B);
		const FBase& ConstObject = *B;
		TSharedRef<const FBase> ConstRef = ConstObject.AsShared();
		EXPECT_EQ(ConstRef->Value, 2);
		// A, B and ConstRef own the object; FromThis is weak and the temporary pin is gone, so the
		// count is 3.
		EXPECT_EQ(B.GetSharedReferenceCount(), 3);
	}
	EXPECT_EQ(FBase::Live, 0);
	EXPECT_FALSE(Outliving.IsValid());
	EXPECT_TRUE(Outliving.Pin() == nullptr);
	Outliving.Reset();

	TSharedRef<int32> Ref = MakeShared<int32>(5);
	TSharedRef<int32> Other = MakeShared<int32>(6);
	Ref = Other;
	EXPECT_EQ(*Ref, 6);
	EXPECT_EQ(Other.GetSharedReferenceCount(), 2);
	TSharedRef<int32> Moved = MoveTemp(Other);
	EXPECT_EQ(*Other, 6);  // a moved-from TSharedRef stays valid
}

TEST(SharedPointer, CountsAreThreadSafe)
{
	TSharedRef<FBase> Shared = MakeShared<FBase>(0);
	std::vector<std::thread> Threads;
	for (int32 Thread = 0; Thread < 8; ++Thread)
	{
		// Each thread's closure owns a reference of its own. All eight are released by the time
		// the joins return, so a lost increment or decrement would leave a final count other than
		// 1.
		Threads.emplace_back([Shared]()
		{
			for (int32 Index = 0; Index < 10000; ++Index)
			{
				TSharedPtr<FBase> Copy = Shared;
				TWeakPtr<FBase> Weak = Copy;
				(void)Weak.Pin();
			}
		});
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	EXPECT_EQ(Shared.GetSharedReferenceCount(), 1);
}

namespace
{
	// Tells a live object from a destroyed one and counts destructions.
	struct FCanary
	{
		static constexpr uint32 AliveMark = 0xA11FEu;
		static constexpr uint32 DeadMark = 0xDEADu;
		static std::atomic<int32> Destroyed;
		std::atomic<uint32> Mark{AliveMark};
		~FCanary()
		{
			Mark.store(DeadMark);
			Destroyed.fetch_add(1);
		}
	};
	std::atomic<int32> FCanary::Destroyed{0};
}

// The last release skips the atomic decrement only when it holds the only reference of any kind;
// every other holder keeps the object or its controller alive.
TEST(SharedPointer, LastReleaseDestroysOnlyWhenNothingElseHoldsIt)
{
	enum class EOtherHolder
	{
		None,
		Shared,
		Weak,
		WeakMadeFromAPin,
		SharedFromThis,
	};
	struct FCase
	{
		const char* Name;
		EOtherHolder Other;
		bool bAliveAfterRelease;
	};
	const FCase Cases[] = {
		{"sole owner", EOtherHolder::None, false},
		{"another shared pointer", EOtherHolder::Shared, true},
		{"a weak pointer", EOtherHolder::Weak, false},
		{"a weak pointer made from a pin that is gone", EOtherHolder::WeakMadeFromAPin, false},
		{"the object's own weak pointer", EOtherHolder::SharedFromThis, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FBase::Live = 0;
		TSharedPtr<FBase> Owner = MakeShared<FBase>(7);
		TSharedPtr<FBase> OtherShared;
		TWeakPtr<FBase> OtherWeak;
		switch (Case.Other)
		{
		case EOtherHolder::None:
			break;
		case EOtherHolder::Shared:
			OtherShared = Owner;
			break;
		case EOtherHolder::Weak:
			OtherWeak = Owner;
			break;
		case EOtherHolder::WeakMadeFromAPin:
		{
			const TWeakPtr<FBase> First = Owner;
			// First and Pinned go away at the closing brace, which leaves Owner as the only shared
			// pointer when the release comes.
			const TSharedPtr<FBase> Pinned = First.Pin();
			OtherWeak = Pinned;
			break;
		}
		case EOtherHolder::SharedFromThis:
			OtherWeak = Owner->AsWeak();
			break;
		}
		// The address is taken before the release because HasSameObject compares it after the
		// object may be gone; it must not be dereferenced then.
		const FBase* const Object = Owner.Get();
		Owner.Reset();
		EXPECT_EQ(FBase::Live, Case.bAliveAfterRelease ? 1 : 0);
		if (Case.Other != EOtherHolder::None && Case.Other != EOtherHolder::Shared)
		{
			// The controller outlives the object while a weak pointer remains.
			EXPECT_FALSE(OtherWeak.IsValid());
			EXPECT_FALSE(OtherWeak.Pin().IsValid());
			EXPECT_TRUE(OtherWeak.HasSameObject(Object));
		}
		if (Case.bAliveAfterRelease)
		{
			EXPECT_EQ(OtherShared->Value, 7);
			EXPECT_EQ(OtherShared.GetSharedReferenceCount(), 1);
		}
		OtherShared.Reset();
		OtherWeak.Reset();
		EXPECT_EQ(FBase::Live, 0);
	}
}

// One thread drops the only shared pointer while another pins a weak pointer to the same object,
// keeps only the pin for a moment (no weak pointer left), then makes a new weak pointer from the
// pin and drops the pin. Whichever thread releases last destroys the object, exactly once, and a
// pin never sees a destroyed object.
TEST(SharedPointer, LastReleaseRacesWithPinsOnAnotherThread)
{
	constexpr int32 Rounds = 3000;
	FCanary::Destroyed.store(0);
	std::atomic<int32> Round{-1};
	std::atomic<int32> FirstPin{-1};
	std::atomic<int32> Finished{-1};
	std::atomic<int32> DeadPins{0};
	// The elements are not atomic: slot Index is written before Round reaches Index and the pinner
	// reads it only afterwards, so the store to Round publishes it.
	std::vector<TWeakPtr<FCanary>> Handed(Rounds);

	std::thread Pinner([&]()
	{
		for (int32 Index = 0; Index < Rounds; ++Index)
		{
			while (Round.load() < Index)
			{
				std::this_thread::yield();
			}
			TWeakPtr<FCanary> Weak = MoveTemp(Handed[Index]);
			// Each pass drops the weak pointer, rebuilds it from the pin, then lets the pin go.
			// The loop ends when a pin fails, which happens once the owner has released and the
			// last pin is gone.
			for (;;)
			{
				TSharedPtr<FCanary> Pinned = Weak.Pin();
				if (!Pinned.IsValid())
				{
					break;
				}
				Weak.Reset();
				FirstPin.store(Index);
				if (Pinned->Mark.load() != FCanary::AliveMark)
				{
					DeadPins.fetch_add(1);
				}
				Weak = Pinned;
			}
			Finished.store(Index);
		}
	});

	// Mismatches are counted and checked after the join: leaving the loop early through a fatal
	// assertion would destroy a joinable std::thread, which terminates the program.
	int32 WrongCounts = 0;
	for (int32 Index = 0; Index < Rounds; ++Index)
	{
		TSharedPtr<FCanary> Owner = MakeShared<FCanary>();
		Handed[Index] = Owner;
		Round.store(Index);
		// Odd rounds release once the pinner holds a pin; even ones at once or a little later.
		if (Index % 2 == 1)
		{
			while (FirstPin.load() < Index)
			{
				std::this_thread::yield();
			}
		}
		// Varies the delay from 0 to 280 loads (7 * 40), so the release lands at different points
		// of the pinner's loop.
		for (int32 Spin = 0; Spin < (Index % 8) * 40; ++Spin)
		{
			(void)Owner->Mark.load();
		}
		Owner.Reset();
		while (Finished.load() < Index)
		{
			std::this_thread::yield();
		}
		// Finished has reached Index, so this round's object must have died, and only once: after
		// round 0 the total is 1.
		WrongCounts += FCanary::Destroyed.load() == Index + 1 ? 0 : 1;
	}
	Pinner.join();
	EXPECT_EQ(WrongCounts, 0);
	EXPECT_EQ(FCanary::Destroyed.load(), Rounds);
	EXPECT_EQ(DeadPins.load(), 0);
	// The last round, 2999, is odd and waits for a pin, so FirstPin is sure to end there.
	EXPECT_GE(FirstPin.load(), Rounds - 1);
}

TEST(SharedPointerDeathTest, MisuseIsAFailedCheck)
{
	// The threadsafe style starts the test binary afresh for each death check instead of only
	// forking, so the statements above a check run again in the child.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Core's own handler (print to stderr, abort), whatever a logging layer installed.
	const FScopedAssertHandler DefaultHandler(nullptr);
	TSharedPtr<FBase> Null;
	EXPECT_DEATH((void)Null.ToSharedRef(), "ToSharedRef called on a null TSharedPtr");
	FBase OnStack;
	EXPECT_DEATH((void)OnStack.Self(), "AsShared called on an object that no shared pointer owns");
	EXPECT_DEATH((void)TSharedRef<FBase>(static_cast<FBase*>(nullptr)), "A TSharedRef cannot be null");
}
