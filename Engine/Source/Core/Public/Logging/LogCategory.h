#pragma once

#include "CoreTypes.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"

#include <atomic>

// A named log category with a run-time verbosity that starts at its default. Lines louder than or
// as loud as the verbosity pass; a Fatal line is never suppressed.
struct CORE_API FLogCategoryBase
{
	FLogCategoryBase(const TCHAR* CategoryName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity);
	~FLogCategoryBase();

	FLogCategoryBase(const FLogCategoryBase&) = delete;
	FLogCategoryBase& operator=(const FLogCategoryBase&) = delete;

	// True when a line of this verbosity is dropped.
	FORCEINLINE bool IsSuppressed(ELogVerbosity::Type InVerbosity) const
	{
		const uint8 Level = static_cast<uint8>(InVerbosity & ELogVerbosity::VerbosityMask);
		if (Level == ELogVerbosity::Fatal)
		{
			return false;
		}
		return Level > Verbosity.load(std::memory_order_relaxed);
	}

	FORCEINLINE ELogVerbosity::Type GetVerbosity() const { return static_cast<ELogVerbosity::Type>(Verbosity.load(std::memory_order_relaxed)); }
	FORCEINLINE ELogVerbosity::Type GetDefaultVerbosity() const { return DefaultVerbosity; }
	FORCEINLINE ELogVerbosity::Type GetCompileTimeVerbosity() const { return CompileTimeVerbosity; }
	FORCEINLINE const FName& GetCategoryName() const { return CategoryFName; }

	// Clamped to the compile-time verbosity, as lines above it are compiled out in the engine.
	void SetVerbosity(ELogVerbosity::Type NewVerbosity);
	void ResetToDefault() { SetVerbosity(DefaultVerbosity); }

	// The live category of that name, or nullptr.
	static FLogCategoryBase* FindCategory(const FName& Name);

private:
	std::atomic<uint8> Verbosity;
	ELogVerbosity::Type DefaultVerbosity;
	ELogVerbosity::Type CompileTimeVerbosity;
	FName CategoryFName;
};

template <ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity>
struct FLogCategory : public FLogCategoryBase
{
	static_assert((InDefaultVerbosity & ELogVerbosity::VerbosityMask) < ELogVerbosity::NumVerbosity, "Bad default verbosity");
	static_assert(InCompileTimeVerbosity < ELogVerbosity::NumVerbosity, "Bad compile-time verbosity");

	static constexpr ELogVerbosity::Type CompileTimeVerbosity = InCompileTimeVerbosity;

	explicit FLogCategory(const TCHAR* CategoryName)
		: FLogCategoryBase(CategoryName, InDefaultVerbosity, InCompileTimeVerbosity)
	{
	}
};
