/*
 * Keeps two nesting counters per thread, which FDepthScope raises when built and lowers when
 * destroyed.
 */
#include "Common/QuorvelCheckDepth.h"

namespace
{
	// Per thread, so a scope must end on the thread that began it, or two threads' counts drift
	// apart.
	thread_local int32 GCapabilityCheckDepth = 0;
	thread_local int32 GCatalogCompileDepth = 0;

	int32& CounterOf(QuorvelPackageChecks::FDepthScope::ECounter Counter)
	{
		return Counter == QuorvelPackageChecks::FDepthScope::ECounter::CapabilityCheck ? GCapabilityCheckDepth : GCatalogCompileDepth;
	}
}

int32 QuorvelPackageChecks::GetCapabilityCheckDepth()
{
	return GCapabilityCheckDepth;
}

int32 QuorvelPackageChecks::GetCatalogCompileDepth()
{
	return GCatalogCompileDepth;
}

QuorvelPackageChecks::FDepthScope::FDepthScope(ECounter InCounter, bool bInRaise)
	: Counter(InCounter)
	, bRaise(bInRaise)
{
	// The destructor tests the same stored bRaise, so a scope that raised nothing lowers nothing.
	CounterOf(Counter) += bRaise ? 1 : 0;
}

QuorvelPackageChecks::FDepthScope::~FDepthScope()
{
	CounterOf(Counter) -= bRaise ? 1 : 0;
}
