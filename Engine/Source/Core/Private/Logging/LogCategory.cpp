/*
 * Keeps a process-wide list of live log categories, which each one joins on construction and
 * leaves on destruction. One mutex guards the list, and look-up by name walks it in order.
 */
#include "Logging/LogCategory.h"

#include "Containers/Array.h"

#include <mutex>

namespace
{
	struct FCategoryRegistry
	{
		std::mutex Mutex;
		TArray<FLogCategoryBase*> Categories;
	};

	FCategoryRegistry& GetRegistry()
	{
		// Never destroyed: categories of other libraries unregister during static destruction.
		static FCategoryRegistry* Registry = new FCategoryRegistry();
		return *Registry;
	}
}

FLogCategoryBase::FLogCategoryBase(const TCHAR* CategoryName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity)
	: Verbosity(0)
	, DefaultVerbosity(static_cast<ELogVerbosity::Type>(InDefaultVerbosity & ELogVerbosity::VerbosityMask))
	, CompileTimeVerbosity(InCompileTimeVerbosity)
	, CategoryFName(CategoryName)
{
	ResetToDefault();
	// Registered last, so FindCategory cannot hand out a category whose name and verbosity are not
	// yet set.
	FCategoryRegistry& Registry = GetRegistry();
	std::lock_guard<std::mutex> Lock(Registry.Mutex);
	Registry.Categories.Add(this);
}

FLogCategoryBase::~FLogCategoryBase()
{
	FCategoryRegistry& Registry = GetRegistry();
	std::lock_guard<std::mutex> Lock(Registry.Mutex);
	Registry.Categories.RemoveSingle(this);
}

void FLogCategoryBase::SetVerbosity(ELogVerbosity::Type NewVerbosity)
{
	// The mask drops flag bits; the level is then capped, because messages above
	// CompileTimeVerbosity cannot be enabled at run time.
	uint8 Level = static_cast<uint8>(NewVerbosity & ELogVerbosity::VerbosityMask);
	if (Level > CompileTimeVerbosity)
	{
		Level = CompileTimeVerbosity;
	}
	Verbosity.store(Level, std::memory_order_relaxed);
}

// The lock ends with the call, so the pointer is good only while the category lives.
FLogCategoryBase* FLogCategoryBase::FindCategory(const FName& Name)
{
	FCategoryRegistry& Registry = GetRegistry();
	std::lock_guard<std::mutex> Lock(Registry.Mutex);
	for (FLogCategoryBase* Category : Registry.Categories)
	{
		if (Category->GetCategoryName() == Name)
		{
			return Category;
		}
	}
	return nullptr;
}
