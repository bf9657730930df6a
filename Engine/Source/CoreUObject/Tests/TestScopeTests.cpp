#include "TestScope.h"

#include "HAL/PlatformTime.h"
#include "Misc/DateTime.h"
#include "Modules/ModuleManager.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

IMPLEMENT_MODULE(FDefaultModuleImpl, TestScopeModule)

// A scope undoes what it was told to and leaves the rest: packages made under its root go (so their
// names are free again), packages outside it and packages that were there before stay, the modules
// loaded meanwhile unload, and the clock and the wall-clock time go back to where they were.
TEST(TestScope, UndoesWhatItWasToldTo)
{
	UPackage* Before = CreatePackage(TEXT("/TestScope/Before"));
	Before->AddToRoot();
	const uint64 Cycles = FPlatformTime::Cycles64();
	const FDateTime Utc = FDateTime::UtcNow();
	{
		FTestScope Scope(ETestScope::All, TEXT("/TestScope/"));
		NewObject<UObject>(CreatePackage(TEXT("/TestScope/Made")), TEXT("Made"), RF_Public | RF_Standalone)->AddToRoot();
		NewObject<UObject>(Before, TEXT("Inner"), RF_Standalone);
		CreatePackage(TEXT("/TestScopeOutside/Made"))->AddToRoot();
		ASSERT_NE(FModuleManager::Get().LoadModule(TEXT("TestScopeModule")), nullptr);
		FPlatformTime::AdvanceClock(30.0);
	}
	EXPECT_EQ(FindPackage(nullptr, TEXT("/TestScope/Made")), nullptr) << "made under the root";
	EXPECT_NE(FindObject<UObject>(Before, TEXT("Inner")), nullptr) << "the package was there before";
	UPackage* Outside = FindPackage(nullptr, TEXT("/TestScopeOutside/Made"));
	EXPECT_NE(Outside, nullptr) << "outside the root";
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(TEXT("TestScopeModule")));
	EXPECT_EQ(FPlatformTime::Cycles64(), Cycles);
	EXPECT_EQ(FDateTime::UtcNow(), Utc);

	// What the test made outside the scope's reach it discards itself.
	if (Outside)
	{
		DiscardPackageWhole(Outside);
	}
	DiscardPackageWhole(Before);
	CollectGarbage();
}
