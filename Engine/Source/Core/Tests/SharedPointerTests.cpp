#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Templates/SharedPointer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
	struct FBase : public TSharedFromThis<FBase>
	{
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

	TSharedPtr<FBase> FromRaw(new FDerived(6));
	EXPECT_EQ(FromRaw->Self()->Value, 6);

	bool bDeleted = false;
	{
		TSharedPtr<int32> Custom = MakeShareable(new int32(3), [&bDeleted](int32* Ptr) { bDeleted = true; delete Ptr; });
	}
	EXPECT_TRUE(bDeleted);

	TMap<TSharedPtr<FBase>, int32> Map;
	Map.Add(BasePtr, 1);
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

TEST(SharedPointerDeathTest, MisuseIsAFailedCheck)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Core's own handler (print to stderr, abort), whatever a logging layer installed.
	const FScopedAssertHandler DefaultHandler(nullptr);
	TSharedPtr<FBase> Null;
	EXPECT_DEATH((void)Null.ToSharedRef(), "ToSharedRef called on a null TSharedPtr");
	FBase OnStack;
	EXPECT_DEATH((void)OnStack.Self(), "AsShared called on an object that no shared pointer owns");
	EXPECT_DEATH((void)TSharedRef<FBase>(static_cast<FBase*>(nullptr)), "A TSharedRef cannot be null");
}
