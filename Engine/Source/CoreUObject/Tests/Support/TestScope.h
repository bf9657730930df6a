#pragma once

#include "CoreMinimal.h"
#include "Delegates/IDelegateInstance.h"
#include "Misc/EnumClassFlags.h"

class UPackage;

// What a test leaves behind, named when its scope is made.
enum class ETestScope : uint8
{
	// The packages made while the scope lived (under its root, when it has one) are discarded whole
	// and collected, so the test, run again in the same process, may make objects of those names.
	Packages = 1 << 0,
	// The modules loaded while the scope lived are unloaded, last loaded first.
	Modules = 1 << 1,
	// The virtual clock (and the wall-clock time with it) is set back to where the scope began.
	Clock = 1 << 2,
	All = Packages | Modules | Clock
};
ENUM_CLASS_FLAGS(ETestScope)

// Test support (CoreUObjectTestSupport): a test's scope, so that tests pass in any order and twice
// in one process. Make it first in the test (or hold it in the fixture) and it undoes at its end
// what it was told to:
//
//   FTestScope Scope(ETestScope::Packages | ETestScope::Modules, TEXT("/Game/"));
//
// The transient package is never discarded, nor, unless the root names them, the "/Script/" ones.
class FTestScope
{
public:
	explicit FTestScope(ETestScope What = ETestScope::All, const TCHAR* PackageRoot = TEXT(""));
	~FTestScope();
	FTestScope(const FTestScope&) = delete;
	FTestScope& operator=(const FTestScope&) = delete;

private:
	ETestScope What;
	FString PackageRoot;
	TSet<FName> PackagesBefore;
	TArray<FName> LoadedModules;
	FDelegateHandle ModulesChanged;
	uint64 Cycles = 0;
	int64 UtcTicks = 0;
};

// Discards Package whole, rooted and standalone objects included: an object left inside would keep
// the package it was discarded with, and a later test making an object of its name would find it.
// The garbage goes at the next collection.
void DiscardPackageWhole(UPackage* Package);
