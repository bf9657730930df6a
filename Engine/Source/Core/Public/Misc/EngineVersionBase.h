#pragma once

#include "CoreTypes.h"

// The parts of an engine version, in order of significance.
enum class EVersionComponent
{
	Major,
	Minor,
	Patch,
	Changelist,
	Branch,
};

// Which of two versions is newer.
enum class EVersionComparison
{
	Neither,
	First,
	Second,
};

// Major.Minor.Patch and a changelist. A changelist of 0 means "unknown" and is left out of
// comparisons.
class CORE_API FEngineVersionBase
{
public:
	FEngineVersionBase() = default;
	FEngineVersionBase(uint16 InMajor, uint16 InMinor, uint16 InPatch = 0, uint32 InChangelist = 0)
		: Major(InMajor), Minor(InMinor), Patch(InPatch), Changelist(InChangelist)
	{
	}

	uint16 GetMajor() const { return Major; }
	uint16 GetMinor() const { return Minor; }
	uint16 GetPatch() const { return Patch; }
	uint32 GetChangelist() const { return Changelist; }

	bool IsEmpty() const { return Major == 0 && Minor == 0 && Patch == 0; }
	bool HasChangelist() const { return Changelist != 0; }

	// Compares major, minor, patch and then (when both are known) the changelist. OutComponent
	// names the first part that differs, or Branch when none does.
	static EVersionComparison GetNewest(const FEngineVersionBase& First, const FEngineVersionBase& Second, EVersionComponent* OutComponent);

protected:
	uint16 Major = 0;
	uint16 Minor = 0;
	uint16 Patch = 0;
	uint32 Changelist = 0;
};
