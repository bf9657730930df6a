#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Misc/EngineVersionBase.h"

// An engine version with its branch name. Text forms by component:
//   Major "5", Minor "5.0", Patch "5.0.3", Changelist "5.0.3-12345", Branch "5.0.3-12345+Branch".
class CORE_API FEngineVersion : public FEngineVersionBase
{
public:
	FEngineVersion() = default;
	FEngineVersion(uint16 InMajor, uint16 InMinor, uint16 InPatch, uint32 InChangelist, const FString& InBranch);

	void Set(uint16 InMajor, uint16 InMinor, uint16 InPatch, uint32 InChangelist, const FString& InBranch);
	void Empty();

	const FString& GetBranch() const { return Branch; }

	FString ToString(EVersionComponent LastComponent = EVersionComponent::Branch) const;

	// Reads "Major.Minor.Patch", optionally followed by "-Changelist" and then "+Branch" (the
	// branch is the rest of the text). Numbers are decimal digits within their type's range;
	// anything else fails and leaves OutVersion unchanged.
	static bool Parse(const FString& Text, FEngineVersion& OutVersion);

	// Same numbers and branch (the branch compared exactly).
	bool ExactMatch(const FEngineVersion& Other) const;
	friend bool operator==(const FEngineVersion& X, const FEngineVersion& Y) { return X.ExactMatch(Y); }
	friend bool operator!=(const FEngineVersion& X, const FEngineVersion& Y) { return !X.ExactMatch(Y); }

	// The running engine's version: 5.0.3 with changelist 0 and no branch until set. Tests and
	// start-up code set it.
	static const FEngineVersion& Current();
	static void SetCurrent(const FEngineVersion& Version);

private:
	FString Branch;
};
