#include "QuorvelAdapterTestAssets.h"

#include "TestScope.h"
#include "UObject/GarbageCollection.h"
#include "UObject/WeakObjectPtr.h"

#include <gtest/gtest.h>

namespace
{
	// Discards, as each test ends, the adapter packages it made.
	class FMadePackages final : public ::testing::EmptyTestEventListener
	{
	public:
		void Add(UPackage* Package) { Packages.Add(Package); }

		void OnTestEnd(const ::testing::TestInfo&) override
		{
			if (Packages.IsEmpty())
			{
				return;
			}
			for (const TWeakObjectPtr<UPackage>& Package : Packages)
			{
				if (UPackage* Alive = Package.Get())
				{
					DiscardPackageWhole(Alive);
				}
			}
			Packages.Reset();
			CollectGarbage();
		}

	private:
		TArray<TWeakObjectPtr<UPackage>> Packages;
	};

	// The test framework owns the listener once it is appended.
	FMadePackages& MadePackages()
	{
		static FMadePackages* Made = [] {
			FMadePackages* Listener = new FMadePackages();
			::testing::UnitTest::GetInstance()->listeners().Append(Listener);
			return Listener;
		}();
		return *Made;
	}

	// Appended before the tests start, not while one of them runs.
	const bool bListening = (MadePackages(), true);
}

void QuorvelAdapterTests::DiscardAtTestEnd(UPackage* Package)
{
	MadePackages().Add(Package);
}
